// Outside command lines through the transfer command's language: the parse
// (a failed parse ends the run), hiding the secrets, and the standard form
// there and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "core/error_h.h"
#include "core/secrets.h"
#include "xferengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = xferengine_startup() != 0;
    (void)started;
    std::string line = "zlane " + std::string(reinterpret_cast<const char*>(data), size);
    if (line.find('\0') != std::string::npos || line.find('@') != std::string::npos) return 0;
    cli_set_files_lists(0);
    cli_acc_set_command_table(1);
    init_error_handler(-1);
    try {
        cli_acc_dcl_parse(line.c_str());
        char* standard = std_acc_command_to_standard();
        if (standard != nullptr) {
            char* back = std_acc_standard_to_command(standard, STD_OS_NT);
            std::free(back);
            std::free(standard);
        }
    } catch (const zl::RunEnded&) {
    }
    zl::err_leave_run();
    std::string shown = zl::zl_hidden(line.c_str());
    (void)shown;
    err_clear_error_stack();
    return 0;
}
