// Directories that requests name for temporary files: the handler-named
// directory the connection thread deletes, and the directory a client asks
// its attachments to be written to.
#pragma once

#include <sys/types.h>

#include <string>

namespace connhub {

// The path with "/" runs collapsed and "." parts dropped; empty when it is
// not absolute or holds a ".." part.
std::string normalize_path(const std::string& path);

// True when name lies strictly below base, both normalised, and no part of
// name below base is a symbolic link.
bool is_strictly_below(const std::string& base, const std::string& name);

// Deletes a directory a handler named, with everything in it, when it lies
// strictly below the server's temporary directory; anything else is only
// traced and left in place.
void remove_handler_temp_dir(const std::string& name);

// The directory below the server's temporary directory where a connected
// user's attachments are received: made for that user (0700, owned by the
// user) when missing. Whatever another account placed under its name (a
// folder, a file, a link) is replaced by a new folder of the user's, made
// and put in place through the held temporary directory, and removed as
// itself: nothing of it is followed.
bool prepare_user_receive_dir(const std::string& user, uid_t uid, gid_t gid, std::string* dir);

// Checks a directory a client chose for its attachments, as the connected
// user: it must exist, be a directory (not a link) and take new files.
// False with the reason on the error stack.
bool check_user_attachment_dir(const std::string& directory);

}  // namespace connhub
