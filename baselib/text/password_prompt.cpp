// The console password prompt. Its own source file because the C library
// declares a getpass of its own with a non-NULL prompt: that declaration
// must not be in sight here, or a NULL prompt could not be handled.
#include <cstdio>
#include <cstring>

#include "baselib/str_utils.h"
#include "strings_internal.h"
#include "terminal_input.h"
#include "trace.h"

#ifdef _UNISTD_H
#error "<unistd.h> declares getpass with a non-NULL prompt; keep it out of this file"
#endif

namespace {

constexpr int kTraceBit = 20;

void trace_terminal_failure(const vx::TerminalFailure& failure) {
    switch (failure.stage) {
        case vx::TerminalStage::kHandle:
            vx_trace(kTraceBit, "GetStdHandle failed with %d\n", failure.error);
            break;
        case vx::TerminalStage::kGetMode:
            vx_trace(kTraceBit, "GetConsoleMode failed with %d\n", failure.error);
            break;
        case vx::TerminalStage::kSetMode:
            vx_trace(kTraceBit, "SetConsoleMode failed with %d\n", failure.error);
            break;
        case vx::TerminalStage::kNone:
            break;
    }
}

}  // namespace

char* getpass(const char* prompt) {
    char* password = str_password_buffer();
    if (password == nullptr) return nullptr;
    explicit_bzero(password, vx::kPasswordSize);
    std::fputs(prompt != nullptr ? prompt : "", stdout);
    std::fflush(stdout);
    vx::TerminalFailure failure;
    if (!vx::read_word_without_echo(password, vx::kPasswordSize, failure)) {
        trace_terminal_failure(failure);
        return password;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return password;
}
