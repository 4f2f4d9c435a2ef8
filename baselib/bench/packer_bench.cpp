// The file packer and the id bitmap at their heaviest:
// - packing many small and middle-sized files (VX_BENCH_PACK_FILES, default
//   500, of 1 to 32 KB of text), and unpacking the last of them alone
//   (blocks before it are passed without decompressing) or all of them;
// - drawing an id from a full-size bitmap where the one free id lies just
//   behind the last one given, so every request scans the whole bitmap.
// The files live in a directory under /tmp that is removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"

namespace {

using vxbench::setting;

struct Workspace {
    std::string path;
    std::string list;
    std::string pack;
    long files = 0;
    long bytes = 0;

    Workspace() {
        char pattern[] = "/tmp/vxbench-pack-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
        list = path + "/list";
        pack = path + "/out.pack";
        files = setting("VX_BENCH_PACK_FILES", 500);
        std::mt19937 engine(1);
        std::string names;
        for (long i = 0; i < files; ++i) {
            std::string name = path + "/f" + std::to_string(i);
            std::string content(1024 + engine() % (31 * 1024), '\0');
            for (char& c : content) c = static_cast<char>("abcdefgh \n"[engine() % 10]);
            FILE* file = std::fopen(name.c_str(), "wb");
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
            names += name + "\n";
            bytes += static_cast<long>(content.size());
        }
        FILE* file = std::fopen(list.c_str(), "wb");
        std::fwrite(names.data(), 1, names.size(), file);
        std::fclose(file);
        mkdir((path + "/target").c_str(), 0700);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    // A pack cf file for packing, or for unpacking the given indexes.
    std::string cf(const std::vector<int32_t>& indexes) const {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number());
        conf_set_string_field_by_const(handle, PACK_LIST_NAME, list.c_str());
        conf_set_string_field_by_const(handle, PACK_OUTPUT_FILE, pack.c_str());
        conf_set_string_field_by_const(handle, PACK_TARGET_PATH, (path + "/target").c_str());
        conf_set_int_field_by_const(handle, PACK_NUMBER_OF_FILES, static_cast<int32_t>(files));
        std::vector<std::string> names;
        for (int32_t index : indexes) names.push_back("r" + std::to_string(index));
        std::vector<char*> pointers;
        for (std::string& name : names) pointers.push_back(name.data());
        pointers.push_back(nullptr);
        conf_set_ml_int_field_by_const(handle, PACK_FILE_INDEXES, indexes.data(),
                                       static_cast<int32_t>(indexes.size()), nullptr);
        conf_set_ml_string_field_by_const(handle, PACK_FILES_NAMES, pointers.data(), nullptr);
        std::string name = path + "/run" + std::to_string(indexes.size()) + ".cf";
        conf_write(handle, name.c_str());
        conf_free_handle(&handle);
        return name;
    }
};

Workspace& workspace() {
    static Workspace space;  // removed at exit
    return space;
}

void BM_Pack(benchmark::State& state) {
    Workspace& w = workspace();
    std::string cf = w.cf({});
    for (auto _ : state) {
        if (!pack_list(cf.c_str())) state.SkipWithError(err_get_error_msg());
    }
    state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

void BM_UnpackLastOnly(benchmark::State& state) {
    Workspace& w = workspace();
    if (!pack_list(w.cf({}).c_str())) state.SkipWithError(err_get_error_msg());
    std::string cf = w.cf({static_cast<int32_t>(w.files)});
    for (auto _ : state) {
        if (!unpack_list(cf.c_str(), w.pack.c_str())) state.SkipWithError(err_get_error_msg());
    }
}
BENCHMARK(BM_UnpackLastOnly)->Unit(benchmark::kMillisecond);

void BM_UnpackAll(benchmark::State& state) {
    Workspace& w = workspace();
    if (!pack_list(w.cf({}).c_str())) state.SkipWithError(err_get_error_msg());
    std::vector<int32_t> all;
    for (long i = 1; i <= w.files; ++i) all.push_back(static_cast<int32_t>(i));
    std::string cf = w.cf(all);
    for (auto _ : state) {
        if (!unpack_list(cf.c_str(), w.pack.c_str())) state.SkipWithError(err_get_error_msg());
    }
    state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_UnpackAll)->Unit(benchmark::kMillisecond);

void BM_NewIdFullScan(benchmark::State& state) {
    Workspace& w = workspace();
    setenv("VX_RUNTIME_DIR", w.path.c_str(), 1);
    std::string name = w.path + "/ids.bitmap";
    uid_init();
    uid_bitmap* bitmap = uid_open_bitmap(name.c_str(), UID_MODE_READ_WRITE, 77);
    // Take every id; then free one and draw it again, over and over.
    while (uid_get_new_id(bitmap) > 0) {
    }
    err_clear_error_stack();
    uid_clear_id(bitmap, 1);
    for (auto _ : state) {
        long id = uid_get_new_id(bitmap);
        benchmark::DoNotOptimize(id);
        uid_clear_id(bitmap, id);
    }
    uid_close_bitmap(bitmap);
}
BENCHMARK(BM_NewIdFullScan)->Unit(benchmark::kMicrosecond);

}  // namespace
