// Directory trees against the system's own tools:
// - walking a tree's directories with directory_build_list against
//   `find -type d` (goal: no slower);
// - removing a tree with gf_remove_recursive against `rm -r`.
// VX_BENCH_TREE_ENTRIES sets the entries of a tree (default 100000): 1110
// directories (three levels of ten) and files spread over the deepest.
// The trees live in a directory under /tmp that is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "baselib.h"

namespace {

long setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atol(text) > 0 ? std::atol(text) : fallback;
}

class Workspace {
  public:
    Workspace() {
        char pattern[] = "/tmp/vxbench-trees-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Workspace() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

Workspace& workspace() {
    static Workspace space;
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

}  // namespace
