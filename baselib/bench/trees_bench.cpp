// Directory trees against the system's own tools:
// - walking a tree's directories with directory_build_list against
//   `find -type d` (goal: no slower);
// - removing a tree with gf_remove_recursive against `rm -r`;
// - deciding 100,000 names against 50 recursive patterns with a filter
//   against fnmatch (FNM_CASEFOLD, "*" across separators);
//   VX_BENCH_FILTER_NAMES sets the names (default 100000).
// VX_BENCH_TREE_ENTRIES sets the entries of a tree (default 100000): 1110
// directories (three levels of ten) and files spread over the deepest.
// The trees live in a directory under /tmp that is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"

namespace {

using vxbench::setting;

vxbench::ScratchDir& workspace() {
    static vxbench::ScratchDir space("trees");
    return space;
}

void make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) std::abort();
}

// Builds a tree of about `entries` entries at `root`.
void make_tree(const std::string& root, long entries) {
    make_dir(root);
    long leaves = 1000;
    long files = entries > 1110 ? (entries - 1110) / leaves : 0;
    for (int a = 0; a < 10; ++a) {
        std::string da = root + "/d" + std::to_string(a);
        make_dir(da);
        for (int b = 0; b < 10; ++b) {
            std::string db = da + "/e" + std::to_string(b);
            make_dir(db);
            for (int c = 0; c < 10; ++c) {
                std::string dc = db + "/f" + std::to_string(c);
                make_dir(dc);
                for (long f = 0; f < files; ++f) {
                    std::string name = dc + "/file" + std::to_string(f) + ".dat";
                    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd < 0) std::abort();
                    close(fd);
                }
            }
        }
    }
}

const std::string& walk_tree() {
    static const std::string root = [] {
        std::string path = workspace().path() + "/walk";
        make_tree(path, setting("VX_BENCH_TREE_ENTRIES", 100000));
        return path;
    }();
    return root;
}

void BM_WalkDirectoryBuildList(benchmark::State& state) {
    const std::string& root = walk_tree();
    int count = 0;
    for (auto _ : state) {
        if (!directory_build_list(root.c_str())) state.SkipWithError("walk failed");
        dir_get_dir_list(&count);
        directory_clean();
    }
    state.counters["dirs"] = count;
}
BENCHMARK(BM_WalkDirectoryBuildList)->Unit(benchmark::kMillisecond);

void BM_WalkFind(benchmark::State& state) {
    std::string command = "find '" + walk_tree() + "' -type d > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    }
}
BENCHMARK(BM_WalkFind)->Unit(benchmark::kMillisecond);

// Each round removes a tree made for it while the clock stands.
template <typename Remove>
void remove_rounds(benchmark::State& state, Remove remove) {
    long entries = setting("VX_BENCH_TREE_ENTRIES", 100000);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string root = workspace().path() + "/remove" + std::to_string(round++);
        make_tree(root, entries);
        sync();  // the creation's writes are not the removal's to wait for
        state.ResumeTiming();
        if (!remove(root)) state.SkipWithError("remove failed");
    }
}

void BM_RemoveRecursive(benchmark::State& state) {
    remove_rounds(
        state, [](const std::string& root) { return gf_remove_recursive(root.c_str(), 1) == 1; });
}
BENCHMARK(BM_RemoveRecursive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveRmR(benchmark::State& state) {
    remove_rounds(state, [](const std::string& root) {
        return std::system(("rm -r '" + root + "'").c_str()) == 0;
    });
}
BENCHMARK(BM_RemoveRmR)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- matching ----

constexpr int kPatterns = 50;

std::vector<std::string> filter_names() {
    std::vector<std::string> names;
    long count = setting("VX_BENCH_FILTER_NAMES", 100000);
    for (long i = 0; i < count; ++i) {
        names.push_back("/data/base/d" + std::to_string(i % 10) + "/e" + std::to_string(i % 7) +
                        "/file" + std::to_string(i) + ".EXT" + std::to_string(i % 64));
    }
    return names;
}

filter_handle* make_filter() {
    enum { kExcludeNonRec = 1, kExcludeRec = 2, kIncludeNonRec = 12, kIncludeRec = 13 };
    conf_handle* conf = nullptr;
    conf_allocate_handle(&conf);
    conf_set_table(conf, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number());
    std::vector<std::string> patterns;
    for (int i = 0; i < kPatterns; ++i) patterns.push_back("*.ext" + std::to_string(i));
    std::vector<char*> empty(kPatterns, const_cast<char*>("")), recursive;
    for (std::string& pattern : patterns) recursive.push_back(pattern.data());
    empty.push_back(nullptr);
    recursive.push_back(nullptr);
    char* include_nonrec[] = {const_cast<char*>(""), const_cast<char*>(""), nullptr};
    char* include_rec[] = {const_cast<char*>("*"), const_cast<char*>("*/"), nullptr};
    conf_set_ml_string_field_by_const(conf, kIncludeNonRec, include_nonrec, nullptr);
    conf_set_ml_string_field_by_const(conf, kIncludeRec, include_rec, nullptr);
    conf_set_ml_string_field_by_const(conf, kExcludeNonRec, empty.data(), nullptr);
    conf_set_ml_string_field_by_const(conf, kExcludeRec, recursive.data(), nullptr);
    conf_set_string_field_by_const(conf, 14, "/data/base");
    filter_handle* filter = nullptr;
    if (!init_filter(conf, &filter)) std::abort();
    conf_free_handle(&conf);
    return filter;
}

void BM_MatchFilter(benchmark::State& state) {
    std::vector<std::string> names = filter_names();
    filter_handle* filter = make_filter();
    long skipped = 0;
    for (auto _ : state) {
        skipped = 0;
        for (const std::string& name : names) {
            int skip = 0;
            Skip(filter, name.c_str(), &skip, GF_TYPE_FILE);
            skipped += skip;
        }
    }
    state.counters["skipped"] = static_cast<double>(skipped);
    close_filter(&filter);
}
BENCHMARK(BM_MatchFilter)->Unit(benchmark::kMillisecond);

void BM_MatchFnmatch(benchmark::State& state) {
    std::vector<std::string> names = filter_names();
    std::vector<std::string> patterns;
    for (int i = 0; i < kPatterns; ++i) patterns.push_back("/data/base/*.ext" + std::to_string(i));
    long skipped = 0;
    for (auto _ : state) {
        skipped = 0;
        for (const std::string& name : names) {
            for (const std::string& pattern : patterns) {
                if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                    ++skipped;
                    break;
                }
            }
        }
    }
    state.counters["skipped"] = static_cast<double>(skipped);
}
BENCHMARK(BM_MatchFnmatch)->Unit(benchmark::kMillisecond);

}  // namespace
