// Shared helpers of the benchmark programs: settings read from the
// environment and a scratch directory under /tmp.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vxbench {

// The positive number the environment variable `name` holds, else `fallback`.
inline long setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atol(text) > 0 ? std::atol(text) : fallback;
}

// A fresh directory /tmp/vxbench-<topic>-XXXXXX, removed with all it holds
// when the object goes.
class ScratchDir {
  public:
    explicit ScratchDir(const char* topic) {
        std::string pattern = std::string("/tmp/vxbench-") + topic + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace vxbench
