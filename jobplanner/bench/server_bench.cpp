// Scheduler interface server: a ping round trip against a raw loopback
// request and answer of the same sizes (goal: at most 2x), and an
// enumeration of 10,000 jobs against reading the same job files with the
// cf engine directly (goal: at most 1.5x), and one submit on a session that
// proved its owner's password (no second logon), against writing the same
// job file with the cf engine (goal: at most 5x). The server runs on a
// thread of the benchmark, on a port and installation of its own; the
// submits' owner is a user the benchmark makes (root only).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_support.h"
#include "jobplanner_internal.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/process.h"
#include "server/server.h"

namespace {

// write_jobs makes ids 1 to kJobs, and BM_Enumerate10000 expects exactly this many, so the
// enumeration has to run before anything adds jobs to the store. BM_Submit and the other submit
// benchmarks are registered after it for that order to hold.
constexpr int kJobs = 10000;

// The address leaves the port at 0, so bind picks an unused one and getsockname tells which. The
// socket is closed again to let the server bind that number, returned in host byte order because
// it is stored as decimal text.
uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

void set_value(const char* name, const std::string& value) {
    // The size counts the terminating zero too: "8080" is passed as 5 bytes.
    new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                          static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
}

// One installation with a running server for the whole program.
struct Installation {
    vxbench::ScratchDir root{"sched-server"};
    vxbench::ScratchDir registry{"sched-registry"};
    vxbench::ScratchDir runtime{"sched-runtime"};
    uint16_t port = free_port();
    std::thread server;

    // Order matters here: the environment points to the scratch directories before the first
    // registry value is set, and the directories, configuration, job files and pid file all exist
    // before the server thread starts.
    Installation() {
        setenv("VX_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("VX_RUNTIME_DIR", runtime.path().c_str(), 1);
        set_value("RootDir", root.path());
        set_value("ScdServiceName", std::to_string(port));
        for (const char* dir :
             {"/config", "/logs", "/controller", "/controller/scheduler",
              "/controller/scheduler/private", "/controller/scheduler/private/filter",
              "/controller/scheduler/active", "/controller/scheduler/archive",
              "/controller/scheduler/submit"})
            mkdir((root.path() + dir).c_str(), 0755);
        keytables_names_clean();
        conf_handle* conf = nullptr;
        conf_allocate_handle(&conf);
        conf_set_table(conf, get_ServerConfFileTable(), get_Num_ServerConfFile());
        conf_set_int_field_by_const(conf, 154, 2);
        conf_write(conf, (root.path() + "/config/server.conf").c_str());
        conf_free_handle(&conf);
        // The jobs go straight to disk while no server runs yet, so making them needs no session
        // and no submit.
        write_jobs();
        std::string id;
        // The server is a thread of this process, so the id in its pid file is the benchmark's
        // own.
        vx::platform::process::unique_id_of(getpid(), &id);
        FILE* pid = std::fopen((root.path() + "/config/api_server.pid").c_str(), "we");
        std::fprintf(pid, "%s\n", id.c_str());
        std::fclose(pid);
        server = std::thread([] { jobplanner::api_server_main(0); });
        // Sessions are opened as soon as the constructor returns; the pause gives the server
        // thread time to start listening.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~Installation() {
        // The stop request has to come before the join, which waits until api_server_main returns.
        cvs_stop_daemon(SCHED_DAEMON_API_SERVER);
        server.join();
    }

    // One handle serves for all the files: the common fields are set once and only the job id
    // changes, so job 7 is written to private/7.active. The jobs belong to the user the benchmark
    // runs as.
    void write_jobs() {
        std::string user = getpwuid(geteuid())->pw_name;
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_USER_NAME, user.c_str());
        conf_set_string_field_by_const(handle, SCHED_LOCATION, "ACTIVE_DIR");
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_RUNNING);
        for (int i = 1; i <= kJobs; ++i) {
            std::string id = std::to_string(i);
            conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str());
            conf_write(handle,
                       (root.path() + "/controller/scheduler/private/" + id + ".active").c_str());
        }
        conf_free_handle(&handle);
    }
};

