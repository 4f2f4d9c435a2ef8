#include "admintools/propagation_run.h"

#include <wx/arrstr.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "organizer/node_properties.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "Propagate Wizard - Propagating"
#include "shell/replicationutil.h"

namespace {

constexpr int kClosingDashes = 90;

void CaptureOn() {
    g_consoleGlobals.captureMessages = 1;
    g_consoleGlobals.lastMessage.clear();
}

void CaptureOff() {
    g_consoleGlobals.lastMessage.clear();
    g_consoleGlobals.captureMessages = 0;
}

// Before a step: its failure's detail is its own.
void ClearCaptured() {
    g_consoleGlobals.lastMessage.clear();
    err_clear_error_stack();
}

CString StackText() {
    const char* text = err_get_stack_depth() > 0 ? err_get_error_msg() : nullptr;
    return text != nullptr ? CString(CStringU(text)) : CString();
}

// The captured text when there is one, else the thread's error text.
CString ErrorDetail() {
    return !g_consoleGlobals.lastMessage.empty() ? g_consoleGlobals.lastMessage : StackText();
}

CString Named(const char* format, const CString& name) {
    return CString::Format(format, name);
}

class Propagation {
  public:
    Propagation(PropagationHost& source, const std::vector<PropagationHost*>& targets,
                const PropagationChoices& choices, PropagationPage& page, int& stopped)
        : source_(source), targets_(targets), choices_(choices), page_(page), stopped_(stopped) {}

    void Run();

  private:
    enum class Next { kNextHost, kRetry, kStop };

    void Mark(const CString& text) { page_.Append(text, true); }
    void Plain(const CString& text) { page_.Append(text, false); }
    // A cancellation point; a stop sets the page's flag.
    bool Cancelled() {
        if (!page_.StopRequested()) return false;
        stopped_ = 1;
        return true;
    }
    Next OnError(const CString& message);
    Next Host(PropagationHost& target);
    // TRUE when connected; otherwise `next` says how the run goes on.
    bool ConnectWithFallback(PropagationHost& target, const PropagationCredentials& stored,
                             Next& next);
    void Close(bool sourceWasConnected);

