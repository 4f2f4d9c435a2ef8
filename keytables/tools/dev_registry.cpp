// Sets registry text values of HKEY_LOCAL_MACHINE, given as triples
// "key" "value name" "text", in the registry that VX_REGISTRY_DIR names.
// The build runs it to point a development tree's installation values at
// the build directory.
#include <cstdio>
#include <cstring>

#include "baselib.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: %s key value-name text [key value-name text ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 2 < argc; i += 3) {
        const char* text = argv[i + 2];
        if (!new_reg_set_key_value(argv[i], argv[i + 1], REG_SZ, text,
                                   static_cast<uint32_t>(std::strlen(text) + 1),
                                   REG_ROOT_LOCAL_MACHINE, 0)) {
            std::fprintf(stderr, "%s\n", err_get_error_msg());
            return 1;
        }
    }
    return 0;
}
