/*
 * Moves integers between controls and variables and checks typed values when a dialog saves. Most
 * checks take a control id; DDV_MaxCharsInt and DDV_MinMaxIntField take none and work on the
 * control exchanged last, so they belong directly after the exchange call of their field. A check
 * first asks whether the operator could have changed the control, and passes quietly if not. A
 * refusal shows its message and then leaves through Fail, so the checks that follow it do not run.
 */
#include "shell/ddx.h"

#include <wx/arrstr.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "baselib/nt_security.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "ui/resources.h"

namespace {

constexpr const char* kUtilities = "Utilities";
constexpr unsigned kWarning = MB_OK | MB_ICONEXCLAMATION;

// What the operator can change: shown, enabled and, for an edit box,
// writable.
bool IsActive(wxWindow* control, bool needWritable = true) {
    // A null control counts as inactive, so a lookup that found nothing can be passed in directly.
    if (control == nullptr || !control->IsShown() || !control->IsEnabled()) return false;
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    return !needWritable || edit == nullptr || edit->IsEditable();
}

// The control of `id` when it is to be checked now (saving, active).
wxWindow* ControlToCheck(ui::DataExchange* pDX, int id, bool needWritable = true) {
    // A null result covers three cases: the dialog is loading, the control is missing, or the
    // operator cannot change it. The callers return on it without a message.
    wxWindow* control = pDX->PrepareEditCtrl(id);
    return pDX->m_bSaveAndValidate && IsActive(control, needWritable) ? control : nullptr;
}

// The control the last DDX call exchanged.
wxWindow* LastControl(ui::DataExchange* pDX) {
    return pDX->m_pDlgWnd->GetDlgItem(pDX->GetFailingControlId());
}

// Does not return, since Fail leaves the exchange. Callers rely on this: the loops over characters
// and addresses stop at the first bad one without a break.
[[noreturn]] void Refuse(ui::DataExchange* pDX, const CString& text, const CString& caption,
                         unsigned type = kWarning) {
    DisplayString(pDX->m_pDlgWnd->HostWindow(), text, caption, type);
    pDX->Fail();
}

// A whole decimal int, blanks around it allowed.
bool ParseInt(const CString& text, int* value) {
    CString trimmed = text;
    trimmed.Trim(true).Trim(false);
    if (trimmed.empty()) return false;
    CStringToUTF8 utf8(trimmed);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    long number = std::strtol(utf8.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 converts without an error, so the int range is tested
    // separately. The test of *end refuses trailing text such as "12a". On failure *value is left
    // as it was.
    if (errno != 0 || end == utf8.c_str() || *end != '\0' || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// A label's text as the prompts name a field: without ':' and '&'.
CString FieldName(ui::DataExchange* pDX, int labelId) {
    if (labelId == -1) return CString();
    wxWindow* label = pDX->m_pDlgWnd->GetDlgItem(labelId);
    if (label == nullptr) return CString();
    CString name = label->GetLabel();
    name.Replace(":", "");
    name.Replace("&", "");
    return name;
}

}  // namespace

void DDX_TextInt(ui::DataExchange* pDX, int id, int& value) {
    wxWindow* control = pDX->PrepareEditCtrl(id);
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    if (!pDX->m_bSaveAndValidate) {
        CString text = CString::Format("%d", value);
        if (edit != nullptr) {
            // ChangeValue sends no text event, unlike SetValue, so loading does not set off
            // handlers meant for typing.
            edit->ChangeValue(text);
        } else {
            control->SetLabel(text);
        }
        return;
    }
    if (!IsActive(control)) return;
    CString text = edit != nullptr ? edit->GetValue() : control->GetLabel();
    if (!ParseInt(text, &value)) {
        Refuse(pDX, "This field cannot be empty!\nPlease enter a valid number.", kUtilities);
    }
}

void DDV_MaxCharsInt(ui::DataExchange* pDX, int value, int digits) {
    wxWindow* control = LastControl(pDX);
    if (!pDX->m_bSaveAndValidate) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) edit->SetMaxLength(digits);
        return;
    }
    if (!IsActive(control)) return;
    // The number is formatted again and a minus sign counts: with digits 2, -12 has three
    // characters and is refused, while a typed "007" arrives as 7 and passes.
    if (static_cast<int>(CString::Format("%d", value).length()) > digits) {
        Refuse(pDX, CString::Format("Enter no more than %d digits.", digits), kUtilities);
    }
}

void DDV_MinMaxIntField(ui::DataExchange* pDX, int value, long minimum, long maximum,
                        const CString& caption, int labelId, int secondLabelId) {
    if (!pDX->m_bSaveAndValidate || !IsActive(LastControl(pDX))) return;
    if (value >= minimum && value <= maximum) return;
    CString text;
    // The field line is left out when the label is missing or empty. Labels "&From:" and "&To:"
    // give "Field: From -> To".
    if (CString field = FieldName(pDX, labelId); !field.empty()) {
        CString second = FieldName(pDX, secondLabelId);
        text =
            CString::Format("Field: %s%s\n", field, second.empty() ? CString() : " -> " + second);
    }
    // Without the resource text, limits 1 and 10 read "1 .. 10".
    const char* range = ui::Resources::FindString(IDS_NUMBER_BETWEEN);
    text += FormatInserts(CStringU(range != nullptr ? range : "%1 .. %2"),
                          CString::Format("%ld", minimum), CString::Format("%ld", maximum));
    Refuse(pDX, text, caption);
}

void DDV_WindowsFileName(ui::DataExchange* pDX, int id, const CString& name) {
    if (ControlToCheck(pDX, id) == nullptr) return;
    if (gf_is_windows_filename_valid(CStringToUTF8(name).c_str())) return;
    CheckError(pDX->m_pDlgWnd->HostWindow(), "file name validation:", kUtilities, TRUE, kWarning,
               FALSE);
    pDX->Fail();
}

BOOL ValidateWindowsFileName(const CString& name, const CString& kind, const CString& caption,
                             BOOL report) {
    // Works without an exchange or a control, so the caller has to act on FALSE itself.
    if (name.empty() || gf_is_windows_filename_valid(CStringToUTF8(name).c_str())) return TRUE;
    if (report) {
        CheckError(nullptr, CString::Format("Error in %s name validation:", kind), caption, TRUE,
                   kWarning, FALSE);
    }
    return FALSE;
}

void DDV_PositionNumber(ui::DataExchange* pDX, int id, const CString& text, int count) {
    if (ControlToCheck(pDX, id) == nullptr || text.empty()) return;
    // ParseInt would accept blanks and a sign, so " 3" and "+3" are refused here first. A number
    // too large for an int passes this loop and gets the range message below.
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') Refuse(pDX, "Field must be a number.", "Move Dialog");
    }
    int position = 0;
    if (!ParseInt(text, &position) || position < 1 || position > count) {
        Refuse(pDX, CString::Format("Please choose a number between [1] and [%d].", count),
               kUtilities);
    }
}

