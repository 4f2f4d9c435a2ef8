// The locked hash table against std::unordered_map behind a mutex: inserting
// and then looking up 1 M keys. The table's argument is its row count.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib.h"

namespace {

// Compares two tables on the same 1048576 string keys, timing inserts and lookups separately from
// a single thread. The keys are built once and shared, so both sides see the same strings in the
// same order. Building the keys and tearing down tables are kept out of the insert times.
constexpr int kKeys = 1 << 20;

const std::vector<std::string>& keys() {
    static const std::vector<std::string>& all = *new std::vector<std::string>([] {
        std::vector<std::string> made;
        made.reserve(kKeys);
        // The product wraps at 2^32, and as the multiplier is odd no two keys are equal: i = 1
        // gives job/2654435761 and i = 2 gives job/1013904226.
        for (int i = 0; i < kKeys; ++i) made.push_back("job/" + std::to_string(i * 2654435761u));
        return made;
    }());
    return all;
}

cvh_hash_table* filled_table(int rows) {
    cvh_hash_table* table = cvh_allocate_hash_table(rows);
    // The table's own address serves as a handy non-null value.
    for (const std::string& key : keys()) cvh_insert_to_table(table, key.c_str(), table);
    return table;
}

struct LockedMap {
    std::mutex lock;
    std::unordered_map<std::string, void*> map;

    bool insert(const std::string& key, void* value) {
        std::lock_guard<std::mutex> hold(lock);
        // A key already present keeps its old value, and the result is then false.
        return map.emplace(key, value).second;
    }
    void* find(const std::string& key) {
        std::lock_guard<std::mutex> hold(lock);
        auto found = map.find(key);
        // Null means not found, so a stored null could not be told apart from a missing key.
        return found != map.end() ? found->second : nullptr;
    }
};

void BM_CvhInsert(benchmark::State& state) {
    // Builds the keys before the clock starts; otherwise the first insert pass would pay for them.
    keys();
    for (auto _ : state) {
        cvh_hash_table* table = filled_table(static_cast<int>(state.range(0)));
        state.PauseTiming();
        cvh_free_hash_table(table);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
// With 1 << 16 rows there are on average 16 keys per row, with 1 << 20 rows one.
BENCHMARK(BM_CvhInsert)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_CvhFind(benchmark::State& state) {
    cvh_hash_table* table = filled_table(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& key : keys()) {
            benchmark::DoNotOptimize(cvh_find_element(table, key.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    cvh_free_hash_table(table);
}
BENCHMARK(BM_CvhFind)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_LockedMapInsert(benchmark::State& state) {
    keys();
    for (auto _ : state) {
        // On the heap so that the destructor can run while the timer is paused.
        auto* map = new LockedMap;
        for (const std::string& key : keys()) map->insert(key, map);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LockedMapInsert)->Unit(benchmark::kMillisecond);

void BM_LockedMapFind(benchmark::State& state) {
    LockedMap map;
    for (const std::string& key : keys()) map.insert(key, &map);
    for (auto _ : state) {
        for (const std::string& key : keys()) benchmark::DoNotOptimize(map.find(key));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LockedMapFind)->Unit(benchmark::kMillisecond);

}  // namespace
