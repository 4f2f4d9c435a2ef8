// The metabase difference file of a web site with 1,000 excluded attributes
// and ten find-and-replace pairs, built and written, against
// `xmllint --format` of the written file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jobengine.h"
#include "metabase/dif_file.h"

namespace fs = std::filesystem;

namespace {

// The two benchmarks share this definition and the Scratch directory, whose constructor runs
// err_init before either one calls the engine. The first repeats build_dif_document and the write
// in its timed loop. The second writes the document once before its loop, so its time is that of
// running xmllint on the finished file.
jobengine::metabase::DifDefinition large_web_site() {
    jobengine::metabase::DifDefinition d;
    d.element_type = 0;
    d.source_key = "/LM/W3SVC/12";
    d.target_key = "/LM/W3SVC/4";
    d.target_parent_name = "Shop";
    d.source_dir = "C:\\web\\shop";
    d.target_dir = "D:\\sites\\shop";
    d.use_find_replace = true;
    for (int i = 0; i < 10; ++i) {
        d.replace_from.push_back("C:\\old\\path" + std::to_string(i));
        d.replace_to.push_back("D:\\new\\path" + std::to_string(i));
    }
    for (int i = 0; i < 1000; ++i) d.excludes.push_back("ExcludedAttribute" + std::to_string(i));
    return d;
}

struct Scratch {
    Scratch() {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxdifbench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        dir = mkdtemp(pattern.data());
        path = dir + "/mb_job_dif.xml";
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string dir, path;
};

bool write(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) return false;
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered text may fail only when flushed.
    return fclose(file) == 0 && written;
}

void BM_BuildAndWrite(benchmark::State& state) {
    Scratch scratch;
    jobengine::metabase::DifDefinition d = large_web_site();
    for (auto _ : state) {
        std::string text;
        // A failed build skips the write.
        if (!jobengine::metabase::build_dif_document(d, &text) || !write(scratch.path, text))
            state.SkipWithError("build failed");
    }
}
BENCHMARK(BM_BuildAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintFormat(benchmark::State& state) {
    Scratch scratch;
    std::string text;
    if (!jobengine::metabase::build_dif_document(large_web_site(), &text) ||
        !write(scratch.path, text))
        state.SkipWithError("build failed");
    // Discarding the output keeps a second file write out of the timing; starting the shell and
    // xmllint stays in.
    std::string command = "xmllint --format " + scratch.path + " > /dev/null";
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
}
BENCHMARK(BM_XmllintFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
