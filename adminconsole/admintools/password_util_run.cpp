#include "admintools/password_util_run.h"

#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/str_utils.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "shell/local_files.h"

#define GUI_ASSERT_CAPTION "Change Password Wizard"
#include "shell/replicationutil.h"

namespace {

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

PasswordUtilCalls LibraryCalls() {
    PasswordUtilCalls calls;
    calls.fileExist = [](nodelink_session* s, const char* remote, int* exists) {
        return nodelink_file_exist(s, remote, exists);
    };
    calls.getFile = [](nodelink_session* s, const char* remote, const char* local) {
        return nodelink_get_file(s, remote, local, 0);
    };
    calls.putFile = [](nodelink_session* s, const char* local, const char* remote) {
        return nodelink_put_file(s, local, remote, 0);
    };
    calls.deleteFile = [](nodelink_session* s, const char* remote) {
        return nodelink_delete_file(s, remote);
    };
    calls.startAsync = [](nodelink_session* s, const char* parameters, char** id) {
        return nodelink_execute_internal_image(s, kPasswordUtilImage, parameters, 0, nullptr,
                                               nullptr, id);
    };
    calls.runSync = [](nodelink_session* s, const char* image, const char* parameters) {
        return nodelink_execute(s, image, parameters, 1, nullptr, nullptr);
    };
    calls.checkAsync = [](nodelink_session* s, const char* id, const char* exitFile, int* state,
                          int* exitStatus, char** message) {
        return nodelink_check_vx_async_execute(s, id, kPasswordUtilImage, exitFile, state,
                                               exitStatus, message);
    };
    calls.killAsync = [](nodelink_session* s, const char* id, int killMode, int* state) {
        return nodelink_kill_vx_async_execute(s, id, kPasswordUtilImage, killMode, state);
    };
    calls.freeBuffer = [](void* buffer) { nodelink_free_buffer(buffer); };
    calls.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    calls.hostCalls = [](nodelink_session* s) -> std::shared_ptr<HostCalls> {
        return std::make_shared<NodelinkHostCalls>(s);
    };
    return calls;
}

PasswordUtilCalls& CallsInUse() {
    static PasswordUtilCalls calls = LibraryCalls();
    return calls;
}

template <typename Member>
void Fill(Member& member, const Member& library) {
    if (!member) member = library;
}

CString StackText() {
    const char* text = err_get_stack_depth() > 0 ? err_get_error_msg() : nullptr;
    return text != nullptr ? CString(CStringU(text)) : CString();
}

bool BoxUsable(WorkingThreadStruct* data) {
    return data->_report_ctrl != nullptr && data->_report_ctrl->Exists();
}

void BoxSet(WorkingThreadStruct* data, const CString& text, bool mark = false) {
    if (BoxUsable(data)) data->_report_ctrl->SetText(text, mark);
}

void BoxAppend(WorkingThreadStruct* data, const CString& text) {
    if (BoxUsable(data)) data->_report_ctrl->AppendText(text, false);
}

// The start failure's text, which follows each cycle's text while the run
// counts as failed.
CString ErrorWhileFailed(WorkingThreadStruct* data) {
    return data->_status.load() == es_failure ? data->GetError() : CString();
}

// What one cycle learnt of the report, gathered under the record's lock
// and shown after it was released.
struct ReportRead {
    enum Kind { kAskFailed, kFetchFailed, kEmpty, kReadFailed, kText, kAbsent } kind = kAbsent;
    CString text;  // the report, or the stack of a failed call
};

ReportRead ReadReport(WorkingThreadStruct* data) {
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    std::lock_guard<std::mutex> hold(data->lock);
    ReportRead read;
    int exists = 0;
    if (calls.fileExist(data->_session, Utf8(data->_report_remote_filename).c_str(), &exists) !=
        1) {
        read.kind = ReportRead::kAskFailed;
        read.text = StackText();
        return read;
    }
    if (!exists) return read;
    if (calls.getFile(data->_session, Utf8(data->_report_remote_filename).c_str(),
                      Utf8(data->_report_local_filename).c_str()) != 1) {
        read.kind = ReportRead::kFetchFailed;
        read.text = StackText();
        return read;
    }
    if (!GuiFileExist(data->_report_local_filename) ||
        wxFileName::GetSize(data->_report_local_filename) == 0) {
        read.kind = ReportRead::kEmpty;
        return read;
    }
    read.kind = StreamToString(data->_report_local_filename, read.text) ? ReportRead::kText
                                                                        : ReportRead::kReadFailed;
    return read;
}

void AskRunState(WorkingThreadStruct* data) {
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    CString id = data->GetExecutionId();
    if (id.empty()) return;
    int state = 0, exitStatus = 0;
    char* message = nullptr;
    if (calls.checkAsync(data->_session, Utf8(id).c_str(), Utf8(data->_exit_filename).c_str(),
                         &state, &exitStatus, &message) != 1) {
        state = 2;
        BoxAppend(data, "Failed to check execution status.\n" + StackText());
    } else {
        new_dbg_str(kConsoleTraceMask, "DoReport: run state [%d] exit code [%d] message [%s]\n",
                    state, exitStatus, message != nullptr ? message : "");
    }
    if (state != 0) {
        // Shown only when no report follows: the utility could not write
        // one, and what it said on ending is all there is of the reason.
        CString said = message != nullptr ? CString(CStringU(message)) : CString();
        said.Trim();
        data->SetError(CString::Format(
            "The change password utility ended (exit status %d) and left no report.\n%s\n",
            exitStatus, said));
        // What it said follows its final report: a failure in its own words.
        if (state == 1 && !said.empty())
            data->SetOutcome(exitStatus == 0 ? said
                                             : CString::Format("The change password utility "
                                                               "failed (exit status %d):\n%s",
                                                               exitStatus, said));
    }
    if (message != nullptr) calls.freeBuffer(message);
    if (state == 0) return;
    data->_status = state == 1 ? es_execution_finished : es_failure;
}

}  // namespace

