// A process-runner handle for a user program.
#pragma once

#include "baselib.h"

namespace connhub {

// Freed on every path; a handle marked to stay leaves its program running.
class RunHandle {
  public:
    RunHandle() = default;
    ~RunHandle() {
        if (handle_ > 0) api_free_handle(handle_);
    }
    RunHandle(const RunHandle&) = delete;
    RunHandle& operator=(const RunHandle&) = delete;
    bool allocate() { return api_allocate_handle(&handle_, API_KIND_USER) != 0; }
    void keep_running() {
        if (handle_ > 0) api_set_int_param(handle_, API_PAR_KILL_ON_FREE, 0);
    }
    GAhandle* out() { return &handle_; }
    GAhandle get() const { return handle_; }

  private:
    GAhandle handle_ = 0;
};

}  // namespace connhub
