// A controls library for the registration tests: built once without the
// registration export and once for each answer it is to give. The
// succeeding one leaves a mark file (named by VX_REGISTER_MARK) to show it
// was called.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifdef VX_REGISTER_RESULT
extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
    const char* mark = std::getenv("VX_REGISTER_MARK");
    if (mark != nullptr) {
        int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    return VX_REGISTER_RESULT;
}
#else
extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow() {
    return 0;
}
#endif