PasswordUtilCalls SetPasswordUtilCalls(PasswordUtilCalls calls) {
    PasswordUtilCalls library = LibraryCalls();
    Fill(calls.fileExist, library.fileExist);
    Fill(calls.getFile, library.getFile);
    Fill(calls.putFile, library.putFile);
    Fill(calls.deleteFile, library.deleteFile);
    Fill(calls.startAsync, library.startAsync);
    Fill(calls.runSync, library.runSync);
    Fill(calls.checkAsync, library.checkAsync);
    Fill(calls.killAsync, library.killAsync);
    Fill(calls.freeBuffer, library.freeBuffer);
    Fill(calls.pause, library.pause);
    Fill(calls.hostCalls, library.hostCalls);
    PasswordUtilCalls previous = CallsInUse();
    CallsInUse() = std::move(calls);
    return previous;
}

const PasswordUtilCalls& PasswordUtilRemote() {
    return CallsInUse();
}

WorkingThreadStruct::~WorkingThreadStruct() {
    SetExecutionId(nullptr);
}

void WorkingThreadStruct::SetError(const CString& text) {
    std::lock_guard<std::mutex> hold(lock);
    _error = text;
}

CString WorkingThreadStruct::GetError() {
    std::lock_guard<std::mutex> hold(lock);
    return _error;
}

void WorkingThreadStruct::SetOutcome(const CString& text) {
    std::lock_guard<std::mutex> hold(lock);
    _outcome = text;
}

CString WorkingThreadStruct::GetOutcome() {
    std::lock_guard<std::mutex> hold(lock);
    return _outcome;
}

void WorkingThreadStruct::SetExecutionId(char* id) {
    char* previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        previous = _execution_id;
        _execution_id = id;
    }
    if (previous != nullptr) PasswordUtilRemote().freeBuffer(previous);
}

CString WorkingThreadStruct::GetExecutionId() {
    std::lock_guard<std::mutex> hold(lock);
    return _execution_id != nullptr ? CString(CStringU(_execution_id)) : CString();
}

void WorkingThreadStruct::Reset() {
    _status = es_in_progress;
    _bStarted = 0;
    _abort = false;
    SetExecutionId(nullptr);
    SetError(CString());
    SetOutcome(CString());
}

