// lanxfer: the express image. VXE_MODE chooses its side: the client, which
// the job engine starts once per express stream, or the server, which the
// connection server starts on an express client's connection.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "baselib.h"
#include "express_client.h"
#include "express_server.h"
#include "platform/secret_pipe.h"

namespace {

// The host's client keys the job engine hands the client through the pipe
// VX_JOB_SECRETS_FD names, held in place of the root-only key files.
void hold_client_keys() {
    vx::platform::HandedSecrets secrets;
    if (!secrets.take("VX_JOB_SECRETS_FD")) return;
    for (const auto& [name, value] : secrets.records()) {
        std::string file;
        std::string_view text;
        if (name == vx::platform::kClientKeyRecord &&
            vx::platform::split_client_key_record(value, &file, &text)) {
            vx::platform::guard_held_keys();
            cve_hold_key_file(file.c_str(), text.data(), static_cast<int>(text.size()));
        }
    }
}

}  // namespace

int main() {
    const char* mode = getenv("VXE_MODE");
    if (mode != nullptr && strcmp(mode, "VXE_CLIENT") == 0) {
        hold_client_keys();
        return lanxfer::run_client();
    }
    if (mode != nullptr && strcmp(mode, "VXE_SERVER") == 0) return lanxfer::run_server();
    fputs("LAN transfer initialization error: VXE_MODE is neither VXE_CLIENT nor VXE_SERVER\n",
          stdout);
    return 1;
}
