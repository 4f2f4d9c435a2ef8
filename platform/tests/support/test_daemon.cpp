// A daemon for the service tests. Writes "started <service> <cwd>" into the
// file named by its first argument once its exit event is open, waits for
// the event and writes "stopped". With "deaf" as second argument it never
// opens the event and only ends on a signal.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/event.h"
#include "platform/service.h"

namespace service = vx::platform::service;

namespace {

void note(const char* path, const std::string& line) {
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    bool deaf = argc > 2 && std::strcmp(argv[2], "deaf") == 0;
    std::string name = service::own_service_name();
    vx::platform::event::NamedEvent exit_event;
    if (!deaf && !exit_event.open(service::exit_event_name(name))) return 3;
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) return 4;
    note(argv[1], "started " + name + " " + cwd);
    if (deaf) {
        for (;;) pause();
    }
    if (exit_event.wait(-1) != vx::platform::event::WaitResult::kSignalled) return 5;
    note(argv[1], "stopped");
    return 0;
}
