// The TCP port of the scheduler's interface server.
#pragma once

#include <cstdint>

namespace plantables {

// The service named by the registry value ScdServiceName (a service name,
// or a port number written in digits), else the service
// "vantorix$scheduler", else 8908. A named service that cannot be resolved
// is a failure: no default applies then.
int sched_port_number(uint16_t* port);

}  // namespace plantables
