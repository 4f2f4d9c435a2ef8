#include "shell/menu_text_helpers.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <vector>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/text_helpers.h"
#include "shell/replicationutil.h"

namespace {

// A label as the menu shows it: its "&" marks kept, the accelerator after
// the tab left out.
CString ShownLabel(const CString& label) {
    return label.BeforeFirst(wxT('\t'));
}

int FindByLabel(const std::vector<CString>& labels, const CString& text) {
    for (size_t i = 0; i < labels.size(); ++i) {
        if (ShownLabel(labels[i]).IsSameAs(text, false)) {
            new_dbg_str(kConsoleTraceMask,
                        "replicationutil::FindMenuItem() - found at position <%d>\n",
                        static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    new_dbg_str(kConsoleTraceMask, "replicationutil::FindMenuItem() - menu item not found\n");
    return -1;
}

std::vector<CString> LabelsOf(wxMenu* menu) {
    std::vector<CString> labels;
    for (wxMenuItem* item : menu->GetMenuItems()) labels.push_back(item->GetItemLabel());
    return labels;
}

std::vector<CString> LabelsOf(wxMenuBar* bar) {
    std::vector<CString> labels;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) labels.push_back(bar->GetMenuLabel(i));
    return labels;
}

void EnableCommand(wxMenu* menu, int commandId, BOOL enable) {
    // The toolkit insists the command is there.
    if (menu != nullptr && menu->FindItem(commandId) != nullptr) menu->Enable(commandId, enable);
}

}  // namespace

int FindMenuItem(wxMenu* menu, const CString& text) {
    if (menu == nullptr || text.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::FindMenuItem() - params ERROR !!!!\n");
        return -1;
    }
    return FindByLabel(LabelsOf(menu), text);
}

int FindMenuItem(wxMenuBar* bar, const CString& text) {
    if (bar == nullptr || text.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::FindMenuItem() - params ERROR !!!!\n");
        return -1;
    }
    return FindByLabel(LabelsOf(bar), text);
}

void EnableMenuItem(wxMenu* menu, const CString& text, BOOL enable) {
    if (menu == nullptr || text.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::EnableMenuItem() - params ERROR !!!!\n");
        return;
    }
    int position = FindMenuItem(menu, text);
    if (position >= 0) menu->FindItemByPosition(static_cast<size_t>(position))->Enable(enable);
}

void EnableMenuItem(wxMenuBar* bar, const CString& text, BOOL enable) {
    if (bar == nullptr || text.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::EnableMenuItem() - params ERROR !!!!\n");
        return;
    }
    int position = FindMenuItem(bar, text);
    if (position >= 0) bar->EnableTop(static_cast<size_t>(position), enable);
}

void EnableMenuItem(wxMenu* menu, const CString& submenuText, int commandId, BOOL enable) {
    if (menu == nullptr || submenuText.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::EnableMenuItem() - params ERROR !!!!\n");
        return;
    }
    int position = FindMenuItem(menu, submenuText);
    if (position < 0) return;
    EnableCommand(menu->FindItemByPosition(static_cast<size_t>(position))->GetSubMenu(), commandId,
                  enable);
}

void EnableMenuItem(wxMenuBar* bar, const CString& submenuText, int commandId, BOOL enable) {
    if (bar == nullptr || submenuText.empty()) {
        new_dbg_str(kConsoleTraceMask, "replicationutil::EnableMenuItem() - params ERROR !!!!\n");
        return;
    }
    int position = FindMenuItem(bar, submenuText);
    if (position >= 0)
        EnableCommand(bar->GetMenu(static_cast<size_t>(position)), commandId, enable);
}

void EnableAllMenuItems(wxMenu* menu, BOOL enable) {
    if (menu == nullptr) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::EnableAllMenuItems() - params ERROR !!!!\n");
        return;
    }
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (wxMenu* submenu = item->GetSubMenu()) EnableAllMenuItems(submenu, enable);
        if (!item->IsSeparator()) item->Enable(enable);
    }
}

void EnableAllMenuItems(wxMenuBar* bar, BOOL enable) {
    if (bar == nullptr) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::EnableAllMenuItems() - params ERROR !!!!\n");
        return;
    }
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        EnableAllMenuItems(bar->GetMenu(i), enable);
        bar->EnableTop(i, enable);
    }
}

void SynchronizeListsSelections(wxListCtrl* source, wxListCtrl* target1, wxListCtrl* target2) {
    GUI_ASSERT_QUIT(source != nullptr);
    std::vector<long> selected;
    for (long row = source->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = source->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        selected.push_back(row);
    }
    constexpr long kMarks = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    for (wxListCtrl* target : {target1, target2}) {
        if (target == nullptr) continue;
        for (long row = 0; row < target->GetItemCount(); ++row)
            target->SetItemState(row, 0, kMarks);
        for (long row : selected) {
            if (row < target->GetItemCount()) target->SetItemState(row, kMarks, kMarks);
        }
    }
}

void EditScrollEnd(wxTextCtrl* edit) {
    if (edit == nullptr) return;
    int lines = edit->GetNumberOfLines();
    if (lines <= 0) return;
    edit->ScrollLines(lines - 10);
    // The toolkit lays a new text out later, and scrolls by lines only
    // once it has: the last line is asked to show as well.
    if (lines > 10) edit->ShowPosition(edit->GetLastPosition());
}

void EditAppendString(wxTextCtrl* edit, const CString& text, BOOL mark) {
    GUI_ASSERT_QUIT(edit != nullptr && edit->GetHandle() != nullptr);
    if (text.empty()) {
        new_dbg_str(kConsoleTraceMask, "EditAppendString() - nothing to add...\n");
        return;
    }
    CString whole = edit->GetValue();
    if (mark) whole += wxT("--> ");
    CString added = text;
    if (added.Last() != wxT('\n')) added += wxT('\n');
    NormalizeNewLines(added);
    whole += added;
    edit->SetValue(whole);
    EditScrollEnd(edit);
}

void EditSetString(wxTextCtrl* edit, const CString& text, BOOL mark) {
    GUI_ASSERT_QUIT(edit != nullptr && edit->GetHandle() != nullptr);
    edit->Clear();
    EditAppendString(edit, text, mark);
}
