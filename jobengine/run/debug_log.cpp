// debug.rpl: plain or enciphered, owner-readable only.
#include "run/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/enciphered_log.h"

namespace jobengine {

namespace {

struct DebugLog {
    FILE* plain = nullptr;
    EncipheredLog* enciphered = nullptr;
};

DebugLog& log() {
    static DebugLog state;
    return state;
}

// The file is made before either writer opens it, so it is 0600 from the
// first byte whatever the umask.
bool create_private(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    fchmod(fd, 0600);
    close(fd);
    return true;
}

}  // namespace

bool open_debug_log(const std::string& path, bool plain) {
    close_debug_log();
    if (!create_private(path)) return false;
    if (plain) {
        int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        log().plain = fdopen(fd, "a+");
        if (!log().plain) close(fd);
        return log().plain != nullptr;
    }
    log().enciphered = open_enciphered_log(path);
    return log().enciphered != nullptr;
}

bool debug_log_open() {
    return log().plain || log().enciphered;
}

FILE* plain_debug_stream() {
    return log().plain;
}

void write_debug_line(const std::string& line) {
    if (log().plain) {
        fputs(line.c_str(), log().plain);
        fflush(log().plain);
    } else if (log().enciphered) {
        write_enciphered_line(log().enciphered, line);
    }
}

void close_debug_log() {
    if (log().plain) fclose(log().plain);
    if (log().enciphered) close_enciphered_log(log().enciphered);
    log() = DebugLog{};
}

}  // namespace jobengine
