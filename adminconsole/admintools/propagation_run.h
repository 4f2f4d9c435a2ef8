// One propagation run of the propagate wizard, without its window: for
// each checked host in order it connects (stored credentials, then the two
// alternate sets, then, under the Prompt policy, the operator), reads the
// host's components and current settings, writes the chosen settings of
// the source onto it and reports every step in the log; failures go
// through the error policy. The hosts are reached through
// PropagationHost, the window through PropagationPage, so the run can be
// followed against fake hosts.
#pragma once

#include <functional>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxArrayString;

inline constexpr const char* kPropagatingCaption = "Propagate Wizard - Propagating";

enum PropagationPolicy : int {
    kPolicyAbort = 0,
    kPolicySkip = 1,
    kPolicyPrompt = 2,
};

// Connection settings: a host's stored ones or an alternate set.
struct PropagationCredentials {
    CString user;
    CString password;
    CString domain;
    int useSsl = 0;
    int useAlternatePort = 0;
    int port = 0;
    // User and password both given.
    bool Supplied() const { return !user.empty() && !password.empty(); }
};

// What the run does to one host.
class ADMINCONSOLE_API PropagationHost {
  public:
    virtual ~PropagationHost() = default;
    virtual CString Name() const = 0;
    virtual bool IsConnected() const = 0;
    // The connect shows no progress window.
    virtual void HideConnectionProgress() = 0;
    virtual BOOL GetNodeFromServer() = 0;
    virtual BOOL GetCredentials(PropagationCredentials& stored) = 0;
    virtual BOOL Connect(const PropagationCredentials& credentials) = 0;
    // The interactive connection: the operator enters the credentials.
    virtual BOOL ConnectByPrompt() = 0;
    virtual BOOL GetComponents() = 0;
    virtual BOOL GetProperties() = 0;
    // The source's chosen kinds onto this host; one log text per step.
    virtual BOOL SetProperties(PropagationHost& source, int kinds, wxArrayString& log) = 0;
    virtual void DeleteProperties() = 0;
    virtual void Disconnect() = 0;
};

// What the run asks of its page and wizard.
class ADMINCONSOLE_API PropagationPage {
  public:
    virtual ~PropagationPage() = default;
    // The log box: "--> " before a marked text, a line end added.
    virtual void Append(const CString& text, bool mark) = 0;
    // A cancellation point: serves the waiting events and answers whether
    // the wizard was cancelled or the run stopped.
    virtual bool StopRequested() = 0;
    // The wizard's reconnection of the source; FALSE when it failed.
    virtual BOOL ReconnectSource() = 0;
    // The Prompt policy's box: IDABORT, IDRETRY or IDIGNORE.
    virtual int AskOnError(const CString& message) = 0;
};

struct PropagationChoices {
    int policy = kPolicyAbort;
    int kinds = 0;
    PropagationCredentials alternate1;
    PropagationCredentials alternate2;
};

// Runs the propagation from `source` to `targets`. `stopped` is the page's
// stop flag: Abort sets it from outside, the run sets it when it stops or
// ends. The console's message capture is on for the run, off around the
// Prompt box and at every exit.
ADMINCONSOLE_API void RunPropagation(PropagationHost& source,
                                     const std::vector<PropagationHost*>& targets,
                                     const PropagationChoices& choices, PropagationPage& page,
                                     int& stopped);

// The report's header line for the source host and its dash line.
ADMINCONSOLE_API CString PropagationHeader(const CString& source);
// "-" repeated, then a line end.
ADMINCONSOLE_API CString PropagationDashes(int count);

// The offered property sets: users and rules always, the controller's sets
// too with the controller component.
ADMINCONSOLE_API int OfferedPropagationSets(bool controller);
// The row text of one kind.
ADMINCONSOLE_API CString PropagationSetText(int kind);

// Save Report's copy of the log file to the operator's path.
enum class ReportSave {
    kIsTheLog,  // the chosen path is the log file itself: it is kept
    kCopied,
    kNotReplaced,  // the operator kept the existing file
    kFailed,       // `error` says why; the log file is kept
};
// The chosen path names the log only when it is the same text: on Linux
// "/x/Log.log" is another file than "/x/log.log". `replace` asks before an
// existing file is overwritten.
ADMINCONSOLE_API ReportSave SavePropagationReport(const CString& logPath, const CString& chosen,
                                                  const std::function<bool()>& replace,
                                                  CString& error);
