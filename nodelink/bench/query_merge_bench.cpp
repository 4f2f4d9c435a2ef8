// Merging a query answer of 10,000 jobs, 10% of them changed, into a
// definition's job cache, against building 10,000 entries in a
// std::unordered_map (the anchor).
//
//   build/bench/nodelink_query_merge_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "nodelink_query.h"

namespace {

constexpr int kJobs = 10000;
const std::string kInfo(200, 'i');

// A sealed answer body (after its status and time facts) of job records.
std::vector<unsigned char> answer(bool first) {
    // With first set, every job carries both timestamps and both infos. Without it, only every
    // tenth job has a new timestamp and info, and the rest consist of an id and two zero flags.
    cvm_message* m = nullptr;
    cvm_allocate_handle(&m);
    for (int i = 0; i < kJobs; ++i) {
        std::string id = std::to_string(i);
        bool changed = first || i % 10 == 0;
        // In the second answer job 20 gets 1 and job 21 gets 0; in the first both get 3.
        int change = first ? 3 : (changed ? 1 : 0);
        cvm_insert_code(m, nodelink::API_ANSWER_CHACHED_JOB);
        cvm_set_string(m, nodelink::API_ANSWER_UNIQUE_ID, id.c_str());
        cvm_set_int(m, nodelink::API_ANSWER_VX_JOB_CHANGED, change);
        if (changed) {
            cvm_set_int(m, nodelink::API_ANSWER_VX_TIMESTAMP, i);
            cvm_set_void(m, nodelink::API_ANSWER_VX_JOB_INFO, kInfo.data(), kInfo.size());
        }
        cvm_set_int(m, nodelink::API_ANSWER_SCHED_JOB_CHANGED, first ? 3 : 0);
        if (first) {
            cvm_set_int(m, nodelink::API_ANSWER_SCHED_TIMESTAMP, i);
            cvm_set_void(m, nodelink::API_ANSWER_SCHED_JOB_INFO, kInfo.data(), kInfo.size());
        }
        cvm_insert_code(m, nodelink::API_END_OF_STRUCT);
    }
    // The end code has to go in before the message is signed, and the pointer and size are read
    // only after that, so they describe the finished message.
    cvm_insert_code(m, CVM_END_CODE);
    cvm_sign_message(m);
    const void* bytes = nullptr;
    uint32_t size = 0;
    cvm_get_message_ptr(m, &bytes);
    cvm_get_size(m, &size);
    // The bytes are copied out while the handle still exists, so the result does not depend on the
    // message freed below.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(bytes),
                                    static_cast<const unsigned char*>(bytes) + size);
    cvm_free_handle(&m);
    return copy;
}

void BM_MergeIntoCache(benchmark::State& state) {
    query_definition* qd = nodelink_init_qd();
    std::vector<unsigned char> first = answer(true);
    std::vector<unsigned char> next = answer(false);
    cvm_message* m = nullptr;
    cvm_read_message_to_handle(&m, first.data(), static_cast<uint32_t>(first.size()));
    // The full answer is merged once, outside the timing, so the loop updates a cache that already
    // holds all 10,000 jobs.
    nodelink::read_query_records(qd, m);
    cvm_free_handle(&m);
    cvm_read_message_to_handle(&m, next.data(), static_cast<uint32_t>(next.size()));
    for (auto _ : state) {
        // Without this the second iteration would start where the first stopped reading.
        cvm_init_handle(m);  // back to the first record
        benchmark::DoNotOptimize(nodelink::read_query_records(qd, m));
    }
    cvm_free_handle(&m);
    nodelink_free_qd(qd);
}
BENCHMARK(BM_MergeIntoCache)->Unit(benchmark::kMicrosecond);

struct Entry {
    char id[NODELINK_JOB_ID_SIZE];
    int timestamp;
    std::string info;
};

void BM_UnorderedMapBuild(benchmark::State& state) {
    for (auto _ : state) {
        // The map is created and destroyed in each iteration, so its allocations, rehashing and
        // destruction are all timed.
        std::unordered_map<int, Entry> map;
        for (int i = 0; i < kJobs; ++i) {
            Entry entry{};
            std::snprintf(entry.id, sizeof entry.id, "%d", i);
            entry.timestamp = i;
            // Jobs 0, 10, 20 and so on get the 200-byte info, 1,000 in all, the same share as the
            // changed jobs in the merge.
            if (i % 10 == 0) entry.info = kInfo;
            // The keys are distinct, so every emplace inserts; the move hands over the info string
            // without copying its text.
            map.emplace(i, std::move(entry));
        }
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_UnorderedMapBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
