// What the multicast programs share: the parameter file the connection
// server placed for them, named by their one argument, and the exit file
// their starter reads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "baselib.h"

namespace mcprograms {

// The one argument, with the double quotes the starter may have left on it;
// empty when the command line is not a single name.
std::string parameter_file_name(int argc, char** argv);

// A configuration handle bound to the tables and read from the file.
class ParameterFile {
  public:
    ParameterFile() = default;
    ~ParameterFile();
    ParameterFile(const ParameterFile&) = delete;
    ParameterFile& operator=(const ParameterFile&) = delete;

    // False with the reason on the error stack.
    bool read(const std::string& path,
              const std::vector<std::pair<const cf_key_def*, int>>& tables);
    std::string text(int32_t constant);
    conf_handle* get() { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// Writes "Status From Multicast Server = <status>" and "Exit Message From
// Multicast Server = <message>" through a temporary, so the starter never
// reads half of it. False with errno set.
bool write_exit_file(const std::string& path, int status, const std::string& message);

// The error stack as one line of text, for messages and standard error.
std::string error_text();

}  // namespace mcprograms