    PropagationHost& source_;
    const std::vector<PropagationHost*>& targets_;
    const PropagationChoices& choices_;
    PropagationPage& page_;
    int& stopped_;
};

Propagation::Next Propagation::OnError(const CString& message) {
    new_dbg_str(kConsoleTraceMask, "CVxAdminWizardProppageRun::ON_ERROR_TYPE %d\n",
                choices_.policy);
    switch (choices_.policy) {
        case kPolicySkip:
            Mark(message + "\nUser chose to skip on error - skipping to next host...\n");
            return Next::kNextHost;
        case kPolicyPrompt: {
            Mark(message + "\nUser chose to prompt for further handling on error.\n");
            g_consoleGlobals.captureMessages = 0;
            int answer = page_.AskOnError(message);
            CaptureOn();
            if (answer == IDRETRY) return Next::kRetry;
            if (answer == IDIGNORE) return Next::kNextHost;
            stopped_ = 1;
            return Next::kStop;
        }
        default:
            Mark(message + "\nUser chose to abort on error - aborting...\n");
            stopped_ = 1;
            return Next::kStop;
    }
}

bool Propagation::ConnectWithFallback(PropagationHost& target, const PropagationCredentials& stored,
                                      Next& next) {
    const CString name = target.Name();
    const bool hasSaved = stored.Supplied();
    CString message;
    bool connected = false;
    if (!hasSaved) {
        message = Named("Host [%s] has missing credentials.\n", name);
        Mark(message);
    } else {
        Mark(Named("Connecting to host [%s]\n", name));
        ClearCaptured();
        connected = target.Connect(stored) != FALSE;
        if (!connected) {
            message =
                CString::Format("Error in connecting to host [%s] using saved credentials.\n%s\n",
                                name, ErrorDetail());
            Mark(message);
        }
    }
    if (Cancelled()) {
        target.Disconnect();
        next = Next::kStop;
        return false;
    }
    if (connected) return true;
    const bool first = choices_.alternate1.Supplied();
    const bool second = choices_.alternate2.Supplied();
    if (!first && !second) {
        next = OnError(message + "Alternate credentials were not supplied.\n");
        return false;
    }
    if (first) {
        Mark(Named("Connecting to host [%s] using 1st alternate credentials\n", name));
        ClearCaptured();
        connected = target.Connect(choices_.alternate1) != FALSE;
        if (!connected) {
            message = CString::Format(
                "Error in connecting to host [%s] using saved and 1st alternate credentials.\n%s\n",
                name, ErrorDetail());
            Mark(message);
        }
        if (Cancelled()) {
            target.Disconnect();
            next = Next::kStop;
            return false;
        }
    }
    if (!connected) {
        if (second) {
            Mark(Named("Connecting to host [%s] using 2nd alternate credentials\n", name));
            ClearCaptured();
            connected = target.Connect(choices_.alternate2) != FALSE;
            if (!connected) {
                message = CString::Format(
                    "Error in connecting to host [%s] using 2nd alternate credentials.\n%s\n", name,
                    ErrorDetail());
                Mark(message);
            }
        } else {
            message += "\n2nd alternate credentials were not supplied.\n";
        }
    }
    if (connected) return true;
    if (first && second)
        message = CString::Format(
            "Error in connecting to host [%s] using saved and alternate credentials.\n%s\n", name,
            ErrorDetail());
    if (choices_.policy != kPolicyPrompt || hasSaved) {
        next = OnError(message);
        return false;
    }
    Mark(message);
    Mark("Trying to connect by using user prompt...");
    ClearCaptured();
    if (target.ConnectByPrompt()) return true;
    CString detail = ErrorDetail();
    message =
        !detail.empty()
            ? CString::Format("Error in connecting to host [%s] using new credentials.\n%s\n", name,
                              detail)
            : Named("Connecting to host [%s] using new credentials was canceled by user.\n", name);
    next = OnError(message);
    return false;
}

Propagation::Next Propagation::Host(PropagationHost& target) {
    const CString name = target.Name();
    const CString header = Named("Host [%s]:\n", name);
    Plain(header);
    Plain(PropagationDashes(static_cast<int>(header.length()) * 2));
    const bool wasConnected = target.IsConnected();
    auto disconnectUnlessKept = [&] {
        if (!wasConnected) target.Disconnect();
    };
    if (wasConnected) {
        Mark(Named("Retrieving host [%s] current properties.\n", name));
    } else {
        Mark(Named("Retrieving host [%s] settings\n", name));
        target.HideConnectionProgress();
        ClearCaptured();
        if (!target.GetNodeFromServer())
            return OnError(CString::Format("Error in retrieving host [%s] settings.\n%s\n", name,
                                           ErrorDetail()));
        Mark(Named("Retrieving host [%s] credentials\n", name));
        PropagationCredentials stored;
        if (!target.GetCredentials(stored))
            return OnError(Named("Error in retrieving host [%s] credentials.\n", name) +
                           ErrorDetail());
        Next next = Next::kNextHost;
        bool connected = ConnectWithFallback(target, stored, next);
        stored.password.assign(stored.password.length(), ' ');
        if (!connected) return next;
    }
    const auto stepCancelled = [&] {
        if (!Cancelled()) return false;
        disconnectUnlessKept();
        return true;
    };
    if (stepCancelled()) return Next::kStop;
    ClearCaptured();
    if (!target.GetComponents()) {
        CString message =
            Named("Error in retrieving host [%s] components.\n", name) + ErrorDetail();
        disconnectUnlessKept();
        return OnError(message);
    }
    if (stepCancelled()) return Next::kStop;
    if (!target.GetProperties()) {
        CString message =
            Named("Error in retrieving host [%s] properties.\n", name) + ErrorDetail();
        target.DeleteProperties();
        disconnectUnlessKept();
        return OnError(message);
    }
    if (stepCancelled()) return Next::kStop;
    Mark(Named("Saving host [%s] new properties:\n", name));
    wxArrayString log;
    ClearCaptured();
    if (target.SetProperties(source_, choices_.kinds, log)) {
        for (const wxString& line : log) Plain(" + " + line);
        Plain("\n");
        target.DeleteProperties();
        if (!wasConnected) {
            Mark(Named("Disconnecting host [%s].\n", name));
            target.Disconnect();
        }
        Mark(Named("Host [%s] propagation was successfully ended.\n", name));
        return Next::kNextHost;
    }
    for (const wxString& line : log) Mark(line);
    CString message = Named("Error in saving host [%s] properties.\n", name) + ErrorDetail();
    target.DeleteProperties();
    disconnectUnlessKept();
    return OnError(message);
}

void Propagation::Close(bool sourceWasConnected) {
    Plain(PropagationDashes(kClosingDashes));
    if (!stopped_) Mark("End of hosts propagation list.\n");
    if (!sourceWasConnected) {
        Mark(Named("Disconnecting selected host [%s].\n", source_.Name()));
        source_.Disconnect();
    }
    Mark(stopped_ ? "Propagation process was aborted by user.\n"
                  : "Propagation process successfully ended.\n");
    Plain(PropagationDashes(kClosingDashes));
    Plain(PropagationDashes(kClosingDashes));
}

void Propagation::Run() {
    Plain(PropagationHeader(source_.Name()));
    CaptureOn();
    const bool sourceWasConnected = source_.IsConnected();
    if (!sourceWasConnected) {
        Mark(Named("Selected host [%s] is disconnected.Reconnecting...\n", source_.Name()));
        ClearCaptured();
        if (!page_.ReconnectSource()) {
            CString detail = ErrorDetail();
            Mark(!detail.empty()
                     ? Named("Error in connecting to selected host [%s].\n", source_.Name()) +
                           detail
                     : Named("Connecting to selected host [%s] was canceled by user.\n",
                             source_.Name()));
            stopped_ = 1;
            CaptureOff();
            return;
        }
    }
    for (size_t index = 0; !stopped_ && index < targets_.size();) {
        if (Cancelled()) break;
        PropagationHost* target = targets_[index];
        if (target == nullptr) {
            CaptureOff();
            stopped_ = 1;
            GUI_ASSERT(target != nullptr);
            return;
        }
        Next next = Host(*target);
        if (next == Next::kStop) break;
        if (next == Next::kNextHost) ++index;
    }
    Close(sourceWasConnected);
    CaptureOff();
    stopped_ = 1;
}

}  // namespace

