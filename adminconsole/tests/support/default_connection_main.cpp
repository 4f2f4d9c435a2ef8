// console_default_connection CENTER USER PASSWORD-FILE PORT: writes the
// calling user's default connection of the QMT console (TLS on that port,
// the connection dialog not shown at start), as the console itself keeps
// it, the password kept without asking. For the road's console start
// check; never installed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "shell/connection_defaults.h"
#include "test_env.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CENTER USER PASSWORD-FILE PORT\n", argv[0]);
        return 2;
    }
    g_consoleGlobals.appType = kEditionQMT;
    g_consoleGlobals.captureMessages = 1;
    new_reg_set_key("SOFTWARE\\Vantorix");
    CString password = CStringU(vxtest::read_file(argv[3]).c_str());
    SetRegistryKeys(CStringU(argv[1]), CStringU(argv[2]), password, CString(), TRUE, TRUE,
                    std::atoi(argv[4]));
    WipeText(password);
    // Saving the settings after the connect is not asked: the password is
    // kept, as the road's user would choose.
    if (!SetRegistryShowFlag(FALSE) || !WriteUserValue("SaveSettings", "always") ||
        !g_consoleGlobals.lastMessage.empty()) {
        std::fprintf(stderr, "%s\n", g_consoleGlobals.lastMessage.utf8_str().data());
        return 1;
    }
    return 0;
}
