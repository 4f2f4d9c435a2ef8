/*
 * Builds a throwaway scheduler installation in temporary directories and points the process at it
 * through environment variables and registry values. The constructor's order matters: the
 * environment comes first, then the registry's RootDir, then the name caches that depend on it,
 * then directories, links and server.conf. Each server.conf access opens its own handle, so the
 * file itself holds the state between calls. The polling helper also serves the code that ends
 * child processes.
 */
#include "sched_root.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "baselib.h"
#include "jobplanner.h"
#include "keytables.h"

namespace vxtest {

namespace {

// Creates each prefix in turn: "/tmp/x/config" gives "/tmp", "/tmp/x", then the whole path once
// find returns npos. mkdir's result is ignored because leading parts usually exist already.
void make_dirs(const std::string& path) {
    std::string partial;
    for (size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        mkdir(partial.c_str(), 0755);
    }
}

void set_registry(const char* name, const std::string& value) {
    // The size passed includes the terminating null.
    if (!new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                               static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE,
                               0)) {
        throw std::runtime_error("cannot set the registry");
    }
}

}  // namespace

SchedRoot::SchedRoot(int update_action) {
    setenv("VX_REGISTRY_DIR", registry_.path().c_str(), 1);
    setenv("VX_RUNTIME_DIR", runtime_.path().c_str(), 1);
    set_registry("RootDir", root_.path());
    // Names cached under an earlier root in this process must go before anything asks for a path
    // again.
    keytables_names_clean();
    sched_names_init();
    cconf_init(1000);
    for (const char* dir :
         {"/config", "/logs", "/controller/scheduler/bin", "/controller/scheduler/private/filter",
          "/controller/scheduler/submit", "/controller/scheduler/active",
          "/controller/scheduler/archive", "/controller/scheduler/tmp",
          "/controller/scheduler/stats", "/controller/scheduler/active/active_eraser"}) {
        make_dirs(root_.path() + dir);
    }
    // The build's service host and launchers, which bind the system's
    // libraries from the common directory (CommonDir) and run the
    // scheduler's library by path.
    make_dirs(root_.path() + "/common");
    for (const char* library : {"libbaselib.so", "libkeytables.so", "liblaunchers.so"}) {
        std::string link = root_.path() + "/common/" + library;
        // symlink does not check its target, so a library that was not built goes unnoticed here;
        // an already existing link name does throw.
        if (symlink((std::string(VX_LIBRARY_DIR "/") + library).c_str(), link.c_str()) != 0)
            throw std::runtime_error("cannot install the system's libraries");
    }
    set_registry("CommonDir", root_.path() + "/common");
    for (const char* launcher : {"planservice", "intakelauncher", "runnerlauncher",
                                 "historylauncher", "planapilauncher"}) {
        std::string link = sched_root() + "/bin/" + launcher;
        if (symlink((std::string(VX_PROGRAM_DIR "/") + launcher).c_str(), link.c_str()) != 0)
            throw std::runtime_error("cannot install the launcher");
    }
    std::string library = sched_root() + "/bin/libjobplanner.so";
    if (symlink(VX_LIBRARY_DIR "/libjobplanner.so", library.c_str()) != 0)
        throw std::runtime_error("cannot install the scheduler's library");
    // Needs /config from above; no server.conf exists yet, so this call creates it.
    set_server_conf(154, update_action);
}

SchedRoot::~SchedRoot() {
    keytables_names_clean();
    sched_names_clean();
}

void SchedRoot::set_server_conf(int constant, int value) {
    conf_handle* handle = nullptr;
    std::string name = config("server.conf");
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
    // Loading the present file first keeps its other keys, since conf_write writes the whole
    // handle back.
    if (access(name.c_str(), F_OK) == 0) conf_read_file_to_handle(handle, name.c_str());
    conf_set_int_field_by_const(handle, constant, value);
    bool ok = conf_write(handle, name.c_str());
    conf_free_handle(&handle);
    // Thrown only after the handle is freed, so a failure does not leak it.
    if (!ok) throw std::runtime_error("cannot write server.conf");
}

int SchedRoot::server_conf(int constant) {
    conf_handle* handle = nullptr;
    int32_t value = -1;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
    conf_read_file_to_handle(handle, config("server.conf").c_str());
    conf_get_int_field_by_const(handle, constant, &value);
    conf_free_handle(&handle);
    return value;
}

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last check after the deadline catches a change during the final sleep, and gives a timeout
    // of 0 one try.
    return condition();
}

void end_child(pid_t pid, int signal_number, int timeout_ms) {
    // waitpid returns 0 only while the child still runs; otherwise it was reaped just now or is no
    // child of ours. The pid guard matters because kill with -1 would signal every process it may.
    if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) return;
    kill(pid, signal_number);
    if (eventually([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, timeout_ms)) return;
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie.
    waitpid(pid, nullptr, 0);
}

}  // namespace vxtest
