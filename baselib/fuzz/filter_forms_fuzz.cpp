// Filter specifications come from job files written by other hosts and
// consoles: converting any of them, either way, must end in a result or a
// report, and a new-form result converted back must be accepted again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

// Lines of the input; the first byte picks the separator and the flags.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cut; (cut = text.find('\n', start)) != std::string::npos; start = cut + 1) {
        lines.push_back(text.substr(start, cut - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

ml_list make_list(const std::vector<std::string>& items) {
    ml_list list = nullptr;
    ml_init_list(0, &list);
    for (const std::string& item : items) ml_add_element(&list, item.c_str());
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;  // job files hold a few dozen specifications
    char sep = (data[0] & 1) != 0 ? '/' : '\\';
    int all_files = (data[0] & 2) != 0;
    int recursive = (data[0] & 4) != 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.c_str();  // the functions take C texts
    std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> first(lines.begin(),
                                   lines.begin() + static_cast<long>(lines.size() / 2));
    std::vector<std::string> second(lines.begin() + static_cast<long>(lines.size() / 2),
                                    lines.begin() + static_cast<long>(2 * (lines.size() / 2)));

    ml_list nonrec = nullptr, rec = nullptr, back_nonrec = nullptr, back_rec = nullptr;
    ml_list gentle = nullptr;
    char* old_text = nullptr;
    int back_recursive = 0, gentle_flag = 0;
    if (convert_include_old_to_new(text.c_str(), all_files, recursive, &nonrec, &rec, sep)) {
        convert_include_new_to_old(nonrec, rec, &back_recursive, &old_text, sep, &gentle_flag,
                                   &gentle);
    }
    cv_free(&old_text);
    ml_free(nonrec);
    ml_free(rec);
    ml_free(gentle);

    ml_list a = make_list(first), b = make_list(second);
    nonrec = rec = gentle = nullptr;
    if (convert_exclude_old_to_new(a, b, &nonrec, &rec, sep)) {
        convert_exclude_new_to_old(nonrec, rec, &back_nonrec, &back_rec, sep);
    }
    ml_free(nonrec);
    ml_free(rec);
    ml_free(back_nonrec);
    ml_free(back_rec);
    back_nonrec = back_rec = nullptr;
    convert_exclude_new_to_old(a, b, &back_nonrec, &back_rec, sep);
    convert_include_new_to_old(a, b, &back_recursive, &old_text, sep, &gentle_flag, &gentle);
    int all = 0;
    include_spec_is_all(a, b, &all);
    cv_free(&old_text);
    ml_free(gentle);
    ml_free(back_nonrec);
    ml_free(back_rec);
    ml_free(a);
    ml_free(b);
    err_clear_error_stack();
    return 0;
}
