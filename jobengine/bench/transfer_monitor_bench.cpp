// The stream monitor's costs against their anchors:
// - from the last stream's exit to the monitor's return, with a 10-second
//   "Transfer Sleep Interval" (goal: below 100 ms; polling alone could take
//   up to the interval);
// - one accounting pass over 100 streams' result files against reading and
//   writing the job file once through the cf engine (goal: at most 3x).
#include <benchmark/benchmark.h>
#include <keytables.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct MonitorJob {
    MonitorJob() {
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        std::string dir = XFERAGENT_SCRIPTED_DIR;
        new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                              REG_SZ, dir.c_str(), static_cast<uint32_t>(dir.size() + 1),
                              REG_ROOT_LOCAL_MACHINE, 0);
        keytables_names_clean();
        job.set_int(jcf::kTransferSleepInterval, 10);
        job.set_int(jcf::kMultiStreamsActualNumber, 1);
        job.save();
        job.reload();
        set_default_qualifiers(job.job());
    }
    jobtest::JobFixture job;
};

void BM_MonitorSeesTheLastExit(benchmark::State& state) {
    MonitorJob fixture;
    std::string trigger = fixture.job.path("go");
    fixture.job.write("script_1_job.cf", "wait_file\t" + trigger + "\t20000\nstatus\t1\n");
    fixture.job.write("source_transfer.rpl", "/srv/src/a\n");
    for (auto _ : state) {
        std::remove(trigger.c_str());
        Clock::time_point released;
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            released = Clock::now();
            std::ofstream(trigger) << "go";
        });
        int result = upload_list_with_zlane(fixture.job.job(), "source_transfer.rpl", "/srv/src",
                                            "/srv/dst", 1);
        Clock::time_point returned = Clock::now();
        release.join();
        if (result != 1 || returned < released) {
            state.SkipWithError("the transfer did not wait for its stream");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(returned - released).count());
    }
}
BENCHMARK(BM_MonitorSeesTheLastExit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

constexpr int kStreams = 100;

struct AccountingJob {
    AccountingJob() {
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        job.set_int(jcf::kTransferMultiStreamsNumber, kStreams);
        job.save();
        job.reload();
        init_cf_fields(job.job(), kStreams);
        for (int n = 1; n <= kStreams; ++n) {
            conf_handle* file = nullptr;
            conf_allocate_handle(&file);
            conf_set_table(file, keytables_get_trans_cf_table(),
                           keytables_get_trans_cf_keys_number());
            conf_set_int_field_by_const(file, jcf::kFilesCopied, n);
            conf_set_string_field_by_const(file, 655,
                                           ("/srv/src/file_" + std::to_string(n)).c_str());
            conf_set_ml_string_field_by_const_as_string(file, jcf::kLastMSG, "copying", 0);
            conf_write(file, job.path(std::to_string(n) + "_job.cf").c_str());
            conf_free_handle(&file);
        }
    }
    jobtest::JobFixture job;
};

void BM_AccountingOf100Streams(benchmark::State& state) {
    AccountingJob fixture;
    for (auto _ : state) update_conf_file(fixture.job.job(), kStreams);
}
BENCHMARK(BM_AccountingOf100Streams)->Unit(benchmark::kMillisecond);

void BM_JobFileReadAndWrite(benchmark::State& state) {
    AccountingJob fixture;
    std::string path = fixture.job.path("job.cf");
    for (auto _ : state) {
        conf_handle* job = nullptr;
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_read_file_to_handle(job, path.c_str());
        conf_write(job, path.c_str());
        conf_free_handle(&job);
    }
}
BENCHMARK(BM_JobFileReadAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
