#include "controls/ms_tree_ctrl.h"

#include <wx/artprov.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/mimetype.h>
#include <wx/settings.h>

#include <map>
#include <memory>
#include <vector>

#include "baselib/debug.h"
#include "core/controls/tree_model.h"
#include "core/shell/edition_words.h"

namespace {

class ItemNumber : public wxTreeItemData {
  public:
    explicit ItemNumber(long number) : number_(number) {}
    long number() const { return number_; }

  private:
    long number_;
};

// The tree walk's view of a toolkit tree.
struct TreeWalk {
    const wxTreeCtrl& tree;
    wxTreeItemId Root() const { return tree.GetRootItem(); }
    wxTreeItemId FirstChild(const wxTreeItemId& item) const {
        wxTreeItemIdValue cookie;
        return tree.GetFirstChild(item, cookie);
    }
    wxTreeItemId NextSibling(const wxTreeItemId& item) const { return tree.GetNextSibling(item); }
    wxTreeItemId Parent(const wxTreeItemId& item) const { return tree.GetItemParent(item); }
    bool HasChildren(const wxTreeItemId& item) const { return tree.ItemHasChildren(item); }
    bool IsNone(const wxTreeItemId& item) const { return !item.IsOk(); }
};

std::vector<wxTreeItemId> ItemsInOrder(const wxTreeCtrl& tree) {
    std::vector<wxTreeItemId> items;
    TreeWalk walk{tree};
    for (wxTreeItemId item = walk.Root(); item.IsOk(); item = NextItemInOrder(walk, item))
        items.push_back(item);
    return items;
}

std::ptrdiff_t IndexOf(const std::vector<wxTreeItemId>& items, const wxTreeItemId& item) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace

CMSTreeCtrl::CMSTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                         long style) {
    Create(parent, id, at, size, style);
}

bool CMSTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                         long style) {
    if (!wxTreeCtrl::Create(parent, id, at, size, style | wxTR_MULTIPLE)) return false;
    // Bound handlers run before the tree's own, so clicks and keys are
    // seen first and passed on only when the tree is to handle them.
    Bind(wxEVT_LEFT_DOWN, &CMSTreeCtrl::OnLButtonDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CMSTreeCtrl::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        // The release of a click handled here is not the tree's either.
        if (std::exchange(m_swallowUp, false)) return;
        event.Skip();
    });
    Bind(wxEVT_KEY_DOWN, &CMSTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CMSTreeCtrl::OnChar, this);
    Bind(wxEVT_SET_FOCUS, &CMSTreeCtrl::OnFocusChange, this);
    auto notice = [this](wxTreeEvent& event) {
        if (!m_quiet) event.Skip();
    };
    Bind(wxEVT_TREE_SEL_CHANGING, notice);
    Bind(wxEVT_TREE_SEL_CHANGED, notice);
    Bind(wxEVT_KILL_FOCUS, &CMSTreeCtrl::OnFocusChange, this);
    return true;
}

void CMSTreeCtrl::SetItemNumber(const wxTreeItemId& item, long number) {
    SetItemData(item, new ItemNumber(number));
}

long CMSTreeCtrl::GetItemNumber(const wxTreeItemId& item) const {
    auto* data = dynamic_cast<ItemNumber*>(GetItemData(item));
    return data != nullptr ? data->number() : 0;
}

wxTreeItemId CMSTreeCtrl::GetNextItemInOrder(const wxTreeItemId& item) const {
    return NextItemInOrder(TreeWalk{*this}, item);
}

wxTreeItemId CMSTreeCtrl::GetNextSelectedItem(const wxTreeItemId& item) const {
    for (wxTreeItemId at = GetNextItemInOrder(item); at.IsOk(); at = GetNextItemInOrder(at))
        if (IsSelected(at)) return at;
    return {};
}

int CMSTreeCtrl::GetSelectedCount() const {
    int count = 0;
    for (const wxTreeItemId& item : ItemsInOrder(*this))
        if (IsSelected(item)) ++count;
    return count;
}

void CMSTreeCtrl::MoveCaret(const wxTreeItemId& item) {
    // The tree moves its caret only by selecting: select and restore the
    // item's state, without telling anybody of the two passing changes.
    bool selected = IsSelected(item);
    m_quiet = true;
    SelectItem(item, !selected);
    SelectItem(item, selected);
    m_quiet = false;
}

