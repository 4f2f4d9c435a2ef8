// What the distribution stand-ins share: the job they were started for,
// the per-edge directories they run their programs in, and the outcome
// each program leaves in its exit information.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"

namespace spread {

// A configuration handle that frees itself, bound to one or more tables.
class Conf {
  public:
    Conf() = default;
    ~Conf();
    Conf(const Conf&) = delete;
    Conf& operator=(const Conf&) = delete;

    bool bind(std::initializer_list<std::pair<const cf_key_def*, int>> tables);
    bool read(const std::string& path);
    bool write(const std::string& path);
    std::string text(int32_t constant);
    int32_t number(int32_t constant, int32_t fallback = 0);
    std::vector<std::string> lines(int32_t constant);
    bool set_text(int32_t constant, const std::string& value);
    bool set_number(int32_t constant, int32_t value);
    conf_handle* get() { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// The job directory the scheduler gave (VX_JOB_WORKING_DIR); empty when
// the program was not started as a job's stage.
std::string job_directory();

// An edge name becomes "<edge>.cf" and "edges/<edge>" in the job
// directory, so it must be one path element.
bool is_edge_name(const std::string& edge);

// "<job dir>/edges/<edge>", made (0700) when missing; empty on failure
// with the reason on the error stack.
std::string make_edge_directory(const std::string& job_dir, const std::string& edge);

// How a program run for one edge ended.
struct EdgeOutcome {
    bool ran = false;     // the program could be started
    int32_t code = -1;    // Exit Code of its exit_info, -1 without one
    std::string message;  // Exit Message, or why it did not run
};

// Runs the program (no parameters but the given ones) in the directory,
// with the caller's job environment except VX_JOB_WORKING_DIR, which
// names the directory; waits for its end and reads its exit_info.
EdgeOutcome run_in_directory(const std::string& program, const std::string& parameters,
                             const std::string& directory);

// Reads "Exit Code" and "Exit Message" of a cf exit file (the exit_info
// layout); false when it is missing or unreadable.
bool read_exit_file(const std::string& path, int32_t* code, std::string* message);

// The job file tables of an edge's own file: its job kind's and the
// scheduler's.
using Table = std::pair<const cf_key_def*, int>;

// The edge's file in the job directory ("<edge>.cf") takes the edge's job
// file as its run left it (run_file; the edge's file, else the fallback file
// when that is gone), the scheduler state its job ended in and its outcome.
bool record_edge_outcome(const std::string& edge_file, const std::string& fallback_file,
                         const std::string& run_file, Table kind, int32_t state,
                         const EdgeOutcome& outcome);

// Writes the job's exit_info: code 3 when no edge failed, else the failure
// code (1, which the scheduler's recovery retries, unless told otherwise)
// with one line per failed edge ("<edge>: <why>").
bool write_verdict(const std::string& job_dir, const std::vector<std::string>& failures,
                   const char* success_text, int failure_code = 1);

// The innermost text on the error stack, for a message; clears the stack.
std::string take_error();

}  // namespace spread
