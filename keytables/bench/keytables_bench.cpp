// The key-table library: a full job.cf read and written through its table
// (compare with conf_bench's BM_ReadFile and BM_WriteFile, the anchor of a
// 433-field file; goal within 1.1x), and a cached name getter against one
// registry value read (the anchor here; goal at least 50x faster); a job.cf
// converted into the job view and back against one handle copy by table
// (anchor; goal within 2x); and the two-pass deletion of 100,000 files
// (VX_BENCH_FILES), half of them old, against `find -mmin +N -delete` on
// the same tree (anchor; goal within 1.5x).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"

namespace {

void vxbench_write(const std::string& path, const std::string& text) {
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) return;
    fputs(text.c_str(), out);
    fclose(out);
}

// A job.cf with every field set to a value of its type.
conf_handle* filled_job() {
    // The caller owns the returned handle and releases it with conf_free_handle.
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    const cf_key_def* rows = keytables_get_job_cf_table();
    int count = keytables_get_job_cf_keys_number();
    conf_set_table(h, rows, count);
    // The string list ends at its null pointer, while the integer list below is passed with its
    // count of 3.
    char* lines[] = {const_cast<char*>("/data/in"), const_cast<char*>("/data/out"), nullptr};
    int32_t numbers[] = {1, 2, 3};
    // Walking the table rather than naming fields means a row added to it is filled too, as long
    // as its type has a case below; other types stay unset.
    for (int i = 0; i < count; ++i) {
        int32_t c = rows[i].constant;
        switch (rows[i].type) {
            case CF_TYPE_STRING:
                conf_set_string_field_by_const(h, c, "a value of a job file field");
                break;
            case CF_TYPE_INT:
                // Derived from the constant so that fields differ: constant 12 gets 12000. The
                // booleans below follow its lowest bit, so 7 is set to 1 and 8 to 0.
                conf_set_int_field_by_const(h, c, c * 1000);
                break;
            case CF_TYPE_BOOL:
                conf_set_bool_field_by_const(h, c, c & 1);
                break;
            case CF_TYPE_ML_STRING:
                conf_set_ml_string_field_by_const(h, c, lines, nullptr);
                break;
            case CF_TYPE_ML_INT:
                conf_set_ml_int_field_by_const(h, c, numbers, 3, nullptr);
                break;
            default:
                break;
        }
    }
    return h;
}

const std::string& job_file() {
    // Both objects are allocated once and deliberately never deleted, so the path stays valid
    // until the process exits whatever the order of static destruction. The write and read
    // benchmarks share this one file.
    static vxbench::ScratchDir& dir = *new vxbench::ScratchDir("keytables");
    static const std::string& name = *new std::string(dir.path() + "/job.cf");
    return name;
}

