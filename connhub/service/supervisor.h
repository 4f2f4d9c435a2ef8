// The connection service's supervisor: keeps one worker process alive.
#pragma once

namespace connhub::service {

// Function 1 of the library: runs until the service is stopped (its exit
// event); a worker that ends is restarted, after a growing pause when it
// keeps ending soon after its start.
int hubservice_main();

// Deletes the kill file, and the pid file, waiting while it cannot yet be
// deleted.
void delete_kill_and_pid_files();

}  // namespace connhub::service
