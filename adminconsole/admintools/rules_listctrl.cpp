/*
 * Shows a rule base as a report list and lets the user add, change, copy, delete, reorder and
 * switch rules. GetListValues fills m_model from a file, each edit changes the model first and
 * then repaints through Redraw or SetLine, and Apply writes the rules back. Clicks, keys and the
 * context menu end in the same handlers, which refuse changes when m_readOnly is set and raise
 * m_modified after one. List rows and model rows share the same index, so both must have equal
 * counts before a row is drawn. Create has to come first, then Init for images and columns, then
 * the data.
 */
#include "admintools/rules_listctrl.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "admintools/nodeproppage_vu.h"
#include "admintools/rules_storage.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/small_dialogs.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"

#define GUI_ASSERT_CAPTION "Rules List"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
// The values double as positions in the image list. Init adds the pictures in this order, so a new
// one needs its place both here and in that loop's range.
enum RuleImage : int {
    kImageMinus = 0,
    kImagePlus,
    kImageStop,
    kImageBlank,
    kImageUnchecked,
    kImageChecked,
};

// Indexed by column id, not by the place on screen; RuleColumnDisplayOrder maps places to ids.
constexpr const char* kTitles[kRuleColumns] = {
    "Enabled",       "Accept",          "Stop Search",        "No.",
    "Incoming User", "Incoming Domain", "Incoming User Type", "Target User",
    "Target Domain", "Description"};

wxBitmap Picture(wxWindow* window, int image) {
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxPen pen(image == kImageStop ? *wxRED : wxColour(0, 0, 0), 2);
    dc.SetPen(pen);
    switch (image) {
        case kImagePlus:
            dc.DrawLine(8, 3, 8, 13);
            // A plus is the upright stroke drawn above and the level stroke of the minus.
            [[fallthrough]];
        case kImageMinus:
            dc.DrawLine(3, 8, 13, 8);
            break;
        case kImageStop:
            dc.SetBrush(*wxRED_BRUSH);
            dc.DrawCircle(8, 8, 6);
            break;
        case kImageUnchecked:
        case kImageChecked:
            wxRendererNative::Get().DrawCheckBox(
                window, dc, wxRect(1, 1, 14, 14),
                image == kImageChecked ? int(wxCONTROL_CHECKED) : 0);
            break;
        default:
            break;
    }
    // The bitmap must leave the device context before it is converted. White then becomes the mask
    // colour, so the background is transparent and kImageBlank, for which nothing is drawn, shows
    // nothing at all.
    dc.SelectObject(wxNullBitmap);
    wxImage picture = bitmap.ConvertToImage();
    picture.SetMaskColour(255, 255, 255);
    return wxBitmap(picture);
}

}  // namespace

const char* RuleColumnTitle(int column) {
    return column >= 0 && column < kRuleColumns ? kTitles[column] : "";
}

std::vector<int> RuleColumnDisplayOrder() {
    return {kRuleColNumber,       kRuleColEnabled,    kRuleColAccept, kRuleColStop,
            kRuleColInUser,       kRuleColInDomain,   kRuleColInType, kRuleColTargetUser,
            kRuleColTargetDomain, kRuleColDescription};
}

bool CRulesListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                            long style) {
    if (!wxListCtrl::Create(parent, id, at, size, style | wxLC_REPORT | wxBORDER_SUNKEN))
        return false;
    Bind(wxEVT_KEY_DOWN, &CRulesListCtrl::OnKeyDown, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CRulesListCtrl::OnActivated, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        // A menu opened from the keyboard has no mouse position; it then appears near the list's
        // top left corner.
        wxPoint at = event.GetPosition();
        ShowContextMenu(at == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(at));
    });
    // The rows' own window gets the clicks.
    for (wxWindow* child : GetChildren()) {
        child->Bind(wxEVT_LEFT_DOWN, &CRulesListCtrl::OnLeftDown, this);
        child->Bind(wxEVT_KEY_DOWN, &CRulesListCtrl::OnKeyDown, this);
    }
    return true;
}

CRulesListCtrl::~CRulesListCtrl() = default;

RuleHostFacts CRulesListCtrl::Facts() const {
    // Test facts take the place of the node's, but a users page overrides the user list in both
    // cases. The user pointer is borrowed from that page's storage.
    RuleHostFacts facts = m_testFacts ? *m_testFacts : RuleHostFactsOf(m_node);
    if (m_users_page != nullptr) {
        facts.users = m_users_page->Storage().Users();
        facts.userCount = m_users_page->Storage().Count();
    }
    return facts;
}

