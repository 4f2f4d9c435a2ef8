// The actions that use the system's libraries (libvxsetup.so): halting and
// resuming the jobs, the configuration defaults of each part, the mail
// settings, running a command, and the installation itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "baselib.h"
#include "session.h"

namespace vxsetup {

// setuphalt
int StopProcesses(Session& session);
int ContinueProcesses(Session& session);
int j5_delete_com(Session& session);
int qmt_delete_com(Session& session);
// defaultsqmt, defaultsj5, notifydefaults
int QmtDefaultUpdate(Session& session);
int J5DefaultUpdate(Session& session);
int InstallMailDefs(Session& session);
// setuphooks: the command that needs the system's process runner
int shell_execute(Session& session);
// The installation: registry values, directories, group, TLS files,
// secret and services.
int install(Session& session);
// Trusting another installation's authority (property PEER_CA, a file of
// its certificates): hosts of one site trust each other so.
int trust_ca(Session& session);

// A configuration handle that frees itself.
class ConfHandle {
  public:
    ConfHandle();
    ~ConfHandle();
    ConfHandle(const ConfHandle&) = delete;
    ConfHandle& operator=(const ConfHandle&) = delete;
    conf_handle* get() const { return handle_; }
    bool ok() const { return handle_ != nullptr; }
    // Adds a table to the handle.
    bool add_table(const cf_key_def* rows, int count) const;

  private:
    conf_handle* handle_ = nullptr;
};

// The error stack's text (then cleared).
std::string error_text();
bool is_directory(const std::string& path);
bool exists(const std::string& path);
// A text file made anew (temporary and rename) with the given mode.
bool write_text_file(const std::string& path, const std::string& text, mode_t mode);
// Appends a line unless a line of the file contains marker; a last line
// without its line end gets one first. False when the file cannot be
// read or written.
bool append_line_unless_present(const std::string& path, const std::string& marker,
                                const std::string& line);

}  // namespace vxsetup
