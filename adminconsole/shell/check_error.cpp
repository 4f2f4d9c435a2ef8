#include "shell/check_error.h"

#include <cerrno>

#include "baselib/errors.h"
#include "core/console_globals.h"
#include "core/stringu.h"
#include "ui/message_box.h"

int DisplayString(wxWindow* parent, const CString& text, const CString& caption, unsigned type,
                  int flag) {
    if (g_consoleGlobals.captureMessages) {
        g_consoleGlobals.lastMessage = text;
        return IDOK;
    }
    return ui::MessageBox(parent, text, caption, type);
}

int CheckError(wxWindow* parent, const CString& text, const CString& caption, BOOL appendErrorStack,
               unsigned type, BOOL systemErrorFirst, int systemError) {
    if (systemErrorFirst) {
        if (systemError != -1) errno = systemError;
        err_set_system_error(0);
    }
    CString shown = text;
    if (appendErrorStack && err_get_stack_depth() > 0) {
        const char* stack = err_get_error_msg();
        if (stack != nullptr && *stack != '\0') shown += "\n" + CStringU(stack);
    }
    return DisplayString(parent, shown, caption, type);
}
