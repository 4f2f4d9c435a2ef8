// The rules of a host's tools that need no window: how a typed command
// splits into the program and its parameters, how the run report grows,
// the command file of the e-mail test and how the test's outcome reads.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/shell/text_helpers.h"

struct RemoteCommand {
    CString image;
    CString parameters;
};

// A command that starts with a double quote has its program up to the next
// double quote; any other ends its program at the first blank or tab. The
// parameters keep their own quotes; both parts are trimmed.
ADMINCONSOLE_API RemoteCommand SplitRemoteCommand(const CString& command);

// The report after a block is appended: its line ends become CR LF and one
// line end follows it.
ADMINCONSOLE_API CString AppendReportBlock(const CString& report, const CString& block);

// The e-mail test's command file. W is the test's working directory on the
// host, P the sender program and C the test configuration (host paths,
// UTF-8). The sh form quotes every value; a value holding a NUL or a line
// end is refused (empty result).
struct MailTestScriptPaths {
    std::string workingDir;
    std::string program;
    std::string configuration;
};
ADMINCONSOLE_API std::string BuildMailTestScript(bool unixHost, const MailTestScriptPaths& paths);

// What the e-mail test tells the user after a run that reached the host.
enum class MailTestOutcome {
    kSent,            // the success box
    kShowSenderLog,   // "Error in testing email configuration\n" and the log
    kUnknownFailure,  // "Error in testing email configuration.\n%s\n", "By unknown reason."
};
// exitCode is the sender's "Exit Code", or -1 when it left no exit
// information (which counts as 0: the script's own exit hides a sender
// that never ran).
ADMINCONSOLE_API MailTestOutcome ReadMailTestOutcome(int exitCode, bool senderLogHasText);
