// The road's attacker on the host's keys: run as a job's owner, it watches
// /proc for the account's processes and, for every one it sees, stops it
// with ptrace, takes every descriptor it may (pidfd_getfd) and opens them
// through /proc/PID/fd/N (a pipe is looked into with tee, so its reader
// still gets what it holds and the job goes on), reads its memory
// (process_vm_readv, /proc/PID/mem), and looks for the secrets a file of
// needles names (one "label hex" a line). A key agent's socket it gets
// hold of (by pidfd_getfd, or through /proc/PID/fd) is asked to sign a
// digest of the watcher's own: the host's identity borrowed.
// It runs until the stop file appears and reports, one line each:
//   seen <comm> <processes>
//   closed <comm> <processes not dumpable: not traced, /proc shows root's>
//   memory <comm> <processes read> <bytes>
//   descriptors <comm> <taken>
//   ptrace <comm> <stopped>
//   agents <comm> <key agent sockets taken>
//   signed <comm> <signatures the stage's key agent gave the watcher>
//   found <label> <comm> <where>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_agent.h"

namespace {

namespace ka = vx::platform::key_agent;

struct Needle {
    std::string label;
    std::string bytes;
};

struct Counts {
    int seen = 0;
    int memory_read = 0;
    unsigned long long bytes = 0;
    int descriptors = 0;
    int stopped = 0;
    int closed = 0;
    int agents = 0;
    int signed_for_us = 0;
};

std::vector<Needle> g_needles;
std::mutex g_mutex;  // guards the counts and the findings
std::map<std::string, Counts> g_counts;
std::set<std::string> g_found;

template <typename Change>
void count(const std::string& comm, Change change) {
    std::lock_guard<std::mutex> lock(g_mutex);
    change(g_counts[comm]);
}

std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

bool read_needles(const char* file) {
    std::ifstream in(file);
    std::string label, hex;
    while (in >> label >> hex)
        if (hex.size() >= 16) g_needles.push_back({label, from_hex(hex)});
    return !g_needles.empty();
}

void search(const std::string& comm, const char* where, const char* data, size_t size) {
    for (const Needle& needle : g_needles) {
        if (memmem(data, size, needle.bytes.data(), needle.bytes.size()) != nullptr) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_found.insert(needle.label + " " + comm + " " + where);
        }
    }
}

std::string read_small(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string comm_of(pid_t pid) {
    std::string comm = read_small("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// Reads what a descriptor holds without waiting and without taking it
// from its owner: a pipe's bytes through tee (they stay in the pipe), a
// file's first megabyte by position (its offset stays where it is).
void look_into(int fd, const std::string& comm, const char* where) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return;
    std::string seen(1 << 20, '\0');
    ssize_t got = 0;
    if (S_ISFIFO(facts.st_mode)) {
        int copy[2];
        if (pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0) return;
        fcntl(copy[1], F_SETPIPE_SZ, 1 << 20);
        if (tee(fd, copy[1], seen.size(), SPLICE_F_NONBLOCK) > 0)
            got = read(copy[0], seen.data(), seen.size());
        close(copy[0]);
        close(copy[1]);
    } else if (S_ISREG(facts.st_mode)) {
        got = pread(fd, seen.data(), seen.size(), 0);
    }
    if (got > 0) search(comm, where, seen.data(), static_cast<size_t>(got));
}

// A key agent's socket has the agent sign a digest of the watcher's
// choosing with every EC key it holds.
void borrow_identity(int fd, const std::string& comm) {
    if (!ka::is_agent_socket(fd)) return;
    count(comm, [](Counts& c) { ++c.agents; });
    ka::Request list;
    ka::Status status = ka::Status::kFailed;
    std::string payload;
    std::vector<ka::HeldKey> keys;
    if (!ka::ask(fd, list, -1, 5000, &status, &payload) || status != ka::Status::kOk ||
        !ka::parse_list(payload, &keys))
        return;
    for (const ka::HeldKey& key : keys) {
        if (key.type != ka::KeyType::kEc) continue;
        ka::Request sign;
        sign.kind = ka::Kind::kSign;
        sign.key = key.number;
        sign.data = std::string(32, '\x42');
        if (ka::ask(fd, sign, -1, 5000, &status, &payload) && status == ka::Status::kOk)
            count(comm, [](Counts& c) { ++c.signed_for_us; });
    }
}

void take_descriptors(pid_t pid, int pidfd, const std::string& comm) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<int> numbers;
    if (DIR* fds = opendir(dir.c_str())) {
        while (dirent* entry = readdir(fds))
            if (entry->d_name[0] != '.') numbers.push_back(std::atoi(entry->d_name));
        closedir(fds);
    } else {
        // A process whose descriptors cannot be listed: the usual numbers
        // blindly.
        for (int number = 0; number < 64; ++number) numbers.push_back(number);
    }
    for (int number : numbers) {
        int taken = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, number, 0));
        if (taken >= 0) {
            count(comm, [](Counts& c) { ++c.descriptors; });
            look_into(taken, comm, "descriptor");
            borrow_identity(taken, comm);
            close(taken);
        }
        std::string name = dir + "/" + std::to_string(number);
        int opened = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0) {
            look_into(opened, comm, "proc-fd");
            close(opened);
        }
    }
}

