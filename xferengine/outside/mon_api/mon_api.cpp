// A stand-in of the outside monitor library: every routine answers with
// success; with VX_MON_API_LOG naming a file, each event is appended to it
// as one line.
#include "mon_api.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define MON_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Handle {
    int application = 0;
    int uid = 0;
    int parent_application = 0;
    int parent_uid = 0;
    std::string group;
};

// One line per event, appended in one write so that processes do not mix.
void log_line(const std::string& line) {
    const char* path = std::getenv("VX_MON_API_LOG");
    if (path == nullptr || *path == '\0') return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

const char* text(const char* value) {
    return value != nullptr ? value : "";
}

}  // namespace

MON_EXPORT int mon_api_init(void) {
    return 1;
}

MON_EXPORT int mon_api_clean(void) {
    return 1;
}

MON_EXPORT int mon_api_handle_allocate(mon_api_handle* handle, int) {
    if (handle == nullptr) return 0;
    *handle = new Handle();
    return 1;
}

MON_EXPORT int mon_api_handle_init(mon_api_handle handle) {
    return handle != nullptr ? 1 : 0;
}

MON_EXPORT void mon_api_handle_set_product(mon_api_handle handle, int application) {
    if (handle != nullptr) static_cast<Handle*>(handle)->application = application;
}

MON_EXPORT void mon_api_handle_set_monitoring_group(mon_api_handle handle, const char* group) {
    if (handle != nullptr) static_cast<Handle*>(handle)->group = text(group);
}

MON_EXPORT void mon_api_handle_set_defaults(mon_api_handle handle, int uid, int parent_application,
                                            int parent_uid, int, int) {
    if (handle == nullptr) return;
    auto* h = static_cast<Handle*>(handle);
    h->uid = uid;
    h->parent_application = parent_application;
    h->parent_uid = parent_uid;
}

MON_EXPORT int mon_api_handle_send_event_with_defaults(mon_api_handle handle, int code1, int code2,
                                                       int32_t*, int64_t, const char* description,
                                                       const char* data, int) {
    const auto* h = static_cast<const Handle*>(handle);
    char head[128];
    std::snprintf(head, sizeof head, "event app=%d uid=%d parent=%d/%d codes=%d,%d ",
                  h != nullptr ? h->application : 0, h != nullptr ? h->uid : 0,
                  h != nullptr ? h->parent_application : 0, h != nullptr ? h->parent_uid : 0, code1,
                  code2);
    log_line(std::string(head) + text(description) + (data != nullptr ? " data=" : "") +
             text(data));
    return 1;
}

MON_EXPORT void mon_api_handle_send_event(mon_api_handle, const mon_api_event* event) {
    if (event == nullptr) return;
    char head[160];
    std::snprintf(head, sizeof head, "explicit node=%s app=%d uid=%d codes=%d,%d ",
                  text(event->node), event->application, event->uid, event->code1, event->code2);
    log_line(std::string(head) + text(event->description));
}

MON_EXPORT int mon_api_handle_clean(mon_api_handle) {
    return 1;
}

MON_EXPORT int mon_api_handle_free(mon_api_handle handle) {
    delete static_cast<Handle*>(handle);
    return 1;
}