// The inverse of RuleColumnDisplayOrder: kRuleColNumber gives 0, kRuleColEnabled 1. An id missing
// from the order gives the number of columns, which is no valid place.
int CRulesListCtrl::ShownColumn(int column) const {
    std::vector<int> order = RuleColumnDisplayOrder();
    auto it = std::find(order.begin(), order.end(), column);
    return static_cast<int>(it - order.begin());
}

int CRulesListCtrl::Init() {
    m_images = std::make_unique<wxImageList>(16, 16, true, 4);
    for (int image = kImageMinus; image <= kImageChecked; ++image)
        m_images->Add(Picture(this, image));
    // SetImageList does not take ownership, so m_images has to live as long as the control uses
    // it.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    // The columns stand in their shown order: No., Enabled, Accept, Stop
    // Search, then the texts.
    int width = GetClientSize().x;
    // With a client width of 1000 the four narrow columns get 1000 / 20 + 20 = 70 each, and a text
    // column gets (1000 - 280) / 6 + 1 = 121. The description takes three such shares, 363, so the
    // columns together are wider than the window.
    int narrow = width / 20 + 20;
    int wide = (width - 4 * narrow) / 6 + 1;
    int place = 0;
    for (int column : RuleColumnDisplayOrder()) {
        int columnWidth = column <= kRuleColNumber ? narrow : wide;
        if (column == kRuleColDescription) columnWidth = 3 * wide;
        InsertColumn(place++, kTitles[column], wxLIST_FORMAT_LEFT, columnWidth);
    }
    return 0;
}

// Rewrites all cells of one row from its record. The row must already exist in both the model and
// the control, as the record is used without a check. An image of -1 means a cell without a
// picture.
void CRulesListCtrl::SetLine(int row) {
    const user_pair* pair = m_model.At(row);
    auto cell = [&](int column, const CString& text, int image) {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(ShownColumn(column));
        item.SetText(text);
        item.SetImage(image);
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        if (!SetItem(item)) GUI_ASSERT(false);
    };
    cell(kRuleColEnabled, CString(), pair->enabled ? kImageChecked : kImageUnchecked);
    cell(kRuleColAccept, CString(), pair->approve == 1 ? kImagePlus : kImageMinus);
    cell(kRuleColStop, CString(), pair->stop_search ? kImageStop : kImageBlank);
    cell(kRuleColNumber, CString::Format("%d", RuleListModel::Number(row)), -1);
    // The record's names run against the titles: `target` holds the incoming user and `local` the
    // target user. Swapping them to match the words would show each rule reversed.
    cell(kRuleColInUser, CStringU(pair->target.user_name), -1);
    cell(kRuleColInDomain, CStringU(pair->target.domain), -1);
    cell(kRuleColInType, pair->target.password_flag ? "Virtual" : "Real", -1);
    cell(kRuleColTargetUser, CStringU(pair->local.user_name), -1);
    cell(kRuleColTargetDomain, CStringU(pair->local.domain), -1);
    cell(kRuleColDescription,
         pair->description != nullptr ? CString(CStringU(pair->description)) : CString(), -1);
}

// Brings the row count in line with the model, then rewrites each row, because rule numbers come
// from the position and shift on a move or delete. `selected` holds row indexes as they are after
// the change. The first of them also gets the focus and is scrolled into view; an empty list
// clears the selection.
void CRulesListCtrl::Redraw(const std::vector<int>& selected) {
    Freeze();
    while (GetItemCount() > m_model.Count()) DeleteItem(GetItemCount() - 1);
    while (GetItemCount() < m_model.Count()) InsertItem(GetItemCount(), CString());
    for (int row = 0; row < m_model.Count(); ++row) {
        SetLine(row);
        bool on = std::find(selected.begin(), selected.end(), row) != selected.end();
        SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    if (!selected.empty()) {
        SetItemState(selected.front(), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        EnsureVisible(selected.front());
    }
    Thaw();
}

void CRulesListCtrl::RefreshLines() {
    Redraw(SelectedRows());
}

std::vector<int> CRulesListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(row));
    return rows;
}

