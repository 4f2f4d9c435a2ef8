// The debugging allocator's fields of a thread's debug state. The debug
// state record owns this record while the allocator is on.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx {

// What a chain entry tracks.
enum class Tracked : uint8_t { heap, stream, descriptor, context, list };

struct ChainEntry {
    int32_t line = 0;
    std::string module;   // at most kModuleMax characters
    uintptr_t thing = 0;  // address, or descriptor number
    Tracked kind = Tracked::heap;
    int64_t size = 0;  // requested bytes of a heap block
};

struct FreeRecord {
    uintptr_t address = 0;
    int32_t line = 0;
    std::string module;
};

struct DebugAllocState {
    static constexpr size_t kModuleMax = 255;
    static constexpr size_t kPathMax = 255;
    static constexpr int kHistorySlots = 1000;

    FILE* report = nullptr;  // append mode; nullptr when it could not be opened
    std::string path;
    std::list<ChainEntry> chain;  // newest first
    // Entries by what they track; the newest of equal things last.
    std::unordered_map<uint64_t, std::vector<std::list<ChainEntry>::iterator>> index;
    int64_t peak = 0;
    int64_t current = 0;
    std::array<FreeRecord, kHistorySlots> history;
    int history_start = 0;  // the oldest record
    int history_end = 0;    // the next place to write
    int dump = 0;

    DebugAllocState() = default;
    DebugAllocState(const DebugAllocState&) = delete;
    DebugAllocState& operator=(const DebugAllocState&) = delete;
    ~DebugAllocState() {
        if (report != nullptr) std::fclose(report);
    }
};

// The calling thread's allocator record; nullptr while the allocator is off
// on this thread.
DebugAllocState* debug_alloc_state();
// A fresh record for the calling thread, replacing any earlier one; nullptr
// when the thread has no debug state or memory is short.
DebugAllocState* debug_alloc_switch_on();
void debug_alloc_switch_off();

}  // namespace vx
