// The job files that leave the store's private directory: a job deleted,
// or moved on from one part of the store to the next. The interface
// server's cache keeps a parsed copy of every job file a client listed
// (some 75 KB each); the copies of files that went are dropped at once
// rather than at the cache's timed scan, minutes later.
#pragma once

#include <string>

namespace jobplanner {

class JobFileWatch {
  public:
    explicit JobFileWatch(const std::string& private_dir);
    ~JobFileWatch();
    JobFileWatch(const JobFileWatch&) = delete;
    JobFileWatch& operator=(const JobFileWatch&) = delete;

    // False when the directory cannot be watched (the timed scan is left);
    // error() tells why.
    bool watching() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Drops the cache's entries of the job files that went since the last
    // look; true when some went. Never waits.
    bool forget_gone_job_files();

  private:
    bool job_files_went();
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace jobplanner
