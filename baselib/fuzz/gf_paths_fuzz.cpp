// File specifications come from job definitions and command lines: taking
// them apart must never write past a buffer as long as the name itself,
// and a full name must fit the size it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

using Extractor = int (*)(const char*, char*);

// Text-only helpers; the ones that ask the disk run on the same input too.
const Extractor kExtractors[] = {
    gf_extract_text_filename,     gf_extract_filename,        gf_extract_file_extension,
    gf_extract_file_no_extension, gf_extract_text_path,       gf_extract_path,
    gf_extract_prev_dir,          gf_extract_remote_filespec, gf_extract_remote_node_name,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* spec = text.c_str();
    size_t length = std::strlen(spec);
    for (Extractor extract : kExtractors) {
        std::vector<char> out(length + 1);  // exactly as long as the rule says
        extract(spec, out.data());
    }
    std::vector<char> out(length + 1);
    gf_extract_text_path_with_sep(spec, out.data(), '/');
    gf_extract_text_filename_with_sep(spec, out.data(), ':');
    gf_is_full_path(spec);
    gf_is_streams(spec);
    gf_is_plain_text_sub_dir(spec, "/tmp");

    size_t room = size > 0 ? data[0] : 0;
    std::vector<char> full(room + 1);
    if (gf_expand_full_path(spec, full.data(), static_cast<int>(full.size())) == 1 &&
        std::strlen(full.data()) >= full.size()) {
        __builtin_trap();
    }
    int equal = 0;
    gf_compare_file_names(spec, "/tmp/x", &equal);
    err_clear_error_stack();
    return 0;
}
