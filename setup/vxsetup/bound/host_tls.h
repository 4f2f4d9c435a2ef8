#pragma once

#include "session.h"

namespace vxsetup {

// Makes the host's TLS files when its server certificate is missing.
bool make_host_tls_files(Session& session);

}  // namespace vxsetup