void BM_JobCfWriteFile(benchmark::State& state) {
    conf_handle* h = filled_job();
    // Set here and in the read benchmark alike, so both are timed under the same lock setting.
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_write(h, job_file().c_str())) state.SkipWithError("write failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_JobCfWriteFile);

void BM_JobCfReadFile(benchmark::State& state) {
    // Writes its own input, so the benchmark also works when a filter runs it without the write
    // benchmark.
    conf_handle* writer = filled_job();
    conf_write(writer, job_file().c_str());
    conf_free_handle(&writer);
    // One handle serves every iteration; allocating it and setting its table stay outside the
    // measured loop.
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_read_file_to_handle(h, job_file().c_str())) state.SkipWithError("read failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_JobCfReadFile);

void prepare_registry() {
    // The directory is made on the first call and shared by later ones, but the values below are
    // written again each time. That resets a RootDir changed by prepare_install.
    static vxbench::ScratchDir& dir = *new vxbench::ScratchDir("keytables-registry");
    setenv("VX_REGISTRY_DIR", dir.path().c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
    // The size 14 is the 13 characters of the path and the terminating null.
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, "/opt/vantorix", 14, 0, 0);
}

void BM_RegistryValueRead(benchmark::State& state) {
    prepare_registry();
    for (auto _ : state) {
        char* data = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value("SOFTWARE\\Vantorix", "RootDir", &data, &count, 0)) {
            state.SkipWithError("read failed");
            // SkipWithError only marks the run as failed; the break is what leaves the loop before
            // data that was never read is used and freed.
            break;
        }
        benchmark::DoNotOptimize(data);
        // Each read hands out a buffer to release, so the anchor's time includes the release.
        new_reg_free(&data);
    }
}
BENCHMARK(BM_RegistryValueRead);

void BM_CachedNameGetter(benchmark::State& state) {
    prepare_registry();
    // Clearing the cache after the registry is prepared makes the first iteration work the name
    // out from this registry. Later iterations get the cached name, and the first one's cost is
    // averaged over all of them.
    keytables_names_clean();
    for (auto _ : state) {
        const char* name = keytables_get_config_file_name();
        if (name == nullptr) {
            state.SkipWithError("no name");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_CachedNameGetter);

void BM_JobCfCopyByTable(benchmark::State& state) {
    conf_handle* job = filled_job();
    for (auto _ : state) {
        // Allocation, table setup and release are timed on purpose: the conversion benchmark does
        // the same inside its loop, for two handles instead of one.
        conf_handle* copy = nullptr;
        conf_allocate_handle(&copy);
        conf_set_table(copy, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        if (!conf_copy_handle_by_table(job, copy, keytables_get_job_cf_table(),
                                       keytables_get_job_cf_keys_number())) {
            state.SkipWithError("copy failed");
        }
        conf_free_handle(&copy);
    }
    conf_free_handle(&job);
}
BENCHMARK(BM_JobCfCopyByTable);

void BM_JobCfToViewAndBack(benchmark::State& state) {
    conf_handle* job = filled_job();
    // One table of pairs serves both directions. The last argument of the conversion selects which
    // way it is read: 1 from job to view, 0 from view back to job.
    const cf_key_conversion* pairs = keytables_get_conversion_api_job_cf_table();
    int pair_count = keytables_get_conversion_api_job_cf_keys_number();
    for (auto _ : state) {
        conf_handle* view = nullptr;
        conf_handle* back = nullptr;
        conf_allocate_handle(&view);
        conf_allocate_handle(&back);
        conf_set_table(view, keytables_get_api_job_cf_table(),
                       keytables_get_api_job_cf_keys_number());
        conf_set_table(back, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        // Each call gets the table of its destination handle. The || runs the second conversion
        // only when the first succeeded, so a half-filled view is never converted back.
        if (!conf_copy_handle_consts_table_by_conversion_table(
                job, view, keytables_get_api_job_cf_table(), keytables_get_api_job_cf_keys_number(),
                pairs, pair_count, nullptr, 0, 1) ||
            !conf_copy_handle_consts_table_by_conversion_table(
                view, back, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), pairs,
                pair_count, nullptr, 0, 0)) {
            state.SkipWithError("conversion failed");
        }
        conf_free_handle(&back);
        conf_free_handle(&view);
    }
    conf_free_handle(&job);
}
BENCHMARK(BM_JobCfToViewAndBack);

// A tree of `count` files in directories of 1,000, every other one two
// hours old.
void make_tree(const std::string& root, long count) {
    mkdir(root.c_str(), 0755);
    // 7200 seconds lies well beyond the one-hour limit both deletion benchmarks use, so the time
    // spent building the tree cannot move a file across it.
    time_t old = time(nullptr) - 7200;
    struct utimbuf times {
        old, old
    };
    for (long i = 0; i < count; ++i) {
        std::string dir = root + "/d" + std::to_string(i / 1000);
        // The first file of each thousand creates the directory: files 0 to 999 go to d0, and file
        // 1000 opens d1.
        if (i % 1000 == 0) mkdir(dir.c_str(), 0755);
        std::string file = dir + "/f" + std::to_string(i);
        FILE* out = fopen(file.c_str(), "w");
        if (out != nullptr) fclose(out);
        // Even numbers are aged, so an even count gives exactly half old files, the number
        // BM_DeleteByFilter checks for.
        if (i % 2 == 0) utime(file.c_str(), &times);
    }
}

// The scanner runs from the installation's common directory: a root whose
// "common" leads to the directory of the built programs.
void prepare_install(const std::string& base) {
    // Must come first: it points the registry at the scratch directory and sets a default RootDir,
    // which is replaced below.
    prepare_registry();
    std::string root = base + "/root";
    mkdir(root.c_str(), 0755);
    char self[4096] = {};
    // readlink adds no terminating null and returns -1 on failure; the length is therefore used
    // explicitly, with a failure clamped to an empty string.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string bench_dir = std::string(self, static_cast<size_t>(std::max<ssize_t>(length, 0)));
    bench_dir = bench_dir.substr(0, bench_dir.rfind('/'));
    // A benchmark at /b/bench/x makes "common" lead to /b/bench/../bin, so the programs are found
    // relative to the binary and not to the working directory.
    symlink((bench_dir + "/../bin").c_str(), (root + "/common").c_str());
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                          static_cast<uint32_t>(root.size() + 1), 0, 0);
    // An earlier benchmark in this process may have cached names under the previous root.
    keytables_names_clean();
}

void BM_DeleteByFilter(benchmark::State& state) {
    const long files = vxbench::setting("VX_BENCH_FILES", 100000);
    vxbench::ScratchDir dir("keytables-delete");
    prepare_install(dir.path());
    for (auto _ : state) {
        // Each run consumes its tree, so a new one is built with the clock stopped.
        state.PauseTiming();
        std::string tree = dir.path() + "/tree";
        make_tree(tree, files);
        vxbench_write(dir.path() + "/input.lst", "ignore_all_delete_errors\n" + tree + "\n");
        // With a minimal age of 3600 seconds the files aged 7200 qualify and the fresh ones stay.
        vxbench_write(dir.path() + "/dirwatch.cf", "[Scanner Params]\nMinimal Purge Age=3600\n");
        state.ResumeTiming();
        int removed = 0, dirs = 0;
        // Success alone is not enough: the count must match too, 50,000 of 100,000 files, or a run
        // that deleted too little would look fast.
        if (!delete_list_with_filter_2((dir.path() + "/input.lst").c_str(),
                                       (dir.path() + "/dirwatch.cf").c_str(), dir.path().c_str(),
                                       "", 0, (dir.path() + "/report.log").c_str(), nullptr,
                                       nullptr, nullptr, &removed, &dirs) ||
            removed != files / 2) {
            state.SkipWithError(err_get_error_msg());
        }
        state.PauseTiming();
        std::error_code ignored;
        // Clears the fresh files and directories that survived. The error_code overload reports
        // failure without throwing out of the benchmark.
        std::filesystem::remove_all(tree, ignored);
        std::filesystem::remove(dir.path() + "/report.log", ignored);
        state.ResumeTiming();
    }
}
// A single iteration, as every further one would have to build the whole tree again.
BENCHMARK(BM_DeleteByFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindDeleteAnchor(benchmark::State& state) {
    const long files = vxbench::setting("VX_BENCH_FILES", 100000);
    vxbench::ScratchDir dir("keytables-find");
    for (auto _ : state) {
        state.PauseTiming();
        std::string tree = dir.path() + "/tree";
        make_tree(tree, files);
        state.ResumeTiming();
        // The time includes starting a shell and find. "+60" means more than 60 minutes, matching
        // the 3600 seconds above; "-type f" leaves the directories in place.
        if (std::system(("find '" + tree + "' -type f -mmin +60 -delete").c_str()) != 0) {
            state.SkipWithError("find failed");
        }
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(tree, ignored);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindDeleteAnchor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
