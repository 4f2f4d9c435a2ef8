// cf texts come from files and from the network: the reader must never
// crash, and whatever it accepts the writer must give back so that reading
// the written text again gives the same handle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib.h"

namespace {

constexpr cf_key_def kTable[] = {
    {1, "Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {2, "name", CF_TYPE_STRING, "default", 0, 1, nullptr},
    {3, "count", CF_TYPE_INT, nullptr, 5, 1, nullptr},
    {4, "active", CF_TYPE_BOOL, nullptr, 1, 1, nullptr},
    {5, "size", CF_TYPE_BIG_INT, "12", 0, 1, nullptr},
    {6, "list", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {7, "numbers", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {8, "switches", CF_TYPE_ML_BOOL, nullptr, 0, 1, nullptr},
    {9, "password", CF_TYPE_STRING, nullptr, 0, 3, nullptr},
    {10, "secrets", CF_TYPE_ML_STRING, nullptr, 0, 3, "phrase"},
};

std::string render(conf_handle* h) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(h, &buffer, &length)) __builtin_trap();  // read, so writable
    std::string text(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    return text;
}

void round_trip(bool bound, const std::string& text) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    if (bound) conf_set_table(h, kTable, sizeof kTable / sizeof kTable[0]);
    if (conf_read_buffer_to_handle(h, text.c_str())) {
        std::string first = render(h);
        conf_handle* again = nullptr;
        conf_allocate_handle(&again);
        if (bound) conf_set_table(again, kTable, sizeof kTable / sizeof kTable[0]);
        if (!conf_read_buffer_to_handle(again, first.c_str())) __builtin_trap();
        if (render(again) != first) __builtin_trap();
        conf_free_handle(&again);
    }
    conf_free_handle(&h);
    err_clear_error_stack();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\xFF');
    round_trip(false, text);
    round_trip(true, text);
    return 0;
}
