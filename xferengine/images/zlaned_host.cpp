// The daemon's host program: its options become the daemon image's
// parameters. In daemon mode the image runs in a child process and reports
// its start over the runner's pipes; with -inetd the image serves one
// accepted connection in this process.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "images/images.h"
#include "xferengine.h"

namespace {

using namespace zl;

struct HostOptions {
    bool inetd = false;
    int socket = -1;
    int strict = 1;
    bool ssl = false;
    bool require_ssl = false;
    std::string cipher, ca_dir, ca_file, certificate, key, key_phrase;
    int key_phrase_fd = -1;
    bool user_mode = false;
    bool secured = false;
    int port = -1;
    std::string service;
    int interval = 5;
    int backlog = 16;
    int interface_address = -1;
    std::string trace;
    bool remote_trace = false;
    bool foreground = false;
    // The bounds before a logon; 0 leaves the daemon's setting.
    int max_connections = 0;
    int max_per_peer = 0;
    int logon_timeout = 0;
    int logon_fd = -1;
};

bool value_of(const std::string& arg, const char* name, std::string* value) {
    std::string prefix = std::string("-") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    *value = arg.substr(prefix.size());
    return true;
}

bool number_of(const std::string& text, int* value) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return false;
    *value = static_cast<int>(n);
    return true;
}

