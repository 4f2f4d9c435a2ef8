// The plainest service there is: waits for its exit event and ends. Writes
// "started" into the file its first argument names once the event is open.
#include <fcntl.h>
#include <unistd.h>

#include "platform/event.h"
#include "platform/service.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    namespace service = vx::platform::service;
    vx::platform::event::NamedEvent exit_event;
    if (!exit_event.open(service::exit_event_name(service::own_service_name()))) return 3;
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = write(fd, "started\n", 8);
        (void)written;
        close(fd);
    }
    return exit_event.wait(-1) == vx::platform::event::WaitResult::kSignalled ? 0 : 4;
}
