#include "controls/sx_button.h"

#include <wx/dcbuffer.h>
#include <wx/nonownedwnd.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "controls/resource_loader.h"
#include "core/controls/combo_history.h"
#include "core/controls/sx_button_layout.h"
#include "ui/message_box.h"

namespace {

wxColour ColourOf(COLORREF colour) {
    return wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

wxBitmap ScaledTo(const wxBitmap& picture, int width, int height) {
    if (!picture.IsOk() || width <= 0 || height <= 0) return picture;
    if (picture.GetWidth() == width && picture.GetHeight() == height) return picture;
    return wxBitmap(picture.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_HIGH));
}

// The bitmap with the mask colour replaced by another.
wxBitmap Mapped(const wxBitmap& picture, COLORREF mask, const wxColour& into) {
    wxImage image = picture.ConvertToImage();
    image.Replace(GetRValue(mask), GetGValue(mask), GetBValue(mask), into.Red(), into.Green(),
                  into.Blue());
    return wxBitmap(image);
}

}  // namespace

struct CSXButton::Layout {
    POINT image;
    POINT text;
};

CSXButton::CSXButton(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                     const wxSize& size) {
    Create(parent, id, text, at, size);
}

bool CSXButton::Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& at,
                       const wxSize& size) {
    if (!wxControl::Create(parent, id, at, size, wxBORDER_NONE | wxWANTS_CHARS)) return false;
    SetLabel(text);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &CSXButton::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &CSXButton::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CSXButton::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CSXButton::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CSXButton::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSXButton::OnMouse, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
    return true;
}

void CSXButton::Repaint() {
    if (GetHandle() != nullptr) Refresh();
}

void CSXButton::KeepImage(const wxBitmap& normal, const wxBitmap& disabled, int width, int height) {
    m_image = ScaledTo(normal, width, height);
    m_disabledImage = ScaledTo(disabled, width, height);
    m_imageSize = m_image.GetSize();
    InvalidateBestSize();
    Repaint();
}

BOOL CSXButton::SetIcon(int iconId, int width, int height) {
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(iconId, width, height, LR_DEFAULTCOLOR);
    if (!icon.IsOk()) return FALSE;
    wxBitmap picture(icon);
    KeepImage(picture, picture.ConvertToDisabled(), width, height);
    return TRUE;
}

BOOL CSXButton::SetBitmap(int bitmapId, int width, int height) {
    CResourceLoader loader;
    wxBitmap picture = loader.LoadImage(bitmapId, IMAGE_BITMAP, width, height, LR_DEFAULTCOLOR);
    if (!picture.IsOk()) return FALSE;
    KeepImage(picture, picture.ConvertToDisabled(), width, height);
    return TRUE;
}

BOOL CSXButton::SetMaskedBitmap(int bitmapId, int width, int height, COLORREF mask) {
    CResourceLoader loader;
    wxBitmap picture = loader.LoadImage(bitmapId, IMAGE_BITMAP, width, height, LR_DEFAULTCOLOR);
    if (!picture.IsOk()) return FALSE;
    wxBitmap normal = Mapped(picture, mask, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    wxBitmap disabled = Mapped(picture, mask, *wxWHITE).ConvertToDisabled();
    KeepImage(normal, disabled, width, height);
    return TRUE;
}

void CSXButton::SetColorTab(COLORREF colour) {
    m_colorTab = TRUE;
    m_tabColour = colour;
    Repaint();
}

BOOL CSXButton::SetDefaultButton(BOOL isDefault) {
    BOOL previous = m_default;
    m_default = isDefault;
    if (isDefault) {
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this)))
            top->SetDefaultItem(this);
    }
    Repaint();
    return previous;
}

int CSXButton::SetImageOffset(int offset) {
    m_automatic = TRUE;
    int previous = std::exchange(m_imageOffset, offset);
    Repaint();
    return previous;
}

int CSXButton::SetTextOffset(int offset) {
    m_automatic = TRUE;
    int previous = std::exchange(m_textOffset, offset);
    Repaint();
    return previous;
}

POINT CSXButton::SetImagePos(POINT at) {
    m_automatic = FALSE;
    POINT previous = std::exchange(m_imagePos, at);
    Repaint();
    return previous;
}

POINT CSXButton::SetTextPos(POINT at) {
    m_automatic = FALSE;
    POINT previous = std::exchange(m_textPos, at);
    Repaint();
    return previous;
}

CSXButton::Layout CSXButton::Place(const wxSize& client, bool pressed) const {
    SxButtonLayoutInput in;
    in.clientWidth = client.x;
    in.clientHeight = client.y;
    in.hasImage = m_image.IsOk();
    in.imageWidth = m_imageSize.x;
    in.imageHeight = m_imageSize.y;
    wxString text = wxControl::RemoveMnemonics(GetLabel());
    in.hasText = !text.empty();
    if (in.hasText) {
        wxSize extent = GetTextExtent(text);
        in.textWidth = extent.x;
        in.textHeight = extent.y;
    }
    in.automatic = m_automatic != FALSE;
    in.imageOffset = m_imageOffset;
    in.textOffset = m_textOffset;
    in.imagePos = m_imagePos;
    in.textPos = m_textPos;
    in.pressed = pressed ? 1 : 0;
    SxButtonLayout out = LayOutSxButton(in);
    return {out.image, out.text};
}

