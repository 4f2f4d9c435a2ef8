#include "admintools/migration_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "shell/local_files.h"

namespace {

constexpr const char* kWorkerName = "CVxAdminToolsMigrationWizard::worker_thread";
constexpr const char* kExecutionFailure = "Execution failure.\n%s\n";
constexpr const char* kLogFailure = "Migration log retrieval failure.\n";
// The answer buffer of a trigger read.
constexpr int kTriggerBufferSize = 100;
// The slice of a pause between looks at the abort flag.
constexpr int kPauseSliceMs = 100;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

void Trace(const char* format, const CString& text) {
    new_dbg_str(kConsoleTraceMask, format, Utf8(text).c_str());
}

MigrationCalls LibraryCalls() {
    MigrationCalls calls;
    calls.execute = [](nodelink_session* s, const char* image, const char* parameters,
                       const char* remoteLog, const char* localLog) {
        return nodelink_execute(s, image, parameters, 1, remoteLog, localLog);
    };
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
    calls.getRegValue = [](nodelink_session* s, const char* fullName, char* value, int size) {
        return nodelink_get_reg_key_value(s, fullName, value, size, 0);
    };
    calls.setRegValue = [](nodelink_session* s, const char* key, const char* name,
                           const char* value) {
        return nodelink_set_reg_key_value(s, key, name, value);
    };
    calls.restartService = [](nodelink_session* s, const char* service, int* restarted) {
        return nodelink_run_internal_function(s, 17, NODELINK_PARAM_STRING,
                                              const_cast<char*>(service), 0, NODELINK_PARAM_INT,
                                              restarted, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                              nullptr, 0, 0, nullptr, 0, 0, nullptr, 0);
    };
    calls.pause = [](int milliseconds, const std::atomic<bool>& abort) {
        for (int slept = 0; slept < milliseconds && !abort.load(); slept += kPauseSliceMs)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min(kPauseSliceMs, milliseconds - slept)));
    };
    return calls;
}

