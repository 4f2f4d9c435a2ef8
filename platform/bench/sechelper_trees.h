// The trees the permission pass's benchmarks run on: a source and a target
// of the same files in folders of 1,000 (source modes varied, target all
// 0600), and the names of all of them, folders first, as a work list
// holds them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace vxbench {

inline constexpr long kSecurityTreePerDirectory = 1000;

inline void make_security_trees(const std::string& source, const std::string& target, long items,
                                std::ostream& names) {
    for (const std::string& root : {source, target}) mkdir(root.c_str(), 0755);
    for (long i = 0; i < items; ++i) {
        std::string dir = "d" + std::to_string(i / kSecurityTreePerDirectory);
        std::string name = dir + "/f" + std::to_string(i);
        if (i % kSecurityTreePerDirectory == 0) {
            names << dir << "\n";
            for (const std::string& root : {source, target})
                mkdir((root + "/" + dir).c_str(), 0755);
        }
        names << name << "\n";
        for (const std::string& root : {source, target}) {
            int fd = open((root + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                          root == source ? 0600 | (i % 8) * 010 : 0600);
            if (fd >= 0) close(fd);
        }
    }
}

}  // namespace vxbench
