// Settings of the installation in the registry key SOFTWARE\Vantorix.
#pragma once

#include <string>

namespace jobengine {

// The setting's text, or the fallback when it is absent or empty.
std::string setting_or(const char* name, const std::string& fallback);

}  // namespace jobengine