void CMSTreeCtrl::SetSelectedBit(const wxTreeItemId& item, bool on) {
    if (!item.IsOk() || IsSelected(item) == on) return;
    // Selecting also moves the tree's caret; the caret stays where it was.
    wxTreeItemId caret = GetFocusedItem();
    SelectItem(item, on);
    if (caret.IsOk() && GetFocusedItem() != caret) MoveCaret(caret);
}

void CMSTreeCtrl::SelectTreeItem(const wxTreeItemId& item, BOOL focus) {
    SetSelectedBit(item, true);
    if (focus) FocusItem(item);
}

void CMSTreeCtrl::DeselectTreeItem(const wxTreeItemId& item) {
    SetSelectedBit(item, false);
}

void CMSTreeCtrl::ClearSelection() {
    for (const wxTreeItemId& item : ItemsInOrder(*this)) SetSelectedBit(item, false);
}

BOOL CMSTreeCtrl::IsOneTypeSelection(const wxTreeItemId& item) const {
    long number = item.IsOk() ? GetItemNumber(item) : -1;
    bool fixed = ((m_flags & kDataZeroUnselectable) != 0 && number == 0) ||
                 ((m_flags & kDataOneUnselectable) != 0 && number == 1);
    new_dbg_str(kConsoleTraceMask, "mstreectrl::IsOneTypeSelection() - %s\n",
                fixed ? "TRUE" : "FALSE");
    return fixed ? TRUE : FALSE;
}

wxTreeItemId CMSTreeCtrl::GetItemByName(const wxTreeItemId& parent, const CString& name) const {
    wxTreeItemId from = parent.IsOk() ? parent : GetRootItem();
    if (!from.IsOk()) return {};
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(from, cookie); child.IsOk();
         child = GetNextChild(from, cookie)) {
        if (GetItemText(child).CmpNoCase(name) == 0) return child;
    }
    return {};
}

void CMSTreeCtrl::FocusItem(const wxTreeItemId& item) {
    if (!item.IsOk() || GetFocusedItem() == item) return;
    MoveCaret(item);
    EnsureVisible(item);
}

void CMSTreeCtrl::SelectRange(const wxTreeItemId& target, bool state) {
    if (!m_anchor.IsOk()) m_anchor = GetFocusedItem();
    std::vector<wxTreeItemId> items = ItemsInOrder(*this);
    std::vector<bool> range =
        RangeSelection(items.size(), IndexOf(items, m_anchor), IndexOf(items, target));
    for (std::size_t i = 0; i < items.size(); ++i) SetSelectedBit(items[i], range[i]);
    SetSelectedBit(target, state);
}

void CMSTreeCtrl::DeselectAllBut(const wxTreeItemId& keep) {
    for (const wxTreeItemId& item : ItemsInOrder(*this))
        if (item != keep) SetSelectedBit(item, false);
}

void CMSTreeCtrl::AfterCaretMove(const wxTreeItemId& before, bool always) {
    wxTreeItemId caret = GetFocusedItem();
    if (!caret.IsOk() || (caret == before && !always)) return;
    m_anchor = caret;
    DeselectAllBut(caret);
    if (IsOneTypeSelection(caret)) SetSelectedBit(caret, false);
}

void CMSTreeCtrl::OnLButtonDown(wxMouseEvent& event) {
    int where = 0;
    wxTreeItemId hit = HitTest(event.GetPosition(), where);
    bool onLabel = hit.IsOk() && (where & wxTREE_HITTEST_ONITEM) != 0;
    auto handled = [this](const wxTreeItemId& item) {
        FocusItem(item);
        SetFocus();
        m_swallowUp = true;
    };
    if (onLabel && IsOneTypeSelection(hit)) {
        handled(hit);
        return;
    }
    if (!Multiple()) {
        event.Skip();
        return;
    }
    if (onLabel && event.ShiftDown() && m_anchor.IsOk()) {
        SelectRange(hit, true);
        handled(hit);
        return;
    }
    if (onLabel && event.ControlDown()) {
        SetSelectedBit(hit, !IsSelected(hit));
        handled(hit);
        return;
    }
    ClearSelection();
    m_anchor = hit;
    event.Skip();
}

void CMSTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    bool modified = event.ShiftDown() || event.ControlDown();
    wxTreeItemId caret = GetFocusedItem();
    if (Multiple() && modified && (key == WXK_UP || key == WXK_DOWN) && caret.IsOk()) {
        wxTreeItemId next = key == WXK_UP ? GetPrevVisible(caret) : GetNextVisible(caret);
        if (!next.IsOk()) return;
        if (event.ShiftDown()) {
            if (IsOneTypeSelection(next))
                SetSelectedBit(next, false);
            else
                SelectRange(next, true);
        }
        FocusItem(next);
        return;
    }
    // The tree moves its caret on the character that follows.
    event.Skip();
}

