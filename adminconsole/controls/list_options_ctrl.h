// A report list of typed option rows (text, number, choice, file, folder,
// colour, font, true/false, date or time, IPv4 address), each edited in
// place by small editor windows that the list makes over the row when the
// row is clicked or selected by the keyboard and closes again, writing the
// value back into the row, when the focus leaves them, the list scrolls or
// changes size, or a column is resized. At most one row has editors. The
// row's value is always the text of its first column.
#pragma once

#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/listctrl.h>

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/data_exchange.h"
#include "ui/vocabulary.h"

class wxButton;
class wxChoice;
class wxDatePickerCtrl;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;
class wxTimePickerCtrl;

// The editors' control ids.
enum ListOptionsEditorId : int {
    IDC_LIST_OPTIONS_COMBO = 100,
    IDC_LIST_OPTIONS_EDIT = 101,
    IDC_LIST_OPTIONS_SPIN = 102,
    IDC_LIST_OPTIONS_BROWSE = 103,
    IDC_LIST_OPTIONS_DATE = 105,
    IDC_LIST_OPTIONS_IP = 106,
};

// A colour row's text: "&RRGGBB" in upper-case hex.
ADMINCONSOLE_API CString ListOptionsColorText(COLORREF color);
// An address row's text: four dotted numbers, the top byte first.
ADMINCONSOLE_API CString ListOptionsAddressText(uint32_t address);
// The texts of a true/false row.
inline constexpr const char* kListOptionsTrue = "True";
inline constexpr const char* kListOptionsFalse = "False";

class ADMINCONSOLE_API CListOptionsCtrl : public wxListCtrl {
  public:
    enum RowType : int {
        kCustomBrowse = 1,
        kNumber = 2,
        kFile = 3,
        kFolder = 4,
        kColor = 5,
        kFont = 6,
        kBoolean = 7,
        kCombo = 8,
        kDateTime = 9,
        kIPAddress = 10,
    };
    // The editor a row gets (the primary one, or its companion).
    enum class Editor {
        kNone,
        kEdit,
        kCombo,          // a drop-down list
        kFontNameCombo,  // the display's font names, sorted
        kBooleanCombo,   // the true text and "False"
        kSpin,
        kBrowseButton,
        kDate,
        kTime,
        kIPAddress,
    };
    struct RowRecord {
        Editor editor = Editor::kNone;
        Editor secondary = Editor::kNone;
        int type = 0;
        int value = -1;
        COLORREF color = RGB(255, 0, 0);
        wxFont font;
        wxDateTime dateTime;
        BOOL showColor = TRUE;
        uint32_t address = 0;
    };

    CListOptionsCtrl() = default;
    CListOptionsCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    // Always a report list selecting whole rows; the owner adds its columns.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    ~CListOptionsCtrl() override;

    // Row setup: the row exists; each attaches a new record.
    BOOL SetItemRecord(long row, Editor editor, int value);
    BOOL InsertBooleanItem(long row, int value);
    BOOL InsertComboItem(long row, Editor editor, int value);
    BOOL InsertEditSpinItem(long row, int value);
    BOOL InsertFileItem(long row, int value);
    BOOL InsertFolderItem(long row, int value);
    BOOL InsertColorItem(long row, int value, BOOL showColor = TRUE);
    BOOL InsertFontItem(long row, int value);
    BOOL InsertCustomBrowseItem(long row, int value);
    // kDate or kTime.
    BOOL InsertDateTimeItem(long row, Editor editor, int value);
    BOOL InsertIPAddressItem(long row, int value);

    BOOL IsBooleanItem(long row) const { return TypeOf(row) == kBoolean; }
    BOOL IsComboItem(long row) const { return TypeOf(row) == kCombo; }
    BOOL IsColorItem(long row) const { return TypeOf(row) == kColor; }
    BOOL IsFontItem(long row) const { return TypeOf(row) == kFont; }
    BOOL IsFileItem(long row) const { return TypeOf(row) == kFile; }
    BOOL IsFolderItem(long row) const { return TypeOf(row) == kFolder; }
    BOOL IsCustomBrowseItem(long row) const { return TypeOf(row) == kCustomBrowse; }
    RowRecord* GetRecord(long row) const;