Installation& installation() {
    // Built by the first call, so a run filtered to benchmarks that never call this starts no
    // server. All others share the one installation, its port and its jobs.
    static Installation* made = new Installation();
    return *made;
}

// Makes sure the server is up before it connects, with no user name or password. The session is
// null when the connect fails, and the caller frees it.
sa_session* open_session() {
    installation();
    sa_session* session = nullptr;
    sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                       nullptr, nullptr, nullptr, nullptr);
    return session;
}

void BM_Ping(benchmark::State& state) {
    sa_session* session = open_session();
    if (session == nullptr) {
        state.SkipWithError(err_get_error_msg());
        return;
    }
    // The session is opened before the loop and freed after it, so only the round trips are timed.
    for (auto _ : state) sa_scheduler_up(session);
    sa_free_handle(&session);
}
BENCHMARK(BM_Ping);

// The same bytes on a raw connection: a ping is 18 bytes, its answer 22.
void BM_RawRequestAnswer(benchmark::State& state) {
    // Only the sizes matter, not the content: both directions use whatever the buffers hold, and
    // each size has to stay within their 64 bytes.
    constexpr size_t kRequest = 18, kAnswer = 22;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Listening starts before the peer thread exists, so the connect below succeeds even if accept
    // has not been called yet.
    listen(listener, 1);
    socklen_t length = sizeof address;
    // Writes the chosen port back into address, which the client then connects to.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread peer([&] {
        int fd = accept(listener, nullptr, nullptr);
        int on = 1;
        // Without this on both ends, Nagle's algorithm could hold small messages back and the
        // baseline would measure that delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[64];
        for (;;) {
            size_t got = 0;
            // TCP keeps no message boundaries, so one request may arrive in pieces, say 10 bytes
            // and then 8; the answer is sent only once all 18 are in. The client counts its 22 in
            // the same way.
            while (got < kRequest) {
                ssize_t n = recv(fd, buffer, kRequest - got, 0);
                // The client's close makes recv return 0, which is how this thread ends.
                if (n <= 0) return void(close(fd));
                got += static_cast<size_t>(n);
            }
            send(fd, buffer, kAnswer, 0);
        }
    });
    int client = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char buffer[64] = {};
    for (auto _ : state) {
        send(client, buffer, kRequest, 0);
        size_t got = 0;
        while (got < kAnswer) got += static_cast<size_t>(recv(client, buffer, kAnswer - got, 0));
    }
    // Closing first is what lets the join return, since the peer would otherwise stay in recv.
    close(client);
    peer.join();
    close(listener);
}
BENCHMARK(BM_RawRequestAnswer);

// Each iteration opens an enumeration, reads it to its end and frees it, all within the timing;
// the session is opened once outside.
void BM_Enumerate10000(benchmark::State& state) {
    sa_session* session = open_session();
    for (auto _ : state) {
        sa_enum_context* context = nullptr;
        if (!sa_init_enum_jobs(session, -1, nullptr, nullptr, -1, nullptr, 0, &context) ||
            context == nullptr) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
        sa_job_entry entry{};
        int count = 0;
        while (sa_get_next_job(context, &entry)) ++count;
        // A list that ends early would look fast, so any count other than kJobs marks the run as
        // failed.
        if (count != kJobs) state.SkipWithError("short enumeration");
        sa_free_enum_context(context);
    }
    sa_free_handle(&session);
}
BENCHMARK(BM_Enumerate10000)->Unit(benchmark::kMillisecond);

// The baseline for the enumeration: it reads the same files by the ids write_jobs gave them, with
// a new handle for each file. installation() is called before the loop, so building the store is
// not timed.
void BM_ReadJobFiles10000(benchmark::State& state) {
    std::string dir = installation().root.path() + "/controller/scheduler/private/";
    for (auto _ : state) {
        for (int i = 1; i <= kJobs; ++i) {
            conf_handle* handle = nullptr;
            conf_allocate_handle(&handle);
            conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
            conf_read_file_to_handle(handle, (dir + std::to_string(i) + ".active").c_str());
            int32_t value = 0;
            conf_get_int_field_by_const(handle, SCHED_STATE, &value);
            // Keeps the compiler from dropping the value as unused.
            benchmark::DoNotOptimize(value);
            conf_free_handle(&handle);
        }
    }
}
BENCHMARK(BM_ReadJobFiles10000)->Unit(benchmark::kMillisecond);

