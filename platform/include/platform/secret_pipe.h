// Secrets a process hands to a child it starts: a pipe filled before the
// start and closed on the writing side, whose read end the child inherits
// under the number an environment variable names. An environment can be
// read back from /proc by every process of the child's account for the
// child's whole life, and a command line by every account; the pipe is read
// once, by the child, and closed.
//
// The pipe holds named records ("<name> <length>\n" and the value's bytes),
// so one inherited descriptor carries all of a child's secrets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::platform {

// The most a pipe of secrets carries.
inline constexpr size_t kMostSecretBytes = 1 << 20;

class SecretPipe {
  public:
    SecretPipe() = default;
    SecretPipe(const SecretPipe&) = delete;
    SecretPipe& operator=(const SecretPipe&) = delete;
    ~SecretPipe();

    // A record to carry; a name is a word without blanks.
    void add(std::string_view name, std::string_view value);
    bool empty() const { return records_.empty(); }
    // Makes the pipe, writes every record and closes the writing side; the
    // write never waits (the pipe is made large enough first). False with
    // errno set; the records are wiped either way.
    bool fill();
    // The descriptor the child inherits; -1 before fill.
    int read_end() const { return read_end_; }
    // Gives the read end up to whoever reads it (the caller's own process).
    int release_read_end() {
        int fd = read_end_;
        read_end_ = -1;
        return fd;
    }

  private:
    std::string records_;
    int read_end_ = -1;
};

// The records a parent handed over, read from the pipe the variable names.
class HandedSecrets {
  public:
    HandedSecrets() = default;
    HandedSecrets(const HandedSecrets&) = delete;
    HandedSecrets& operator=(const HandedSecrets&) = delete;
    ~HandedSecrets();

    // Reads the pipe to its end, closes it and removes the variable from
    // the environment, so that no later child inherits either. A variable
    // that names no pipe (or none above the standard three) leaves the
    // descriptor alone. False when the variable is missing, names no pipe
    // or the records are malformed (then nothing is kept).
    bool take(const char* variable);
    // Reads the records of a text (what take reads from the pipe).
    bool parse(std::string_view text);

    // The value of the first record of the name; null when none.
    const std::string* find(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& records() const { return records_; }

  private:
    void clear();
    std::vector<std::pair<std::string, std::string>> records_;
};

}  // namespace vx::platform
