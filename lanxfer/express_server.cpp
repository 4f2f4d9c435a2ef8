// The express server mode. The connection the connection server accepted
// comes either as an inherited descriptor (VX_SESSION_DESCRIPTOR) or, when
// the installation duplicates sockets, through the hand-over file named
// after this process in the attachment directory. The session itself is
// served by the connection server's own request handlers.
#include "express_server.h"

#include <baselib.h>
#include <connhub.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lanxfer {

namespace {

std::string variable(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

bool fail(const std::string& text) {
    err_add_text_error(text.c_str());
    return false;
}

// A descriptor number as the environment gives it: digits only, and a
// socket this process holds.
bool inherited_socket(int* socket) {
    std::string text = variable("VX_SESSION_DESCRIPTOR");
    char* end = nullptr;
    errno = 0;
    long number = text.empty() ? -1 : strtol(text.c_str(), &end, 10);
    struct stat facts {};
    if (number < 0 || number > 1 << 20 || errno != 0 || *end != '\0' ||
        fstat(static_cast<int>(number), &facts) != 0 || !S_ISSOCK(facts.st_mode)) {
        return fail("no session socket in VX_SESSION_DESCRIPTOR <" + text + ">");
    }
    *socket = static_cast<int>(number);
    return true;
}

// The duplicated socket, when the connection server left its hand-over
// file; else the inherited one.
bool session_socket(const std::string& attachments, int* socket) {
    std::string file = attachments + "/" + std::to_string(getpid());
    if (attachments.empty() || access(file.c_str(), F_OK) != 0) return inherited_socket(socket);
    int picked = -1;
    bool ok = cv_net_get_socket_from_file(&picked, file.c_str()) != 0;
    unlink(file.c_str());
    if (!ok) return fail("the session socket could not be taken from <" + file + ">");
    int inherited = -1;
    if (inherited_socket(&inherited) && inherited != picked) close(inherited);
    err_clear_error_stack();
    *socket = picked;
    return true;
}

bool serve(const std::string& attachments) {
    int socket = -1;
    if (!session_socket(attachments, &socket)) return false;
    cv_net_handle* connection = nullptr;
    if (!cv_net_allocate_handle(CV_NET_TCP, &connection)) {
        close(socket);
        return false;
    }
    cv_net_override_socket(connection, socket);
    // Without an attachment directory received files are staged in the
    // user's temporary directory.
    std::string staging = attachments.empty() ? variable("TMPDIR") : attachments;
    if (staging.empty()) staging = P_tmpdir;
    bool served = serve_express_session(connection, staging.c_str()) != 0;
    cv_net_free_handle(connection);
    return served;
}

// The reason of the failure, for the connection server to pass on.
void report(const std::string& error_file) {
    const char* text = err_get_error_msg();
    std::string reason = text != nullptr && *text != '\0' ? text : "the express session failed";
    if (error_file.empty()) {
        fprintf(stderr, "%s\n", reason.c_str());
        return;
    }
    FILE* file = gf_noninheritfopen(error_file.c_str(), "w");
    if (file == nullptr) return;
    fprintf(file, "%s\n", reason.c_str());
    fclose(file);
}

}  // namespace

int run_server() {
    err_init();
    gf_init();
    cv_net_init();
    if (serve(variable("VX_EXPRESS_SESSION_DIR"))) return 0;
    report(variable("VX_EXPRESS_DBG_FN"));
    return 1;
}

}  // namespace lanxfer