BOOL DoReport(WorkingThreadStruct* data) {
    GUI_ASSERT_RET(data != nullptr, FALSE);
    // The utility ended in an earlier cycle: this cycle's read is the last
    // chance for its report.
    const bool endedBefore = data->_status.load() == es_success_execution_before_report;
    ReportRead read = ReadReport(data);
    if (endedBefore && data->_bNewExecutionVersion &&
        (read.kind == ReportRead::kAbsent || read.kind == ReportRead::kEmpty)) {
        data->_status = es_failure;
        BoxAppend(data, ErrorWhileFailed(data));
        return TRUE;
    }
    switch (read.kind) {
        case ReportRead::kAskFailed:
            BoxSet(data,
                   "Report retrieving failure.\n" + read.text + "\n" + ErrorWhileFailed(data));
            return FALSE;
        case ReportRead::kFetchFailed:
            BoxAppend(data,
                      "Report retrieving failure.\n" + read.text + "\n" + ErrorWhileFailed(data));
            return FALSE;
        case ReportRead::kReadFailed:
            return FALSE;
        case ReportRead::kEmpty:
            BoxAppend(data, "Report retrieving failure.\n" + ErrorWhileFailed(data));
            break;
        case ReportRead::kText: {
            CString shown = read.text + ErrorWhileFailed(data);
            if (endedBefore) {
                if (CString outcome = data->GetOutcome(); !outcome.empty())
                    shown += "\n--> " + outcome + "\n";
            }
            if (BoxUsable(data) && data->_report_ctrl->TextLength() != shown.length())
                BoxSet(data, shown);
            int ended = es_success_execution_before_report;
            data->_status.compare_exchange_strong(ended, es_success_execution_plus_report);
            break;
        }
        case ReportRead::kAbsent:
            if (CString error = ErrorWhileFailed(data); !error.empty()) BoxAppend(data, error);
            break;
    }
    if (data->_bNewExecutionVersion && data->_bStarted.load() == 1 &&
        data->_status.load() == es_in_progress)
        AskRunState(data);
    int status = data->_status.load();
    if (status != es_in_progress && status != es_failure &&
        status != es_success_execution_plus_report)
        data->_status = es_success_execution_before_report;
    return TRUE;
}

namespace {

void StartRun(WorkingThreadStruct* data) {
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    int started = 0;
    if (data->_bNewExecutionVersion) {
        char* id = nullptr;
        started = calls.startAsync(data->_session, Utf8(data->_params).c_str(), &id);
        data->SetExecutionId(started == 1 ? id : nullptr);
        if (started != 1 && id != nullptr) calls.freeBuffer(id);
    } else {
        started =
            calls.runSync(data->_session, Utf8(data->_exe).c_str(), Utf8(data->_params).c_str());
    }
    if (started != 1) {
        data->SetError(CString::Format("Execution failure.\n%s\n", StackText()));
        new_dbg_str(kConsoleTraceMask, "worker_thread: the start of the utility failed\n");
    }
    if (data->_bNewExecutionVersion) {
        if (started != 1) data->_status = es_failure;
        data->_bStarted = 1;
    } else {
        data->_status = started == 1 ? es_success_execution_before_report : es_failure;
    }
}

bool RunEnded(WorkingThreadStruct* data) {
    int status = data->_status.load();
    return status == es_failure || status == es_success_execution_plus_report;
}

}  // namespace

int RunPasswordUtilWorker(WorkingThreadStruct* data) {
    GUI_ASSERT_RET(data != nullptr, 0);
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    BoxSet(data, "Running change password process...\n", true);
    StartRun(data);
    while (true) {
        if (data->_abort.load()) {
            new_dbg_str(kConsoleTraceMask, "worker_thread: the wizard was aborted\n");
            break;
        }
        DoReport(data);
        calls.pause(kPasswordUtilCycleMs);
        if (data->_abort.load() || RunEnded(data)) break;
    }
    // The parameters hold the passwords: they leave the host with the run.
    if (!data->_params_remote_filename.empty())
        calls.deleteFile(data->_session, Utf8(data->_params_remote_filename).c_str());
    new_dbg_str(kConsoleTraceMask, "worker_thread: final status [%d]\n", data->_status.load());
    return 1;
}

BOOL KillPasswordUtilRun(WorkingThreadStruct* data, const CString& localUserExit,
                         const CString& remoteUserExit) {
    GUI_ASSERT_RET(data != nullptr, TRUE);
    CString id = data->GetExecutionId();
    if (!data->_bNewExecutionVersion || data->_status.load() != es_in_progress || id.empty() ||
        data->_session == nullptr)
        return TRUE;
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    int state = 0;
    bool requested = false;
    for (int attempt = 0; attempt < kPasswordUtilStopAttempts && state == 0; ++attempt) {
        int exitStatus = 0;
        char* message = nullptr;
        if (calls.checkAsync(data->_session, Utf8(id).c_str(), Utf8(data->_exit_filename).c_str(),
                             &state, &exitStatus, &message) != 1) {
            state = 2;
            break;
        }
        if (message != nullptr) calls.freeBuffer(message);
        if (state == 0 && !requested) {
            requested = true;
            if (calls.putFile(data->_session, Utf8(localUserExit).c_str(),
                              Utf8(remoteUserExit).c_str()) != 1)
                break;
        }
        calls.pause(kPasswordUtilCycleMs);
    }
    if (state == 0) {
        int killed = 0;
        int result =
            calls.killAsync(data->_session, Utf8(id).c_str(), kPasswordUtilKillMode, &killed);
        new_dbg_str(kConsoleTraceMask, "KillProcess: kill result [%d] state [%d]\n", result,
                    killed);
    }
    DoReport(data);
    return TRUE;
}

