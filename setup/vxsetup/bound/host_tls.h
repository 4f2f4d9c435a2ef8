#pragma once

#include <string>

#include "session.h"

namespace vxsetup {

// Makes the host's TLS files when its server certificate is missing, and
// the transfer engine's in <engine_dir>/ssl when the engine's server
// certificate is missing, both issued by the installation's authority.
bool make_host_tls_files(Session& session, const std::string& engine_dir);

}  // namespace vxsetup
