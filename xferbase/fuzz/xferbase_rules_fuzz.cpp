// Outside bytes as a rules file: a check reads every line and ends with a
// verdict or an error, never a crash.
#include <cstring>
#include <string>

#include "xb_fuzz_support.h"
#include "xferbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("hook") != std::string::npos) return 0;  // would run programs
    std::string path = xbfuzz::put_file("rules", data, size);
    static const unsigned char local[4] = {10, 0, 0, 1};
    static const unsigned char peer[4] = {10, 0, 0, 2};
    pr_init_params();
    pr_set_l_password_check(nullptr);
    pr_set_sec_file(path.c_str());
    pr_check_security("here", local, "peer", "user", "group", "pnode", peer, "tnode", "tuser",
                      "tgroup", "luser", nullptr, "ZEPHLANE", "rappl", "data-in", "/x", "code",
                      "class", PR_READ | PR_AUTHENTICATED);
    pr_cli_get_value(PR_Q_APPROVED, 'Q', nullptr);
    err_clear_error_stack();
    return 0;
}
