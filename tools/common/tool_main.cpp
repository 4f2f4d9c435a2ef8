// A job exit tool's program: the launcher over its core library, built once
// per tool with the tool's plan.
#include "launcher.h"

int main(int argc, char** argv) {
    const vxtools::LaunchPlan plan{TOOL_CORE,
                                   TOOL_ENTRY,
                                   TOOL_LIBRARIES,
                                   TOOL_UNBOUND_STATUS,
                                   TOOL_DIR_MISSING_STATUS,
                                   TOOL_UNBOUND_MESSAGE,
                                   TOOL_PRINT_UNBOUND != 0};
    return vxtools::launch(plan, argc, argv);
}
