// The scanner's set-up on a tree of 100,000 directories: from its start to
// its first answer (every directory watched), against `inotifywait -r` from
// its start to "Watches established.".
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Handed to posix_spawn, so the scanner sees what setenv changed here.
extern char** environ;

namespace {

// Scanner file keys: the source, the scanner version, the job directories.
constexpr int32_t kSourceKey = 6, kVersionKey = 50, kJobDirsKey = 30;

// The job directory lies beside the source, so request and exit files appear outside the watched
// tree.
struct Tree {
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "vxwatchbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        setenv("VX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        source = root + "/src";
        job = root + "/job";
        fs::create_directories(job);
        // 100 directories with 1,000 below each; with the 100 parents and the source itself that
        // makes 100,101 to watch.
        for (int top = 0; top < 100; ++top)
            for (int sub = 0; sub < 1000; ++sub)
                fs::create_directories(source + "/d" + std::to_string(top) + "/s" +
                                       std::to_string(sub));
        conf_handle* params = nullptr;
        conf_allocate_handle(&params);
        conf_set_table(params, GetScannerTable(), GetScannerNum());
        conf_set_string_field_by_const(params, kSourceKey, source.c_str());
        conf_set_int_field_by_const(params, kVersionKey, 1);
        char* dirs[] = {job.data(), nullptr};
        conf_set_ml_string_field_by_const(params, kJobDirsKey, dirs, nullptr);
        conf_write(params, (job + "/dirwatch.cf").c_str());
        conf_free_handle(&params);
    }
    ~Tree() { fs::remove_all(root); }
    std::string root, source, job;
};

// Built on the first call, which both benchmarks make before their timed loops, and removed at
// program exit.
Tree& tree() {
    static Tree instance;
    return instance;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

void BM_DirwatchFirstAnswer(benchmark::State& state) {
    Tree& t = tree();
    std::string program = DIRWATCH_PROGRAM, param = t.job + "/dirwatch.cf";
    std::string request = t.job + "/scanner_out.info", exit_file = t.job + "/scanner_exit.info";
    for (auto _ : state) {
        // An exit file left by the previous iteration would tell the new scanner to end.
        fs::remove(exit_file);
        char* argv[] = {program.data(), param.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start dirwatch");
            break;
        }
        // The scanner deletes this empty request file once its lists stand, so its disappearance
        // marks the first answer.
        std::ofstream{request};
        auto deadline = std::chrono::steady_clock::now() + 300s;
        while (exists(request) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Ending the scanner is not measured. The wait must finish before the next iteration
        // removes the exit file, or the old scanner could miss it.
        state.PauseTiming();
        std::ofstream{exit_file};
        waitpid(pid, nullptr, 0);
        state.ResumeTiming();
    }
}
// Wall time, since the work happens in a child process, outside the benchmark's own CPU time.
BENCHMARK(BM_DirwatchFirstAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InotifywaitEstablished(benchmark::State& state) {
    Tree& t = tree();
    // popen reads only standard output, while inotifywait prints its status lines on standard
    // error.
    std::string command = "inotifywait -r -e create " + t.source + " 2>&1";
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        char line[512];
        bool established = false;
        while (out && !established && fgets(line, sizeof line, out))
            established = std::string(line).find("Watches established.") != std::string::npos;
        if (!established) state.SkipWithError("inotifywait did not start (is it installed?)");
        state.PauseTiming();
        // Without -m inotifywait ends after its first event, so this file makes it exit; pclose
        // waits for that and must come later.
        std::ofstream{t.source + "/touched"};
        if (out) pclose(out);
        // Opening an existing file raises no create event, so the next iteration needs it gone.
        fs::remove(t.source + "/touched");
        state.ResumeTiming();
        if (!established) break;
    }
}
BENCHMARK(BM_InotifywaitEstablished)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
