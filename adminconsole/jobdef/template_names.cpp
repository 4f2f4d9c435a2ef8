/*
 * Refuses a template name that cannot be used in the chosen place, testing the path component rule
 * first and the Windows file name rule only where it applies.
 */
#include "jobdef/template_names.h"

#include "baselib/errors.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/ddx.h"

namespace {

constexpr const char* kValidationText = "Error in template name validation:";
constexpr const char* kUtilities = "Utilities";

uint32_t KindOfPlace(const TemplateNameContext& context) {
    uint32_t kind = ReplicationTemplateKind(context.place);
    if (context.j5) kind |= DistributionTemplateKind(context.place);
    return kind;
}

BOOL RefuseNotComponent(const CString& name, wxWindow* parent) {
    // Each NUL is shown as the two characters \0, because the reason is later passed on as a C
    // string and would end at the first NUL.
    CString shown = name;
    shown.Replace(CString(wxUniChar(0)), "\\0");
    CString reason = CString::Format(
        "the name <%s> must be one file name, not empty, not \".\" or "
        "\"..\", without \"/\"",
        shown);
    CStringToUTF8 utf8(reason);
    err_set_error(ERR_GEN_GENERAL, utf8.c_str() != nullptr ? utf8.c_str() : "invalid name");
    CheckError(parent, kValidationText, kUtilities, TRUE, MB_OK | MB_ICONEXCLAMATION, FALSE);
    return FALSE;
}

}  // namespace

BOOL CheckTemplateName(const CString& name, const TemplateNameContext& context, wxWindow* parent) {
    if (!IsTemplatePathComponent(name)) return RefuseNotComponent(name, parent);
    // The Windows rule depends on where the template will live: a local place needs it whatever
    // the controller runs, a place on the controller only when that host is Windows.
    if (IsLocalTemplateKind(KindOfPlace(context)) || context.controllerWindows) {
        return ValidateWindowsFileName(name, "template", kUtilities, TRUE);
    }
    return TRUE;
}