bool parse(int argc, char** argv, HostOptions* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string v;
        int n = 0;
        if (arg == "-inetd") {
            o->inetd = true;
        } else if (value_of(arg, "socket", &v) && number_of(v, &n)) {
            o->socket = n;
        } else if (value_of(arg, "nt_ppid", &v) || value_of(arg, "salt", &v)) {
            // The parent's id and the user-mode salt are informational here.
        } else if (arg == "-strict") {
            o->strict = 1;
        } else if (arg == "-nostrict") {
            o->strict = 0;
        } else if (arg == "-ssl") {
            o->ssl = true;
        } else if (arg == "-require_ssl") {
            o->ssl = true;
            o->require_ssl = true;
        } else if (value_of(arg, "encrypt", &v)) {
            o->ssl = true;
            o->cipher = v;
        } else if (value_of(arg, "ca_dir", &v)) {
            o->ca_dir = v;
        } else if (value_of(arg, "ca_file", &v)) {
            o->ca_file = v;
        } else if (value_of(arg, "certificate", &v)) {
            o->certificate = v;
        } else if (value_of(arg, "key", &v)) {
            o->key = v;
        } else if (value_of(arg, "key_phrase_fd", &v) && number_of(v, &n)) {
            o->key_phrase_fd = n;
        } else if (arg == "-nossl") {
            o->ssl = false;
        } else if (arg == "-mode=user") {
            o->user_mode = true;
        } else if (arg == "-secured") {
            o->secured = true;
        } else if (value_of(arg, "port", &v) && number_of(v, &n)) {
            o->port = n;
        } else if (value_of(arg, "service", &v)) {
            o->service = v;
        } else if (value_of(arg, "interval", &v) && number_of(v, &n) && n > 0) {
            o->interval = n;
        } else if (value_of(arg, "backlog", &v) && number_of(v, &n) && n > 0) {
            o->backlog = n;
        } else if (value_of(arg, "interface", &v)) {
            in_addr address{};
            if (inet_pton(AF_INET, v.c_str(), &address) != 1) return false;
            o->interface_address = static_cast<int>(address.s_addr);
        } else if (value_of(arg, "max_connections", &v) && number_of(v, &n) && n > 0) {
            o->max_connections = n;
        } else if (value_of(arg, "max_per_peer", &v) && number_of(v, &n) && n > 0) {
            o->max_per_peer = n;
        } else if (value_of(arg, "logon_timeout", &v) && number_of(v, &n) && n > 0) {
            o->logon_timeout = n;
        } else if (value_of(arg, "logon_fd", &v) && number_of(v, &n) && n > 2) {
            o->logon_fd = n;
        } else if (value_of(arg, "trace", &v)) {
            o->trace = v;
        } else if (arg == "-remote_trace") {
            o->remote_trace = true;
        } else {
            std::fprintf(stderr, "zlaned: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// The key phrase from the pipe the daemon handed over.
void read_key_phrase(HostOptions* o) {
    if (o->key_phrase_fd < 0) return;
    char buffer[1024];
    ssize_t got = read(o->key_phrase_fd, buffer, sizeof buffer - 1);
    if (got > 0) o->key_phrase.assign(buffer, static_cast<size_t>(got));
    wipe_bytes(buffer, sizeof buffer);
    close(o->key_phrase_fd);
}

void set_text(GAhandle handle, int id, const std::string& text) {
    if (!text.empty()) api_set_str_param(handle, id, text.c_str());
}

void set_parameters(GAhandle handle, const HostOptions& o) {
    api_set_int_param(handle, 0, o.inetd ? 1 : 0);
    set_text(handle, 1, o.trace);
    api_set_int_param(handle, 2, o.port);
    set_text(handle, 3, o.service);
    api_set_int_param(handle, 4, o.socket);
    api_set_int_param(handle, 6, o.remote_trace ? 1 : 0);
    api_set_int_param(handle, 12, o.strict);
    // 1 offers TLS, 2 takes no session without it.
    api_set_int_param(handle, 22, o.require_ssl ? 2 : (o.ssl ? 1 : 0));
    if (o.ssl) {
        set_text(handle, 16, o.cipher);
        set_text(handle, 17, o.ca_dir);
        set_text(handle, 18, o.ca_file);
        set_text(handle, 19, o.certificate);
        set_text(handle, 20, o.key);
        set_text(handle, 21, o.key_phrase);
    }
    api_set_int_param(handle, 41, o.user_mode ? 1 : 0);
    api_set_int_param(handle, 42, o.interval);
    api_set_int_param(handle, 43, o.backlog);
    api_set_int_param(handle, 44, o.interface_address);
    api_set_int_param(handle, 46, o.secured ? 1 : 0);
    if (o.max_connections > 0) api_set_int_param(handle, 48, o.max_connections);
    if (o.max_per_peer > 0) api_set_int_param(handle, 49, o.max_per_peer);
    if (o.logon_timeout > 0) api_set_int_param(handle, 50, o.logon_timeout);
    if (o.logon_fd >= 0) api_set_int_param(handle, 51, o.logon_fd);
}

// "DaemonRequireSsl"=1 in the engine's settings requires TLS as the option
// does; neither -nossl nor a missing -ssl weakens it.
void apply_settings(HostOptions* o) {
    if (engine_number("DaemonRequireSsl", 0) == 1) o->require_ssl = true;
    if (o->require_ssl) o->ssl = true;
}

int serve_connection(const HostOptions& o) {
    GAhandle handle = -1;
    if (!api_allocate_handle(&handle, API_KIND_SHR) ||
        !api_set_shr_image_name(handle, xferengine_library_path()) ||
        !api_set_shr_function(handle, 3)) {
        err_print_error_msg();
        return 1;
    }
    set_parameters(handle, o);
    api_wait_shr(handle);
    err_print_error_msg();
    return 1;
}

int start_daemon(const HostOptions& o) {
    GAhandle handle = -1;
    char directory[4096] = {};
    if (getcwd(directory, sizeof directory) == nullptr) std::strcpy(directory, "/");
    if (!api_allocate_handle(&handle, API_KIND_SHR_ASYNC) ||
        !api_set_shr_image_name(handle, xferengine_library_path()) ||
        !api_set_shr_function(handle, 3) ||
        !api_set_context(handle, env_get_current_username(), directory)) {
        err_print_error_msg();
        return 1;
    }
    api_set_str_param(handle, API_PAR_STARTER_KEY, "Zephlane\\CurrentVersion");
    api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0);
    set_parameters(handle, o);
    if (!api_go(handle) || !api_listen_on_channel(handle)) {
        std::fprintf(stderr, "zlaned: the daemon did not start: %s\n", err_get_error_msg());
        return 1;
    }
    int32_t status = 0;
    api_get_int_param(handle, 23, &status);
    const char* report = nullptr;
    api_get_str_param(handle, 24, &report);
    std::string text = report != nullptr ? report : "zlaned: the daemon did not start";
    int32_t pid = 0;
    api_get_int_param(handle, API_PAR_PID, &pid);
    api_close_pipes(handle);
    api_free_handle(handle);
    if (status != 1) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    std::printf("zlaned started (pid %d)\n", static_cast<int>(pid));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int zlaned_host_main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "-configure") == 0)
        return zl::zlaned_configure_main(argc, argv);
    HostOptions options;
    if (!parse(argc, argv, &options)) return 2;
    read_key_phrase(&options);
    apply_settings(&options);
    api_init();
    int rc = options.inetd ? serve_connection(options) : start_daemon(options);
    wipe_string(options.key_phrase);
    return rc;
}
