// The e-mail page's test: the page's mail settings sent as one mail from
// the host itself. A test configuration and a command file go into a
// directory of the test's own on the host; the command file runs the
// host's sender program as a job's completion command would; the sender's
// output and exit information come back and tell the outcome; the
// directory goes with everything in it.
#pragma once

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CTreeNode;
class wxWindow;
struct conf_handle;

inline constexpr const char* kEmailTestCaption = "Email Tab";

struct MailTestRequest {
    CTreeNode* node = nullptr;
    conf_handle* pageHandle = nullptr;  // the page's mail configuration
    CString to;                         // the "To:" text; "," and ";" part recipients
    CString smtpHost;
    CString sender;
    bool pageModified = false;
    wxWindow* parent = nullptr;
    // The page's Save, run when the user answers Yes after a sent test.
    std::function<void()> save;
    // Puts the focus on the sender edit with its text selected.
    std::function<void()> focusSender;
};

// Runs the whole test; everything is reported to the user.
ADMINCONSOLE_API void RunMailConfigTest(const MailTestRequest& request);
