// The console's conventions for internal checks and for its own error
// texts, shared by every console window:
// - an internal check that fails leaves exactly one entry on the calling
//   thread's error stack and is shown only while the edition's registry
//   trace switch is on, under the caption of the module that checked;
// - a validation prompt (Abort, Retry, Ignore) lets the operator end the
//   calling user-interface thread on an impossible value;
// - the console's numbered error texts (GuiFormat) and the error stack
//   helpers (SetError, AddError).
// The console's other small utilities have headers named for what they
// hold: shell/version_numbers.h (versions, the center-version guard),
// shell/installation.h (continuous update, the other editions' roots,
// controls registration, unbound routines, the console key's pass phrase,
// the console library's version), jobdef/conf_fields.h,
// shell/names_and_addresses.h, shell/edit_files.h and
// shell/dialog_children.h.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The caption of a module's assertion boxes: a source file that is not a
// utility defines its own (for example "Jobs List" or "E8F8B7E8") before it
// includes this header.
#ifndef GUI_ASSERT_CAPTION
#define GUI_ASSERT_CAPTION "Utilities"
#endif

// Message 516 of the catalog: an error-severity text.
inline constexpr int kGuiTextMessage = 516;

// Empties the error stack, then AddGuiAssertError.
ADMINCONSOLE_API void SetGuiAssertError(const char* file, int line, const CString& text);
// Pushes "<text>\n File :[<file>]\n Line :[<line>]" as message 516 and traces it.
ADMINCONSOLE_API void AddGuiAssertError(const char* file, int line, const CString& text);
// Shows "Assert validation : ..." with the text, the file and the line
// under "Utilities" with the given type; TRUE when the answer is Abort or
// Cancel.
ADMINCONSOLE_API BOOL DisplayAssertValidation(const char* file, int line, const CString& text,
                                              unsigned type);

// What a failed check does: the error stack holds the one assertion entry
// (`name` is the macro's name), the check is traced with its expression,
// and the entry is shown under `caption` while the trace switch is on.
ADMINCONSOLE_API void GuiAssertFailed(const char* file, int line, const char* name,
                                      const char* expression, const char* caption);
// The validation prompt: DisplayAssertValidation with Abort/Retry/Ignore
// and the stop icon; Abort ends the calling user-interface thread.
ADMINCONSOLE_API void GuiValidationPrompt(const char* file, int line, const CString& text);

// GUI_ASSERT(expr): the check's result, after reporting a failure; the
// caller goes on. GUI_ASSERT_RET(expr, value): a failure returns `value`.
// GUI_ASSERT_QUIT(expr): a failure returns from a function without result.
#define GUI_ASSERT(expr) \
    ((expr)              \
         ? true          \
         : (GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", #expr, GUI_ASSERT_CAPTION), false))
#define GUI_ASSERT_RET(expr, value)                                                           \
    do {                                                                                      \
        if (!(expr)) {                                                                        \
            GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", #expr, GUI_ASSERT_CAPTION); \
            return value;                                                                     \
        }                                                                                     \
    } while (0)
#define GUI_ASSERT_QUIT(expr)                                                                  \
    do {                                                                                       \
        if (!(expr)) {                                                                         \
            GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_QUIT", #expr, GUI_ASSERT_CAPTION); \
            return;                                                                            \
        }                                                                                      \
    } while (0)
// The validation prompt at the calling line.
#define GUI_VALIDATE(text) GuiValidationPrompt(__FILE__, __LINE__, (text))

// Entries of the console's error table.
inline constexpr int kGuiFormatCount = 48;

// The unformatted text of entry `number`; null outside 0..47.
ADMINCONSOLE_API const char* GuiFormatText(int number);

// The text of entry `number` formatted with the arguments (printf, texts
// as CString). A number outside the table is an internal check failure
// and gives an empty text.
template <typename... Args>
CString GuiFormat(int number, const Args&... args) {
    const char* format = GuiFormatText(number);
    GUI_ASSERT_RET(format != nullptr, CString());
    if constexpr (sizeof...(Args) == 0) {
        return CString::FromUTF8(format);
    } else {
        return CString::Format(CString::FromUTF8(format), args...);
    }
}

// How AddError treats the stack.
enum ErrorMode : int {
    ERROR_MODE_ADD = 0,  // on top of what is there
    ERROR_MODE_SET = 1,  // in place of it
};

// Pushes the text as message 516; with withSystemError the text of the
// system error `systemError` (-1: errno) goes below it.
ADMINCONSOLE_API void AddError(const CString& text, BOOL withSystemError = FALSE,
                               int systemError = -1, int mode = ERROR_MODE_ADD);
// The stack holds only the text (and the system error when asked).
ADMINCONSOLE_API void SetError(const CString& text, BOOL withSystemError = FALSE,
                               int systemError = -1);
