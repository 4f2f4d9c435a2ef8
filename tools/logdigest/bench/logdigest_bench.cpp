// The full command's list over a log of 100,000 files against reading the
// same log line by line (the anchor); the goal is within twice the anchor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "file_list.h"
#include "file_template.h"
#include "text.h"

namespace {

const std::string& log_file() {
    static const std::string path = [] {
        char pattern[] = "/tmp/vx_logdigest_bench_XXXXXX";
        int fd = mkstemp(pattern);
        FILE* log = fdopen(fd, "w");
        for (int i = 0; i < 100000; ++i) {
            fprintf(log,
                    "File size : %d bytes\n"
                    "ZLANE-S-FILE_COPIED, file '/data/src/dir%03d/file%06d.dat', Zephlaned to "
                    "file '\\\\target\\data\\dst\\dir%03d\\file%06d.dat'\n"
                    "Transfer ended at : Fri Dec 18 00:56:%02d 2026\n"
                    "12:00:00 Transfer of file %d done\n\n",
                    i * 7, i % 1000, i, i % 1000, i, i % 60, i);
        }
        fclose(log);
        return std::string(pattern);
    }();
    return path;
}

void BM_ReadLogLines(benchmark::State& state) {
    for (auto _ : state) {
        FILE* log = fopen(log_file().c_str(), "r");
        vxtools::LineReader lines(log);
        std::string_view line;
        size_t total = 0;
        while (lines.next(&line)) total += line.size();
        benchmark::DoNotOptimize(total);
        fclose(log);
    }
}
BENCHMARK(BM_ReadLogLines)->Unit(benchmark::kMillisecond);

void BM_FullFileList(benchmark::State& state) {
    logdigest::FileTemplate form = logdigest::parse_template(logdigest::kDefaultBody);
    for (auto _ : state) {
        FILE* out = fopen("/dev/null", "w");
        logdigest::ListWriter writer(out, form, logdigest::ListOptions());
        writer.add_log(log_file());
        writer.finish();
        fclose(out);
    }
}
BENCHMARK(BM_FullFileList)->Unit(benchmark::kMillisecond);

}  // namespace
