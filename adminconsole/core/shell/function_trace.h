// A console function's entry and exit lines in the console's trace: made
// at the function's start, it writes "->name" and, when it goes out of
// scope on any path, "<-name".
#pragma once

#include "baselib/debug.h"
#include "core/shell/edition_words.h"

class FunctionTrace {
  public:
    explicit FunctionTrace(const char* name) : name_(name) {
        new_dbg_str(kConsoleTraceMask, "->%s\n", name_);
    }
    ~FunctionTrace() { new_dbg_str(kConsoleTraceMask, "<-%s\n", name_); }
    FunctionTrace(const FunctionTrace&) = delete;
    FunctionTrace& operator=(const FunctionTrace&) = delete;

  private:
    const char* name_;
};
