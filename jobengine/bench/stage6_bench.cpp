// Stage 6 on a tree of 100,000 files (100 directories of 1,000) replicated
// onto a copy of itself: both producers and the satellite list fetched over
// loopback through a connection server that runs the satellite's producer on
// this host, against the two producer runs alone (side by side, as the stage
// runs them) plus a raw TCP copy of the satellite list.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <netinet/in.h>
#include <nodelink.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_hub.h"
#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

// Pair sets up the job, two identical trees and a fake connection server before timing starts.
// BM_Stage6 then times stage(), which prepares the parameter files and runs the producers, with
// the hub's handlers answering for the satellite from this same host. BM_ProducersAndRawCopy calls
// stage() once for the files it leaves behind, then times the two programs it starts itself,
// followed by raw_copy of the satellite list.
extern char** environ;

namespace {

constexpr int kDirectories = 100;

std::string unquoted(std::string text) {
    // The size check keeps a lone quote from counting as both the opening and the closing one;
    // such text comes back unchanged.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

pid_t start_program(const std::string& image, const std::string& parameter) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(image.c_str()), const_cast<char*>(parameter.c_str()),
                    nullptr};
    // posix_spawn returns an error number directly, so zero is success. The caller gets the pid
    // without waiting, which lets two programs overlap.
    return posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

int finish_program(pid_t pid) {
    int status = 0;
    // A failed start arrives here as -1, which must not reach waitpid: there it means any child.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program killed by a signal has no exit code and gives -1, so it cannot pass for a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nltest::FakeHub::Options quiet_hub() {
    nltest::FakeHub::Options options;
    options.record = false;
    return options;
}

// The job, both trees and the satellite's connection server.
struct Pair {
    explicit Pair(int files) : hub(quiet_hub()) {
        err_init();
        keytables_names_clean();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        job.save();
        nodelink_init();
        root = job.root();
        for (const char* dir : {"install/temp", "install/common", "sat/bin", "satjob"})
            fs::create_directories(root + "/" + dir);
        fs::create_symlink(JOBENGINE_SNAPSHOTTER, root + "/install/common/snapshotter");
        fs::create_symlink(JOBENGINE_SNAPSHOTTER, root + "/sat/bin/snapshotter");
        // The directories come first because ofstream does not create missing parents.
        for (const char* side : {"/src/d", "/dst/d"})
            for (int d = 0; d < kDirectories; ++d)
                fs::create_directories(root + side + std::to_string(d));
        for (int i = 0; i < files; ++i) {
            // File 12345 goes to directory 45, as d45/file12345. With 100,000 files, each of the
            // 100 directories gets 1,000.
            std::string name = std::to_string(i % kDirectories) + "/file" + std::to_string(i);
            std::ofstream(root + "/src/d" + name) << i;
            std::ofstream(root + "/dst/d" + name) << i;
        }
        core_report_init();
        set_local_machine_name();
        serve_as_satellite();
        // The first entry fixes the element type for the whole list, so its value is spelled as
        // std::string; as a plain literal it would not accept the concatenated paths below.
        for (auto [key, value] : {std::pair{jcf::kRemoteNode, std::string("127.0.0.1")},
                                  {jcf::kLocalOS, "Unix"},
                                  {jcf::kRemoteOS, "Unix"},
                                  {jcf::kWorkingMode, "Unix"},
                                  {jcf::kSourceDir, root + "/src"},
                                  {jcf::kTargetDir, root + "/dst"},
                                  {jcf::kRemoteVantorixDir, root + "/sat"},
                                  {jcf::kRemoteDir, root + "/satjob"},
                                  {jcf::kRemoteDirInControllerFormat, root + "/satjob"}})
            job.set_text(key, value);
        job.set_bool(jcf::kUseAlternatePorts, true);
        job.set_int(jcf::kSatelliteInfoPort, hub.port());
        // The parameter files reach the satellite's job directory by copy.
        jobengine_get_stage_ops()->general_upload_file = [](conf_handle* cf, const char* name,
                                                            int) {
            char* remote = nullptr;
            conf_get_string_field_by_const(cf, jcf::kRemoteDir, &remote);
            std::error_code error;
            // Repeated stage() calls can upload the same name again, and without
            // overwrite_existing an existing file would make the copy fail. The error_code
            // overload reports failure without throwing.
            fs::copy_file(std::string(get_local_job_dir()) + "/" + name,
                          std::string(remote) + "/" + name, fs::copy_options::overwrite_existing,
                          error);
            return error ? 0 : 1;
        };
    }
    ~Pair() { core_report_close(); }

