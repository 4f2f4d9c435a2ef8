// The stream split of a 1,000,000-line work list into 3 streams, against
// "split -n l/3" of the same file (goal: at most 2x), and the split's peak
// memory at 10,000, 100,000 and 1,000,000 lines, measured in a child
// process of its own beside the peak of a child that does nothing (what
// the fork starts from).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

extern char** environ;

namespace {

constexpr int kLines = 1000000;

struct SplitJob {
    explicit SplitJob(int lines = kLines) {
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        FILE* list = fopen(job.path("unicast_list.rpl").c_str(), "w");
        uint64_t total = 0;
        for (int n = 0; n < lines; ++n) {
            uint64_t size = 1000 + static_cast<uint64_t>(n % 977) * 13;
            total += size;
            fprintf(list, "%llu /srv/src/dir%04d/file_%07d.dat\n",
                    static_cast<unsigned long long>(size), n / 1000, n);
        }
        fclose(list);
        job.set_int(jcf::kTransferMultiStreamsNumber, 3);
        cvbn* big = cvbn_allocate_handle();
        cvbn_fromasc(big, std::to_string(total).c_str());
        conf_set_big_int_field_by_const(job.job(), jcf::kTotalTransferedFileSize, big);
        cvbn_free_handle(big);
        // The split saves the job file: the handle must know its file.
        job.save();
        job.reload();
    }
    jobtest::JobFixture job;
};

SplitJob& split_job() {
    static SplitJob job;
    return job;
}

void BM_SplitTransferList(benchmark::State& state) {
    SplitJob& fixture = split_job();
    for (auto _ : state)
        if (split_transfer_list(fixture.job.job(), "unicast_list.rpl") != 1)
            state.SkipWithError(err_get_error_msg());
}
BENCHMARK(BM_SplitTransferList)->Unit(benchmark::kMillisecond);

void BM_SplitTransferListPeak(benchmark::State& state) {
    SplitJob fixture(static_cast<int>(state.range(0)));
    auto child_peak_mb = [&](bool split) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(!split || split_transfer_list(fixture.job.job(), "unicast_list.rpl") == 1 ? 0
                                                                                            : 1);
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("split failed");
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
    };
    double base = 0, peak = 0;
    for (auto _ : state) {
        base = child_peak_mb(false);
        peak = child_peak_mb(true);
    }
    state.counters["fork_base_MB"] = base;
    state.counters["child_peak_rss_MB"] = peak;
    state.counters["B_per_line"] = (peak - base) * 1048576.0 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_SplitTransferListPeak)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SplitCommand(benchmark::State& state) {
    SplitJob& fixture = split_job();
    std::string input = fixture.job.path("unicast_list.rpl");
    std::string prefix = fixture.job.path("split_");
    const char* argv[] = {"split", "-n", "l/3", input.c_str(), prefix.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "split", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start split");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_SplitCommand)->Unit(benchmark::kMillisecond);

}  // namespace