// Picks the one row that single-rule commands act on: the focused row if it is also selected,
// otherwise the topmost selected one, or -1. With rows 2 and 5 selected and the focus on 5 it is
// 5; with the focus on 3 it is 2.
int CRulesListCtrl::SelectionMark() const {
    long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused != -1 && GetItemState(focused, wxLIST_STATE_SELECTED) != 0)
        return static_cast<int>(focused);
    std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void CRulesListCtrl::SelectOnly(int row) {
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemState(i, i == row ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

int CRulesListCtrl::GetListValues(const CString& file) {
    // Apply later writes to this path.
    m_security_file = file;
    user_pair* pairs = nullptr;
    int count = 0;
    CStringToUTF8 name(file);
    if (!vu_em_get_user_pairs(&pairs, &count, name.c_str())) {
        CheckError(this, "Error in retrieving Rule Base\n", kRulesListCaption, TRUE, kErrorBox,
                   FALSE);
        return 0;
    }
    // The loaded list is freed before the result is tested, so both outcomes release it. The model
    // must therefore hold records of its own and no pointers into `pairs`.
    bool loaded = m_model.Load(pairs, count);
    if (!vu_free_pairs_list(pairs, count))
        new_dbg_str(kConsoleTraceMask, "vx_admin_rules_listctrl.cpp:: error vu_free_pairs_list\n");
    if (!loaded) {
        new_dbg_str(kConsoleTraceMask, "vx_admin_rules_listctrl.cpp:: error vu_copy_user_pair\n");
        CheckError(this, "Error in retrieving rule base list", kRulesListCaption, TRUE, kErrorBox,
                   FALSE);
        return 0;
    }
    // Emptying the control first keeps selection and focus of the former rule base from carrying
    // over to the new rows.
    DeleteAllItems();
    Redraw({});
    return 1;
}

// On success the list belongs to the caller, who releases it with vu_free_pairs_list as Apply
// does. Failures have already been reported to the user when 0 comes back.
int CRulesListCtrl::GetAlternativeRules(user_pair** out, int* count, const CString& file) {
    if (file.empty()) {
        GUI_ASSERT(!file.empty());
        return 0;
    }
    *count = 0;
    CStringToUTF8 name(file);
    if (!vu_em_get_user_pairs(out, count, name.c_str())) {
        CheckError(this, "Error in retrieving Rule Base\n", kRulesListCaption, TRUE, kErrorBox,
                   FALSE);
        return 0;
    }
    return 1;
}

int CRulesListCtrl::Apply(int ruleFiles) {
    // The two further paths matter only when `ruleFiles` is set. This early way out passes no
    // rules and leaves m_modified as it was.
    if (m_security_file.empty() ||
        (ruleFiles && (m_corvalen_security_file.empty() || m_corvalen_login_file.empty())))
        return WriteRuleBase(nullptr, 0, CString(), CString(), CString(), ruleFiles, this);
    user_pair* pairs = nullptr;
    int count = 0;
    // With an alternative file its rules are written to m_security_file and the rows in the list
    // are not consulted. Either way `pairs` is a separate list owned by this method.
    if (m_use_alternative) {
        if (!GetAlternativeRules(&pairs, &count, m_alternative_file)) {
            new_dbg_str(kConsoleTraceMask,
                        "vx_admin_rules_listctrl.cpp:: error GetAlternativeRules\n");
            return 0;
        }
    } else if (!m_model.CopyAll(&pairs, &count)) {
        new_dbg_str(kConsoleTraceMask, "vx_admin_rules_listctrl.cpp:: error vu_copy_user_pair\n");
        CheckError(this, "Error in saving rule base list", kRulesListCaption, TRUE, kErrorBox,
                   FALSE);
        return 0;
    }
    BOOL written = WriteRuleBase(pairs, count, m_security_file, m_corvalen_security_file,
                                 m_corvalen_login_file, ruleFiles, this);
    // Freed ahead of the test so that a failed write releases it too. m_modified is cleared only
    // after a successful write, which keeps the changes pending otherwise.
    vu_free_pairs_list(pairs, count);
    if (!written) return 0;
    m_modified = 0;
    return 1;
}

int CRulesListCtrl::IsCommandEnabled(int id) {
    if (m_readOnly) return 0;
    std::vector<int> selected = SelectedRows();
    return RuleCommandEnabled(id, static_cast<int>(selected.size()), SelectionMark(),
                              GetItemCount(), m_modified != 0)
               ? 1
               : 0;
}

void CRulesListCtrl::OnCommand(int id) {
    switch (id) {
        case ID_RULE_NEW:
            return AddRule();
        case ID_RULE_UPDATE:
            return UpdateRule();
        case ID_RULE_DUPLICATE:
            return OnRuleDuplicate();
        case ID_RULE_REMOVE:
            DeleteRule();
            return;
        case ID_RULE_MOVE_UP:
            return MoveByKeyUp();
        case ID_RULE_MOVE_DOWN:
            return MoveByKeyDown();
        case ID_RULE_MOVE_TO:
            return MoveRule();
        case ID_RULE_SELECT_ALL:
            return OnSelectAll();
        default:
            return;
    }
}

void CRulesListCtrl::AddRule() {
    if (m_readOnly) return;
    RuleRecord record = NewRuleRecord();
    if (!record) {
        CheckError(this, CString(), kRulesListCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    // The dialog edits the record through a plain pointer while `record` keeps ownership. Any
    // result but IDOK discards the new rule with it; on IDOK the model takes it over as the last
    // row.
    CAddUpdateRules dialog(Facts(), this);
    dialog.m_update = 0;
    dialog.m_user_pair = record.get();
    if (dialog.DoModal() != IDOK) return;
    m_model.Append(std::move(record));
    m_modified = 1;
    Redraw({m_model.Count() - 1});
}

void CRulesListCtrl::UpdateRule() {
    if (m_readOnly) return;
    int row = SelectionMark();
    if (row < 0) return;
    CAddUpdateRules dialog(Facts(), this);
    dialog.m_update = 1;
    // This is the model's own record, edited in place, so nothing has to be copied back after OK.
    // The rule base counts as modified only if the dialog reports a change, not on each OK.
    dialog.m_user_pair = m_model.At(row);
    if (dialog.DoModal() == IDOK) {
        SetLine(row);
        if (dialog.m_modified) m_modified = 1;
    }
    SetFocus();
}

void CRulesListCtrl::OnRuleDuplicate() {
    if (m_readOnly) return;
    int row = SelectionMark();
    if (row < 0) return;
    if (!m_model.Duplicate(row)) {
        new_dbg_str(kConsoleTraceMask, "vx_admin_rules_listctrl.cpp:: error AddRuleToList\n");
        CheckError(this, "Error in duplicating rule", kRulesListCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    m_modified = 1;
    // The selection goes to the row below the source, the place of the copy.
    Redraw({row + 1});
}

BOOL CRulesListCtrl::DeleteRule() {
    if (m_readOnly) return FALSE;
    // The rows are taken before the question is shown, and the text uses rule numbers, which start
    // at 1: row 0 is asked about as [1].
    std::vector<int> selected = SelectedRows();
    if (selected.empty()) return FALSE;
    CString question =
        selected.size() == 1
            ? CString::Format("Are you sure you want to delete rule number [%d]?", selected[0] + 1)
            : CString::Format("Are you sure you want to delete [%d] rules?",
                              static_cast<int>(selected.size()));
    BOOL removed = FALSE;
    if (DisplayString(this, question, kRulesListCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        m_model.Remove(selected);
        m_modified = 1;
        removed = TRUE;
        Redraw({});
    }
    SetFocus();
    return removed;
}

void CRulesListCtrl::MoveByKeyUp() {
    if (m_readOnly) return;
    std::vector<int> selected = SelectedRows();
    // Exactly one row must be selected. When the model declines the move, neither the flag nor the
    // display changes.
    if (selected.size() != 1 || !m_model.MoveUp(selected[0])) return;
    m_modified = 1;
    Redraw({selected[0] - 1});
}

void CRulesListCtrl::MoveByKeyDown() {
    if (m_readOnly) return;
    std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || !m_model.MoveDown(selected[0])) return;
    m_modified = 1;
    Redraw({selected[0] + 1});
}

// Takes several selected rows at once, although the context menu offers it for a single one;
// Ctrl+M gets here with any selection. Input that is not a number ends the command without a
// message.
void CRulesListCtrl::MoveRule() {
    if (m_readOnly) return;
    std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    CMoveDlg dialog(this);
    dialog.m_nCount = GetItemCount();
    if (dialog.DoModal() != IDOK) return;
    long position = 0;
    if (!dialog.m_strPosition.ToLong(&position)) return;
    std::vector<int> moved;
    if (m_model.MoveTo(selected, static_cast<int>(position), dialog.m_nBeforeAfter == 1, &moved))
        m_modified = 1;
    // `moved` holds the rows' new places. If the model fills in none, the old selection is put
    // back.
    Redraw(moved.empty() ? selected : moved);
    SetFocus();
}

// There is no read-only check here, since selecting changes no rule.
void CRulesListCtrl::OnSelectAll() {
    if (GetItemCount() == 0) return;
    for (int row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SetFocus();
}

bool CRulesListCtrl::IsRowEnabled(int row) const {
    return row >= 0 && row < m_model.Count() && m_model.At(row)->enabled != 0;
}

void CRulesListCtrl::ToggleEnabled(int row) {
    if (m_readOnly) return;
    if (row < 0 || row >= m_model.Count()) return;
    user_pair* pair = m_model.At(row);
    pair->enabled = pair->enabled ? 0 : 1;
    m_modified = 1;
    // One row is enough here: switching a rule changes no other row and no number.
    SetLine(row);
}

// Walks the shown columns from the left and returns the column id, not the place, or -1 beyond the
// last one. Unscrolled and with widths of 70, x = 69 is kRuleColNumber and x = 70 already
// kRuleColEnabled, as the right edge is exclusive.
int CRulesListCtrl::ColumnAt(int x) const {
    int left = -GetScrollPos(wxHORIZONTAL);
    std::vector<int> order = RuleColumnDisplayOrder();
    for (int place = 0; place < GetColumnCount(); ++place) {
        int width = GetColumnWidth(place);
        if (x >= left && x < left + width) return order[static_cast<size_t>(place)];
        left += width;
    }
    return -1;
}

void CRulesListCtrl::OnLeftDown(wxMouseEvent& event) {
    int flags = 0;
    long row = HitTest(event.GetPosition(), flags);
    m_clickInEnabled = row != wxNOT_FOUND && ColumnAt(event.GetPosition().x) == kRuleColEnabled;
    // A click on the Enabled cell switches the rule, as a check box would.
    if (m_clickInEnabled && !event.LeftDClick()) ToggleEnabled(static_cast<int>(row));
    // Without Skip the control would not see the click, and the row would be neither selected nor
    // focused.
    event.Skip();
}

// A double click on the Enabled cell also activates the row; the flag left by OnLeftDown keeps
// that from opening the dialog. It is used up here, so the next activation counts again.
void CRulesListCtrl::OnActivated(wxListEvent&) {
    bool fromEnabled = m_clickInEnabled;
    m_clickInEnabled = false;
    if (fromEnabled || SelectedRows().size() != 1) return;
    UpdateRule();
}

void CRulesListCtrl::OnKeyDown(wxKeyEvent& event) {
    m_clickInEnabled = false;
    int key = event.GetKeyCode();
    // Delete works alone or with Ctrl; Shift or Alt lets the key pass on.
    if (key == WXK_DELETE && (event.GetModifiers() & ~wxMOD_CONTROL) == 0) {
        DeleteRule();
        return;
    }
    if (key == WXK_SPACE && event.GetModifiers() == wxMOD_NONE) {
        int row = SelectionMark();
        // With no row to switch, Space falls through to the modifier test below and goes to the
        // control.
        if (row >= 0) return ToggleEnabled(row);
    }
    // Keys handled below are not skipped, so the control does not also act on them, for instance
    // by moving the focus on Ctrl+Up.
    if (event.GetModifiers() != wxMOD_CONTROL) return event.Skip();
    switch (key) {
        case 'A':
            return OnSelectAll();
        case 'N':
            return AddRule();
        case 'M':
            return MoveRule();
        case WXK_UP:
            return MoveByKeyUp();
        case WXK_DOWN:
            return MoveByKeyDown();
        default:
            event.Skip();
    }
}

void CRulesListCtrl::ShowContextMenu(const wxPoint& at) {
    std::vector<int> selected = SelectedRows();
    const int count = static_cast<int>(selected.size());
    const int mark = SelectionMark();
    wxMenu menu;
    menu.Append(ID_RULE_UPDATE, "&Update");
    menu.Append(ID_RULE_DUPLICATE, "Du&plicate");
    menu.Append(ID_RULE_REMOVE, "&Delete");
    auto* move = new wxMenu;
    move->Append(ID_RULE_MOVE_UP, "&Up\tCtrl + VK_UP");
    move->Append(ID_RULE_MOVE_DOWN, "&Down\tCtrl + VK_DOWN");
    move->Append(ID_RULE_MOVE_TO, "&To ...\tCtrl + M");
    // From here `menu` owns the submenu and deletes it.
    menu.AppendSubMenu(move, "&Move");
    const bool one = count == 1 && !m_readOnly;
    menu.Enable(ID_RULE_REMOVE, count >= 1 && !m_readOnly);
    menu.Enable(ID_RULE_MOVE_TO, one);
    menu.Enable(ID_RULE_UPDATE, one);
    menu.Enable(ID_RULE_DUPLICATE, one);
    // As `one` means a single selected row, `mark` is that row. Of five rows, row 0 cannot go up
    // and row 4 cannot go down.
    menu.Enable(ID_RULE_MOVE_UP, one && mark != 0);
    menu.Enable(ID_RULE_MOVE_DOWN, one && mark != GetItemCount() - 1);
    int chosen = GetPopupMenuSelectionFromUser(menu, at);
    if (chosen != wxID_NONE) OnCommand(chosen);
    SetFocus();
}
