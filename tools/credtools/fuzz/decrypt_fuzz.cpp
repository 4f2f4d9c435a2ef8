// The enciphered password text as files and command lines hand it in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "credtools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        setenv("VX_REGISTRY_DIR", "/nonexistent-vx-fuzz-registry", 1);
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    char plain[3001];
    decrypt_passwd(text.c_str(), plain, sizeof plain);
    char small[8];
    decrypt_passwd(text.c_str(), small, sizeof small);
    return 0;
}
