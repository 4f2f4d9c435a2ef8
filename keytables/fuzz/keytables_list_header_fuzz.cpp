// The snapshot list check over arbitrary lists: every line read whole, the
// result and duration consistent with what the list says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("list", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    int duration = 7;
    int result = check_list_header(name.c_str(), &duration);
    close(fd);
    if (result != 0 && result != 1) std::abort();
    if (result == 0 && duration != -1 && err_get_stack_depth() == 0) std::abort();
    // A list that starts incomplete never passes.
    if (size >= 5 && std::memcmp(data, "INCOM", 5) == 0 && result != 0) std::abort();
    return 0;
}
