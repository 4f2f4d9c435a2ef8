// The start of every job exit tool: the system's libraries are bound by
// path, then the tool's core library, and its entry point runs. A library
// that cannot be bound ends the tool with the status its callers expect,
// so the scheduler tells that failure from the tool's own.
#pragma once

namespace vxtools {

struct LaunchPlan {
    const char* core_file;        // "libnotifier.so"
    const char* entry;            // int entry(int argc, char** argv)
    const char* libraries;        // ":"-separated, in binding order, baselib first
    int unbound_status;           // exit status when a library cannot be bound
    int dir_missing_status;       // -1: the core checks VX_JOB_WORKING_DIR itself
    const char* unbound_message;  // exit_info text once libvxtools is bound; "" for none
    bool print_unbound = false;   // print "failed to load <library>\n" on standard output
};

int launch(const LaunchPlan& plan, int argc, char** argv);

}  // namespace vxtools
