// Continuous update inside the engine: what its modules share beyond the
// exported operations of jobengine.h.
#pragma once

#include <baselib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "jobengine.h"

namespace jobengine {

// The scanner program: "dirwatch" in the installation's common directory.
JOBENGINE_API std::string scanner_image();

// The scanner's list of the cycle's changed names whose contents were
// written (not only their attributes changed), written beside
// real_time_list.rpl at each answer; failed files due for a retry are added
// to both. One name a line, relative to the source, "/" between elements.
inline constexpr const char* kWrittenListName = "real_time_written.rpl";

// The pipes, sockets and devices among a picture-list scanner's changed
// names: "s u <name>" a line, as a snapshot's ignore list names them.
inline constexpr const char* kPassedOverListName = "scanner_ignore_list.rpl";
// The exclusion report's heading of those items, a snapshot's and a
// scanner's alike.
inline constexpr const char* kPassedOverHeading =
    "Excluded from snapshot as a pipe, socket or device, which is not replicated";

// The names of the cycle's written list with the lists' separator between
// their elements; none when the list is missing (an older scanner).
std::unordered_set<std::string> load_written_names(char separator);

// Forgets the scanner handle and the cached flags, so that tests can run
// several jobs in one process (a running scanner is left alone).
void reset_real_time_for_tests();
// The length of one wait step of a request to the scanner and of the
// coordinator's pause (1000 ms in a run), so that tests of the 60-step
// give-up need not take a minute.
JOBENGINE_API void set_scanner_wait_step_for_tests(int milliseconds);
int scanner_wait_step_ms();

// The failed-files lists' own rules, for their readers, the fuzz target and
// the benchmark.
namespace nacks {

// Compares without regard to case of the letters A to Z (case_sensitive
// false), or byte by byte.
JOBENGINE_API int compare(std::string_view a, std::string_view b, bool case_sensitive);
// The entry of one line of a transfer nack file: the path below the source
// directory (the prefix and one separator taken off), or false when the
// line lies elsewhere.
JOBENGINE_API bool entry_of_line(std::string_view line, std::string_view source_dir, char separator,
                                 bool case_sensitive, std::string* entry);
// Sorted, with names equal under the case rule kept once (the first).
JOBENGINE_API void normalize(std::vector<std::string>* entries, bool case_sensitive);
// Whether every entry of the first sorted list is in the second; both read
// from open files. False with an error on the stack when a read failed.
JOBENGINE_API bool contained(FILE* first, FILE* second, bool case_sensitive, bool* result);
// Reads a list file's lines (the line ends taken off, empty lines skipped).
JOBENGINE_API bool read_lines(FILE* file, std::vector<std::string>* lines);

}  // namespace nacks

void reset_nack_lists_for_tests();

}  // namespace jobengine
