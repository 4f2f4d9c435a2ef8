#include "shell/window_text.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"

namespace {

// The window's own text: an edit box's value, any other control's label.
CString TextOf(wxWindow* window) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) return edit->GetValue();
    return window->GetLabel();
}

void SetTextOf(wxWindow* window, const CString& text) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) {
        edit->ChangeValue(text);
    } else {
        window->SetLabel(text);
    }
}

// What an operator types or picks: left in their own words.
bool HoldsUserText(wxWindow* window) {
    return dynamic_cast<wxTextCtrl*>(window) != nullptr ||
           dynamic_cast<wxComboBox*>(window) != nullptr ||
           dynamic_cast<wxChoice*>(window) != nullptr ||
           dynamic_cast<wxOwnerDrawnComboBox*>(window) != nullptr;
}

wxWindow* Item(int id, wxWindow* parent) {
    return parent != nullptr ? parent->FindWindow(id) : nullptr;
}

void ApplyTable(wxWindow* window) {
    for (const EditionWord& word : EditionWordTable()) {
        ReplaceWindowText(CStringU(word.from), CStringU(word.to), window);
    }
}

}  // namespace

void ReplaceWindowText(const CString& from, const CString& to, wxWindow* window) {
    if (window == nullptr || from.empty()) return;
    CString before = TextOf(window);
    if (before.empty()) return;
    CString after = before;
    if (after.Replace(from, to) == 0) return;
    new_dbg_str(kConsoleTraceMask, "ReplaceWindowText: <%s> -> <%s>\n",
                CStringToUTF8(before).c_str(), CStringToUTF8(after).c_str());
    SetTextOf(window, after);
}

void ReplaceWindowText(const CString& from, const CString& to, int id, wxWindow* parent) {
    ReplaceWindowText(from, to, Item(id, parent));
}

void ReplaceWindowText(const CString& from, const CString& to, const std::vector<int>& ids,
                       wxWindow* parent) {
    for (int id : ids) ReplaceWindowText(from, to, id, parent);
}

void ReplaceWindowTextJ5ToQMT(wxWindow* window) {
    if (IsJ5Console() || window == nullptr) return;
    ApplyTable(window);
}

void ReplaceWindowTextJ5ToQMT(int id, wxWindow* parent) {
    if (IsJ5Console()) return;
    if (wxWindow* item = Item(id, parent)) ApplyTable(item);
}

void ReplaceWindowTextJ5ToQMT(const std::vector<int>& ids, wxWindow* parent) {
    if (IsJ5Console()) return;
    for (const EditionWord& word : EditionWordTable()) {
        ReplaceWindowText(CStringU(word.from), CStringU(word.to), ids, parent);
    }
}

void ReplaceWindowChildrenTextJ5ToQMT(wxWindow* window, BOOL force) {
    if (window == nullptr || ((IsJ5Console() || IsNVOConsole()) && !force)) return;
    for (wxWindow* child : window->GetChildren()) {
        if (!HoldsUserText(child)) ApplyTable(child);
    }
}
