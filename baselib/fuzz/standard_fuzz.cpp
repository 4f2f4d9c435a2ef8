// Outside texts as NT and Unix file specifications, standard texts and
// command streams, and as time frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"

namespace {

std::string take(char* text) {
    std::string copy = text != nullptr ? text : "";
    cv_free(&text);
    return copy;
}

// NT specifications without the separator table's codes and without "/",
// which NT names may hold but Unix reads as a separator.
bool plain(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == '/') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input.c_str();
    init_standard(STD_OS_NT);

    // Round trips through the Unix form settle: a degenerate path (an empty
    // drive or node) may lose its empty part once, nothing more.
    auto round_trip = [](const std::string& nt) {
        return take(std_convert_unix_to_nt(take(std_convert_nt_to_unix(nt.c_str())).c_str()));
    };
    std::string twice = round_trip(round_trip(text));
    if (plain(text) && round_trip(twice) != twice) std::abort();

    std::string standard = take(std_filespec_to_standard(text.c_str()));
    take(std_standard_to_filespec(standard.c_str(), 0));
    take(std_standard_to_filespec(text.c_str(), 1));
    take(convert_from_standard(take(convert_to_standard(text.c_str())).c_str(), 0));

    char* line = nullptr;
    standard_to_command(input.c_str(), &line, STD_OS_UNIX);
    cv_free(&line);

    zltime when = {1704700800, 0};
    int inside = tframe_time(text.c_str(), &when);
    if (inside < -1 || inside > 1) std::abort();
    err_clear_error_stack();
    return 0;
}