    void serve_as_satellite() {
        using nltest::Answer;
        using nltest::Request;
        hub.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
        hub.on(13, 188, [](const Request& r, Answer& a) {
            // The handler waits for the producer to end before it answers, so a success reply
            // means the program has exited with 0.
            pid_t pid = start_program(r.find(189)->bytes, unquoted(r.find(190)->bytes));
            if (finish_program(pid) == 0)
                a.success().code(214);
            else
                a.error("producer failed");
        });
        hub.on(13, 196, [](const Request& r, Answer& a) {
            a.success().b(216, fs::exists(r.find(197)->bytes) ? 1 : 0);
        });
        hub.on(13, 1405, [](const Request& r, Answer& a) {
            a.success().att_named(1105, r.find(183, 0)->bytes, r.find(183, 1)->bytes);
        });
    }

    bool stage() {
        // Cleared on each call so that a flag left set by an earlier iteration does not carry
        // over. The three steps then run in order, and a failure stops the rest.
        job.set_bool(jcf::kSatelliteListReady, false);
        return core_build_filter_param_files(job.job()) &&
               build_param_files_for_snapshotters(job.job()) && core_snapshotters(job.job());
    }

    // Members are destroyed in reverse order, so the hub goes before the job fixture.
    jobtest::JobFixture job;
    nltest::FakeHub hub;
    std::string root;
};

// Sends a file over one loopback connection into another file.
bool raw_copy(const std::string& from, const std::string& to) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero for the system to choose, and getsockname puts the chosen one into
    // address for connect. Listening before the thread starts lets the connection queue until
    // accept runs.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return false;
    }
    std::thread sender([&] {
        int connection = accept(listener, nullptr, nullptr);
        std::ifstream in(from, std::ios::binary);
        std::vector<char> buffer(1 << 16);
        // The last read usually falls short and fails, yet gcount still holds its bytes: a file of
        // 100,000 bytes goes out as 65,536 and then 34,464.
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
            if (send(connection, buffer.data(), in.gcount(), 0) != in.gcount()) break;
        // Closing the connection is what ends the receiver's loop, as recv then returns 0.
        close(connection);
    });
    int receiver = socket(AF_INET, SOCK_STREAM, 0);
    bool connected = connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 16);
    ssize_t got = 0;
    while (connected && (got = recv(receiver, buffer.data(), buffer.size(), 0)) > 0)
        out.write(buffer.data(), got);
    close(receiver);
    // The thread uses listener and other locals by reference, so it must end before they are
    // closed or destroyed.
    sender.join();
    close(listener);
    // A got of 0 is an orderly end and -1 an error; connected is tested too because got also stays
    // 0 when the loop never ran.
    return connected && got == 0 && out.good();
}

void BM_Stage6(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!pair.stage()) state.SkipWithError("stage 6 failed");
    // Three iterations over 100,000 files count as 300,000 items, giving a rate in files per
    // second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Real time is used because much of the work happens in child processes, which this thread's CPU
// time leaves out.
BENCHMARK(BM_Stage6)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ProducersAndRawCopy(benchmark::State& state) {
    Pair pair(static_cast<int>(state.range(0)));
    // The stage once, for the producers' parameter files.
    if (!pair.stage()) state.SkipWithError("stage 6 failed");
    std::string producer = pair.root + "/install/common/snapshotter";
    std::string satellite_list = pair.root + "/satjob/satellite_list.rpl";
    for (auto _ : state) {
        // Both producers are started before either is waited for, so they overlap and the slower
        // one sets the time. The copy begins after both have ended.
        pid_t local = start_program(producer, pair.job.path("con_params.rpl"));
        pid_t remote = start_program(producer, pair.root + "/satjob/sat_params.rpl");
        if (finish_program(local) != 0 || finish_program(remote) != 0)
            state.SkipWithError("a producer failed");
        if (!raw_copy(satellite_list, pair.job.path("raw_satellite_list.rpl")))
            state.SkipWithError("the raw copy failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProducersAndRawCopy)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
