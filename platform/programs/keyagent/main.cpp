// keyagent: holds the host's client keys for one job stage and signs its
// TLS handshakes. The scheduler (root) starts it with the stage's socket
// as descriptor 3 and its control socket as descriptor 4; the agent reads
// the keys itself, under their phrases from the root-only registry, and
// serves until the stage is over.
#include <baselib.h>
#include <keytables.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "key_store.h"

namespace {

namespace ka = vx::platform::key_agent;

// Takes a text keytables made, wiped.
std::string taken(char** text) {
    std::string value = *text != nullptr ? *text : "";
    if (*text != nullptr) explicit_bzero(*text, std::strlen(*text));
    keytables_free(text);
    return value;
}

// A key the installation does not have is left out: a stage that needs it
// fails on its own when it connects.
void add_host_key(vx::keyagent::KeyStore* store, const char* file, std::string phrase) {
    if (file != nullptr && *file != '\0' && access(file, F_OK) == 0 &&
        !store->add_file(file, phrase))
        std::fprintf(stderr, "keyagent: the client key %s cannot be read\n", file);
    explicit_bzero(phrase.data(), phrase.size());
}

// The phrase of the controller's alternative client key ("Color", as
// stored for the service's account), deciphered; empty when none is set.
std::string alternative_key_phrase() {
    char* value = nullptr;
    uint32_t count = 0;
    std::string plain;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "Color", &value, &count,
                              REG_ROOT_CURRENT_USER) &&
        value != nullptr && count > 1) {
        char* deciphered = nullptr;
        if (keytables_decipher_ssl_pass_phrase(value, &deciphered)) plain = taken(&deciphered);
    }
    if (value != nullptr) explicit_bzero(value, count);
    new_reg_free(&value);
    err_clear_error_stack();
    return plain;
}

}  // namespace

int main() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    if (!ka::is_agent_socket(ka::kServeFd)) {
        std::fputs("keyagent: descriptor 3 is no agent socket\n", stderr);
        return 2;
    }
    vx::keyagent::KeyStore store;
    char* default_phrase = keytables_get_ssl_default_pass_phrase(0);
    add_host_key(&store, keytables_get_ssl_default_client_key(), taken(&default_phrase));
    char* engine_key = keytables_get_engine_key_file(0);
    char* engine_phrase = keytables_get_engine_key_pass_phrase(0);
    add_host_key(&store, engine_key, taken(&engine_phrase));
    keytables_free(&engine_key);
    std::string phrase = alternative_key_phrase();
    store.set_load_phrase(phrase);
    explicit_bzero(phrase.data(), phrase.size());
    err_clear_error_stack();
    int control = ka::is_agent_socket(ka::kControlFd) ? ka::kControlFd : -1;
    return vx::keyagent::serve(ka::kServeFd, control, &store);
}
