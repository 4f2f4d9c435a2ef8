// The standard-form helpers: conversions through the command-line library's
// standard form, keeping the last result per thread.
#include "core/std_acc.h"

#include <cstring>

#include "baselib.h"
#include "frame/module_frame.h"
#include "xferbase.h"

namespace {

struct StdAccState {
    char* last = nullptr;
    ~StdAccState() { std::free(last); }
};

ZL_MODULE_FRAME(std_acc, StdAccState)

// Keeps the library's result and hands the caller a copy of its own.
char* keep(char* result) {
    StdAccState* s = std_acc_local_vars();
    if (s == nullptr) {
        std::free(result);
        return nullptr;
    }
    std::free(s->last);
    s->last = result;
    if (result == nullptr) return nullptr;
    return strdup(result);
}

void drop_last() {
    StdAccState* s = std_acc_local_vars();
    if (s == nullptr) return;
    std::free(s->last);
    s->last = nullptr;
}

}  // namespace

int std_acc_init(int local_system) {
    drop_last();
    std_set_linux_names(local_system == STD_OS_UNIX ? 1 : 0);
    return init_standard(local_system);
}

char* std_acc_command_to_standard() {
    drop_last();
    return keep(command_to_standard(0));
}

char* std_acc_command_to_standard_overridden() {
    drop_last();
    return keep(command_to_standard(1));
}

char* std_acc_standard_to_command(const char* text, int mode) {
    drop_last();
    char* out = nullptr;
    if (!standard_to_command(text, &out, mode)) return nullptr;
    return keep(out);
}

char* std_acc_filespec_to_standard(const char* spec) {
    drop_last();
    return keep(std_filespec_to_standard(spec));
}

char* std_acc_standard_to_filespec(const char* text, int mode) {
    drop_last();
    return keep(std_standard_to_filespec(text, mode));
}

char* std_acc_convert_to_standard(const char* text) {
    drop_last();
    return keep(convert_to_standard(text));
}

char* std_acc_convert_from_standard(const char* text, int mode) {
    drop_last();
    return keep(convert_from_standard(text, mode));
}

void std_acc_clean(int with_library) {
    drop_last();
    if (with_library) std_clean();
}
