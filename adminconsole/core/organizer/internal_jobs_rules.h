// The rules of a controller's mail settings page and of its internal jobs'
// tabs (the eraser and failover) that need no display and no host: the
// fields as they sit in vx_mail.cf, server.conf and failover.cf, the
// failover run choice both ways, a job answer read into its state and
// message, the control entries of the internal jobs, and the gate that
// keeps a job's state poll from running twice or on a dead connection.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/conf.h"
#include "core/joblists/command_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// ---- Mail settings (vx_mail.cf, section "Params") -------------------------

enum MailConfigKey : int32_t {
    kMailSmtpHost = 2,      // "SMTP Host Name"
    kMailSenderDomain = 3,  // "SMTP Sender SMTP"
    kMailFrom = 4,          // "From"
    kMailAuthenticate = 10,
    kMailAuthUser = 11,
    kMailAuthPass = 12,  // enciphered by the key table
};

struct MailSettings {
    CString smtpHost;
    CString sender;
    CString authUser;
    CString authPass;
    int authenticate = 0;
};

// Sender password authentication needs a host of 2.027 or newer; offline
// every feature is assumed.
inline constexpr double kEmailAuthenticationVersion = 2.027;
ADMINCONSOLE_API bool EmailAuthenticationAllowed(double version, bool offline);

// Reads "SMTP Host Name", "From", "Authenticate", "Auth User" and "Auth
// Pass" in that order; 0 at the first key that cannot be read (the members
// read before keep their new values). Every value but the password is
// traced.
ADMINCONSOLE_API int LoadMailSettings(conf_handle* handle, MailSettings& settings);

// The sender's domain: what follows its first "@"; empty without one.
ADMINCONSOLE_API CString SenderDomain(const CString& sender);

enum class MailStoreResult { kOk, kSenderWithoutAt, kWriteFailed };
// The members into the handle: "SMTP Host Name" and "From"; a sender that
// is not empty must hold an "@" (else nothing after "From" is written) and
// gives "SMTP Sender SMTP" its domain, an empty one leaves that key as it
// is; then "Authenticate", "Auth User" and "Auth Pass", the last two
// whether or not authentication is on.
ADMINCONSOLE_API MailStoreResult StoreMailSettings(conf_handle* handle,
                                                   const MailSettings& settings);

// ---- Eraser settings (server.conf, section "Eraser Internal Job") ---------

enum EraserConfigKey : int32_t {
    kEraserScanFrequency = 201,
    kEraserReportCleanup = 205,
};
inline constexpr int32_t kEraserFieldMax = 2147483646;

struct EraserSettings {
    int scanFrequency = 0;  // minutes
    int reportCleanup = 0;  // minutes
};
ADMINCONSOLE_API int LoadEraserSettings(conf_handle* handle, EraserSettings& settings);
ADMINCONSOLE_API int StoreEraserSettings(conf_handle* handle, const EraserSettings& settings);

// ---- Failover settings (failover.cf) ----------------------------------------

enum FailoverConfigKey : int32_t {
    kFailoverGenerate = 1,          // "Generate Failover"
    kFailoverRunOption = 10401,     // "Run Option"
    kFailoverEveryMinutes = 10403,  // "Every Minutes"
    kFailoverRunType = 10411,       // "Run Type"
    kFailoverOnDemand = 10413,      // "Run an on demand job"
    kFailoverRemoteNode = 54,       // "Remote node"
    kFailoverUser = 602,            // "User Name"
    kFailoverPassword = 603,        // "Password", enciphered by the key table
    kFailoverDomain = 604,          // "Domain"
    kFailoverPort = 622,            // "Satellite info Port"
    kFailoverUseAlternatePorts = 623,
    kFailoverCleanup = 1201,  // "FO cleanup"
};

// The run radio group's index; the continuous choice's button is hidden.
enum FailoverRunChoice : int {
    kRunChoiceNone = -1,
    kRunImmediately = 0,
    kRunEvery = 1,
    kRunContinuous = 2,
};
inline constexpr int kFailoverRunOptionEvery = 2;
inline constexpr int kFailoverRunOptionOther = 10;
inline constexpr int kFailoverDefaultPort = 2837;

// The choice a file's "Run Type" and "Run Option" show; false for a run
// type the tab does not know (the choice is then none).
ADMINCONSOLE_API bool FailoverRunChoiceOf(int runType, int runOption, int& choice);

struct FailoverScheduling {
    int runOption = kFailoverRunOptionOther;
    int runType = 0;
    int onDemand = 0;
};
// What a choice writes; none writes as an unknown type would: 10, 0, FALSE.
ADMINCONSOLE_API FailoverScheduling FailoverSchedulingOf(int choice);

struct FailoverSettings {
    int enabled = 0;
    CString server;
    CString user;
    CString password;
    CString domain;
    int choice = kRunChoiceNone;
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int useAlternatePort = 0;
    int port = kFailoverDefaultPort;
    int cleanup = 0;  // minutes
};

enum class FailoverLoadResult { kOk, kReadFailed, kUnknownRunType };
// Reads the eleven fields; a failed read stores nothing. An unknown run
// type stores everything with no run choice.
ADMINCONSOLE_API FailoverLoadResult LoadFailoverSettings(conf_handle* handle,
                                                         FailoverSettings& settings);
// The settings into the handle in the tab's order; "Every Minutes" from the
// days, hours and minutes whatever the choice. 0 at the first failing field
// or a time that does not fit an int.
ADMINCONSOLE_API int StoreFailoverSettings(conf_handle* handle, const FailoverSettings& settings);

// ---- Internal jobs: their answers, their commands, their poll ---------------

inline constexpr const char* kEraserJobName = "eraser";
inline constexpr const char* kFailoverJobName = "failover";
// The running instance of an internal job: "active_" and the job's name.
ADMINCONSOLE_API CString ActiveJobId(const char* jobName);

enum QueryFieldKey : int32_t {
    kQueryFieldState = 10103,        // QF_STATE
    kQueryFieldExitMessage = 10706,  // QF_APPLICATION_EXIT_MSG
};

struct InternalJobDetail {
    int state = -1;
    CString stateText;
    CString message;  // line ends CR LF
};
// A get-job answer read into the state, its display text and the exit
// message: 0 without an answer, when the answer cannot be read or has no
// state. A missing exit message leaves the message empty. Each answer is
// read into a handle of its own, so a field one answer lacks never shows
// what an earlier one said.
ADMINCONSOLE_API int ReadInternalJobDetail(const char* answer, InternalJobDetail& detail);
// A handle bound to the job file's and the scheduler's query field tables;
// null when it cannot be made.
ADMINCONSOLE_API conf_handle* NewJobDetailsHandle();

// The two entries a command for an internal job sends: its running
// instance and the job itself. Hold carries the hold-until time as decimal
// text; the other commands carry nothing.
ADMINCONSOLE_API std::vector<ControlEntry> InternalJobControlEntries(const char* jobName, int group,
                                                                     int holdUntil);

// A job's state poll: one at a time (a message box shown during a refresh
// lets timer events through), and after a failure on a connection that is
// down no more for the tab's life.
class ADMINCONSOLE_API JobPollGate {
  public:
    // False when a poll is running or polling has stopped; else the poll
    // begins.
    bool Begin();
    // The poll's end: a success, or a failure while connected, opens the
    // gate again; a failure on a dead connection keeps it shut.
    void End(bool succeeded, bool connected);
    bool IsShut() const { return busy_; }

  private:
    bool busy_ = false;
};
