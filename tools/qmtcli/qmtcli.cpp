#include "qmtcli.h"

#include <cstring>

#include "jobctl.h"

namespace qmtcli {

std::string command_line(int argc, char** argv, std::FILE* input) {
    std::string line;
    // The spellings of help that every command-line program answers.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return "help";
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) line += ' ';
            line += argv[i];
        }
        return line;
    }
    char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, input)) > 0) line.append(chunk, count);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

int run(const std::string& line) {
    jobctl_init();
    int status = jobctl_do_command(line.c_str(), nullptr, nullptr);
    std::fflush(stdout);
    return status;
}

}  // namespace qmtcli
