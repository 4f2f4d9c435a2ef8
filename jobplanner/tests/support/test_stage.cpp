// A stage program for the tests. Its first argument chooses what it does:
//   code <n> [message]   writes exit_info with Exit Code n
//   exit <n>             exits with status n and writes nothing
//   crash-then <n>       the first run dies by SIGABRT, later runs do "code n"
//   fail-then <n> <message> the first run does "code 1 message", later runs
//                        "code n" with no message
//   link                 plants a link as exit_info and exits 0
//   break-then <name>    the first run stops at the breakpoint, later runs
//                        do "code 3"
//   sleep <s> <n>        sleeps s seconds, then does "code n"
//   nap <ms> <n>         sleeps ms milliseconds, then does "code n"
//   wait-go <n> [message] waits (120 s at most) for a file "go", then does
//                        "code n": a run that lasts until the test lets it end
//   wait-hold <n>        the first run waits (120 s at most: a loaded machine
//                        may take long to send the hold) for the hold file
//                        and ends without exit_info; later runs "code n"
// The two waits end early, with nothing written, once the process that
// started the run is gone (the test stopped its scheduler).
// Every run appends its environment's VX_JOB_* variables to "runs.log", the
// secrets read from the pipe VX_JOB_SECRETS_FD names (a key pass phrase,
// should one come, and the credential's length), with whether any of them
// shows in the process's /proc environ or cmdline, and what the key agent
// VX_JOB_KEY_AGENT_FD names answers: the key files it holds, and its
// signature of a fixed digest with the first EC key.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/key_agent.h"
#include "platform/secret_pipe.h"

extern char** environ;

namespace {

// The process that started this run, and whether it is gone: a test that
// ends stops its scheduler's daemons, and a run still waiting for its cue
// then ends too rather than hold the test's output open for minutes.
const pid_t g_starter = getppid();
bool Orphaned() {
    return getppid() != g_starter;
}

int count_runs() {
    std::ifstream in("runs.log");
    std::string line;
    int runs = 0;
    while (std::getline(in, line))
        if (line == "run") ++runs;
    return runs;
}

std::string read_all(int fd) {
    std::string text;
    char block[512];
    ssize_t got = 0;
    while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
    return text;
}

// The environment as the process holds it: /proc shows it to root alone
// when the process is not dumpable.
bool environment_shows(const std::string& text) {
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strstr(*entry, text.c_str()) != nullptr) return true;
    return false;
}

bool proc_file_shows(const char* path, const std::string& text) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && prctl(PR_GET_DUMPABLE) == 0 &&
        std::strcmp(path, "/proc/self/environ") == 0)
        return environment_shows(text);
    if (fd < 0) return true;  // unknown counts as shown
    std::string content = read_all(fd);
    close(fd);
    return content.find(text) != std::string::npos;
}

void record_secrets(std::ofstream& out) {
    vx::platform::HandedSecrets secrets;
    if (!secrets.take("VX_JOB_SECRETS_FD")) return;
    out << "secrets-variable-left=" << (std::getenv("VX_JOB_SECRETS_FD") != nullptr) << "\n";
    bool shown = false;
    for (const auto& [name, value] : secrets.records()) {
        shown = shown || proc_file_shows("/proc/self/environ", value) ||
                proc_file_shows("/proc/self/cmdline", value);
        out << "record=" << name << "\n";
        if (name == "key_pass") out << "key-pass=" << value << "\n";
        if (name == "credential") out << "credential-length=" << value.size() << "\n";
    }
    out << "secrets-shown=" << shown << "\n";
}

std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
    return out;
}

void record_agent(std::ofstream& out) {
    namespace ka = vx::platform::key_agent;
    const char* number = std::getenv(ka::kVariable);
    if (number == nullptr) return;
    int fd = std::atoi(number);
    ka::Request list;
    ka::Status status = ka::Status::kFailed;
    std::string payload;
    std::vector<ka::HeldKey> keys;
    if (!ka::ask(fd, list, -1, 20000, &status, &payload) || status != ka::Status::kOk ||
        !ka::parse_list(payload, &keys)) {
        out << "agent-unanswered\n";
        return;
    }
    for (const ka::HeldKey& key : keys) out << "agent-key=" << key.file << "\n";
    for (const ka::HeldKey& key : keys) {
        if (key.type != ka::KeyType::kEc) continue;
        ka::Request sign;
        sign.kind = ka::Kind::kSign;
        sign.key = key.number;
        sign.data = std::string(32, '\x5a');
        if (ka::ask(fd, sign, -1, 20000, &status, &payload) && status == ka::Status::kOk)
            out << "agent-signature=" << key.file << " " << hex(payload) << "\n";
        break;
    }
}

void record_run() {
    std::ofstream out("runs.log", std::ios::app);
    out << "run\n";
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "VX_JOB_", 7) == 0 || std::strncmp(*entry, "VX_SSL", 6) == 0)
            out << *entry << "\n";
    record_secrets(out);
    record_agent(out);
    out << "uid=" << getuid() << "\n";
    out << "dumpable=" << prctl(PR_GET_DUMPABLE) << "\n";
}

int write_exit_info(int code, const char* message) {
    std::ofstream out("exit_info");
    out << "[Exit Info]\nExit Code=" << code << "\n";
    if (message != nullptr) out << "Exit Message=" << message << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int previous = count_runs();
    record_run();
    std::string mode = argv[1];
    int number = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "code") return write_exit_info(number, argc > 3 ? argv[3] : nullptr);
    if (mode == "exit") return number;
    if (mode == "crash-then") {
        if (previous == 0) abort();
        return write_exit_info(number, nullptr);
    }
    if (mode == "fail-then")
        return previous == 0 ? write_exit_info(1, argc > 3 ? argv[3] : nullptr)
                             : write_exit_info(number, nullptr);
    if (mode == "sleep") {
        sleep(static_cast<unsigned>(number));
        return write_exit_info(argc > 3 ? std::atoi(argv[3]) : 3, nullptr);
    }
    if (mode == "nap") {
        usleep(static_cast<useconds_t>(number) * 1000);
        return write_exit_info(argc > 3 ? std::atoi(argv[3]) : 3, nullptr);
    }
    if (mode == "wait-go") {
        for (int i = 0; i < 1200 && access("go", F_OK) != 0 && !Orphaned(); ++i) usleep(100000);
        return write_exit_info(number, argc > 3 ? argv[3] : nullptr);
    }
    if (mode == "wait-hold") {
        if (previous > 0) return write_exit_info(number, nullptr);
        // Generous: on a loaded machine the hold travels through the connection
        // server, the scheduler and its active daemon before it lands here.
        for (int i = 0; i < 1200 && access("cv_sched_hold", F_OK) != 0 && !Orphaned(); ++i)
            usleep(100000);
        std::ifstream hold("cv_sched_hold");
        std::string line;
        std::getline(hold, line);
        std::ofstream("hold.seen") << line << "\n";
        unlink("cv_sched_hold");
        return 0;
    }
    if (mode == "break-then") {
        if (previous > 0) return write_exit_info(3, nullptr);
        std::ofstream out("exit_info");
        out << "[Exit Info]\nExit Code=5\nExit Message=" << (argc > 2 ? argv[2] : "")
            << "\nExit Parameter=1700000000\n";
        return 0;
    }
    if (mode == "link") return symlink("/etc/passwd", "exit_info") == 0 ? 0 : 3;
    return 2;
}
