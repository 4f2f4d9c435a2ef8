// The floating list of the auto-complete edit: a popup window under the
// edit (so the keyboard focus stays in the edit) with at most eight rows, a
// scroll bar and a corner grip that resizes it. It remembers the size the
// user gave it and closes when its dialog moves.
#pragma once

#include <wx/popupwin.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>

#include "core/controls/auto_complete_model.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CACEdit;

class ADMINCONSOLE_API CACListWnd : public wxPopupWindow {
  public:
    enum : int { kListId = 1000 };
    // Delays of the list: the check for a moved dialog, the pause before
    // a clicked list closes, one row of animated scrolling.
    static constexpr int kHideCheckMs = 200;
    static constexpr int kClickCloseMs = 500;
    static constexpr int kScrollStepMs = 10;

    explicit CACListWnd(wxWindow* parent);
    ~CACListWnd() override;

    void Init(CACEdit* owner);
    int FilterEntries(int startAfter, const CString& text, bool showAll);
    int FilterAndSelect(const CString& text);
    void ShowAllEntries();
    CString StepSelection(ACKey key);
    CString SelectedText() const { return m_model.SelectedText(); }
    bool SelectEntry(int index);
    void SortEntries(std::vector<CString>& entries) const { ::SortEntries(entries); }
    void RemoveEntry(const CString& text) { m_model.RemoveEntry(text); }
    int FindExact(int startAfter, const CString& text) const {
        return m_model.FindExact(startAfter, text);
    }
    bool GetEntryText(int index, CString* out) const;

    bool Show(bool show = true) override;

    ACListModel& Model() { return m_model; }
    const ACListModel& Model() const { return m_model; }
    int RowHeight() const { return m_rowHeight; }
    // The list's smallest size while the user drags its grip.
    wxSize MinimumTrackSize() const;
    // The corner square that resizes the list, in client coordinates.
    wxRect GripRect() const;
    bool IsAnimating() const { return m_drawTop != m_model.top; }

  private:
    void Place();
    void UpdateScrollInfo();
    void PlaceScrollBar();
    int EntryWidth() const;
    void StartAnimation(bool animate);
    CACEdit* OwnerOrAssert() const;

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnHideCheck(wxTimerEvent& event);

    ACListModel m_model;
    CACEdit* m_owner = nullptr;
    wxScrollBar* m_scroll = nullptr;
    wxSize m_remembered = wxDefaultSize;  // the user's size; none until dragged
    wxRect m_ownerParentRect;
    wxTimer m_hideCheck;
    wxTimer m_clickClose;
    wxTimer m_scrollStep;
    int m_drawTop = 0;  // the top row drawn, which follows the model's
    int m_rowHeight = 16;
    bool m_dragging = false;
    wxPoint m_dragStart;
    wxSize m_dragSize;
};
