// The inquiry request the console's installation holds
// (<config>/vx_basic_vars.dat, as the setup writes it), for tests whose
// installation the setup did not make.
#pragma once

#include <fstream>
#include <string>

#include "hub_test.h"

inline void WriteBasicVars(const hubtest::Installation& install) {
    const std::string key = "SOFTWARE\\Vantorix";
    std::ofstream out(install.path("config/vx_basic_vars.dat"), std::ios::trunc);
    out << "I os_type\n";
    for (const char* name : {"RootDir", "Version", "ArchType", "Validation"})
        out << "r " << key << "\\" << name << "\n";
    out << "I os_name\n"
        << "r " << key << "\\RootDir\n"
        << "r " << key << "\\HXB\\Validation\n"
        << "r " << key << "\\HXB\\Version\n";
}
