// qmtcli: runs one command line of the qmt command language through the C
// API and exits with its status (0 success, 1 error, 3 syntax error).
#pragma once

#include <cstdio>
#include <string>

namespace qmtcli {

// The command line: the arguments joined by single blanks, or, without
// arguments, standard input (all of it, its line ends made blanks), so that
// a password need not appear among a process's arguments. "--help" or "-h"
// alone is the help command.
std::string command_line(int argc, char** argv, std::FILE* input);

// Runs it on standard output and gives the exit status.
int run(const std::string& line);

}  // namespace qmtcli
