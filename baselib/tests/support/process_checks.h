// Helpers for tests about processes and who runs them.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vxtest {

// Runs a check as a user without privileges: root forks a child that
// becomes nobody (owning `tree`), anyone else runs it as it is.
template <typename Check>
bool as_unprivileged(const std::string& tree, Check check) {
    if (geteuid() != 0) return check();
    if (std::system(("chown -R 65534:65534 '" + tree + "'").c_str()) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a descriptor is open on.
inline ino_t file_of(int fd) {
    struct stat facts {};
    fstat(fd, &facts);
    return facts.st_ino;
}

}  // namespace vxtest
