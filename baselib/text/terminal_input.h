// Reading a word from the terminal on standard input with its echo off.
#pragma once

#include <cstddef>

namespace vx {

// Where reading without echo failed: standard input missing, its terminal
// mode unreadable, or the mode not settable.
enum class TerminalStage { kNone, kHandle, kGetMode, kSetMode };

struct TerminalFailure {
    TerminalStage stage = TerminalStage::kNone;
    int error = 0;  // errno of the failed call
};

// Turns the echo of standard input off, reads one line and keeps its first
// word (up to a blank or the line end, at most capacity - 1 bytes) in `out`,
// then restores the terminal mode, also when a terminating signal arrives
// meanwhile. Returns false (out empty) with the failing stage filled in.
bool read_word_without_echo(char* out, size_t capacity, TerminalFailure& failure);

}  // namespace vx
