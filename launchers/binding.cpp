#include "binding.h"

#include <syslog.h>

#include <cstdio>

namespace launchers {

namespace {

void report_unbound(bool to_syslog) {
    const char* message = loader_last_error();
    std::fputs(message, stderr);
    std::fflush(stderr);
    if (to_syslog) {
        openlog("Vantorix", LOG_PID, LOG_DAEMON);
        syslog(LOG_ERR, "%s", message);
        closelog();
    }
}

}  // namespace

void* bind_library(const char* file, const char* directory,
                   std::initializer_list<const char*> exports, bool to_syslog, int scope) {
    void* library = loader_load_library(file, directory, scope);
    for (const char* name : exports) {
        if (library != nullptr && loader_find_function(library, name) == nullptr) library = nullptr;
    }
    if (library == nullptr) report_unbound(to_syslog);
    return library;
}

}  // namespace launchers
