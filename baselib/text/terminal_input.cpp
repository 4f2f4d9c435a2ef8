// Reading a word from the terminal with its echo off. Kept apart from the
// string module: that one exports its own getpass, which <unistd.h> declares
// as well.
#include "terminal_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vx {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The mode to restore and the signal actions we displaced; one prompt at a
// time in the process (standard input is shared), guarded by prompt_lock().
struct termios g_saved_mode;
struct sigaction g_previous[kSignalCount];

std::mutex& prompt_lock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// A terminating signal while the echo is off: give the terminal its mode
// back, then let the signal take its earlier course.
void restore_on_signal(int signal_number) {
    int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal_number) sigaction(signal_number, &g_previous[i], nullptr);
    }
    raise(signal_number);
    errno = saved_errno;
}

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = restore_on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

void release_signals() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

// Echo off for the object's lifetime.
class EchoOff {
  public:
    bool start(TerminalFailure& failure) {
        if (fcntl(STDIN_FILENO, F_GETFL) < 0) return fail(failure, TerminalStage::kHandle);
        if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) {
            return fail(failure, TerminalStage::kGetMode);
        }
        struct termios quiet = g_saved_mode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        catch_signals();
        if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) {
            int error = errno;
            release_signals();
            errno = error;
            return fail(failure, TerminalStage::kSetMode);
        }
        active_ = true;
        return true;
    }

    ~EchoOff() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
        release_signals();
    }

  private:
    static bool fail(TerminalFailure& failure, TerminalStage stage) {
        failure.stage = stage;
        failure.error = errno;
        return false;
    }

    bool active_ = false;
};

// Reads to the end of the line; keeps the first word.
void read_word(char* out, size_t capacity) {
    size_t used = 0;
    bool in_word = true;
    for (;;) {
        char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        if (c == ' ' || c == '\t' || c == '\r') in_word = false;
        if (in_word && used + 1 < capacity) out[used++] = c;
    }
    out[used] = '\0';
}

}  // namespace

bool read_word_without_echo(char* out, size_t capacity, TerminalFailure& failure) {
    if (out == nullptr || capacity == 0) return false;
    out[0] = '\0';
    std::lock_guard<std::mutex> guard(prompt_lock());
    EchoOff echo_off;
    if (!echo_off.start(failure)) return false;
    read_word(out, capacity);
    return true;
}

}  // namespace vx
