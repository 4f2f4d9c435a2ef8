// A stand-in for the password database tool as the tests of the valid-user
// views need it: "add -username=<u> [-domain=<d>] [-encrypted_password]
// [-password=-] [-system_password=-] -apply_to_wan_transport
// -write_to_temp", the values on standard input (password line first),
// enciphered under the cf engine's default phrase. The record goes to the
// temporary password file, and a line "<user>" to the transfer engine's
// temporary password file. A value ending in a blank or line end, or
// holding a double quote, ends it with 1. Its arguments are appended, one
// a line, to the file VX_TEST_CREDSTORE_ARGS names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

std::string unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

bool next_value(bool enciphered, std::string* value) {
    char* line = nullptr;
    if (!str_read_next_plain_line(stdin, &line) || line == nullptr) return false;
    std::string text = line;
    cv_free(&line);
    if (!enciphered) {
        *value = text;
        return true;
    }
    char* plain = nullptr;
    if (!conf_decrypt_string(text.c_str(), "Devidi", &plain)) return false;
    *value = plain;
    cv_free(&plain);
    return true;
}

bool invalid(const std::string& value) {
    return !value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n' ||
                              value.find('"') != std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* log = std::getenv("VX_TEST_CREDSTORE_ARGS")) {
        if (FILE* out = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    std::string user, domain, password, system_password;
    bool enciphered = false, wants_password = false, wants_system = false, wan = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-username=", 0) == 0) user = unquoted(arg.substr(10));
        if (arg.rfind("-domain=", 0) == 0) domain = unquoted(arg.substr(8));
        if (arg == "-encrypted_password") enciphered = true;
        if (arg == "-password=-") wants_password = true;
        if (arg == "-system_password=-") wants_system = true;
        if (arg == "-apply_to_wan_transport") wan = true;
    }
    if ((wants_password && !next_value(enciphered, &password)) ||
        (wants_system && !next_value(enciphered, &system_password))) {
        std::printf("ERROR: cannot read the values.\n");
        return 1;
    }
    for (const std::string* value : {&user, &domain, &password, &system_password}) {
        if (invalid(*value)) {
            std::printf("The value of user <%s> is invalid, it ends in a blank.\n", user.c_str());
            return 1;
        }
    }
    if (password.empty() && system_password.empty()) {
        std::printf("ERROR: user missing password.\n");
        return 1;
    }
    std::string name = domain.empty() ? user : user + "@" + domain;
    if (!vxp_add_record(name.c_str(), password.empty() ? nullptr : password.c_str(),
                        system_password.empty() ? nullptr : system_password.c_str(), nullptr,
                        0x10)) {
        std::printf("%s\n", err_get_error_msg());
        return 1;
    }
    if (wan) {
        const char* engine = keytables_get_cv_password_temp_file_name();
        FILE* out = engine != nullptr ? std::fopen(engine, "a") : nullptr;
        if (out == nullptr) return 1;
        std::fprintf(out, "%s\n", name.c_str());
        std::fclose(out);
    }
    return 0;
}
