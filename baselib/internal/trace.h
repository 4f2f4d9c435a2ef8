// Tracing from inside the library: one line under one mask bit of the
// calling thread (0 to 63), without touching the thread's scratch mask.
#pragma once

#include "baselib/debug.h"

// True when a line under `bit` would be written on this thread.
bool vx_trace_enabled(int bit);
void vx_trace(int bit, const char* format, ...) __attribute__((format(printf, 2, 3)));
