// What the file-list commands do with a list: mail it through the e-mail
// sender, or run it.
#pragma once

#include <cstdio>
#include <string>

namespace logdigest {

// Where the commands' trace goes ("transfer_extractor.log"), when on.
class Trace {
  public:
    ~Trace();
    // Opens the trace file empty; false (errno set) when it cannot.
    bool open(const std::string& path);
    bool on() const { return file_ != nullptr; }
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    FILE* file_ = nullptr;
};

struct MailRequest {
    std::string working_dir;
    std::string list_path;
    std::string recipient;
    bool full = true;      // subject with the job name, copy in the working
                           // directory, the sender waited for
    std::string job_name;  // full command only
};

// Mails the list to one recipient; false when it could not be prepared or
// the sender failed. wait_seconds bounds the simple command's wait.
bool mail_list(const MailRequest& request, Trace* trace, int wait_seconds = 60);

// Runs the list with /bin/sh in the working directory, its output logged to
// exec_transfer_extractor.log there. False when it cannot be started or has
// not ended within wait_seconds (it is then stopped).
bool execute_list(const std::string& list_path, const std::string& working_dir,
                  int wait_seconds = 60);

}  // namespace logdigest
