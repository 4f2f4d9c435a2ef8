/*
 * Builds the console's messages and brings them to the screen. The CheckError forms and the file
 * form put their text together and end in DisplayString, the one place that decides between a box
 * and silent capture. Texts from string resources are looked up and filled with their inserts
 * first. The error stack is read for display here but not cleared.
 */
#include "shell/check_error.h"

#include <wx/app.h>
#include <wx/ffile.h>

#include <cerrno>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/replicationutil.h"
#include "ui/message_box.h"
#include "ui/resources.h"

namespace {

// The text of a string resource, or empty with an assertion entry.
bool FindStringText(int stringId, CString* text) {
    const char* found = ui::Resources::FindString(stringId);
    // On a missing resource the macro leaves the function with false, and the callers turn that
    // into 0, which is none of the button answers.
    GUI_ASSERT_RET(found != nullptr, false);
    *text = CStringU(found);
    return true;
}

// An empty part brings no line break with it, so a message without a stack does not end in a blank
// line.
CString JoinLines(const CString& first, const CString& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + "\n" + second;
}

}  // namespace

CString MessageCaption(const CString& caption) {
    return caption.empty() ? GetProductName() : caption + " - " + GetProductName();
}

int DisplayString(wxWindow* parent, const CString& text, const CString& caption, unsigned type,
                  int flag) {
    (void)flag;
    CString shown = ReplaceTextJ5ToQMT(text);
    new_dbg_str(kConsoleTraceMask, "DisplayString: %s\n", CStringToUTF8(shown).c_str());
    // The test comes after the wording is replaced and traced, so a captured message reads the
    // same as a shown one and is in the trace too. A new message overwrites the one kept before.
    if (g_consoleGlobals.captureMessages) {
        g_consoleGlobals.lastMessage = shown;
        return IDOK;
    }
    // A box without a parent goes above the window that asked for it.
    return ui::MessageBox(parent, shown, MessageCaption(caption), type);
}

int DisplayStringIDs(wxWindow* parent, int stringId, const CString& caption, unsigned type,
                     const CString& insert1, const CString& insert2) {
    CString text;
    if (!FindStringText(stringId, &text)) return 0;
    return DisplayString(parent, FormatInserts(text, insert1, insert2), caption, type);
}

int CheckError(wxWindow* parent, const CString& text, const CString& caption, BOOL appendErrorStack,
               unsigned type, BOOL appendSystemError, int systemError) {
    if (appendSystemError) {
        // errno is read before the library calls below can change it.
        int code = systemError == -1 ? errno : systemError;
        err_add_error(ERR_SYS_ERRMSG, get_system_error_message(code, SYSMSG_SYSTEM));
    }
    CString stack;
    if (appendErrorStack && err_get_stack_depth() > 0) {
        const char* joined = err_get_error_msg();
        if (joined != nullptr) stack = CStringU(joined);
    }
    CString shown = JoinLines(text, stack);
    if (shown.empty()) return IDOK;
    return DisplayString(parent, shown, caption, type);
}

int CheckError(wxWindow* parent, int stringId, const CString& caption, BOOL appendErrorStack,
               unsigned type, BOOL appendSystemError, int systemError, const CString& insert1,
               const CString& insert2) {
    CString text;
    if (!FindStringText(stringId, &text)) return 0;
    // The inserts are filled in before the stack is added, so a percent sign inside a stack text
    // is left as it is.
    return CheckError(parent, FormatInserts(text, insert1, insert2), caption, appendErrorStack,
                      type, appendSystemError, systemError);
}

int CheckErrorStreamToMessageBox(wxWindow* parent, const CString& text, const CString& caption,
                                 const CString& path, unsigned type) {
    wxFFile file;
    {
        // Logging is silenced for this block alone; an error while reading the contents is logged
        // as usual.
        wxLogNull quiet;  // a missing file is an answer here, not a log line
        if (!file.Open(path, "rb")) return 0;
    }
    wxString contents;
    if (!file.ReadAll(&contents, wxConvUTF8) || contents.empty()) return 0;
    return DisplayString(parent, text + "\n" + contents, caption, type);
}

// Goes through the text once and does not look into the inserts again, so a "%1" inside an insert
// stays as text. With "A" as the first insert, "50%% of %1" gives "50% of A".
CString FormatInserts(const CString& text, const CString& insert1, const CString& insert2) {
    const CString* inserts[] = {&insert1, &insert2};
    CString result;
    for (size_t i = 0; i < text.length(); ++i) {
        wxUniChar c = text[i];
        // A percent sign at the very end has nothing after it and is kept.
        if (c != '%' || i + 1 >= text.length()) {
            result += c;
            continue;
        }
        wxUniChar next = text[i + 1];
        if (next == '%') {
            result += '%';
            ++i;
        } else if (next >= '1' && next <= '9') {
            // "%1" gives index 0 and "%2" index 1. "%3" gives 2, past the two inserts, so nothing
            // is added, but the digit is still skipped.
            size_t index = static_cast<size_t>(next.GetValue() - '1');
            if (index < std::size(inserts)) result += *inserts[index];
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}
