// The metabase script result reader over arbitrary files: every outcome a
// clean 0 or 1, a record read holds terminated texts within its capacities,
// and the judgement of any record leaves a reason when it fails.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("result", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    mb_script_res record{};
    int read = read_metabase_script_result_file(name.c_str(), &record);
    close(fd);
    if (read != 0 && read != 1) std::abort();
    if (read == 0) {
        // Nothing is left to free after a failed reading.
        if (record.sys_message != nullptr || record.advanced_message != nullptr) std::abort();
        if (err_get_stack_depth() == 0) std::abort();
        return 0;
    }
    if (record.status != 0 && record.status != 1) std::abort();
    if (strnlen(record.version, sizeof record.version) == sizeof record.version ||
        strnlen(record.metabase_key, sizeof record.metabase_key) == sizeof record.metabase_key)
        std::abort();
    int kind = size > 0 ? data[0] % 9 : 0;
    int checked = check_metabase_script_result(&record, kind);
    if (checked != record.status) std::abort();
    if (checked == 0 && err_get_stack_depth() == 0) std::abort();
    free_metabase_script_result(&record);
    return 0;
}
