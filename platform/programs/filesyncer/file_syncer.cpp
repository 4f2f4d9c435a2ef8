// filesyncer: the connection server answers a file-sync client's log-on
// and hands its connection over: the socket number in VX_SESSION_DESCRIPTOR
// and the parameter "1". What a file-sync client says on that connection
// is its own business and nothing here defines it, so this host serves no
// synchronisation: the program takes the connection, notes it in the
// file-sync trace (server.conf's "File Sync Debug Mask" and "File sync
// Debug File", a name in the logs folder) and ends it at once, so the
// client learns at once that the session is over instead of waiting for an
// answer that never comes.
//
// Exit codes: 0 the connection was taken and closed, 2 the program was not
// started with a connection and the parameter "1".
#include "file_syncer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace filesyncer {
namespace {

constexpr int32_t kDebugMask = 10;
constexpr int32_t kDebugFile = 11;
constexpr uint32_t kTraceBit = 1u << 27;  // FILESYNCER

// The handed socket, or -1 when the variable names none.
int handed_socket() {
    const char* text = std::getenv("VX_SESSION_DESCRIPTOR");
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || number < 0 || number > INT_MAX) return -1;
    struct stat facts {};
    int socket = static_cast<int>(number);
    return fstat(socket, &facts) == 0 && S_ISSOCK(facts.st_mode) ? socket : -1;
}

std::string conf_text(conf_handle* conf, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(conf, constant, &value)) return "";
    return value != nullptr ? value : "";
}

// The trace settings of server.conf; without them nothing is traced.
void start_trace() {
    dbg_init_debug("FILESYNCER");
    const char* name = keytables_get_config_file_name();
    conf_handle* conf = nullptr;
    if (name != nullptr && access(name, F_OK) == 0 && conf_allocate_handle(&conf) &&
        conf_set_table(conf, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
        conf_set_lock_use_on_handle(conf, 1) && conf_read_file_to_handle(conf, name)) {
        std::string mask = conf_text(conf, kDebugMask);
        std::string file = conf_text(conf, kDebugFile);
        if (!mask.empty()) dbg_set_debug_mask_string(mask.c_str());
        // The setting names a file of the logs folder, never a place: the
        // program may run as root and an administrator may write the file.
        FILE* trace = file.empty()
                          ? nullptr
                          : dbg_open_trace_file(keytables_get_logs_dir(), file.c_str(), nullptr, 0);
        if (trace != nullptr) dbg_set_debug_output(trace);
    }
    if (conf != nullptr) conf_free_handle(&conf);
    err_clear_error_stack();
}

}  // namespace

int run(int argc, char** argv) {
    if (!err_init()) return 2;
    int socket = handed_socket();
    if (socket < 0 || argc != 2 || std::strcmp(argv[1], "1") != 0) {
        std::fprintf(stderr,
                     "filesyncer: start with the handed connection in VX_SESSION_DESCRIPTOR "
                     "and the parameter 1\n");
        return 2;
    }
    start_trace();
    new_dbg_str(kTraceBit,
                "filesyncer : session on socket %d closed: no file synchronisation "
                "is served on this host\n",
                socket);
    shutdown(socket, SHUT_RDWR);
    close(socket);
    dbg_close_debug_output();
    return 0;
}

}  // namespace filesyncer