    // Values.
    CString GetEditText(long row) const { return GetItemText(row); }
    void SetEditText(long row, const CString& text) { SetRowText(row, text); }
    CString GetComboText(long row) const { return GetItemText(row); }
    void SetComboText(long row, const CString& text) { SetRowText(row, text); }
    CString GetFileText(long row) const { return GetItemText(row); }
    void SetFileText(long row, const CString& text) { SetRowText(row, text); }
    CString GetFolderText(long row) const { return GetItemText(row); }
    void SetFolderText(long row, const CString& text) { SetRowText(row, text); }
    int GetItemValue(long row) const;
    void SetItemValue(long row, int value);
    COLORREF GetColor(long row) const;
    void SetColor(long row, COLORREF color);
    wxFont GetFont(long row) const;
    void SetFont(long row, const wxFont& font);
    wxDateTime GetDateTime(long row) const;
    void SetDateTime(long row, const wxDateTime& when);
    uint32_t GetIPAddress(long row) const;
    void SetIPAddressValue(long row, uint32_t address);
    BOOL GetBoolean(long row, BOOL& value) const;
    void SetBoolean(long row, BOOL value);

    // Selection.
    void SelectItem(long row, BOOL on);
    void FocusItem(long row, BOOL on);
    long GetFirstSelectedItem() const;
    long GetFocusedItem() const;
    void DeleteSelectedItems();
    // Commits an open editor into the first selected row, then opens the
    // editors of that row; nothing without a selection.
    void EditSelectedItem();
    // Gives the focus to the open primary editor.
    void FocusEditor();

    // The editors of `row`: made over it, any open ones closed first.
    virtual void CreateEditors(long row);
    virtual void CommitEditor(long row);
    // Commits into the first selected row and closes the editors.
    virtual void CommitAndCloseEditors();
    // Closes them without writing anything back.
    virtual void DestroyEditors();
    // The custom button of a type 1 row; does nothing here.
    virtual void OnCustomBrowse(long row) {}

    long GetEditedRow() const { return currentRow_; }
    bool HasEditors() const { return currentRow_ != -1; }
    // When set, a new editor takes the focus at once.
    void SetFocusEditorsAtOnce(BOOL on) { focusAtOnce_ = on != FALSE; }

    // The open editors (null when none), for the dialog's code and tests.
    wxTextCtrl* GetEditEditor() const { return edit_; }
    wxChoice* GetComboEditor() const { return combo_; }
    wxSpinButton* GetSpinControl() const { return spin_; }
    wxButton* GetBrowseButton() const { return browse_; }
    wxWindow* GetDateTimeEditor() const { return dateTime_; }
    wxWindow* GetIPAddressEditor() const { return ip_; }

  private:
    int TypeOf(long row) const;
    BOOL Attach(long row, Editor editor, Editor secondary, int type, int value);
    void SetRowText(long row, const CString& text);
    CString DateTimeText(const RowRecord& record) const;
    // True for the editors and the windows inside them.
    bool IsEditorWindow(const wxWindow* window) const;
    void OpenRow(long row);
    void MoveSelection(int step);
    void Browse();
    void CloseSoon();

    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnColumnDrag(wxListEvent& event);
    void OnDeleteItem(wxListEvent& event);
    void OnDeleteAllItems(wxListEvent& event);
    void OnEditorKillFocus(wxFocusEvent& event);
    void OnEditorKey(wxKeyEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnPaintColours(wxPaintEvent& event);

    long currentRow_ = -1;
    bool focusAtOnce_ = false;
    bool browsing_ = false;
    bool closePending_ = false;
    wxChoice* combo_ = nullptr;
    wxTextCtrl* edit_ = nullptr;
    wxSpinButton* spin_ = nullptr;
    wxButton* browse_ = nullptr;
    wxWindow* dateTime_ = nullptr;
    wxWindow* ip_ = nullptr;
    COLORREF browseColor_ = 0;
    wxFont browseFont_;
};

// Data exchange with one row of the list of that id (row -1: nothing).
ADMINCONSOLE_API void DDX_ListOptionsText(ui::DataExchange* pDX, int id, long row, CString& value);
ADMINCONSOLE_API void DDX_ListOptionsNumber(ui::DataExchange* pDX, int id, long row, int& value);
ADMINCONSOLE_API void DDX_ListOptionsColor(ui::DataExchange* pDX, int id, long row,
                                           COLORREF& value);
ADMINCONSOLE_API void DDX_ListOptionsBoolean(ui::DataExchange* pDX, int id, long row, BOOL& value);
ADMINCONSOLE_API void DDX_ListOptionsDateTime(ui::DataExchange* pDX, int id, long row,
                                              wxDateTime& value);
ADMINCONSOLE_API void DDX_ListOptionsIPAddress(ui::DataExchange* pDX, int id, long row,
                                               uint32_t& value);
