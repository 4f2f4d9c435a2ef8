// Outside text through the string utilities: tokens, wildcards, paths,
// escapes, replacing, splitting and the UTF-8/UTF-16 conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

// The wide buffer holds one unit per input byte plus the NUL, which is enough because a UTF-8
// sequence never gives more UTF-16 units than it has bytes. Text that the first conversion refuses
// with null ends the trip early.
void round_trip(const std::string& text) {
    std::vector<char16_t> wide(text.size() + 1);
    if (MyMultiByteToWideChar(static_cast<int>(wide.size()), text.c_str(), wide.data()) ==
        nullptr) {
        return;
    }
    std::vector<char> narrow(text.size() + 1);
    if (MyWideCharToMultiByte(static_cast<int>(narrow.size()), wide.data(), narrow.data()) ==
            nullptr ||
        text != narrow.data()) {
        std::abort();  // valid UTF-8 must come back unchanged
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input.c_str();  // up to the first NUL
    // One input supplies both arguments of the two-text calls: five bytes split into two and
    // three, a single byte into an empty left half and a full right one.
    size_t split = text.size() / 2;
    std::string left = text.substr(0, split), right = text.substr(split);

    // The tokenizer takes a writable pointer, so it works on a copy and text stays whole for the
    // calls below.
    std::string tokens = text;
    str_init_tokens(tokens.data());
    for (int keep = 0; str_get_next_token(keep) != nullptr; keep ^= 1) {
    }

    match_wildcard_with_strike(left.c_str(), right.c_str(), split % 2, split % 3 == 0);
    const char* pattern_rest = nullptr;
    const char* name_rest = nullptr;
    str_iterative_match_wildcard(left.c_str(), right.c_str(), 0, &pattern_rest, &name_rest);
    str_file_name_iterative_strcmp(left.c_str(), right.c_str(), 0);
    int answer = 0;
    str_is_sub_dir_with_case_sensitive_and_equal_option(left.c_str(), right.c_str(), 1, '\\', 1,
                                                        &answer);

    str_wrap_for_cli(text.c_str(), 1);
    char* replaced = nullptr;
    int flag = 0;
    // An empty left half would give an empty search string, so the call is skipped. Otherwise the
    // one or two bytes searched for begin the text itself, and at least one match exists.
    if (!left.empty()) {
        str_replace_string_in_string(text.c_str(), &replaced, left.substr(0, 2).c_str(),
                                     right.c_str(), 0, &flag);
    }

    ml_list list = nullptr;
    if (str_convert_string_to_list_with_sep(text.c_str(), ';', &list)) ml_free(list);
    list = nullptr;
    if (str_convert_string_to_list(text.c_str(), &list)) ml_free(list);

    round_trip(text);
    // The extra zeroed unit ends the string. With size 5, three units are made, four bytes are
    // copied and the odd byte is dropped.
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, size / 2 * 2);
    // A single UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for
    // two units.
    std::vector<char> out(units.size() * 3 + 1);
    MyWideCharToMultiByte(static_cast<int>(out.size()), units.data(), out.data());
    err_clear_error_stack();
    return 0;
}
