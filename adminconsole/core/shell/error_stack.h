// Keeping the calling thread's error stack across a call that may leave
// entries the caller has no use for (a registry read of an unset optional
// value): the stack is put back as it was when the keeper goes.
#pragma once

#include <vector>

#include "baselib/errors.h"

class ErrorStackKeeper {
  public:
    ErrorStackKeeper() {
        const err_stack_entry* entries = nullptr;
        int bytes = 0;
        int count = 0;
        if (err_get_stack_desc(&entries, &bytes, &count) && count > 0) {
            saved_.assign(entries, entries + count);
        }
    }
    ~ErrorStackKeeper() {
        err_set_stack_desc(saved_.data(), static_cast<int>(saved_.size() * sizeof(err_stack_entry)),
                           static_cast<int>(saved_.size()));
    }
    ErrorStackKeeper(const ErrorStackKeeper&) = delete;
    ErrorStackKeeper& operator=(const ErrorStackKeeper&) = delete;

  private:
    std::vector<err_stack_entry> saved_;
};
