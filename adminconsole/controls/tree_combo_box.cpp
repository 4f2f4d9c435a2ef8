#include "controls/tree_combo_box.h"

#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <map>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/resource_loader.h"
#include "core/controls/tree_combo_texts.h"
#include "core/shell/edition_words.h"
#include "joblists/tooltip.h"

wxDEFINE_EVENT(wxEVT_TREECOMBO_NOTIFY, wxCommandEvent);

namespace {

constexpr int kEditId = 1025;
constexpr int kIconMargin = 22;
constexpr int kNoIconMargin = 6;
constexpr int kArrowWidth = 16;
constexpr int kTreeHeight = 220;
constexpr int kEditChangeCode = 768;
constexpr int kPickedCode = 1;

class ItemElement : public wxTreeItemData {
  public:
    explicit ItemElement(CXmlElement* element) : element(element) {}
    CXmlElement* element;
};

bool IsInside(wxWindow* window, wxWindow* container) {
    for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
        if (w == container) return true;
    }
    return false;
}

}  // namespace

CTreeComboBox* CTreeComboBox::openCombo_ = nullptr;

// ---- the outside-click filter of one top-level window ----

class CTreeComboBox::OutsideClickFilter : public wxEventFilter {
  public:
    explicit OutsideClickFilter(wxWindow* topLevel) : topLevel_(topLevel) {
        wxEvtHandler::AddFilter(this);
    }
    ~OutsideClickFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        CTreeComboBox* open = CTreeComboBox::openCombo_;
        if (open == nullptr || !ClosesTree(event)) return Event_Skip;
        auto* target = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (target == nullptr || !IsInside(target, topLevel_)) return Event_Skip;
        if (event.GetEventType() == wxEVT_MOVE && target != topLevel_) return Event_Skip;
        if (IsInside(target, open) || IsInside(target, open->tree_)) {
            // Its own press and its own commands while the pointer is over it.
            if (!event.IsCommandEvent()) return Event_Skip;
            if (open->GetScreenRect().Contains(wxGetMousePosition())) return Event_Skip;
        }
        open->CloseUp();
        return Event_Skip;
    }

    static OutsideClickFilter* For(wxWindow* topLevel, bool create) {
        auto found = filters().find(topLevel);
        if (found != filters().end()) return found->second.get();
        if (!create) return nullptr;
        auto& made = filters()[topLevel];
        made = std::make_unique<OutsideClickFilter>(topLevel);
        return made.get();
    }
    static void Release(wxWindow* topLevel) {
        auto found = filters().find(topLevel);
        if (found != filters().end() && --found->second->combos_ <= 0) filters().erase(found);
    }
    int combos_ = 0;

  private:
    static bool ClosesTree(const wxEvent& event) {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN ||
            type == wxEVT_MOVE) {
            return true;
        }
        return type == wxEVT_BUTTON || type == wxEVT_CHECKBOX || type == wxEVT_RADIOBUTTON ||
               type == wxEVT_MENU || type == wxEVT_CHOICE || type == wxEVT_COMBOBOX;
    }
    static std::map<wxWindow*, std::unique_ptr<OutsideClickFilter>>& filters() {
        static std::map<wxWindow*, std::unique_ptr<OutsideClickFilter>> all;
        return all;
    }

    wxWindow* topLevel_;
};

// ---- CTreeComboBox ----

CTreeComboBox::CTreeComboBox(wxWindow* parent, wxWindowID id, const CString& caption,
                             const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetLabel(caption);
    edit_ = new CComboEdit(this, ComboCaptionToEditText(caption));
    PlaceEdit();
    tree_ = new CComboTree(parent, this);
    tree_->Hide();
    AttachFilter();
    Bind(wxEVT_PAINT, &CTreeComboBox::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CTreeComboBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CTreeComboBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTreeComboBox::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &CTreeComboBox::OnKeyDown, this);
    Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_SPACE) event.Skip();
    });
    Bind(wxEVT_SET_FOCUS, &CTreeComboBox::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CTreeComboBox::OnKillFocus, this);
    Bind(wxEVT_SIZE, &CTreeComboBox::OnSize, this);
}

