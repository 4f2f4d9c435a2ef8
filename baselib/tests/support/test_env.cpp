#include "test_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

StreamCapture::StreamCapture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    char name[] = "/tmp/vxcapture-XXXXXX";
    int capture = mkstemp(name);
    if (capture < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    saved_ = dup(fd_);
    dup2(capture, fd_);
    close(capture);
}

StreamCapture::~StreamCapture() {
    stop();
}

std::string StreamCapture::stop() {
    if (saved_ < 0) return {};
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::string content = read_file(path_);
    unlink(path_.c_str());
    return content;
}

}  // namespace vxtest
