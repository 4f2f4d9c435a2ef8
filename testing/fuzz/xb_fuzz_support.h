// A scratch directory and registry for the fuzz targets of the transfer
// engine's library and the snapshot producer.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_harness.h"

namespace xbfuzz {

inline const std::string& scratch() {
    static const std::string dir = [] {
        std::string made = vxfuzz::scratch_dir("xb");
        setenv("VX_REGISTRY_DIR", (made + "/registry").c_str(), 1);
        setenv("VX_SYSTEM_DIR", (made + "/system").c_str(), 1);
        return made;
    }();
    return dir;
}

inline std::string put_file(const char* name, const uint8_t* data, size_t size) {
    std::string path = scratch() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        if (write(fd, data, size) < 0) {
        }
        close(fd);
    }
    return path;
}

}  // namespace xbfuzz
