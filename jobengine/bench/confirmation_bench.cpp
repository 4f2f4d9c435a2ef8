// The confirmation round of 100,000 picture records (95,000 files in 5,000
// directories on the source side, 1% target-only): the out document built,
// and the console's answer (the document as sent, no action changed)
// consolidated, against `xmllint --format` of the out document.
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jobengine.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

struct Records {
    explicit Records(int count) {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxconfirmbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        for (auto [key, value] :
             {std::pair{jcf::kWorkingMode, "Unix"}, std::pair{jcf::kLocalOS, "Unix"},
              std::pair{jcf::kRemoteOS, "Unix"}, std::pair{jcf::kSourceDir, "/srv/source"},
              std::pair{jcf::kTargetDir, "/srv/target"}})
            conf_set_string_field_by_const(job, key, value);
        core_report_init();
        for (int i = 0; i < count; ++i) {
            if (i % 20 == 0)
                source += "T D 0 dir" + std::to_string(100000 + i / 20) + "\n";
            else
                source += "T F " + std::to_string(1000 + i % 997) + " dir" +
                          std::to_string(100000 + i / 20) + "/file" + std::to_string(i) + ".dat\n";
            if (i % 100 == 0) target += "A F 10 old" + std::to_string(100000 + i) + ".dat\n";
        }
    }
    ~Records() {
        core_report_close();
        conf_free_handle(&job);
        fs::remove_all(dir);
    }
    void write(const char* name, const std::string& text) const {
        FILE* file = fopen((dir + "/" + name).c_str(), "w");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    std::string dir, source, target;
    conf_handle* job = nullptr;
};

void BM_BuildAndConsolidate(benchmark::State& state) {
    Records records(static_cast<int>(state.range(0)));
    std::string out = records.dir + "/source_target_action_out.xml";
    std::string in = records.dir + "/source_target_action_in.xml";
    for (auto _ : state) {
        state.PauseTiming();
        records.write("source_action.rpl", records.source);
        records.write("target_action.rpl", records.target);
        state.ResumeTiming();
        if (!build_confirmation_xml(records.job)) state.SkipWithError("build failed");
        state.PauseTiming();
        fs::copy_file(out, in, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (!consolidate_confirmation_xml(records.job)) state.SkipWithError("consolidation failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndConsolidate)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build alone, to tell the two halves apart.
void BM_BuildOnly(benchmark::State& state) {
    Records records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        records.write("source_action.rpl", records.source);
        records.write("target_action.rpl", records.target);
        state.ResumeTiming();
        if (!build_confirmation_xml(records.job)) state.SkipWithError("build failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintFormat(benchmark::State& state) {
    Records records(static_cast<int>(state.range(0)));
    records.write("source_action.rpl", records.source);
    records.write("target_action.rpl", records.target);
    if (!build_confirmation_xml(records.job)) state.SkipWithError("build failed");
    std::string command =
        "xmllint --format " + records.dir + "/source_target_action_out.xml > /dev/null";
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XmllintFormat)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
