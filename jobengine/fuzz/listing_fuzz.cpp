// The satellite's listing of its job directories comes from the other host:
// every line goes through get_job_id, which must take any bytes.
#include <keytables.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "jobengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static conf_handle* job = [] {
        err_init();
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(handle, 602, "satuser");
        return handle;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        char id[200];
        get_job_id(job, id, sizeof id, line.c_str());
        start = end + 1;
    }
    err_clear_error_stack();
    return 0;
}