void CMSTreeCtrl::OnChar(wxKeyEvent& event) {
    wxTreeItemId caret = GetFocusedItem();
    // The tree's own handling, now, so that its caret move can be seen
    // here; a key it does not use is skipped on, and the tree's table then
    // leaves it alone a second time.
    wxTreeCtrl::OnChar(event);
    AfterCaretMove(caret, !Multiple());
}

void CMSTreeCtrl::OnFocusChange(wxFocusEvent& event) {
    // The highlight of the selected items follows the focus.
    for (const wxTreeItemId& item : ItemsInOrder(*this)) {
        wxRect rect;
        if (IsSelected(item) && GetBoundingRect(item, rect, true)) RefreshRect(rect);
    }
    event.Skip();
}

// The shared pair of icon lists.
namespace {

struct SharedImages {
    std::unique_ptr<wxImageList> small;
    std::unique_ptr<wxImageList> large;
    std::map<std::string, int> byExtension;
    int count = 0;
};

SharedImages& Shared() {
    static SharedImages images;
    return images;
}

int AddIcon(SharedImages& images, const wxBitmap& small, const wxBitmap& large) {
    int index = images.small->Add(small);
    images.large->Add(large);
    return index;
}

wxBitmap Scaled(const wxBitmap& picture, int size) {
    if (!picture.IsOk()) {
        wxBitmap empty(size, size);
        return empty;
    }
    if (picture.GetWidth() == size && picture.GetHeight() == size) return picture;
    return wxBitmap(picture.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_HIGH));
}

void AddArt(SharedImages& images, const wxArtID& id) {
    AddIcon(images, Scaled(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16)), 16),
            Scaled(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(32, 32)), 32));
}

}  // namespace

CSystemImageList::CSystemImageList() {
    SharedImages& images = Shared();
    if (images.count++ == 0) {
        images.small = std::make_unique<wxImageList>(16, 16, true);
        images.large = std::make_unique<wxImageList>(32, 32, true);
        AddArt(images, wxART_FOLDER);
        AddArt(images, wxART_FOLDER_OPEN);
        AddArt(images, wxART_HARDDISK);
        AddArt(images, wxART_NORMAL_FILE);
    }
}

CSystemImageList::~CSystemImageList() {
    SharedImages& images = Shared();
    if (--images.count == 0) {
        images.small.reset();
        images.large.reset();
        images.byExtension.clear();
    }
}

int CSystemImageList::InstanceCount() {
    return Shared().count;
}

wxImageList* CSystemImageList::GetImageList(BOOL small) const {
    return small ? Shared().small.get() : Shared().large.get();
}

int CSystemImageList::GetIconIndex(const CString& path, BOOL open, BOOL /*small*/,
                                   BOOL /*selected*/) const {
    // Both lists hold the same pictures at the same indexes, so the size
    // and the selected look do not change the index.
    IconQuery query = IconQueryFor(path.utf8_string());
    if (query.drive) return kDrive;
    if (query.folder) return open ? kOpenFolder : kFolder;
    if (query.extension.empty()) return kFile;
    SharedImages& images = Shared();
    auto known = images.byExtension.find(query.extension);
    if (known != images.byExtension.end()) return known->second;
    int index = kFile;
    std::unique_ptr<wxFileType> type(
        wxTheMimeTypesManager->GetFileTypeFromExtension(wxString::FromUTF8(query.extension)));
    wxIconLocation location;
    if (type && type->GetIcon(&location) && location.IsOk()) {
        wxIcon icon(location);
        if (icon.IsOk()) {
            wxBitmap picture(icon);
            index = AddIcon(images, Scaled(picture, 16), Scaled(picture, 32));
        }
    }
    images.byExtension[query.extension] = index;
    return index;
}

void TreeCtrlPrint::ExpandAll(wxTreeCtrl& tree) const {
    TreeWalk walk{tree};
    for (wxTreeItemId item = walk.Root(); item.IsOk(); item = NextItemInOrder(walk, item)) {
        if (tree.ItemHasChildren(item) &&
            !(item == tree.GetRootItem() && tree.HasFlag(wxTR_HIDE_ROOT)))
            tree.Expand(item);
    }
}

