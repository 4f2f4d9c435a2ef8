// cvpasswd: the transfer engine's password tool as the password database
// tool runs it (beside the engine's password file "cv_passwd", whose name
// it cannot share): "add|modify|remove <name> [-password=-] [-comment=<text>]
// [-system_password=-] [-temp]". A name or comment may be wrapped in
// parentheses. The secrets never come on the command line: each "=-" value
// is the next line of standard input, the password first. Exit 0 after
// the change, 1 when it failed (the reason on standard output).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "baselib.h"
#include "xferbase.h"

namespace {

struct Request {
    std::string command;
    std::string name;
    bool has_password = false;
    std::string password;
    bool has_system_password = false;
    std::string system_password;
    bool has_comment = false;
    std::string comment;
    bool temp = false;
};

std::string unwrapped(const std::string& value) {
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        return value.substr(1, value.size() - 2);
    return value;
}

bool parse(int argc, char** argv, Request* request) {
    if (argc < 3) return false;
    request->command = argv[1];
    request->name = unwrapped(argv[2]);
    for (int i = 3; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "-password=-") {
            request->has_password = true;
        } else if (word == "-system_password=-") {
            request->has_system_password = true;
        } else if (word.rfind("-comment=", 0) == 0) {
            request->has_comment = true;
            request->comment = unwrapped(word.substr(9));
        } else if (word == "-temp") {
            request->temp = true;
        } else {
            return false;
        }
    }
    return !request->name.empty();
}

bool next_line(std::string* value) {
    char* line = nullptr;
    if (!str_read_next_plain_line(stdin, &line) || line == nullptr) return false;
    *value = line;
    explicit_bzero(line, value->size());
    cv_free(&line);
    return true;
}

// The engine's cipher for the system password: the foundation's, with
// the pass phrase as key data.
int encipher(const unsigned char* in, int in_length, unsigned char* out, int* out_length,
             const char* cipher, const char* phrase, int phrase_length) {
    return cve_encrypt(in, in_length, out, out_length, cipher,
                       reinterpret_cast<const unsigned char*>(phrase), phrase_length);
}
int decipher(const unsigned char* in, int in_length, unsigned char* out, int* out_length,
             const char* cipher, const char* phrase, int phrase_length) {
    return cve_decrypt(in, in_length, out, out_length, cipher,
                       reinterpret_cast<const unsigned char*>(phrase), phrase_length);
}

int apply(const Request& r) {
    const char* password = r.has_password ? r.password.c_str() : nullptr;
    const char* comment = r.has_comment ? r.comment.c_str() : nullptr;
    const void* system = r.has_system_password ? r.system_password.c_str() : nullptr;
    int system_length = r.has_system_password ? static_cast<int>(r.system_password.size()) : 0;
    uint32_t flags = r.has_system_password ? PS_FLAG_ENCIPHER : 0;
    if (r.command == "add")
        return ps_add_record(r.name.c_str(), password, system, system_length, nullptr, comment,
                             flags);
    if (r.command == "modify")
        return ps_modify_record(r.name.c_str(), password, system, system_length, nullptr, comment,
                                flags, 0);
    if (r.command == "remove") {
        int found = 0;
        if (!ps_check_record(r.name.c_str(), &found)) return 0;
        if (!found) {
            err_add_error(ERR_GEN_GENERAL, ("no user <" + r.name + ">").c_str());
            return 0;
        }
        return ps_remove_record(r.name.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    umask(077);
    err_init();
    Request request;
    if (!parse(argc, argv, &request)) {
        std::printf(
            "usage: cvpasswd add|modify|remove <name> [-password=-] [-comment=<text>] "
            "[-system_password=-] [-temp]\n");
        return 1;
    }
    if ((request.has_password && !next_line(&request.password)) ||
        (request.has_system_password && !next_line(&request.system_password))) {
        std::printf("cvpasswd: a value is missing on standard input\n");
        return 1;
    }
    ps_set_encrypt_routine(encipher, decipher);
    ps_set_temp_work_mode(request.temp ? 1 : 0);
    int ok = apply(request);
    explicit_bzero(request.password.data(), request.password.size());
    explicit_bzero(request.system_password.data(), request.system_password.size());
    if (!ok) {
        std::printf("cvpasswd: %s\n", err_get_error_msg());
        return 1;
    }
    return 0;
}
