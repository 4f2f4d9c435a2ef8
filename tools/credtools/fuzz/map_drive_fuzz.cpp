// The drive-mapping reader over any file text: sections, paths, lengths
// and enciphered values as a file may hold them.
#include <arpa/inet.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "credtools.h"

namespace {

// The machines a run knows by name, in place of the host's resolver: a
// fuzzed machine name must never become a query to a name server (each
// unknown one waited on the server, and the run took minutes). server2 is
// listed by its address only, so a credential naming it is matched through
// the lookup, as a real one would be.
int known_machine(const char* name, in_addr* address) {
    static const struct {
        const char* name;
        const char* address;
    } kMachines[] = {
        {"server1", "192.0.2.1"}, {"server2", "192.0.2.2"}, {"localhost", "127.0.0.1"}};
    for (const auto& machine : kMachines) {
        if (strcasecmp(name, machine.name) == 0)
            return inet_pton(AF_INET, machine.address, address);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lp_passwd_util_params* params = [] {
        setenv("VX_REGISTRY_DIR", "/nonexistent-vx-fuzz-registry", 1);
        env_set_host_lookup(known_machine);
        auto* p = new lp_passwd_util_params{};
        ml_add_element(&p->host_list, "server1");
        ml_add_element(&p->host_list, "192.0.2.2");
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
