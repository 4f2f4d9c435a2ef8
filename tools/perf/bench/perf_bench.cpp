// One sample of 50 counters against reading the /proc files they come
// from once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "perfcounters.h"

namespace {

// Fifty counters over the five files: every processor, memory, disk and
// network counter of the first instances, and the system's.
std::vector<std::string> fifty_paths() {
    std::vector<std::string> paths;
    auto add_object = [&](const std::string& object, size_t instance_limit) {
        std::vector<std::string> counters;
        std::vector<std::string> instances;
        vxperf::counters(object, &counters);
        vxperf::instances(object, &instances);
        if (instances.empty()) instances.push_back("");
        if (instances.size() > instance_limit) instances.resize(instance_limit);
        for (const std::string& instance : instances) {
            for (const std::string& counter : counters) {
                if (paths.size() == 50) return;
                paths.push_back("\\" + object + (instance.empty() ? "" : "(" + instance + ")") +
                                "\\" + counter);
            }
        }
    };
    add_object("Processor", 6);
    add_object("Memory", 1);
    add_object("System", 1);
    add_object("PhysicalDisk", 2);
    add_object("Network Interface", 4);
    return paths;
}

void BM_SampleFiftyCounters(benchmark::State& state) {
    vxperf::Query query;
    std::vector<std::string> paths = fifty_paths();
    for (const std::string& path : paths) query.add(path);
    query.collect();
    double sum = 0;
    for (auto _ : state) {
        query.collect();
        for (const std::string& path : paths) {
            double value = 0;
            if (query.value(path, &value) == vxperf::Status::kOk) sum += value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["counters"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_SampleFiftyCounters)->Unit(benchmark::kMicrosecond);

void BM_ReadFiveProcFiles(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        for (const char* file :
             {"/proc/stat", "/proc/meminfo", "/proc/diskstats", "/proc/net/dev", "/proc/loadavg"}) {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            bytes += text.str().size();
        }
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadFiveProcFiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
