// Secrets handed to a child through an inherited pipe.
#include "platform/secret_pipe.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fd.h"

namespace vx::platform {

namespace {

void wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
    text->clear();
}

bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > 4096) return false;
    for (char c : name)
        if (c == ' ' || c == '\n' || c == '\0') return false;
    return true;
}

// The descriptor a variable names: digits only, above the standard three.
int descriptor_number(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return -1;
    int number = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        number = number * 10 + (*c - '0');
    }
    return number > 2 ? number : -1;
}

}  // namespace

SecretPipe::~SecretPipe() {
    wipe(&records_);
    if (read_end_ >= 0) close(read_end_);
}

void SecretPipe::add(std::string_view name, std::string_view value) {
    if (!valid_name(name)) return;
    records_.append(name);
    records_ += ' ';
    records_ += std::to_string(value.size());
    records_ += '\n';
    records_.append(value);
}

bool SecretPipe::fill() {
    if (read_end_ >= 0) {
        close(read_end_);
        read_end_ = -1;
    }
    if (records_.size() > kMostSecretBytes) {
        wipe(&records_);
        errno = E2BIG;
        return false;
    }
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ErrnoKeeper keep;
        wipe(&records_);
        return false;
    }
    // A pipe holds 64 KiB unless asked for more; the write end never blocks,
    // so a pipe that could not grow fails the write instead of hanging.
    int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    if (capacity >= 0 && records_.size() > static_cast<size_t>(capacity))
        fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(records_.size()));
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    bool written = write_all(ends[1], records_.data(), records_.size());
    ErrnoKeeper keep;
    close(ends[1]);
    wipe(&records_);
    if (!written) {
        close(ends[0]);
        return false;
    }
    read_end_ = ends[0];
    return true;
}

HandedSecrets::~HandedSecrets() {
    clear();
}

void HandedSecrets::clear() {
    for (auto& record : records_) wipe(&record.second);
    records_.clear();
}

bool HandedSecrets::take(const char* variable) {
    clear();
    const char* number = std::getenv(variable);
    if (number == nullptr) return false;
    int fd = descriptor_number(number);
    unsetenv(variable);
    struct stat facts {};
    if (fd < 0 || fstat(fd, &facts) != 0 || !S_ISFIFO(facts.st_mode)) return false;
    std::string text;
    char block[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0 || text.size() + static_cast<size_t>(got) > kMostSecretBytes) {
            ok = false;
            break;
        }
        text.append(block, static_cast<size_t>(got));
    }
    explicit_bzero(block, sizeof block);
    close(fd);
    ok = ok && parse(text);
    wipe(&text);
    return ok;
}

bool HandedSecrets::parse(std::string_view text) {
    clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t space = text.find(' ', at);
        size_t line_end = text.find('\n', at);
        if (space == std::string_view::npos || line_end == std::string_view::npos ||
            space > line_end) {
            clear();
            return false;
        }
        std::string_view name = text.substr(at, space - at);
        std::string_view digits = text.substr(space + 1, line_end - space - 1);
        size_t length = 0;
        bool number = !digits.empty() && digits.size() <= 7;
        for (char c : digits) {
            number = number && c >= '0' && c <= '9';
            if (number) length = length * 10 + static_cast<size_t>(c - '0');
        }
        size_t value = line_end + 1;
        if (!valid_name(name) || !number || length > text.size() - value) {
            clear();
            return false;
        }
        records_.emplace_back(std::string(name), std::string(text.substr(value, length)));
        at = value + length;
    }
    return true;
}

const std::string* HandedSecrets::find(std::string_view name) const {
    for (const auto& record : records_)
        if (record.first == name) return &record.second;
    return nullptr;
}

}  // namespace vx::platform
