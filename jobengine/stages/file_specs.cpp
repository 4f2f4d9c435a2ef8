// Pieces of satellite file specifications and of the local platform.
#include <cstring>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace {

struct UncState {
    bool node_known = false;
    std::string node;
    std::string prefix;
};

UncState& unc() {
    static UncState state;
    return state;
}

}  // namespace

extern "C" {

const char* get_remote_unc_prefix(conf_handle* job) {
    auto& state = unc();
    if (!state.node_known) {
        if (!jobengine::read_text(job, jcf::kRemoteNode, &state.node)) {
            core_debug_printf(
                "core_file_specs : failed in config file operation. should exit...\n");
            return nullptr;
        }
        state.node_known = true;
    }
    // The escaped form of \\node\ for the quoted specifications of
    // transfer-engine command lines, where every backslash is doubled.
    state.prefix = "\\\\\\\\" + state.node + "\\\\";
    return state.prefix.c_str();
}

void trim_line_end(char* text) {
    if (!text) return;
    size_t length = strlen(text);
    while (length > 0 && strchr("\n\r ", text[length - 1])) text[--length] = '\0';
}

// A Linux controller is a Unix host.
const char* get_local_platform_name(void) {
    return "Unix";
}

}  // extern "C"
