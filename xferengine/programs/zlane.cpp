// zlane: the transfer command's host program. The command line comes from
// the arguments, or from standard input when the only argument is "-" (so
// that a password never shows in the process list).
#include <cstdio>
#include <iostream>
#include <string>

#include "xferengine.h"

namespace {

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// An argument with a blank or quote travels quoted; of a qualifier with a
// value ("-name=value") only the value.
std::string quoted(const std::string& arg) {
    if (arg.find_first_of(" \t\"") == std::string::npos && !arg.empty()) return arg;
    size_t equals = arg.find('=');
    if (!arg.empty() && arg[0] == '-' && equals != std::string::npos)
        return arg.substr(0, equals + 1) + quote(arg.substr(equals + 1));
    return quote(arg);
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    if (argc == 2 && std::string(argv[1]) == "-") {
        std::getline(std::cin, line);
    } else {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) line += ' ';
            line += quoted(argv[i]);
        }
    }
    int full = 0;
    char message[8192] = {};
    int status = xferengine_run_command(line.c_str(), nullptr, &full, message, sizeof message);
    if (message[0] != '\0') std::fprintf(stderr, "%s\n", message);
    return status;
}