// The owner of the submitted jobs, with a password; gone at exit.
struct SubmitUser {
    // The process id keeps the names of parallel runs apart. Its last five digits are enough and
    // keep the name short: process 1234567 makes "vxbsub34567".
    std::string name = "vxbsub" + std::to_string(getpid() % 100000);
    static constexpr const char* kPassword = "Vx-bench-Pass1";
    // Stays false unless the account was made and found again. The submit and logon benchmarks
    // skip themselves on false, and the destructor then deletes nothing.
    bool made = false;
    uid_t uid = 0;
    gid_t gid = 0;
    SubmitUser() {
        if (geteuid() != 0) return;
        // The account gets no home directory and no login shell. The password is set only if
        // useradd succeeded, and a failure of either command ends the constructor with made still
        // false.
        std::string add = "useradd -M -s /usr/sbin/nologin " + name + " 2>/dev/null && echo '" +
                          name + ":" + kPassword + "' | chpasswd";
        if (std::system(add.c_str()) != 0) return;
        passwd* entry = getpwnam(name.c_str());
        made = entry != nullptr;
        if (made) {
            // The ids are copied out because the entry belongs to the C library, and a later
            // lookup may overwrite it.
            uid = entry->pw_uid;
            gid = entry->pw_gid;
        }
    }
    ~SubmitUser() {
        if (made) std::system(("userdel " + name + " 2>/dev/null").c_str());
    }
};

SubmitUser& submit_user() {
    // A static object rather than a pointer, so its destructor runs at normal exit and removes the
    // account.
    static SubmitUser user;
    return user;
}

// Builds the job in memory only and returns it as text, used both by the submits and by
// BM_WriteJobFile so that they handle the same job. It names the owner and password the sessions
// connect with.
std::string submitted_job_text() {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(handle, SCHED_JOB_NAME, "replication of a tree");
    conf_set_string_field_by_const(handle, SCHED_USER_NAME, submit_user().name.c_str());
    conf_set_string_field_by_const(handle, SCHED_USER_PASSWORD, SubmitUser::kPassword);
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, 1);
    conf_set_string_field_by_const(handle, SCHED_APPLICATION_NAME, "/bin/true");
    char* text = nullptr;
    int length = 0;
    conf_write_buffer(handle, &text, &length);
    // Copied by length before the buffer is given back to the library.
    std::string result(text, static_cast<size_t>(length));
    conf_free_buffer(&text);
    conf_free_handle(&handle);
    return result;
}

// A new submit folder of the submits' owner, made outside the timing.
std::string owners_submit_dir(benchmark::State& state) {
    SubmitUser& user = submit_user();
    std::string tmp = installation().root.path() + "/controller/scheduler/tmp";
    // Counts across all the submit benchmarks, so no folder name comes twice: if one ends at
    // bench_40, the next starts at bench_41.
    static int count = 0;
    state.PauseTiming();
    // Fails without effect on every call but the first, when the folder is already there.
    mkdir(tmp.c_str(), 0755);
    std::string dir = tmp + "/bench_" + std::to_string(++count);
    mkdir(dir.c_str(), 0755);
    // Hands the folder to the submits' owner; callers have checked made by now, so uid and gid are
    // those of the account.
    chown(dir.c_str(), user.uid, user.gid);
    state.ResumeTiming();
    return dir;
}

// Submits on a session that proved its owner's password: with the owner's
// shadow entry unchanged, no submit logs on or hashes the password again.
void submit_on(benchmark::State& state, sa_session* session) {
    // Takes over the session and frees it at the end, after an error too, so a caller must not use
    // it afterwards. The job text is built once, outside the timing.
    std::string text = submitted_job_text();
    for (auto _ : state) {
        std::string dir = owners_submit_dir(state);
        char id[32] = "";
        if (!sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(), id,
                       sizeof id, 0)) {
            state.SkipWithError(err_get_error_msg());
            // The benchmark library needs the loop left by hand after SkipWithError.
            break;
        }
    }
    sa_free_handle(&session);
}

