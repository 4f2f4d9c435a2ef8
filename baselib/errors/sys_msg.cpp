// System error texts and error classes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "module_frame.h"

namespace {

// Turns errno values into prefixed message texts and tells whether the current error text belongs
// to given error classes. Both message getters go through make_message, which builds the text in a
// state record obtained from sysmsg_local_vars. Classification works on text, not numbers:
// is_error_type_error searches what err_get_error_msg returns for code words such as LNX_2, the
// same shape as the heads make_message writes.
constexpr size_t kLastMessageMax = 199;

struct SysMsgState {
    std::string current;  // replaced by every call
    // A copy apart from current, so a later get_system_error_message does not change the text
    // sm_get_last_sys_message returned.
    char last_message[kLastMessageMax + 1] = {};
};

}  // namespace

VX_MODULE_FRAME(sysmsg, SysMsgState, vx::kSlotSysMsg)

namespace {

const char kEmpty[] = "";

const char* prefix_for(int source) {
    return source == SYSMSG_CRT ? "WU_" : "LNX_";
}

std::string errno_wording(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? text : "";
}

void trim_line_end(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
}

// The result points into state->current, so it holds only until the next message is made or the
// state is cleared; callers must not free it.
const char* make_message(SysMsgState* state, int code, int source) {
    std::string wording = errno_wording(code);
    trim_line_end(wording);
    // A code without wording gives the static empty string instead of a bare number, and current
    // keeps its earlier text.
    if (wording.empty()) return kEmpty;
    char head[32];
    std::snprintf(head, sizeof head, "%s%d ", prefix_for(source), code);
    state->current.assign(head).append(wording);
    trim_line_end(state->current);
    return state->current.c_str();
}

// Code words of each class, by prefix; a class without an equivalent on a
// host kind has no word for that prefix.
struct ErrorClass {
    int bit;
    // Slots left out of an initializer are null, which is why the scan tests each word before
    // using it.
    const char* words[12];
};

const ErrorClass kClasses[] = {
    {SYSMSG_CLASS_FILE_NOT_FOUND,
     {"W_2", "TRU_2", "AIX_2", "SCO_2", "BSD_2", "LNX_2", "HP_2", "S2SP_2", "WU_2", "S2X86_2",
      "U_2"}},
    {SYSMSG_CLASS_PATH_NOT_FOUND,
     {"W_3", "TRU_2", "AIX_2", "SCO_2", "BSD_2", "LNX_2", "HP_2", "S2SP_2", "WU_2", "S2X86_2",
      "U_2"}},
    {SYSMSG_CLASS_ACCESS_DENIED,
     {"W_5", "TRU_13", "AIX_13", "SCO_13", "BSD_13", "LNX_13", "HP_13", "S2SP_13", "WU_13",
      "S2X86_13", "U_13"}},
    {SYSMSG_CLASS_DRIVE_NOT_FOUND, {"W_15"}},
    {SYSMSG_CLASS_DEVICE_NOT_FOUND,
     {"W_20", "TRU_19", "AIX_19", "SCO_19", "BSD_19", "LNX_19", "HP_19", "S2SP_19", "WU_19",
      "S2X86_19", "U_19"}},
    {SYSMSG_CLASS_NO_MESSAGE_TEXT, {"W_317"}},
    {SYSMSG_CLASS_SHARING_VIOLATION, {"W_32"}},
    {SYSMSG_CLASS_LOCK_VIOLATION, {"W_33"}},
    {SYSMSG_CLASS_USER_NOT_FOUND, {"W_2221"}},
};

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A code word counts only as a whole: not preceded by a word character
// (so "U_2" is not found inside "WU_2") and not followed by a digit (so
// "LNX_2" is not found in "LNX_28").
bool contains_code_word(const char* text, const char* word) {
    size_t length = std::strlen(word);
    // Going on from at + 1 lets a later hit count after a rejected one: in "WU_2 U_2" the U_2
    // inside WU_2 is refused, the second one matches.
    for (const char* at = std::strstr(text, word); at != nullptr; at = std::strstr(at + 1, word)) {
        bool starts = at == text || !is_word_char(at[-1]);
        // Never past the text: after a match of length characters this is at worst the terminator,
        // which is no digit.
        char next = at[length];
        if (starts && !(next >= '0' && next <= '9')) return true;
    }
    return false;
}

}  // namespace

const char* get_system_error_message(int code, int source) {
    SysMsgState* state = sysmsg_local_vars();
    if (state == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "generate_sys_err_message_intern", "local variables");
        return kEmpty;
    }
    return make_message(state, code, source);
}

const char* sm_get_last_sys_message() {
    // Taken before anything else, since the calls below may change errno.
    int code = errno;
    SysMsgState* state = sysmsg_local_vars();
    if (state == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "sm_get_last_sys_message", "local variables");
        return kEmpty;
    }
    // Longer texts are cut to kLastMessageMax bytes; a code without wording leaves an empty string
    // here.
    std::snprintf(state->last_message, sizeof state->last_message, "%s",
                  make_message(state, code, SYSMSG_SYSTEM));
    return state->last_message;
}

int sys_msg_init() {
    SysMsgState* state = sysmsg_local_vars();
    if (state == nullptr) return 0;
    state->current.clear();
    return 1;
}

int sys_msg_clean() {
    SysMsgState* state = sysmsg_local_vars();
    if (state == nullptr) return 0;
    // The swap gives the string's storage back, which clear() need not do; pointers returned
    // earlier from current end here.
    std::string().swap(state->current);
    return 1;
}

// classes is a bit mask, and one matching class among those asked for is enough for 1.
int is_error_type_error(int classes) {
    const char* text = err_get_error_msg();
    if (text == nullptr || *text == '\0') return 0;
    // This class has no row in kClasses; its mark is looked for as a plain substring, without the
    // whole-word test.
    if ((classes & SYSMSG_CLASS_NO_UNICODE_NAME) && std::strstr(text, "NOUNICOD") != nullptr)
        return 1;
    for (const ErrorClass& error_class : kClasses) {
        if (!(classes & error_class.bit)) continue;
        for (const char* word : error_class.words) {
            if (word != nullptr && contains_code_word(text, word)) return 1;
        }
    }
    return 0;
}

// Both arguments are ignored: the answer comes from the current error text alone.
int is_access_error(int, int) {
    return is_error_type_error(SYSMSG_CLASS_ACCESS_DENIED);
}

int is_file_not_found_error(int, int) {
    return is_error_type_error(SYSMSG_CLASS_FILE_NOT_FOUND);
}