POINT CSXButton::GetImagePoint() const {
    return Place(GetClientSize(), false).image;
}

POINT CSXButton::GetTextPoint() const {
    return Place(GetClientSize(), false).text;
}

wxSize CSXButton::DoGetBestSize() const {
    wxSize text = GetTextExtent(wxControl::RemoveMnemonics(GetLabel()));
    int width = text.x + 16;
    int height = std::max(text.y, m_imageSize.y) + 10;
    if (m_image.IsOk()) width += m_imageSize.x + m_imageOffset + m_textOffset;
    return wxSize(width, height);
}

void CSXButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize client = GetClientSize();
    wxRect rect(client);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const bool enabled = IsEnabled();
    const int p = m_pressed ? 1 : 0;
    if (m_default) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        rect.Deflate(1);
    }
    int flags = 0;
    if (m_pressed) flags |= wxCONTROL_PRESSED;
    if (!enabled) flags |= wxCONTROL_DISABLED;
    if (m_default) flags |= wxCONTROL_ISDEFAULT;
    wxRendererNative::Get().DrawPushButton(this, dc, rect, flags);
    if (m_colorTab) {
        dc.SetPen(wxPen(ColourOf(m_tabColour), 1));
        int x = rect.x + p + 1;
        int y = rect.y + p + 1;
        for (int i = 0; i < 8; ++i) dc.DrawLine(x, y + i, x + 7 - i + 1, y + i);
    }
    Layout at = Place(client, m_pressed);
    if (m_image.IsOk())
        dc.DrawBitmap(enabled ? m_image : m_disabledImage, at.image.x, at.image.y, true);
    wxString label = GetLabel();
    if (!wxControl::RemoveMnemonics(label).empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(
            wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
        wxString shown;
        int mnemonic = wxControl::FindAccelIndex(label, &shown);
        wxSize extent = dc.GetTextExtent(shown);
        dc.DrawLabel(shown, wxRect(at.text.x, at.text.y, extent.x, extent.y), 0, mnemonic);
    }
    if (enabled && HasFocus()) {
        int inset = std::min(3, std::min(rect.width, rect.height) / 4);
        wxRendererNative::Get().DrawFocusRect(this, dc, rect.Deflate(inset));
    }
}

void CSXButton::Click() {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

void CSXButton::OnKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    // Return clicks the focused button, as Space does.
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE) {
        Click();
        return;
    }
    event.Skip();
}

void CSXButton::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown() || event.LeftDClick()) {
        if (!IsEnabled()) return;
        SetFocus();
        CaptureMouse();
        m_pressed = true;
        Refresh();
        return;
    }
    if (event.LeftUp() && m_pressed) {
        if (HasCapture()) ReleaseMouse();
        m_pressed = false;
        Refresh();
        if (wxRect(GetClientSize()).Contains(event.GetPosition())) Click();
        return;
    }
    event.Skip();
}

namespace {

// The history rules over the toolkit's combo box.
struct ComboList {
    wxComboBox& combo;
    int Count() const { return static_cast<int>(combo.GetCount()); }
    CString Text(int i) const { return combo.GetString(static_cast<unsigned>(i)); }
    void Delete(int i) { combo.Delete(static_cast<unsigned>(i)); }
    void Insert(int i, const CString& text) { combo.Insert(text, static_cast<unsigned>(i)); }
};

}  // namespace

bool CSmartComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                            const wxSize& size) {
    if (!wxComboBox::Create(parent, id, wxEmptyString, at, size, 0, nullptr,
                            wxCB_DROPDOWN | wxTE_PROCESS_ENTER))
        return false;
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(m_fontPointSize);
    font.SetWeight(m_fontWeight);
    SetFont(font);
    return true;
}

int CSmartComboBox::AddToHistory(const CString& text) {
    ComboList list{*this};
    return ::AddToHistory(list, text, m_historySize);
}

int CSmartComboBox::InsertInHistory(int index, const CString& text) {
    ComboList list{*this};
    return ::InsertInHistory(list, index, text, m_historySize);
}

CToolBarWithCombo::CToolBarWithCombo(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                     const wxSize& size, long style)
    : wxToolBar(parent, id, at, size, style) {}

BOOL CToolBarWithCombo::CreateComboBox(int index, wxWindowID id, int width, int height) {
    if (m_combo != nullptr) return FALSE;
    auto* combo = new CSmartComboBox;
    if (!combo->Create(this, id, wxDefaultPosition, wxSize(width, height))) {
        delete combo;
        return FALSE;
    }
    size_t position = GetToolsCount();
    if (index >= 0 && static_cast<size_t>(index) < GetToolsCount()) {
        position = static_cast<size_t>(index);
        DeleteToolByPos(position);
    }
    if (InsertControl(position, combo) == nullptr) {
        combo->Destroy();
        return FALSE;
    }
    m_combo = combo;
    combo->Bind(wxEVT_TEXT_ENTER, &CToolBarWithCombo::OnComboCommand, this);
    Realize();
    return TRUE;
}

void CToolBarWithCombo::OnComboCommand(wxCommandEvent& event) {
    CString text = m_combo->GetValue();
    if (!text.empty()) {
        ui::MessageBox(this, CString::Format("Command from ComboBox: %s", text), wxEmptyString,
                       MB_OK);
        m_combo->AddToHistory(text);
    }
    event.Skip();
}
