// What the password tools' modules share inside the library.
#pragma once

#include <openssl/crypto.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "credtools.h"

namespace credtools {

// One credential as a file holds it, the password in plain text.
struct Credential {
    std::string password;
    std::string machine;  // used when machine_included
    bool machine_included = false;
    std::string user;
    std::string domain;
};

// The decision on one credential; false with the reason on the stack.
bool update_needed(const Credential& credential, const lp_passwd_util_params& params, bool* needed);

// The enciphered text form and back, under the installation's key phrase.
bool encrypt(const std::string& plain, std::string* text);
bool decrypt(const std::string& text, std::string* plain);
std::string key_phrase();

// Pushes the facility's general error with the text; returns false.
bool fail_text(const std::string& text);

// "domain\user" split at its first backslash.
inline void split_account(const std::string& text, std::string* user, std::string* domain) {
    size_t slash = text.find('\\');
    if (slash == std::string::npos) {
        *user = text;
        domain->clear();
    } else {
        *domain = text.substr(0, slash);
        *user = text.substr(slash + 1);
    }
}

// Secrets leave memory cleared.
inline void wipe(std::string* secret) {
    if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
}
inline void wipe(char* secret) {
    if (secret != nullptr) OPENSSL_cleanse(secret, std::strlen(secret));
}

}  // namespace credtools
