/*
 * Switches the direct children of a window on or off, and exchanges an unsigned number with a
 * control. The two meet in the read-only state: a plain text box that EnableWindowChildren
 * switches off becomes read-only, and DDX_TextUInt then skips it while saving, so the variable
 * keeps its value.
 */
#include "shell/dialog_children.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"

namespace {

// What Windows calls an "Edit" window: a text box that is not a rich edit.
wxTextCtrl* PlainEdit(wxWindow* child) {
    auto* edit = dynamic_cast<wxTextCtrl*>(child);
    if (edit == nullptr || (edit->GetWindowStyleFlag() & (wxTE_RICH | wxTE_RICH2)) != 0) {
        return nullptr;
    }
    return edit;
}

// "Static" windows (labels, pictures, etched lines) and group boxes.
bool LeftAlone(wxWindow* child) {
    return dynamic_cast<wxStaticText*>(child) != nullptr ||
           dynamic_cast<wxStaticBitmap*>(child) != nullptr ||
           dynamic_cast<wxStaticLine*>(child) != nullptr ||
           dynamic_cast<wxStaticBox*>(child) != nullptr;
}

// A null list contains nothing, which lets callers leave out either list of exceptions.
template <typename T>
bool Contains(const std::vector<T>* list, const T& item) {
    return list != nullptr && std::find(list->begin(), list->end(), item) != list->end();
}

// A whole unsigned decimal number, blanks around it allowed, no sign.
bool ParseUnsigned(const CString& text, unsigned* value) {
    CString trimmed = text;
    trimmed.Trim(true).Trim(false);
    // IsNumber accepts a leading sign, and strtoull would turn a negative number into a large
    // positive one by wrapping, so signs are refused here. The test for an empty text comes first
    // because trimmed[0] needs a character.
    if (trimmed.empty() || !trimmed.IsNumber() || trimmed[0] == '-' || trimmed[0] == '+') {
        return false;
    }
    CStringToUTF8 utf8(trimmed);
    char* end = nullptr;
    errno = 0;
    unsigned long long number = std::strtoull(utf8.c_str(), &end, 10);
    // strtoull works in a wider type: 4294967296 converts without an error but is one above
    // UINT_MAX where unsigned has 32 bits.
    if (errno != 0 || end == utf8.c_str() || *end != '\0' || number > UINT_MAX) return false;
    *value = static_cast<unsigned>(number);
    return true;
}

}  // namespace

void EnableWindowChildren(wxWindow* window, BOOL enable, const std::vector<int>* exceptedIds,
                          const std::vector<wxWindow*>* exceptedWindows, BOOL plain) {
    GUI_ASSERT_QUIT(window != nullptr);
    // The whole list is checked before the first child is touched, so a null entry cannot leave
    // the window half switched.
    if (exceptedWindows != nullptr) {
        for (wxWindow* excepted : *exceptedWindows) GUI_ASSERT_QUIT(excepted != nullptr);
    }
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;  // owned dialogs are no children of Windows'
        if (Contains(exceptedIds, child->GetId()) || Contains(exceptedWindows, child)) continue;
        if (!plain) {
            // Rich text boxes are not matched here and are enabled or disabled like other
            // controls.
            if (wxTextCtrl* edit = PlainEdit(child)) {
                edit->SetEditable(enable != FALSE);
                continue;
            }
            if (LeftAlone(child)) continue;
        }
        child->Enable(enable != FALSE);
    }
}

void DDX_TextUInt(ui::DataExchange* pDX, int id, unsigned& value) {
    wxWindow* control = pDX->PrepareEditCtrl(id);
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    if (!pDX->m_bSaveAndValidate) {
        CString text = CString::Format("%u", value);
        if (edit != nullptr) {
            // Sends no text event, so loading is not taken for typing.
            edit->ChangeValue(text);
        } else if (control != nullptr) {
            control->SetLabel(text);
        }
        return;
    }
    if (control == nullptr || !control->IsShown() || !control->IsEnabled() ||
        (edit != nullptr && !edit->IsEditable())) {
        return;
    }
    CString text = edit != nullptr ? edit->GetValue() : control->GetLabel();
    // On refusal the variable keeps its previous number.
    if (!ParseUnsigned(text, &value)) {
        DisplayString(pDX->m_pDlgWnd->HostWindow(),
                      "Please enter a whole number from 0 to 4294967295.", "Utilities",
                      MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
