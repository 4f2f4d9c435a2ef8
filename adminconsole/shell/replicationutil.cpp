#include "shell/replicationutil.h"

#include <cerrno>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "ui/threads.h"

namespace {

// Entries 2 and 15 to 17 have no caller yet; their texts are plain ones of
// ours, without inserts, so that a future caller cannot misformat them.
constexpr const char* kGuiFormats[kGuiFormatCount] = {
    /* 0 */ "Configuration Error.",
    /* 1 */ "Error in parsing weekly format.\nFormat should be: (w:00 h:00 m:00).\n",
    /* 2 */ "Internal error.",
    /* 3 */ "Failed to retrieve user definition settings file location.\n",
    /* 4 */ "Error in initializing %s.",
    /* 5 */ "Error in initializing a job properties.",
    /* 6 */ "Error in initializing edge <%s>.",
    /* 7 */ "Error in initializing a rollback job properties.",
    /* 8 */ "Error in initializing a rollback of a distribution job.",
    /* 9 */
    "You must define user, password and target directory for each edge\nor define a default "
    "user, password and target directory for all edges.",
    /* 10 */ "Failed to retrieve the private key phrase.",
    /* 11 */ "Failed to retrieve the SSL settings from the SSL configuration file.",
    /* 12 */ "Failed to retrieve keytables.DLL function.",
    /* 13 */
    "Failed to add edge <%s> to the distribution list. An edge with the same name already "
    "exists.",
    /* 14 */ "Error in retrieving the contents of directory <%s>",
    /* 15 */ "The operation failed.",
    /* 16 */ "The value is not valid.",
    /* 17 */ "Unexpected error.",
    /* 18 */ "Error in initializing a details dialog for job <%s>",
    /* 19 */ "Error in saving %s properties.",
    /* 20 */ "Please enter %s.",
    /* 21 */ "The connection credentials are missing.",
    /* 22 */ "IIS Metabase cannot be distributed.\n",
    /* 23 */ "Validation Failure.",
    /* 24 */ "Source name <%s> does not exist.",
    /* 25 */ "Error in retrieving host <%s> information.",
    /* 26 */ "Center does not support current action.",
    /* 27 */ "Error in saving key \"%s\" to registry\n",
    /* 28 */
    "Error in <%s>.\nPath: <%s>\nModified: %s\t\n\nThis DLL has a newer version.\nPlease "
    "contact support for a new DLL.\n",
    /* 29 */ "Error in retrieving job defaults\n",
    /* 30 */ "%s\nFailed to open file <%s>.\n%s\n",
    /* 31 */ "Error in saving rollback job properties\n",
    /* 32 */ "Error in loading <%s>.\n%s\n",
    /* 33 */ "Error in setting/retrieving job schedule data.\nUnknown schedule running type.",
    /* 34 */
    "Failed to add pre distribution download <%s>.\nA pre distribution download with the same "
    "name already exists.",
    /* 35 */
    "Failed to add pre distribution download <%s>.\nA pre distribution download with the same "
    "name already exists (An alternate name is <%s>).",
    /* 36 */ "Failed to add <%s>.\nAn item with the same name already exists.",
    /* 37 */ "\n%s with the same name already exists.",
    /* 38 */ "<%s> failed in validity check.",
    /* 39 */ "Error in retrieving job <%s> properties.",
    /* 40 */ "Error in retrieving job <%s> details.",
    /* 41 */ "%s must be specified.",
    /* 42 */ "%s cannot be empty.",
    /* 43 */ "DLL Function mapping failure.\nFunction: <%s>\nDLL name: <%s>",
    /* 44 */ " <%s> is probably unregistered.",
    /* 45 */ "Error in submitting template <%s>",
    /* 46 */ "Error in saving template <%s>",
    /* 47 */ "Failed to rename template <%s> to <%s>",
};

void PushText(const CString& text) {
    err_add_error(kGuiTextMessage, CStringToUTF8(text).c_str());
}

}  // namespace

void SetGuiAssertError(const char* file, int line, const CString& text) {
    err_clear_error_stack();
    AddGuiAssertError(file, line, text);
}

void AddGuiAssertError(const char* file, int line, const CString& text) {
    CString entry = CString::Format("%s\n File :[%s]\n Line :[%d]", text,
                                    CString(CStringU(file != nullptr ? file : "")), line);
    CStringToUTF8 utf8(entry);
    new_dbg_str(kConsoleTraceMask, "%s\n", utf8.c_str());
    err_add_error(kGuiTextMessage, utf8.c_str());
}

BOOL DisplayAssertValidation(const char* file, int line, const CString& text, unsigned type) {
    CString shown = CString::Format("Assert validation : \n%s\nFile :[%s].\nLine :[%d]\n", text,
                                    CString(CStringU(file != nullptr ? file : "")), line);
    int answer = DisplayString(nullptr, shown, "Utilities", type);
    return answer == IDABORT || answer == IDCANCEL;
}

void GuiAssertFailed(const char* file, int line, const char* name, const char* expression,
                     const char* caption) {
    SetGuiAssertError(file, line, name);
    new_dbg_str(kConsoleTraceMask, "\n%s GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                expression, file, line, err_get_error_msg());
    if (!IsEditionTraceEnabled()) return;
    CheckError(nullptr, CString(), CStringU(caption), TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

void GuiValidationPrompt(const char* file, int line, const CString& text) {
    if (DisplayAssertValidation(file, line, text, MB_ABORTRETRYIGNORE | MB_ICONSTOP)) {
        ui::EndThisThread(0);
    }
}

const char* GuiFormatText(int number) {
    if (number < 0 || number >= kGuiFormatCount) return nullptr;
    return kGuiFormats[number];
}

void AddError(const CString& text, BOOL withSystemError, int systemError, int mode) {
    int code = systemError == -1 ? errno : systemError;
    if (mode == ERROR_MODE_SET) err_clear_error_stack();
    if (withSystemError)
        err_add_error(ERR_SYS_ERRMSG, get_system_error_message(code, SYSMSG_SYSTEM));
    if (!text.empty()) PushText(text);
}

void SetError(const CString& text, BOOL withSystemError, int systemError) {
    AddError(text, withSystemError, systemError, ERROR_MODE_SET);
}
