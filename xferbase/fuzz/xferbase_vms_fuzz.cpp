// Outside text as a VMS file specification, and through the escape: the
// parser refuses or converts, and a converted form converts back.
#include <string>

#include "xferbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    std::string spec(reinterpret_cast<const char*>(data), size);
    if (spec.find('\0') != std::string::npos) return 0;
    init_standard(1);
    std_set_encoding_level(size & 1);
    char* standard = std_filespec_to_standard(spec.c_str());
    if (standard != nullptr) {
        char* back = std_standard_to_filespec(standard, 0);
        cv_free(&back);
    }
    cv_free(&standard);
    char* direct = std_standard_to_filespec(spec.c_str(), 0);
    cv_free(&direct);
    err_clear_error_stack();
    return 0;
}
