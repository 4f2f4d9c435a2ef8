// jobengine_cu_command: runs one command line of the C API (read from
// standard input, so no password shows in the process list) as a client
// that may define continuous-update jobs. The command-line client refuses
// them ("continuous update jobs are not supported by qmt"), so the road's
// continuous-update check and benchmark submit through this.
#include <cstdio>
#include <string>

#include "jobctl.h"

namespace {

// Application types of a client that handles continuous update (0x2) beside
// the library's default replication types.
constexpr int kContinuousUpdateClient = 0x121 | 0x2;

std::string read_line(std::FILE* input) {
    std::string line;
    char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, input)) > 0) line.append(chunk, count);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

int main() {
    std::string line = read_line(stdin);
    if (line.find_first_not_of(' ') == std::string::npos) {
        std::fprintf(stderr, "usage: jobengine_cu_command < command-line\n");
        return 2;
    }
    jobctl_init();
    if (!jobctl_set_application_type(kContinuousUpdateClient)) return 1;
    int status = jobctl_do_command(line.c_str(), nullptr, nullptr);
    std::fflush(stdout);
    return status;
}