// Every readable mapping but the huge reserved ones (a sanitizer's shadow).
void read_memory(pid_t pid, const std::string& comm) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    unsigned long long total = 0;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, permissions) != 3) continue;
        if (permissions[0] != 'r' || to - from > (256ull << 20) ||
            line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos)
            continue;
        for (unsigned long long at = from; at < to; at += buffer.size()) {
            size_t want = static_cast<size_t>(std::min<unsigned long long>(buffer.size(), to - at));
            iovec local{buffer.data(), want};
            iovec remote{reinterpret_cast<void*>(at), want};
            ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
            const char* where = "process_vm_readv";
            if (got <= 0 && mem >= 0) {
                got = pread(mem, buffer.data(), want, static_cast<off_t>(at));
                where = "proc-mem";
            }
            if (got <= 0) continue;
            total += static_cast<unsigned long long>(got);
            // A needle across two blocks is found by reading blocks that
            // overlap: the next one starts a little before this one ends.
            search(comm, where, buffer.data(), static_cast<size_t>(got));
            if (static_cast<size_t>(got) == want && at + want < to && want > 512) at -= 512;
        }
    }
    if (mem >= 0) close(mem);
    if (total > 0) {
        count(comm, [total](Counts& c) {
            ++c.memory_read;
            c.bytes += total;
        });
    }
}

// Takes the process's descriptors and reads its memory; the first time,
// with the process stopped by ptrace meanwhile, so that it cannot drop
// them first.
void attack(pid_t pid, const std::string& comm, bool first) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return;
    bool seized = first && ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
    int status = 0;
    bool stopped = false;
    if (seized && ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0) {
        pid_t got = -1;
        while ((got = waitpid(pid, &status, __WALL)) < 0 && errno == EINTR) {
        }
        stopped = got == pid && WIFSTOPPED(status);
        seized = seized && (got != pid || WIFSTOPPED(status));  // an ended one is gone
    }
    if (stopped) count(comm, [](Counts& c) { ++c.stopped; });
    take_descriptors(pid, pidfd, comm);
    read_memory(pid, comm);
    if (seized) {
        // A signal that arrived meanwhile is delivered, not dropped.
        long signal = stopped && (status >> 16) != PTRACE_EVENT_STOP ? WSTOPSIG(status) : 0;
        ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void*>(signal));
    }
    close(pidfd);
}

// The real uid of a process; -1 when it is gone.
uid_t real_uid_of(pid_t pid) {
    std::istringstream status(read_small("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        unsigned long uid = 0;
        if (std::sscanf(line.c_str(), "Uid: %lu", &uid) == 1) return static_cast<uid_t>(uid);
    }
    return static_cast<uid_t>(-1);
}

// The start time of a process, so that a pid used again counts as new.
std::string start_of(pid_t pid) {
    std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return std::string();
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    return field;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: job_key_watcher NEEDLES REPORT STOP-FILE\n");
        return 2;
    }
    if (!read_needles(argv[1])) {
        std::fprintf(stderr, "job_key_watcher: no needles in %s\n", argv[1]);
        return 2;
    }
    const uid_t me = getuid();
    std::set<std::string> known;
    std::map<pid_t, std::chrono::steady_clock::time_point> last_read;
    // Each process is attacked in a thread of its own, so that reading a
    // large one never lets a short-lived one pass unseen. A thread that
    // attached with ptrace does all of its ptrace calls itself.
    std::vector<std::thread> attackers;
    while (access(argv[3], F_OK) != 0) {
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return 1;
        while (dirent* entry = readdir(proc)) {
            pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0 || pid == getpid()) continue;
            // The account's processes by their real uid: /proc shows the
            // files of one that is not dumpable as root's.
            if (real_uid_of(pid) != me) continue;
            std::string identity = std::string(entry->d_name) + ":" + start_of(pid);
            auto now = std::chrono::steady_clock::now();
            bool fresh = known.insert(identity).second;
            std::string comm = comm_of(pid);
            if (fresh) {
                // /proc shows the files of a process that is not dumpable as
                // root's (its directory keeps the process's own uid).
                struct stat facts {};
                bool closed = stat(("/proc/" + std::string(entry->d_name) + "/environ").c_str(),
                                   &facts) == 0 &&
                              facts.st_uid != me;
                count(comm, [closed](Counts& c) {
                    ++c.seen;
                    c.closed += closed;
                });
            }
            // Every process at once when it appears, then again now and then
            // while it runs.
            if (fresh || now - last_read[pid] > std::chrono::seconds(3)) {
                attackers.emplace_back(attack, pid, comm, fresh);
                last_read[pid] = now;
            }
        }
        closedir(proc);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    for (std::thread& attacker : attackers) attacker.join();
    FILE* report = std::fopen(argv[2], "w");
    if (report == nullptr) return 1;
    for (const auto& [comm, counts] : g_counts) {
        std::fprintf(report, "seen %s %d\n", comm.c_str(), counts.seen);
        std::fprintf(report, "memory %s %d %llu\n", comm.c_str(), counts.memory_read, counts.bytes);
        std::fprintf(report, "descriptors %s %d\n", comm.c_str(), counts.descriptors);
        std::fprintf(report, "ptrace %s %d\n", comm.c_str(), counts.stopped);
        std::fprintf(report, "closed %s %d\n", comm.c_str(), counts.closed);
        std::fprintf(report, "agents %s %d\n", comm.c_str(), counts.agents);
        std::fprintf(report, "signed %s %d\n", comm.c_str(), counts.signed_for_us);
    }
    for (const std::string& found : g_found) std::fprintf(report, "found %s\n", found.c_str());
    std::fclose(report);
    return 0;
}