CTreeComboBox::~CTreeComboBox() {
    // A combo destroyed with its tree open (a dialog closed by a posted
    // Cancel) must not leave the process pointing at it.
    if (openCombo_ == this) {
        if (tree_->ToolTip() != nullptr) tree_->ToolTip()->Pop();
        openCombo_ = nullptr;
    }
    DetachFilter();
    tree_->Destroy();
}

void CTreeComboBox::AttachFilter() {
    filtered_ = wxGetTopLevelParent(this);
    if (filtered_ == nullptr) return;
    ++OutsideClickFilter::For(filtered_, true)->combos_;
}

void CTreeComboBox::DetachFilter() {
    if (filtered_ != nullptr) OutsideClickFilter::Release(filtered_);
    filtered_ = nullptr;
}

void CTreeComboBox::SetImageList(const std::vector<int>& iconIds, int count) {
    if (count != -1) return;
    images_ = std::make_unique<wxImageList>(16, 16, true, 1);
    CResourceLoader loader;
    for (int id : iconIds) images_->Add(loader.LoadIcon(id, 16, 16, 0));
    tree_->SetImageList(images_.get());
}

void CTreeComboBox::SetImageList(int bitmapId) {
    CResourceLoader loader;
    wxBitmap strip = loader.LoadImage(bitmapId, IMAGE_BITMAP, 0, 0, 0);
    images_ = std::make_unique<wxImageList>(16, 16, true, 1);
    if (strip.IsOk()) images_->Add(strip, wxColour(255, 0, 0));
    tree_->SetImageList(images_.get());
}

void CTreeComboBox::RefreshTree() {
    if (document_.GetFileName().empty()) return;
    document_.DeleteContents();
    if (!document_.Load()) return;
    tree_->DeleteAllItems();
    wxTreeItemId root = tree_->AddRoot("", -1, -1, nullptr);
    // Depth first with an explicit stack, children after their parent.
    struct Pending {
        CXmlElement* element;
        wxTreeItemId parent;
    };
    std::vector<Pending> pending;
    auto& top = document_.GetRootElement().m_ChildElements;
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back({*it, root});
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        const int image = next.element->m_DataType.m_nImage;
        wxTreeItemId item = tree_->AppendItem(next.parent, next.element->m_strDisplayText, image,
                                              image, new ItemElement(next.element));
        auto& children = next.element->m_ChildElements;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({*it, item});
    }
    wxTreeItemIdValue cookie;
    wxTreeItemId first = tree_->GetFirstChild(root, cookie);
    if (first.IsOk()) {
        tree_->Expand(first);
        tree_->SelectItem(first);
        tree_->EnsureVisible(first);
    }
}

void CTreeComboBox::SetDropDownEnabled(BOOL on) {
    dropDownEnabled_ = on;
    Refresh();
}

void CTreeComboBox::SetReadOnly(BOOL on) {
    readOnly_ = on;
    edit_->Enable(!readOnly_);
    Enable(!readOnly_);
    Refresh();
}

void CTreeComboBox::SetText(const CString& text) {
    edit_->ChangeValue(text);
    edit_->UpdateToolTip();
}

void CTreeComboBox::SetIcon(const wxBitmap& icon) {
    bool changed = icon.IsOk() != icon_.IsOk() || icon.IsOk();
    icon_ = icon;
    if (!changed) return;
    PlaceEdit();
    Refresh();
}

void CTreeComboBox::SetIconByIndex(int index) {
    if (index < 0 || images_ == nullptr || index >= images_->GetImageCount()) {
        SetIcon(wxNullBitmap);
        return;
    }
    SetIcon(images_->GetBitmap(index));
}

void CTreeComboBox::PlaceEdit() {
    const wxSize client = GetClientSize();
    const int left = icon_.IsOk() ? kIconMargin : kNoIconMargin;
    edit_->SetSize(left, 4, std::max(1, client.x - left - 18), std::max(1, client.y - 8));
}

void CTreeComboBox::OnSize(wxSizeEvent& event) {
    PlaceEdit();
    Refresh();
    event.Skip();
}

void CTreeComboBox::OnLeftDown(wxMouseEvent& event) {
    // The default handling (the focus) comes first, so that the tree opened
    // below keeps the focus it takes.
    if (AcceptsFocus()) SetFocus();
    if (!dropDownEnabled_ || readOnly_) return;
    Press();
}

void CTreeComboBox::Press() {
    pressed_ = !pressed_;
    if (pressed_) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
        if (loaded_ && !readOnly_) DropDown();
    } else if (loaded_) {
        CloseUp();
    }
    Refresh();
}