void RunPropagation(PropagationHost& source, const std::vector<PropagationHost*>& targets,
                    const PropagationChoices& choices, PropagationPage& page, int& stopped) {
    Propagation(source, targets, choices, page, stopped).Run();
}

CString PropagationDashes(int count) {
    return count > 0 ? CString('-', static_cast<size_t>(count)) + "\n" : CString("\n");
}

CString PropagationHeader(const CString& source) {
    CString line =
        CString::Format("P r o p a g a t i o n  R e p o r t  :  H o s t  [%s]\n", source);
    return line + PropagationDashes(static_cast<int>(line.length()) * 3 / 2);
}

int OfferedPropagationSets(bool controller) {
    int mask = MANAGE_USER_DEFINITION | MANAGE_RULES;
    if (controller)
        mask |= MANAGE_SCHEDULER | MANAGE_EMAIL_CONFIGURATION | MANAGE_DEFAULTS_COMMON |
                MANAGE_TEMPLATE_COMMON | MANAGE_CONTAINER_COMMON;
    return mask;
}

CString PropagationSetText(int kind) {
    switch (kind) {
        case MANAGE_SCHEDULER:
            return "Scheduler Properties";
        case MANAGE_EMAIL_CONFIGURATION:
            return "Email Configuration";
        case MANAGE_USER_DEFINITION:
            return "Users Definition";
        case MANAGE_RULES:
            return "Security Rules";
        case MANAGE_DEFAULTS_COMMON:
            return "Defaults";
        case MANAGE_TEMPLATE_COMMON:
            return "Templates";
        case MANAGE_CONTAINER_COMMON:
            return "Containers";
        default:
            return CString();
    }
}

ReportSave SavePropagationReport(const CString& logPath, const CString& chosen,
                                 const std::function<bool()>& replace, CString& error) {
    error.clear();
    if (chosen == logPath) return ReportSave::kIsTheLog;
    if (GuiFileExist(chosen)) {
        if (!replace()) return ReportSave::kNotReplaced;
        GuiDeletePlainFile(chosen);
    }
    err_clear_error_stack();
    if (gf_copy_plain_file(logPath.utf8_str().data(), chosen.utf8_str().data()) != 1) {
        error = StackText();
        return ReportSave::kFailed;
    }
    return ReportSave::kCopied;
}
