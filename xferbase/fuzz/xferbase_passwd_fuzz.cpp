// Outside bytes as the password file, then as its hash file: lookups scan
// or index them without reading out of bounds.
#include <string>

#include "xb_fuzz_support.h"
#include "xferbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        std::string dir = xbfuzz::scratch();
        return reg_set_key_value("Zephlane\\CurrentVersion", "Binaries Directory", REG_KIND_STRING,
                                 dir.c_str(), static_cast<uint32_t>(dir.size() + 1), 0, 0) != 0;
    }();
    if (!ready) return 0;
    std::string hash = xbfuzz::scratch() + "/cv_passwd.hash";
    unlink(hash.c_str());
    xbfuzz::put_file("cv_passwd", data, size);
    int found = 0;
    ps_check_record("user", &found);
    ps_check_login("user", "password", 0);
    // The same bytes as a hash file beside a small sound password file.
    static const uint8_t record[] = {0};
    xbfuzz::put_file("cv_passwd", record, 0);
    ps_add_record("user", "password", nullptr, 0, nullptr, nullptr, 0);
    xbfuzz::put_file("cv_passwd.hash", data, size);
    ps_check_login("user", "password", 0);
    ps_check_login("other", "password", 0);
    err_clear_error_stack();
    return 0;
}
