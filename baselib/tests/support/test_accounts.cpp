#include "test_accounts.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vxtest {

namespace {

namespace fs = std::filesystem;

// Whether a thread runs as `uid` by any of its user ids (real, effective,
// saved, file system) and has not yet ended: a zombie holds nothing and
// only waits for its parent, which for an orphan may be an init that reaps
// late.
bool runs_as(const fs::path& status_file, uid_t uid) {
    FILE* status = std::fopen(status_file.c_str(), "r");
    if (status == nullptr) return false;
    char line[256];
    bool ended = false, ours = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        char state = 0;
        unsigned ids[4] = {};
        if (std::sscanf(line, "State: %c", &state) == 1) ended = state == 'Z' || state == 'X';
        if (std::sscanf(line, "Uid: %u %u %u %u", &ids[0], &ids[1], &ids[2], &ids[3]) == 4)
            for (unsigned id : ids) ours = ours || id == uid;
    }
    std::fclose(status);
    return ours && !ended;
}

bool any_thread_runs_as(const fs::path& process, uid_t uid) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator(process / "task", error))
        if (runs_as(task.path() / "status", uid)) return true;
    return false;
}

// Sends SIGKILL to every other process with a thread that runs as `uid`;
// how many there were.
size_t kill_processes_of(uid_t uid) {
    size_t found = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()) || !any_thread_runs_as(entry.path(), uid))
            continue;
        kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        ++found;
    }
    return found;
}

}  // namespace

int account_command(const std::string& command) {
    int rc = -1;
    for (int i = 0; i < 50 && rc != 0; ++i) {
        if (i > 0) usleep(100000);
        rc = std::system(command.c_str());
    }
    return rc;
}

bool remove_test_account(const std::string& name, uid_t uid) {
    // A job's stage or helper the test left behind, or a session acting as
    // the account, ends first; a large process under load takes a while.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t left = 0;
    while ((left = kill_processes_of(uid)) > 0 && std::chrono::steady_clock::now() < until)
        usleep(50000);
    if (left > 0)
        std::fprintf(stderr, "%zu processes of the test account %s still ran after 60 s\n", left,
                     name.c_str());
    // Forced, so a process that would not end does not keep the account.
    if (account_command("userdel -r " + name + " >/dev/null 2>&1") == 0 ||
        account_command("userdel -f -r " + name + " >/dev/null 2>&1") == 0)
        return true;
    std::fprintf(stderr, "the test account %s could not be removed\n", name.c_str());
    return false;
}

}  // namespace vxtest