void CTreeComboBox::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!loaded_ || !dropDownEnabled_ || readOnly_) return;
    pressed_ = FALSE;
    if (openCombo_ != nullptr) Refresh();
}

void CTreeComboBox::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
        case WXK_DOWN:
            DropDown();
            return;
        case WXK_SPACE:
            return;
        default:
            event.Skip();
    }
}

void CTreeComboBox::OnSetFocus(wxFocusEvent& event) {
    event.Skip();
    if (!pressed_) edit_->SetFocus();
}

void CTreeComboBox::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (event.GetWindow() != edit_ && event.GetWindow() != tree_ && openCombo_ == this) CloseUp();
}

void CTreeComboBox::DropDown() {
    if (readOnly_) return;
    if (openCombo_ != nullptr) {
        openCombo_->CloseUp();
        edit_->SetFocus();
        return;
    }
    wxWindow* host = tree_->GetParent();
    // GTK stacks siblings in the order they were added, whatever Raise
    // says: added again, the tree lies over every control of its parent.
    tree_->Reparent(this);
    tree_->Reparent(host);
    const wxRect screen = GetScreenRect();
    const wxPoint at = host->ScreenToClient(wxPoint(screen.x, screen.GetBottom() + 1));
    tree_->SetSize(at.x, at.y, screen.width, kTreeHeight);
    tree_->Show();
    tree_->Raise();
    tree_->SetFocus();
    openCombo_ = this;
    Refresh();
}

void CTreeComboBox::CloseUp() {
    if (readOnly_ || openCombo_ == nullptr) return;
    CTreeComboBox* open = openCombo_;
    openCombo_ = nullptr;
    if (open->tree_->ToolTip() != nullptr) open->tree_->ToolTip()->Pop();
    open->tree_->Hide();
    open->Refresh();
}

void CTreeComboBox::PickSelected() {
    wxTreeItemId item = tree_->GetSelection();
    if (!item.IsOk()) return;
    SetText(pathMode_ ? tree_->GetItemPath(item) : tree_->GetItemText(item));
    if (images_ != nullptr) SetIconByIndex(tree_->GetItemImage(item));
    CloseUp();
    edit_->SelectAll();
    PlaceEdit();
    edit_->SetFocus();
    if (wxWindow* parent = GetParent()) parent->TransferDataFromWindow();
    if (CXmlElement* element = tree_->ElementOf(item)) chosen_.CopyFrom(*element);
    PostNotify(kPickedCode);
}

void CTreeComboBox::PostNotify(int code) {
    wxWindow* parent = GetParent();
    if (parent == nullptr) return;
    auto* notice = new wxCommandEvent(wxEVT_TREECOMBO_NOTIFY, GetId());
    notice->SetInt(code);
    notice->SetEventObject(this);
    wxQueueEvent(parent->GetEventHandler(), notice);
}

void CTreeComboBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const bool open = pressed_ && openCombo_ == this;
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(readOnly_ ? wxBrush(face)
                          : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (icon_.IsOk()) dc.DrawBitmap(icon_, 1 + 1, (size.y - 16) / 2, true);
    const wxRect arrow(size.x - kArrowWidth - 1, 1, kArrowWidth, size.y - 2);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(open ? wxPen(shadow) : wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
    dc.DrawRectangle(arrow);
    const bool grey = readOnly_ || !dropDownEnabled_;
    dc.SetPen(wxPen(grey ? shadow : *wxBLACK));
    const int shift = open ? 1 : 0;
    const int middleX = arrow.x + arrow.width / 2 + shift;
    const int middleY = arrow.y + arrow.height / 2 - 2 + shift;
    for (int row = 0; row < 4; ++row) {
        const int half = 3 - row;
        dc.DrawLine(middleX - half, middleY + row, middleX + half + 1, middleY + row);
    }
}

// ---- CComboTree ----

CComboTree::CComboTree(wxWindow* parent, CTreeComboBox* owner)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(10, kTreeHeight),
                 wxBORDER_SIMPLE | wxCLIP_SIBLINGS | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT |
                     wxTR_HIDE_ROOT | wxWANTS_CHARS),
      owner_(owner) {
    EnsureToolTip();
    Bind(wxEVT_KEY_DOWN, &CComboTree::OnKeyDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CComboTree::OnDoubleClick, this);
    Bind(wxEVT_MOTION, &CComboTree::OnMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &CComboTree::OnRightDown, this);
    Bind(wxEVT_KILL_FOCUS, &CComboTree::OnKillFocus, this);
}

