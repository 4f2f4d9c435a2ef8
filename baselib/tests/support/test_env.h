// Helpers shared by the baselib tests.
#pragma once

#include <string>

namespace vxtest {

// A fresh temporary directory, removed with its contents when the object
// goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Everything the calling thread's code writes to a stdio stream between
// start() and stop(), by redirecting the stream's descriptor to a file.
class StreamCapture {
  public:
    explicit StreamCapture(int fd);
    ~StreamCapture();
    std::string stop();

  private:
    int fd_;
    int saved_ = -1;
    std::string path_;
};

}  // namespace vxtest