namespace {

void DrawCell(wxDC& dc, TreeCell kind, const wxRect& cell) {
    if (kind == TreeCell::kNothing) return;
    const int cx = cell.x + cell.width / 2;
    const int cy = cell.y + cell.height / 2;
    const int inset = cell.width / 4;
    const wxRect box(cell.x + inset, cell.y + inset, cell.width - 2 * inset,
                     cell.height - 2 * inset);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    bool boxed = kind >= TreeCell::kPlusLast && kind <= TreeCell::kMinusMore;
    bool more = kind == TreeCell::kPlusMore || kind == TreeCell::kMinusMore;
    switch (kind) {
        case TreeCell::kCorner:
            dc.DrawLine(cx, cell.y, cx, cy);
            dc.DrawLine(cx, cy, cell.GetRight() + 1, cy);
            break;
        case TreeCell::kTee:
            dc.DrawLine(cx, cell.y, cx, cell.GetBottom() + 1);
            dc.DrawLine(cx, cy, cell.GetRight() + 1, cy);
            break;
        case TreeCell::kVertical:
            dc.DrawLine(cx, cell.y, cx, cell.GetBottom() + 1);
            break;
        default:
            break;
    }
    if (!boxed) return;
    if (kind != TreeCell::kMinusLast) dc.DrawLine(cell.x, cy, box.x, cy);
    if (more) dc.DrawLine(cx, box.GetBottom() + 1, cx, cell.GetBottom() + 1);
    dc.DrawRectangle(box);
    dc.SetPen(wxPen(*wxBLACK, 3));
    int arm = std::max(1, box.width / 2 - 2);
    dc.DrawLine(cx - arm, cy, cx + arm + 1, cy);
    if (kind == TreeCell::kPlusLast || kind == TreeCell::kPlusMore)
        dc.DrawLine(cx, cy - arm, cx, cy + arm + 1);
}

}  // namespace

void TreeCtrlPrint::PrintItem(wxTreeCtrl& tree, const wxTreeItemId& item, wxDC& dc,
                              const wxRect& row, wxWindow* /*imageSource*/) const {
    if (!item.IsOk()) return;
    const int cell = row.height;
    std::vector<wxTreeItemId> ancestors;
    for (wxTreeItemId at = tree.GetItemParent(item); at.IsOk(); at = tree.GetItemParent(at))
        ancestors.push_back(at);
    const bool lines = tree.HasFlag(wxTR_HAS_BUTTONS) || !tree.HasFlag(wxTR_NO_LINES);
    const bool hasLines = !tree.HasFlag(wxTR_NO_LINES);
    const bool buttons = tree.HasFlag(wxTR_HAS_BUTTONS);
    wxImageList* images = tree.GetImageList();
    const int levels =
        static_cast<int>(ancestors.size()) + (tree.HasFlag(wxTR_LINES_AT_ROOT) ? 1 : 0);
    const int depth = levels + (images != nullptr ? 1 : 0);

    if (lines) {
        auto column = [&](int index) { return wxRect(row.x + index * cell, row.y, cell, cell); };
        TreeCellQuery own;
        own.ownColumn = true;
        own.buttons = buttons;
        own.lines = hasLines;
        own.hasChildren = tree.ItemHasChildren(item);
        own.expanded = tree.IsExpanded(item);
        own.hasNextSibling = tree.GetNextSibling(item).IsOk();
        if (levels - 1 >= 0) DrawCell(dc, TreeCellKind(own), column(levels - 1));
        for (std::size_t k = 0; k < ancestors.size(); ++k) {
            int index = levels - 2 - static_cast<int>(k);
            if (index < 0) break;
            TreeCellQuery up;
            up.lines = hasLines;
            up.hasNextSibling = tree.GetNextSibling(ancestors[k]).IsOk();
            DrawCell(dc, TreeCellKind(up), column(index));
        }
    }

    wxRect text(row.x + depth * cell, row.y, std::max(0, row.width - depth * cell), row.height);
    wxString label = wxControl::Ellipsize(tree.GetItemText(item), dc, wxELLIPSIZE_END, text.width,
                                          wxELLIPSIZE_FLAGS_EXPAND_TABS);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawLabel(label, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);

    int image = tree.GetItemImage(item);
    if (images != nullptr && image >= 0 && image < images->GetImageCount()) {
        wxBitmap picture = images->GetBitmap(image);
        if (picture.IsOk() && cell > 0)
            dc.DrawBitmap(wxBitmap(picture.ConvertToImage().Scale(cell, cell)),
                          row.x + (depth - 1) * cell, row.y, true);
    }
}
