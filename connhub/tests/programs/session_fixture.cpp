// Plays the program an express or file-sync client's connection is handed
// to: it greets on the handed socket with what it was given, reads one
// line and ends as the line asks: "fail" leaves "a", an empty line and "b"
// in the express error file and ends with 1, "fail-quietly" ends with 1
// and no error file, anything else ends with 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* descriptor = getenv("VX_SESSION_DESCRIPTOR");
    if (descriptor == nullptr) return 3;
    int socket = std::atoi(descriptor);
    const char* mode = getenv("VXE_MODE");
    const char* attachments = getenv("VX_EXPRESS_SESSION_DIR");
    std::string greeting = std::string("served ") + (mode != nullptr ? mode : "filesync") +
                           " params=" + (argc > 1 ? argv[1] : "") +
                           " uid=" + std::to_string(getuid()) +
                           " attachments=" + (attachments != nullptr ? "yes" : "no") + "\n";
    if (write(socket, greeting.data(), greeting.size()) < 0) return 4;
    std::string line;
    char c = 0;
    while (read(socket, &c, 1) == 1 && c != '\n') line += c;
    const char* error_file = getenv("VX_EXPRESS_DBG_FN");
    if (line == "fail" && error_file != nullptr) {
        std::ofstream(error_file) << "a\n\nb\n";
        return 1;
    }
    if (line == "fail-quietly") {
        if (error_file != nullptr) unlink(error_file);
        return 1;
    }
    return 0;
}