MigrationCalls& CallsInUse() {
    static MigrationCalls calls = LibraryCalls();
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

long long LocalSize(const CString& path) {
    struct stat status {};
    return ::stat(Utf8(path).c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

CString ReadLocal(const CString& path) {
    CString text;
    if (!StreamToString(path, text)) text.clear();
    return text;
}

void Append(CToolsWizardData* data, CString& text) {
    if (!text.empty() && data->reportEdit) data->reportEdit(text);
    text.clear();
}

// The report text of a failed command: its output when the host kept it,
// then the failure message.
CString FailedCommandText(CToolsWizardData* data, bool readOnlyIfPresent) {
    const MigrationCalls& calls = MigrationRemote();
    CString error = StackText();
    Trace("CVxAdminToolsMigrationWizard::worker_thread():: Error nodelink_execute() \n%s \n",
          error);
    CString failure = CString::Format(kExecutionFailure, error);
    const std::string remote = Utf8(data->remoteExecLog);
    const std::string local = Utf8(data->localReport);
    int exists = 0;
    if (calls.fileExist(data->session, remote.c_str(), &exists) != 1) {
        Trace("Error nodelink_file_exist <%s>\n", StackText());
        return failure;
    }
    if (!exists) return failure;
    if (calls.getFile(data->session, remote.c_str(), local.c_str()) != 1) {
        Trace("Error in retrieving remote execution log - %s\n", StackText());
        return failure;
    }
    calls.deleteFile(data->session, remote.c_str());
    if (LocalSize(data->localReport) == 0) {
        Trace("CVxAdminToolsMigrationWizard::worker_thread():: file <%s> is empty!\n",
              data->localReport);
        return failure;
    }
    Trace("CVxAdminToolsMigrationWizard::worker_thread():: file <%s> to string...\n",
          data->localReport);
    if (readOnlyIfPresent && !GuiFileExist(data->localReport)) return failure;
    return ReadLocal(data->localReport) + "\n" + failure;
}

// Runs one service command and appends its report text; TRUE when it ran.
bool RunCommand(CToolsWizardData* data, const CString& params, bool readOnlyIfPresent,
                const char* errorTrace) {
    const MigrationCalls& calls = MigrationRemote();
    err_clear_error_stack();
    int result = calls.execute(data->session, Utf8(data->command).c_str(), Utf8(params).c_str(),
                               Utf8(data->remoteExecLog).c_str(), Utf8(data->localReport).c_str());
    CString text;
    if (result == 0)
        text = FailedCommandText(data, readOnlyIfPresent);
    else if (!readOnlyIfPresent || GuiFileExist(data->localReport))
        text = ReadLocal(data->localReport);
    Append(data, text);
    if (result != 0) return true;
    new_dbg_str(kConsoleTraceMask, "%s", errorTrace);
    calls.deleteFile(data->session, Utf8(data->remoteExecLog).c_str());
    return false;
}

// The scheduler restarted by the center's connection server, as the
// service; TRUE when it came back.
bool RestartThroughServer(CToolsWizardData* data) {
    err_clear_error_stack();
    int restarted = 0;
    int result = MigrationRemote().restartService(data->session, kMigrationSchedulerService,
                                                  &restarted);
    CString text;
    if (result == 1 && restarted) {
        text = CString::Format("Service <%s> restarted by the center's connection server.\n",
                               kMigrationSchedulerService);
    } else {
        CString error = StackText();
        if (error.empty())
            error = CString::Format("service <%s> was not restarted", kMigrationSchedulerService);
        Trace("CVxAdminToolsMigrationWizard::worker_thread():: restart failed \n%s \n", error);
        text = CString::Format(kExecutionFailure, error);
    }
    Append(data, text);
    return result == 1 && restarted;
}

enum class WaitEnd { kChanged, kBound, kAborted };

// Reads the trigger every round until it is neither 0 nor -1, the bound is
// reached or the wizard closes; the pause also follows the last read.
WaitEnd WaitForTrigger(CToolsWizardData* data) {
    const MigrationCalls& calls = MigrationRemote();
    const long long bound = static_cast<long long>(data->triggerTimeout) * 1000;
    long long waited = 0;
    for (;;) {
        if (data->abort.load()) return WaitEnd::kAborted;
        int value = 0;
        if (!data->wizard->GetMigrationRegistry(value)) value = -1;
        bool changed = value != 0 && value != -1;
        calls.pause(kMigrationWaitRoundMs, data->abort);
        waited += kMigrationWaitRoundMs;
        if (changed) return WaitEnd::kChanged;
        if (data->abort.load()) return WaitEnd::kAborted;
        if (waited >= bound) return WaitEnd::kBound;
    }
}

CString MigrationLogText(CToolsWizardData* data) {
    const MigrationCalls& calls = MigrationRemote();
    const std::string remote = Utf8(data->remoteMigrationLog);
    const std::string local = Utf8(data->localReport);
    err_clear_error_stack();
    int exists = 0;
    if (calls.fileExist(data->session, remote.c_str(), &exists) != 1) {
        CString error = StackText();
        Trace("Error nodelink_file_exist <%s>\n", error);
        return kLogFailure + error + "\n";
    }
    if (!exists) return CString(kLogFailure) + "QMT to J-5 Migration log does not exist.\n";
    if (calls.getFile(data->session, remote.c_str(), local.c_str()) != 1) {
        CString error = StackText();
        Trace("Error in retrieving QMT to J-5 migration log - %s\n", error);
        return kLogFailure + error + "\n";
    }
    if (LocalSize(data->localReport) == 0)
        return CString(kLogFailure) + "QMT to J-5 Migration log is empty.";
    return GuiFileExist(data->localReport) ? ReadLocal(data->localReport) : CString();
}

int End(CToolsWizardData* data, int status) {
    data->status = status;
    new_dbg_str(kConsoleTraceMask, "<-%s\n", kWorkerName);
    return status;
}

}  // namespace

MigrationCalls SetMigrationCalls(MigrationCalls calls) {
    MigrationCalls previous = CallsInUse();
    const MigrationCalls library = LibraryCalls();
    Fill(calls.execute, library.execute);
    Fill(calls.fileExist, library.fileExist);
    Fill(calls.getFile, library.getFile);
    Fill(calls.putFile, library.putFile);
    Fill(calls.deleteFile, library.deleteFile);
    Fill(calls.getRegValue, library.getRegValue);
    Fill(calls.setRegValue, library.setRegValue);
    Fill(calls.pause, library.pause);
    Fill(calls.restartService, library.restartService);
    CallsInUse() = std::move(calls);
    return previous;
}

const MigrationCalls& MigrationRemote() {
    return CallsInUse();
}

int RunMigrationWorker(CToolsWizardData* data) {
    if (data == nullptr || data->wizard == nullptr) return kMigrationFailed;
    new_dbg_str(kConsoleTraceMask, "->%s\n", kWorkerName);
    if (data->restartThroughServer) {
        if (!RestartThroughServer(data)) return End(data, kMigrationFailed);
    } else {
        if (!RunCommand(data, data->params, false,
                        "CVxAdminToolsMigrationWizard::worker_thread():: status #1 is ERROR\n"))
            return End(data, kMigrationFailed);
        // The scheduler comes back even when the wizard is closing: a run
        // never leaves it stopped.
        CString startParams = MigrationStartParams(data->params, data->wizard->IsUnixCenter());
        if (!RunCommand(data, startParams, true,
                        "CVxAdminToolsMigrationWizard::worker_thread():: status #2 is ERROR\n"))
            return End(data, kMigrationFailed);
    }
    WaitEnd end = WaitForTrigger(data);
    if (end == WaitEnd::kAborted) return End(data, kMigrationFailed);
    CString text;
    if (end == WaitEnd::kBound) {
        text = CString::Format(
            "The scheduler did not change the migration trigger within %d seconds.\n",
            data->triggerTimeout);
        Append(data, text);
    }
    text = MigrationLogText(data);
    Append(data, text);
    return End(data, end == WaitEnd::kBound ? kMigrationFailed : kMigrationEnded);
}

int ParseTriggerValue(const char* text) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int ReadMigrationTrigger(nodelink_session* session, const CString& keyPath,
                         const CString& valueName, CString& text) {
    text.clear();
    char answer[kTriggerBufferSize] = {};
    const std::string fullName = Utf8(keyPath + "\\" + valueName);
    if (MigrationRemote().getRegValue(session, fullName.c_str(), answer, sizeof answer) != 1) {
        Trace(
            "CVxAdminToolsMigrationWizard::GetMigrationRegistry()::failed on "
            "nodelink_get_reg_key_value() \n%s\n",
            StackText());
        return -1;
    }
    answer[sizeof answer - 1] = '\0';
    text = CStringU(answer);
    return ParseTriggerValue(answer);
}

void MigrationStopCommand(bool unixCenter, CString& command, CString& params) {
    command = unixCenter ? "vantorix_scheduler" : "net";
    params = unixCenter ? CString("-stop") : CString::Format("stop \"%s\"", "planservice.exe");
}

CString MigrationStartParams(const CString& stopParams, bool unixCenter) {
    if (unixCenter) return CString();
    CString params = stopParams;
    params.Replace("stop", "start");
    return params;
}

CString KeptMigrationReportName(const CString& remoteMigrationLog, const CString& centerTime,
                                const CString& consoleTime) {
    size_t slash = remoteMigrationLog.find_last_of("/\\");
    size_t nameAt = slash == CString::npos ? 0 : slash + 1;
    CString name = remoteMigrationLog.Mid(nameAt);
    name.Replace(".log", "_");
    CString time = centerTime.CmpNoCase("N.A.") == 0 ? consoleTime : centerTime;
    for (const char* mark : {":", "/", "\\"}) time.Replace(mark, "-");
    return remoteMigrationLog.Left(nameAt) + name + time + ".log";
}

int MigrationTriggerTimeout() {
    char* data = nullptr;
    uint32_t length = 0;
    int seconds = kMigrationTriggerTimeoutDefault;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "MigrationTriggerTimeout", &data, &length,
                              REG_ROOT_LOCAL_MACHINE) == 1 &&
        data != nullptr) {
        int value = ParseTriggerValue(data);
        if (value > 0) seconds = value;
    }
    new_reg_free(&data);
    return seconds;
}

MigrationTick NextMigrationTick(int position, int lower, int upper, int interval, int status) {
    MigrationTick tick;
    tick.position = position;
    tick.interval = interval;
    if (position >= upper - lower) {
        tick.position = 0;
    } else if (position == 98) {
        tick.position = position + 1;
    } else if (position > 98) {
        tick.position = position - 1;
        tick.repaint = true;
    } else if (position > 70) {
        tick.interval = interval + 100;
        tick.restart = true;
        tick.position = position + 1;
    } else {
        tick.position = position + 1;
    }
    if (status == kMigrationFailed) {
        tick.stop = tick.finished = true;
        tick.restart = false;
        if (position < 75) {
            tick.position = 75;
            tick.repaint = true;
        }
    } else if (status == kMigrationEnded && position >= 75) {
        tick.stop = tick.finished = true;
        tick.restart = false;
        tick.position = upper;
        tick.repaint = true;
    }
    return tick;
}