CComboTree::~CComboTree() = default;

void CComboTree::EnsureToolTip() {
    if (tooltipCreated_ || owner_ == nullptr) return;
    tooltip_ = std::make_unique<CPPToolTip>();
    InitJobsToolTip(this, tooltip_.get(), 5000);
    tooltip_->SetAutoPopDelay(0);
    tooltipCreated_ = TRUE;
}

CXmlElement* CComboTree::ElementOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<ItemElement*>(GetItemData(item));
    return data != nullptr ? data->element : nullptr;
}

bool CComboTree::SelectedIsSelectable() const {
    const CXmlElement* element = ElementOf(GetSelection());
    return element != nullptr && element->m_DataType.m_bSelectable;
}

BOOL CComboTree::SetToolTipText(const wxTreeItemId& item) {
    new_dbg_str(kConsoleTraceMask, "->CComboTree::SetToolTipText \n");
    const CXmlElement* element = ElementOf(item);
    BOOL made = FALSE;
    if (element != nullptr && element->m_DataType.m_bToolTip) {
        EnsureToolTip();
        prepared_ = MetabaseElementTooltip(GetItemImage(item), element->m_strDisplayText,
                                           element->m_strKey);
        PPTOOLTIP_INFO tool;
        if (tooltip_ != nullptr && tooltip_->GetTool(0, tool)) {
            tool.sTooltip = prepared_;
            tooltip_->SetTool(0, tool);
        }
        made = TRUE;
    }
    new_dbg_str(kConsoleTraceMask, "<-CComboTree::SetToolTipText \n");
    return made;
}

CString CComboTree::GetItemPath(const wxTreeItemId& item) const {
    const CXmlElement* element = ElementOf(item);
    if (element == nullptr) return CString();
    CString path = element->m_strDisplayText;
    // Top-level items (children of the hidden root) never show in a path.
    for (wxTreeItemId up = GetItemParent(item);
         up.IsOk() && GetItemParent(up).IsOk() && GetItemParent(up) != GetRootItem();
         up = GetItemParent(up)) {
        const CXmlElement* parent = ElementOf(up);
        if (parent == nullptr) break;
        path = parent->m_strDisplayText + "/" + path;
    }
    return path;
}

wxTreeItemId CComboTree::SearchElement(const wxTreeItemId& start, const CXmlElement* pattern) {
    if (pattern == nullptr) {
        err_set_error(4110, "CComboTree::SearchElement", "Element");
        return {};
    }
    new_dbg_str(kConsoleTraceMask, "->CComboTree::SearchElement() - looking for %s\n",
                static_cast<const char*>(pattern->m_strDisplayText.utf8_str()));
    const wxTreeItemId from = start.IsOk() ? start : GetRootItem();
    if (!from.IsOk() || !ItemHasChildren(from)) {
        new_dbg_str(kConsoleTraceMask, "CComboTree::SearchElement() item has no children\n");
        return {};
    }
    wxTreeItemIdValue cookie;
    wxTreeItemId first = GetFirstChild(from, cookie);
    if (first.IsOk()) Expand(first);
    // Each item before its children, children before the next sibling.
    std::vector<wxTreeItemId> pending;
    for (wxTreeItemId child = GetLastChild(from); child.IsOk(); child = GetPrevSibling(child)) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        wxTreeItemId item = pending.back();
        pending.pop_back();
        const CXmlElement* element = ElementOf(item);
        if (element != nullptr &&
            element->m_strDisplayText.CmpNoCase(pattern->m_strDisplayText) == 0 &&
            element->m_strKey.CmpNoCase(pattern->m_strKey) == 0) {
            new_dbg_str(kConsoleTraceMask, "<-CComboTree::SearchElement() found\n");
            return item;
        }
        for (wxTreeItemId child = GetLastChild(item); child.IsOk(); child = GetPrevSibling(child)) {
            pending.push_back(child);
        }
    }
    new_dbg_str(kConsoleTraceMask, "<-CComboTree::SearchElement() NOT found\n");
    return {};
}