// The session logs on at its connect.
void BM_Submit(benchmark::State& state) {
    installation();
    SubmitUser& user = submit_user();
    // Checked before connecting, as the session below logs on as this account.
    if (!user.made) {
        state.SkipWithError("the submits' owner is made as root");
        return;
    }
    sa_session* session = nullptr;
    if (!sa_allocate_handle(&session, nullptr, user.name.c_str(), SubmitUser::kPassword, nullptr, 0,
                            0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)) {
        state.SkipWithError(err_get_error_msg());
        return;
    }
    submit_on(state, session);
}
BENCHMARK(BM_Submit)->Unit(benchmark::kMillisecond);

// One submission a session, as the command-line tool makes it (a session a
// command): each pays the connect's logon and the first submission's check
// of the logon proof, which many submissions on one session share.
void BM_SubmitSessionEach(benchmark::State& state) {
    installation();
    SubmitUser& user = submit_user();
    if (!user.made) {
        state.SkipWithError("the submits' owner is made as root");
        return;
    }
    std::string text = submitted_job_text();
    // Connect, submit and free are all inside the loop, unlike in BM_Submit; the difference
    // between the two is what a session of its own costs each submission.
    for (auto _ : state) {
        std::string dir = owners_submit_dir(state);
        sa_session* session = nullptr;
        char id[32] = "";
        bool submitted =
            sa_allocate_handle(&session, nullptr, user.name.c_str(), SubmitUser::kPassword, nullptr,
                               0, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr) &&
            sa_submit(session, text.c_str(), static_cast<int32_t>(text.size()), dir.c_str(), id,
                      sizeof id, 0);
        // Reached with a session even when the submit failed, so no iteration leaves one open.
        if (session) sa_free_handle(&session);
        if (!submitted) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
    }
}
BENCHMARK(BM_SubmitSessionEach)->Unit(benchmark::kMillisecond);

// The connection server's session, by its trusted token: its first submit
// proves the password against the owner's entry by its hash.
void BM_SubmitVouched(benchmark::State& state) {
    installation();
    SubmitUser& user = submit_user();
    if (!user.made) {
        state.SkipWithError("the submits' owner is made as root");
        return;
    }
    char token[SA_TRUSTED_TOKEN_SIZE] = {};
    sa_session* session = nullptr;
    // The token has to exist before the connect that presents it. Both calls get the same user,
    // password and the same 2.
    if (!sa_make_trusted_token(user.name.c_str(), SubmitUser::kPassword, nullptr, 0, 2, token,
                               sizeof token) ||
        !sa_allocate_handle(&session, nullptr, user.name.c_str(), SubmitUser::kPassword, nullptr, 0,
                            2, token, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)) {
        state.SkipWithError(err_get_error_msg());
        return;
    }
    submit_on(state, session);
}
BENCHMARK(BM_SubmitVouched)->Unit(benchmark::kMillisecond);

// The owner's logon each submit makes, to take out of the submit's time.
void BM_OwnerLogon(benchmark::State& state) {
    // Calls the logon check directly and needs no server, so installation() is not called here.
    SubmitUser& user = submit_user();
    if (!user.made) {
        state.SkipWithError("the submits' owner is made as root");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            env_check_user_context(nullptr, user.name.c_str(), SubmitUser::kPassword));
}
BENCHMARK(BM_OwnerLogon)->Unit(benchmark::kMillisecond);

// The baseline for the submits: each iteration parses the job text into a new handle and writes it
// out, over the same file every time. The text is built before the loop and is not timed.
void BM_WriteJobFile(benchmark::State& state) {
    std::string text = submitted_job_text();
    std::string file = installation().root.path() + "/controller/scheduler/tmp/written.cf";
    for (auto _ : state) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_read_buffer_to_handle(handle, text.c_str());
        conf_write(handle, file.c_str());
        conf_free_handle(&handle);
    }
}
BENCHMARK(BM_WriteJobFile)->Unit(benchmark::kMillisecond);

}  // namespace
