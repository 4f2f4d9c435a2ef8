// The drive-mapping reader over any file text: sections, paths, lengths
// and enciphered values as a file may hold them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "credtools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lp_passwd_util_params* params = [] {
        setenv("VX_REGISTRY_DIR", "/nonexistent-vx-fuzz-registry", 1);
        auto* p = new lp_passwd_util_params{};
        ml_add_element(&p->host_list, "server1");
        p->user_name = strdup("alice");
        p->domain_name = strdup("corp");
        p->old_password = strdup("old");
        p->new_password = strdup("new");
        return p;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\xFF');  // the buffer form ends in 0xFF
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    if (conf_read_buffer_to_handle(handle, text.c_str())) {
        int changed = 0;
        cf_update_passwd(handle, E_TKL_MAP_DRIVE_PASS | E_TKL_SERVICE_PASS, params, "map.cf",
                         &changed);
    }
    conf_free_handle(&handle);
    err_clear_error_stack();
    return 0;
}