bool CComboTree::OnItemPart(const wxPoint& where, wxTreeItemId* item) {
    int flags = 0;
    *item = HitTest(where, flags);
    return item->IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                     wxTREE_HITTEST_ONITEMSTATEICON)) != 0;
}

void CComboTree::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (SelectedIsSelectable()) owner_->PickSelected();
            return;
        case WXK_ESCAPE:
            owner_->CloseUp();
            return;
        case WXK_SPACE: {
            wxTreeItemId item = GetSelection();
            wxRect text;
            if (item.IsOk() && SetToolTipText(item) && GetBoundingRect(item, text, true) &&
                tooltip_ != nullptr) {
                tooltip_->ShowNow(0, text.GetTopLeft());
            }
            event.Skip();
            return;
        }
        default:
            event.Skip();
    }
}

void CComboTree::OnDoubleClick(wxMouseEvent& event) {
    int flags = 0;
    wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if ((flags & wxTREE_HITTEST_ONITEMBUTTON) != 0) {
        event.Skip();
        return;
    }
    if (tooltip_ != nullptr) tooltip_->Pop();
    if (item.IsOk()) SelectItem(item);
    if (GetSelection().IsOk() && SelectedIsSelectable()) {
        owner_->PickSelected();
        return;
    }
    event.Skip();
}

void CComboTree::OnMotion(wxMouseEvent& event) {
    wxTreeItemId item;
    if (OnItemPart(event.GetPosition(), &item)) {
        SetToolTipText(item);
        if (item != GetSelection()) {
            prepared_.clear();
            if (tooltip_ != nullptr) tooltip_->Pop();
        }
    }
    event.Skip();
}

void CComboTree::OnRightDown(wxMouseEvent& event) {
    int flags = 0;
    HitTest(event.GetPosition(), flags);
    if (owner_ == nullptr || (flags & wxTREE_HITTEST_ONITEMBUTTON) != 0) return;
    const CXmlElement* selected = ElementOf(GetSelection());
    if (selected != nullptr && selected->m_DataType.m_bToolTip) {
        wxTreeItemId item;
        if (OnItemPart(event.GetPosition(), &item) && tooltip_ != nullptr && !prepared_.empty()) {
            tooltip_->ShowNow(0, event.GetPosition());
        }
        return;
    }
    event.Skip();
}

void CComboTree::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (owner_ != nullptr && event.GetWindow() != owner_->edit_ &&
        CTreeComboBox::OpenCombo() == owner_) {
        owner_->CloseUp();
    }
}

// ---- CComboEdit ----

CComboEdit::CComboEdit(CTreeComboBox* owner, const CString& text)
    : wxTextCtrl(
          owner, kEditId, text, wxDefaultPosition, wxDefaultSize,
          wxBORDER_NONE | wxTE_MULTILINE | wxTE_NO_VSCROLL | wxTE_DONTWRAP | wxTE_PROCESS_TAB),
      owner_(owner) {
    SetFont(wxSystemSettings::GetFont(wxSYS_ICONTITLE_FONT));
    SetInsertionPoint(0);  // a caption made of lines shows its first
    UpdateToolTip();
    Bind(wxEVT_KEY_DOWN, &CComboEdit::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CComboEdit::OnLeftDown, this);
    Bind(wxEVT_TEXT, &CComboEdit::OnText, this);
}

void CComboEdit::UpdateToolTip() {
    const CString text = GetValue();
    SetToolTip(text);
    owner_->SetLabel(text);
}

void CComboEdit::OnKeyDown(wxKeyEvent& event) {
    if (CTreeComboBox::OpenCombo() != nullptr) CTreeComboBox::OpenCombo()->CloseUp();
    switch (event.GetKeyCode()) {
        case WXK_DOWN:
            owner_->DropDown();
            return;
        case WXK_TAB:
            owner_->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                               : wxNavigationKeyEvent::IsForward);
            return;
        default:
            event.Skip();
    }
}

void CComboEdit::OnLeftDown(wxMouseEvent& event) {
    if (CTreeComboBox::OpenCombo() != nullptr) CTreeComboBox::OpenCombo()->CloseUp();
    event.Skip();
}

void CComboEdit::OnText(wxCommandEvent& event) {
    UpdateToolTip();
    owner_->PostNotify(kEditChangeCode);
    event.Skip(false);
}
