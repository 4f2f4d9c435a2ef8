// The set-up program's own parts: the actions that need no library of the
// system (so that they still run once a removal has taken the libraries
// away), the tree removal they share, and the binding of the library that
// holds every other action.
#pragma once

#include <string>

#include "session.h"

namespace vxsetup {

using Action = int (*)(Session& session);

// svcsetup: the services file and directory trees.
int remove_property_trailing_backslash(Session& session);
int remove_tree(Session& session);
int add_lines_to_services(Session& session);
int add_controller_services(Session& session);
int add_console_services(Session& session);
int add_satellite_services(Session& session);

// setuphooks: directory properties and emptying the data directories.
int SetVantorixDir(Session& session);
int SetQmtDir(Session& session);
int SetJ5Dir(Session& session);
int RemoveRecursive(Session& session);
int J5RemoveRecursive(Session& session);
int do_nothing(Session& session);

// Removing a tree without ever following a link: below the directory
// opened as dir_fd (which the call closes). With skip_dot_directories,
// subdirectories whose names begin with "." are left (and so is their
// parent); every other entry goes. Failures are passed over. Each file
// removed is logged when log is given.
void delete_below(int dir_fd, bool skip_dot_directories, Session* log);
// True for an absolute path other than "/" (what the removals accept).
bool removable_path(const std::string& path);

// The bound library: binds the system's libraries and libvxsetup.so by
// path and runs the action there. *bound is false when binding failed.
int run_bound_action(const std::string& action, Session& session, bool* bound);

// HKEY_LOCAL_MACHINE text value; false when missing (*key_missing tells
// a missing key from a missing value).
bool read_machine_value(const std::string& key, const std::string& name, std::string* value,
                        bool* key_missing = nullptr);

}  // namespace vxsetup
