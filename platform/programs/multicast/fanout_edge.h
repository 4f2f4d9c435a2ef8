// The fan-out edge: receives a distribution's file on this host and leaves
// its exit file for the connection server's check.
#pragma once

#include <string>

namespace mcprograms {

// Runs the edge of the parameter file; the process's exit code.
int run_fanout_edge(const std::string& parameter_file);

}  // namespace mcprograms
