// What the bound actions share, and the library's entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "bound.h"
#include "platform/rewrite.h"

namespace vxsetup {

// A null handle_ is the only sign of a failed allocation: ok() reports it, add_table() refuses it
// and the destructor skips it.
ConfHandle::ConfHandle() {
    if (!conf_allocate_handle(&handle_)) handle_ = nullptr;
}

ConfHandle::~ConfHandle() {
    if (handle_ != nullptr) conf_free_handle(&handle_);
}

bool ConfHandle::add_table(const cf_key_def* rows, int count) const {
    return handle_ != nullptr && rows != nullptr && conf_set_table(handle_, rows, count);
}

// The text is copied before the stack is cleared, so the result does not depend on the library's
// storage. No message gives an empty string.
std::string error_text() {
    const char* text = err_get_error_msg();
    std::string message = text != nullptr ? text : "";
    err_clear_error_stack();
    return message;
}

// Follows symbolic links, so a link to a directory counts as one.
bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Does not follow a final link, so a dangling link still exists here.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool write_text_file(const std::string& path, const std::string& text, mode_t mode) {
    vx::platform::RewriteFacts facts;
    facts.mode = static_cast<int>(mode);
    facts.keep_replaced = false;
    return vx::platform::rewrite_file(path, text.data(), text.size(), facts);
}

bool append_line_unless_present(const std::string& path, const std::string& marker,
                                const std::string& line) {
    // The file is not created when missing, and a symbolic link as the last component is refused.
    // O_APPEND makes the write land at the end.
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string content;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, count);
    // The loop stops at end of file (0) or on an error (-1). After an error the marker could lie
    // in the unread part, so nothing is appended.
    bool ok = count == 0;
    if (ok && content.find(marker) == std::string::npos) {
        // The line is written as given, so the caller supplies its line end: content "a" and line
        // "b\n" become "a\nb\n".
        std::string text = (content.empty() || content.back() == '\n' ? "" : "\n") + line;
        ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // close comes first in the condition so that it runs even when an earlier step failed.
    return close(fd) == 0 && ok;
}

}  // namespace vxsetup

// C linkage keeps the exported name unmangled, so it can be looked up by that plain name.
extern "C" __attribute__((visibility("default"))) int vxsetup_bound_action(
    const char* action, vxsetup::Session* session) {
    using namespace vxsetup;
    static const struct {
        const char* name;
        int (*run)(Session&);
    } kBound[] = {
        {"StopProcesses", StopProcesses},
        {"ContinueProcesses", ContinueProcesses},
        {"j5_delete_com", j5_delete_com},
        {"qmt_delete_com", qmt_delete_com},
        {"QmtDefaultUpdate", QmtDefaultUpdate},
        {"J5DefaultUpdate", J5DefaultUpdate},
        {"InstallMailDefs", InstallMailDefs},
        {"shell_execute", shell_execute},
        {"install", install},
        {"trust_ca", trust_ca},
    };
    if (action == nullptr || session == nullptr) return -1;
    // Names match exactly, including case; an unknown one gives -1, like a null argument.
    for (const auto& entry : kBound)
        if (std::strcmp(entry.name, action) == 0) return entry.run(*session);
    return -1;
}