BOOL PasswordUtilCommandLine(const CString& params, const CString& report, const CString& exit,
                             const CString& userExit, bool unixHost, bool trace, CString& line) {
    CString wrapped[4];
    const CString* paths[] = {&params, &report, &exit, &userExit};
    for (int i = 0; i < 4; ++i) {
        const char* text = str_wrap_for_cli(Utf8(*paths[i]).c_str(), unixHost ? 1 : 0);
        wrapped[i] = text != nullptr ? CString(CStringU(text)) : CString();
        GUI_ASSERT_RET(!wrapped[i].empty(), FALSE);
    }
    line = CString::Format(
        "change -params_file=%s -report_file=%s -exit_file=%s "
        "-user_exit_file=%s",
        wrapped[0], wrapped[1], wrapped[2], wrapped[3]);
    if (trace) line += " -debug_mask=all";
    return TRUE;
}

CString PasswordUtilReportPath(const CString& mappedLogsDir, const CString& reserved) {
    int slash = reserved.Find('/', true);
    CString name = slash < 0 ? reserved : reserved.Mid(static_cast<size_t>(slash) + 1);
    CString directory = mappedLogsDir;
    AddTrailingSeparator(directory);
    return directory + name;
}

CString PasswordUtilRunQuestion(const CStringArray& hosts, const CString& user,
                                const CString& domain, const CString& hostName,
                                const CStringArray& hostAddresses, const CString& ownName) {
    CString account = domain.empty() ? user : domain + "\\" + user;
    CString text = CString::Format(
        "The password of <%s> will be changed in the credentials that host <%s> keeps for "
        "these identities:\n",
        account, hostName);
    for (const CString& host : hosts) text += "\t" + host + "\n";
    // The host's own forms, as the utility adds them when one typed names it.
    CStringArray own;
    for (const CString& form : {CString("localhost"), CString("127.0.0.1"), hostName, ownName})
        own.Add(form);
    for (const CString& address : hostAddresses) own.Add(address);
    auto typed = [&](const CString& form) {
        return std::any_of(hosts.begin(), hosts.end(),
                           [&](const CString& host) { return host.CmpNoCase(form) == 0; });
    };
    const CString* naming = nullptr;
    for (const CString& host : hosts) {
        if (std::any_of(own.begin(), own.end(),
                        [&](const CString& form) { return host.CmpNoCase(form) == 0; })) {
            naming = &host;
            break;
        }
    }
    if (naming != nullptr) {
        CString added;
        auto listed = [&](const CString& form) {
            return added.Lower().Find("\t" + form.Lower() + "\n") != wxNOT_FOUND;
        };
        for (const CString& form : own) {
            if (!form.empty() && !typed(form) && !listed(form)) added += "\t" + form + "\n";
        }
        // Only a host that is this machine tells its own name here; any
        // other adds the name it gives itself, which it alone knows.
        if (ownName.empty())
            added +=
                CString::Format("\tthe name <%s> gives itself\n\tevery other address of <%s>\n",
                                hostName, hostName);
        text += CString::Format(
            "\n<%s> names <%s> itself, so its credentials kept under these identities are "
            "changed too:\n%s",
            *naming, hostName, added);
    }
    text += "\nRun the change?";
    return text;
}

ProgressTick NextProgressTick(int position, int lower, int upper, int interval, bool aborted,
                              int status) {
    ProgressTick tick;
    tick.position = position;
    tick.interval = interval;
    if (position >= upper - lower) {
        tick.position = 0;
    } else if (position <= 97) {
        if (position > 70) {
            tick.interval = interval + 100;
            tick.reset = true;
        }
        tick.position = position + 1;
    }
    if (aborted) {
        tick.stop = tick.stopped = true;
        return tick;
    }
    if (status == es_failure) {
        tick.stop = tick.stopped = true;
        if (position < 80) {
            tick.position = 80;
            tick.repaint = true;
        }
    } else if (status == es_success_execution_plus_report) {
        if (position >= 80) {
            tick.stop = tick.stopped = true;
            tick.position = upper;
            tick.repaint = true;
        } else if (position < 75) {
            tick.position = 79;
            tick.repaint = true;
        }
    }
    return tick;
}
