// Process identity from /proc: a process's start time as an NT file time
// (100 ns since 1601) and the unique process id "%016X%08X%08X" built from
// the pid and that time. The start time is the boot time plus the start
// ticks the kernel records, so the id of a process never changes while it
// lives and a later process that is given the same pid gets another id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::platform::process {

inline constexpr size_t kUniqueIdLength = 32;

// False with errno set (ESRCH: no such process).
bool start_time(pid_t pid, uint64_t* filetime);
// The process exists and has not ended (a zombie has ended).
bool is_running(pid_t pid);
// The process's parent; false with errno set (ESRCH: no such process).
bool parent_of(pid_t pid, pid_t* parent);

std::string unique_id(pid_t pid, uint64_t filetime);
// Reads the 32 hexadecimal digits of an id (either case); false otherwise.
bool parse_unique_id(std::string_view text, pid_t* pid, uint64_t* filetime);
// The id of a process that exists; false with errno set otherwise.
bool unique_id_of(pid_t pid, std::string* id);

enum class Match { kRunning, kGone, kOther };
// kRunning: the process the id names still runs. kGone: no process has its
// pid, or that process has ended. kOther: the pid belongs to another
// process now, or its start time cannot be read.
Match match_unique_id(std::string_view id);

}  // namespace vx::platform::process
