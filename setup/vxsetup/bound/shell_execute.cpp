// setuphooks' command: the program of "SHELL_EXECUTE" with the parameters
// of "SHELL_EXECUTE_PARAMS", split by the system's quoting rules and run
// without a shell; the action waits for its end.
#include <string>

#include "bound.h"

namespace vxsetup {

int shell_execute(Session& session) {
    err_init();
    std::string program = session.get("SHELL_EXECUTE");
    if (program.empty()) return kNotExecuted;
    std::string parameters = session.get("SHELL_EXECUTE_PARAMS");
    int exit_code = 0;
    if (!api_system_command(program.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                            &exit_code)) {
        session.info("failed to run <" + program + ">: " + error_text());
        return kNotExecuted;
    }
    session.info("<" + program + "> ended with " + std::to_string(exit_code));
    return kSuccess;
}

}  // namespace vxsetup
