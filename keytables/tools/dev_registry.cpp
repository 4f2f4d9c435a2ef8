// Sets registry text values of HKEY_LOCAL_MACHINE, given as triples
// "key" "value name" "text", in the registry that VX_REGISTRY_DIR names.
// The build runs it to point a development tree's installation values at
// the build directory.
//
// With --user-pass-phrase KEY NAME it instead keeps an SSL key pass phrase
// for the calling account, in the enciphered form the consoles store (the
// programs that read it refuse any other): the phrase is read from the
// first line of standard input, never from the command line.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

int store_user_pass_phrase(const char* key, const char* name) {
    std::string plain;
    if (!std::getline(std::cin, plain) || plain.empty()) {
        std::fprintf(stderr, "no pass phrase on standard input\n");
        return 2;
    }
    char* encoded = nullptr;
    int ok = keytables_encipher_ssl_pass_phrase(plain.c_str(), &encoded);
    explicit_bzero(plain.data(), plain.size());
    ok = ok && new_reg_set_key_value(key, name, REG_SZ, encoded,
                                     static_cast<uint32_t>(std::strlen(encoded) + 1),
                                     REG_ROOT_CURRENT_USER, 0);
    keytables_free(&encoded);
    if (!ok) {
        std::fprintf(stderr, "%s\n", err_get_error_msg());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--user-pass-phrase") == 0)
        return store_user_pass_phrase(argv[2], argv[3]);
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr,
                     "usage: %s key value-name text [key value-name text ...]\n"
                     "       %s --user-pass-phrase key value-name  (phrase on standard input)\n",
                     argv[0], argv[0]);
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
