#include "core/shell/reply_lines.h"

#include <cerrno>
#include <fstream>

#include "baselib/errors.h"
#include "baselib/sysmsg.h"

namespace {

constexpr int kFileOpenError = 0x8202;  // "error opening configuration file <%s>"
constexpr int kFileReadError = 0x1007;  // "error reading from file <%s>"
constexpr size_t kReplyLineMax = 999;

void add_file_error(int code, const char* path) {
    err_set_error(ERR_SYS_ERRMSG, get_system_error_message(errno, SYSMSG_CRT));
    err_add_error(code, path);
}

}  // namespace

bool ReadReplyLines(const char* path, std::vector<std::string>* lines) {
    std::ifstream reply(path, std::ios::binary);
    if (!reply) {
        add_file_error(kFileOpenError, path);
        return false;
    }
    lines->clear();
    std::string line;
    while (std::getline(reply, line)) {
        if (line.size() > kReplyLineMax) line.resize(kReplyLineMax);
        size_t end = line.find_last_not_of("\r\n ");
        line.erase(end == std::string::npos ? 0 : end + 1);
        lines->push_back(line);
    }
    if (reply.bad()) {
        add_file_error(kFileReadError, path);
        return false;
    }
    return true;
}
