// The heap of a server that runs for weeks with a thread per connection.
//
// glibc's allocator gives threads that allocate at the same moment arenas
// of their own, up to eight for every core, and keeps what an arena once
// held: after a busy hour every arena holds the free blocks of its highest
// use, and the process its highest size for good. Blocks larger than the
// mapping threshold have their own mappings, but the threshold climbs with
// every such block freed, until large blocks live in the arenas too.
//
// bound_heap() is called first in a server's main, before a thread starts:
// a few arenas, a fixed mapping threshold. Each thread that served a
// connection calls heap_work_ended() as it ends; the heap's free pages then
// go back to the system, at most once a second, the last time within a
// second of the last connection's end.
#pragma once

namespace vx::platform {

// The arenas a server's threads share (MALLOC_ARENA_MAX in the
// environment, when set, takes precedence).
inline constexpr int kServerHeapArenas = 4;
// Blocks from this size have mappings of their own, given back on free.
inline constexpr int kServerMappedBlockBytes = 128 * 1024;

void bound_heap();

// Hands the free pages of every arena back to the system: now, when the
// last time was a second ago or more, else from a thread of its own a
// second after the last time.
void heap_work_ended();

// How many times the free pages were handed back (for tests).
long heap_give_backs();

}  // namespace vx::platform
