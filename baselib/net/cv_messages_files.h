// The file side of attachments: opening a file to send, and writing a
// received one so that its target name only ever holds whole files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/rewrite.h"

namespace vx::cvm {

// Opens a file attachment for sending (text mode for mode 0), not
// inheritable; NULL with the stack set (ATTOPEN).
FILE* open_attachment_source(const std::string& name, uint32_t mode);

// A received attachment. Named targets are written to a temporary file
// beside the target and renamed over it when whole; a file that is not
// committed is removed again.
class ReceivedFile {
  public:
    ReceivedFile() = default;
    ~ReceivedFile() {
        discard();
        close_dir();
    }
    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;

    // Finds the directory of a name on the target. With a base directory
    // the name must lie beneath it and no symbolic link is followed on the
    // way. false with the stack set.
    bool resolve(const char* base_dir, const std::string& name);
    // 1 when the resolved target exists (facts filled), 0 when it does not,
    // -1 with the stack set.
    int stat_target(struct stat* facts);
    // Opens the temporary file beside the resolved target.
    bool create_beside();
    // Creates a new file with a unique "cvm" name in the directory (the
    // system's temporary directory when NULL); false with the stack set.
    bool create_temp(const char* directory);
    bool write(const unsigned char* data, size_t size);
    // Closes the file and, for a named target, renames it over the target.
    bool commit();
    void discard();

    bool is_open() const { return fd_ >= 0; }
    const std::string& local_name() const { return local_name_; }

  private:
    void close_dir();

    int dir_fd_ = -1;
    int fd_ = -1;
    bool named_ = false;
    bool pending_ = false;  // created and not yet committed
    std::string leaf_;
    vx::platform::FileRewrite rewrite_;  // named: the temporary beside the target
    std::string local_name_;             // the target as named, or the temporary path
};

}  // namespace vx::cvm
