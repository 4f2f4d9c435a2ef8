// A push button that shows an icon or a bitmap beside its text, drawn by
// the toolkit's native renderer, with an optional coloured corner tab; and
// the tool bar with a combo box that keeps a short history of what was
// typed into it.
#pragma once

#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/toolbar.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CSXButton : public wxControl {
  public:
    CSXButton() = default;
    CSXButton(wxWindow* parent, wxWindowID id, const wxString& text,
              const wxPoint& at = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text,
                const wxPoint& at = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    BOOL SetIcon(int iconId, int width, int height);
    BOOL SetBitmap(int bitmapId, int width, int height);
    BOOL SetMaskedBitmap(int bitmapId, int width, int height, COLORREF mask);
    void SetColorTab(COLORREF colour);
    BOOL SetDefaultButton(BOOL isDefault);
    int SetImageOffset(int offset);
    int SetTextOffset(int offset);
    POINT SetImagePos(POINT at);
    POINT SetTextPos(POINT at);

    // Where the image and the text are drawn in the client area now.
    POINT GetImagePoint() const;
    POINT GetTextPoint() const;
    bool HasImage() const { return m_image.IsOk(); }

    bool AcceptsFocus() const override { return IsEnabled(); }

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void Click();
    void Repaint();
    void KeepImage(const wxBitmap& normal, const wxBitmap& disabled, int width, int height);
    struct Layout;
    Layout Place(const wxSize& client, bool pressed) const;

    BOOL m_automatic = TRUE;
    POINT m_imagePos{-1, -1};
    POINT m_textPos{-1, -1};
    int m_imageOffset = 4;
    int m_textOffset = 8;
    wxBitmap m_image;
    wxBitmap m_disabledImage;
    wxSize m_imageSize;
    BOOL m_colorTab = FALSE;
    COLORREF m_tabColour = 0;
    BOOL m_default = FALSE;
    bool m_pressed = false;
};

// A combo box that keeps the last ten texts entered, newest first, in the
// GUI font at a chosen size.
class ADMINCONSOLE_API CSmartComboBox : public wxComboBox {
  public:
    CSmartComboBox() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size);

    int AddToHistory(const CString& text);
    int InsertInHistory(int index, const CString& text);

    int m_historySize = 10;
    int m_fontPointSize = 8;
    wxFontWeight m_fontWeight = wxFONTWEIGHT_NORMAL;
};

class ADMINCONSOLE_API CToolBarWithCombo : public wxToolBar {
  public:
    CToolBarWithCombo(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxTB_HORIZONTAL);

    // Makes the tool bar's combo box (a child window, owned by the tool
    // bar) in the place of the tool at that index, or at the end, `width`
    // wide and `height` high. Enter in its field shows the text and adds it
    // to the history.
    BOOL CreateComboBox(int index, wxWindowID id, int width, int height);

    CSmartComboBox* GetComboBox() const { return m_combo; }

  private:
    void OnComboCommand(wxCommandEvent& event);
    CSmartComboBox* m_combo = nullptr;
};
