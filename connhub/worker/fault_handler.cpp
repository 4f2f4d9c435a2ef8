// In debug mode (recovery off) a fault in the worker is written to the
// service log before the worker ends; with recovery on the system ends the
// worker and the supervisor starts a new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "service/service_log.h"
#include "worker/worker.h"

namespace connhub::worker {

namespace {

// Writes one dated line about a fatal signal to the service log and ends the process.
// install_fault_handler() does the work that a signal handler must not do (strings, time zone
// lookup) in advance and leaves the log path and UTC offset in two globals. on_fault() then builds
// its line in a stack buffer with the helpers below and issues it with a single write. A later
// install call switches between this handler and the system's default action.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Prepared before any fault: the handler may only call what is safe in a
// signal handler.
char g_log_path[4096];
// Seconds to add to UTC for local time, for example 3600 at UTC+1; it holds until the next install
// in debug mode.
long g_utc_offset = 0;

// Returns string literals only, so the handler allocates nothing. A signal sent by kill() carries
// code 0, which matches none of the named codes: SIGFPE then reads "Unknown", and SIGTRAP the
// breakpoint text.
const char* reason_of(int signal_number, int code) {
    switch (signal_number) {
        case SIGSEGV:
            return "The thread attempted to read from or write to a virtual address for which it "
                   "does not have the appropriate access.";
        case SIGBUS:
            return "The thread attempted to read or write data that is misaligned on hardware "
                   "that does not provide alignment.";
        case SIGILL:
            return code == ILL_PRVOPC
                       ? "The thread attempted to execute an instruction whose operation is not "
                         "allowed in the current machine mode."
                       : "Unknown";
        case SIGTRAP:
            return code == TRAP_TRACE ? "A trace trap or other single-instruction mechanism "
                                        "signaled that one instruction has been executed."
                                      : "A breakpoint was encountered.";
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return "The thread attempted to divide an integer value by an integer "
                           "divisor of zero.";
                case FPE_INTOVF:
                    return "The result of an integer operation caused a carry out of the most "
                           "significant bit of the result.";
                case FPE_FLTDIV:
                    return "The thread attempted to divide a floating-point value by a "
                           "floating-point divisor of zero.";
                case FPE_FLTOVF:
                    return "The exponent of a floating-point operation is greater than the "
                           "magnitude allowed by the corresponding type.";
                case FPE_FLTUND:
                    return "The exponent of a floating-point operation is less than the magnitude "
                           "allowed by the corresponding type.";
                case FPE_FLTRES:
                    return "The result of a floating-point operation cannot be represented "
                           "exactly as a decimal fraction.";
                case FPE_FLTINV:
                    return "This exception represents any floating-point exception not included "
                           "in this list.";
                case FPE_FLTSUB:
                    return "The thread attempted to access an array element that is out of "
                           "bounds.";
                default:
                    return "Unknown";
            }
        default:
            return "Unknown";
    }
}

// Decimal digits into the buffer, at least `width` of them.
char* put_number(char* at, long value, int width) {
    // Digits are collected last first and copied out in reverse. 5 with width 2 is stored as "5",
    // "0" and written as "05"; the do loop gives zero its one digit.
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    unsigned long rest =
        negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count < width) digits[count++] = '0';
    // The sign does not count towards the width: -5 with width 2 becomes "-05".
    if (negative) *at++ = '-';
    while (count > 0) *at++ = digits[--count];
    return at;
}

// Returns the new end and writes no terminating zero; neither put_ helper checks for room, so the
// caller's buffer must be large enough.
char* put_text(char* at, const char* text) {
    while (*text != '\0') *at++ = *text++;
    return at;
}

// The civil date of a day count since 1970 (proleptic Gregorian).
void civil_date(long days, long* year, int* month, int* day) {
    // Moves the origin to 1 March of year 0, so that a leap day falls at the end of a counted
    // year. Day 19675 becomes 739143: era 5, day of era 8658, year of era 23, day of year 258,
    // month index 8, which gives 14 November 2023.
    days += 719468;
    // 400 Gregorian years have 146097 days. The adjustment for negative counts makes the division
    // round down instead of towards zero.
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long day_of_era = days - era * 146097;
    long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    long month_index = (5 * day_of_year + 2) / 153;
    *day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    *month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

void on_fault(int signal_number, siginfo_t* info, void*) {
    // The parts are fixed phrases and a few numbers, which together stay far below this size.
    char line[1024];
    char* at = line;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long local = now.tv_sec + g_utc_offset;
    long year = 0;
    int month = 0;
    int day = 0;
    // Rounds down before 1970 too: local = -1 gives day -1, and the next step gives second 86399,
    // that is 23:59:59 on 31 December 1969.
    civil_date(local >= 0 ? local / 86400 : (local - 86399) / 86400, &year, &month, &day);
    long seconds = ((local % 86400) + 86400) % 86400;
    at = put_number(at, day, 2);
    *at++ = '/';
    at = put_number(at, month, 2);
    *at++ = '/';
    at = put_number(at, year, 4);
    at = put_text(at, ", ");
    at = put_number(at, seconds / 3600, 2);
    *at++ = ':';
    at = put_number(at, seconds / 60 % 60, 2);
    *at++ = ':';
    at = put_number(at, seconds % 60, 2);
    at = put_text(at, " EXCEPTION: in Thread ID: ");
    at = put_number(at, static_cast<long>(syscall(SYS_gettid)), 1);
    at = put_text(at, ", Reason:");
    at = put_text(at, reason_of(signal_number, info != nullptr ? info->si_code : 0));
    *at++ = '\n';
    // Opened without O_CREAT, so the log must exist already; if it cannot be opened, the line goes
    // to standard output.
    int fd = g_log_path[0] != '\0' ? open(g_log_path, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    ssize_t ignored = write(fd >= 0 ? fd : 1, line, static_cast<size_t>(at - line));
    (void)ignored;
    if (fd >= 0) close(fd);
    // Ends at once, without exit handlers or static destructors, which could touch the state that
    // has just faulted.
    _exit(1);
}

}  // namespace

void install_fault_handler(bool debug_mode) {
    struct sigaction action {};
    if (debug_mode) {
        std::string path = service::start_service_log();
        // The array is static and starts zeroed, and its last byte is never written, so a path cut
        // at 4095 characters is still terminated.
        std::strncpy(g_log_path, path.c_str(), sizeof g_log_path - 1);
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        g_utc_offset = local.tm_gmtoff;
        action.sa_sigaction = on_fault;
        // The default action is back in place as soon as the handler is entered, so the same
        // signal is not handled here twice.
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
    } else {
        action.sa_handler = SIG_DFL;
    }
    // Comes last, so the path and offset are in place before a fault can reach on_fault().
    for (int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace connhub::worker