void DDV_IllegalCharacters(ui::DataExchange* pDX, int id, const CString& value, const CString& word,
                           const CString& characters) {
    if (ControlToCheck(pDX, id) == nullptr || value.empty()) return;
    bool refused = false;
    for (wxUniChar c : characters) refused = refused || value.Find(c) != wxNOT_FOUND;
    if (!refused) return;
    CString list;
    // Puts a blank after each character so that they can be told apart in the message.
    for (wxUniChar c : characters) list << c << ' ';
    Refuse(pDX,
           CString::Format("A %s cannot contain any of the following characters:\n%s", word, list),
           kUtilities);
}

void DDV_ParenthesesAndSpaces(ui::DataExchange* pDX, int id, const CString& value) {
    if (ControlToCheck(pDX, id, false) == nullptr) return;
    bool parenthesis = value.Find('(') != wxNOT_FOUND || value.Find(')') != wxNOT_FOUND;
    if (parenthesis && value.Find(' ') != wxNOT_FOUND) {
        Refuse(pDX, "A combination of parentheses and spaces is illegal.", kUtilities);
    }
}

void DDV_Permissions(ui::DataExchange* pDX, int id, const CString& text) {
    if (ControlToCheck(pDX, id) == nullptr) return;
    // An empty text is not let through beforehand; the called function decides on it.
    if (gf_is_permission_valid(CStringToUTF8(text).c_str())) return;
    Refuse(pDX, "Invalid permissions format.\n", kUtilities);
}

void DDV_EmailAddresses(ui::DataExchange* pDX, int id, const CString& text) {
    if (ControlToCheck(pDX, id) == nullptr) return;
    CString rest = text;
    rest.Replace(";", ",");
    // The '\0' switches off wxSplit's escape character, so a backslash before a comma does not
    // join two addresses. Empty parts, as in "x;;y", are skipped below.
    for (CString address : wxSplit(rest, ',', '\0')) {
        address.Trim(true).Trim(false);
        if (address.empty() || address.Find('@') != wxNOT_FOUND) continue;
        Refuse(pDX,
               CString::Format("The e-mail address <%s> is not valid: it has no at sign (@).",
                               address),
               kUtilities);
    }
}
