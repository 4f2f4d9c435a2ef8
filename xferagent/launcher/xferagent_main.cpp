// xferagent: opens the trace, takes its secrets, checks for a command line,
// binds the libraries by path and runs the agent's core. A library that
// cannot be bound ends the agent with exit code 101 before any file is
// touched.
//
// The job engine hands the command line (it carries the satellite's
// password) through the pipe VX_JOB_SECRETS_FD names, never in the
// environment; an agent started by hand may still give the command line in
// ZLANE_COMMAND_LINE. The host's client key stays with the stage's key
// agent, whose socket the engine passes on (VX_JOB_KEY_AGENT_FD): it signs
// the agent's handshakes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/key_agent.h"
#include "platform/loader.h"
#include "platform/secret_pipe.h"
#include "xferagent.h"

namespace {

constexpr int kTraceNotOpened = 1;
constexpr int kLibraryNotLoaded = 101;

// Where the early messages go: the trace when it is on, else standard output.
FILE* message_stream(FILE* trace) {
    return trace ? trace : stdout;
}

// VANTORIX_TRACE set: trace on; a value names the file appended to, an
// empty value traces to standard error.
bool open_trace(FILE** trace) {
    *trace = nullptr;
    const char* name = getenv("VANTORIX_TRANSFER_TRACE");
    if (!name) return true;
    if (*name == '\0') {
        *trace = stderr;
    } else {
        *trace = fopen(name, "ae");
        if (!*trace) {
            fprintf(stderr, "error opening vantorix transfer log file: %s\n", strerror(errno));
            return false;
        }
    }
    fprintf(*trace, "%s\n", std::string(81, '-').c_str());
    fflush(*trace);
    return true;
}

void close_trace(FILE* trace) {
    if (trace && trace != stderr) fclose(trace);
}

// Binds one library with its exports visible to the libraries bound after it.
void* bind(const char* file, const char* failure, FILE* trace) {
    void* library = loader_load_library(file, nullptr, LOADER_GLOBAL);
    if (!library) {
        fputs(failure, message_stream(trace));
        if (trace) fprintf(trace, "%s\n", loader_last_error());
    }
    return library;
}

template <typename Function>
bool find(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(loader_find_function(library, name));
    return *function != nullptr;
}

// The command line from the secrets, else from the environment.
bool command_line_of(const vx::platform::HandedSecrets& secrets, std::string* line) {
    if (const std::string* handed = secrets.find("command")) {
        *line = *handed;
        return true;
    }
    const char* command = getenv("ZLANE_COMMAND_LINE");
    if (!command) return false;
    *line = command;
    return true;
}

// Takes the stage's key agent, when the engine passed one on.
bool take_key_agent(void* baselib) {
    using Take = int (*)(const char*);
    Take take = nullptr;
    if (std::getenv(vx::platform::key_agent::kVariable) == nullptr) return true;
    return find(baselib, "cve_take_key_agent", &take) &&
           take(vx::platform::key_agent::kVariable) != 0;
}

struct CommandLine {
    std::string text;
    ~CommandLine() { explicit_bzero(text.data(), text.size()); }
};

}  // namespace

int main() {
    FILE* trace = nullptr;
    if (!open_trace(&trace)) return kTraceNotOpened;
    vx::platform::HandedSecrets secrets;
    secrets.take("VX_JOB_SECRETS_FD");
    CommandLine command_line;
    if (!command_line_of(secrets, &command_line.text)) {
        fputs("no command line\n", message_stream(trace));
        close_trace(trace);
        return 0;
    }

    loader_init();
    void* baselib = nullptr;
    void* api_library = nullptr;
    void* core = nullptr;
    xferagent_api api{};
    int (*run)(const xferagent_api*, const char*, FILE*) = nullptr;
    bool bound = (baselib = bind("libbaselib.so", "failed to load baselib.dll\n", trace)) &&
                 bind("libkeytables.so", "failed to load keytables.dll\n", trace) &&
                 (api_library = bind("libxferapi.so", "failed to load xferapi.dll\n", trace)) &&
                 (core = bind("libxferagent.so", "failed to load xferagent.dll\n", trace));
    bound = bound &&
            find(api_library, "zlane_set_user_monitor_routine", &api.set_user_monitor_routine) &&
            find(api_library, "zlane_do_command", &api.do_command) &&
            find(api_library, "zlane_get_last_msg", &api.get_last_msg) &&
            find(core, "xferagent_run", &run);
    if (!bound) {
        if (api_library && core) fputs("failed to load xferapi.dll\n", message_stream(trace));
        close_trace(trace);
        return kLibraryNotLoaded;
    }
    // Without it a command under TLS fails on the key file, with its own
    // message.
    if (!take_key_agent(baselib) && trace) fputs("failed to take the key agent\n", trace);
    int code = run(&api, command_line.text.c_str(), trace);
    close_trace(trace);
    return code;
}
