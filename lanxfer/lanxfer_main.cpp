// lanxfer: the express image. VXE_MODE chooses its side: the client, which
// the job engine starts once per express stream, or the server, which the
// connection server starts on an express client's connection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "express_client.h"
#include "express_server.h"
#include "platform/key_agent.h"

int main() {
    const char* mode = getenv("VXE_MODE");
    if (mode != nullptr && strcmp(mode, "VXE_CLIENT") == 0) {
        // The job engine passes on the stage's key agent, which signs the
        // client's handshakes with the host's key.
        cve_take_key_agent(vx::platform::key_agent::kVariable);
        err_clear_error_stack();
        return lanxfer::run_client();
    }
    if (mode != nullptr && strcmp(mode, "VXE_SERVER") == 0) return lanxfer::run_server();
    fputs("LAN transfer initialization error: VXE_MODE is neither VXE_CLIENT nor VXE_SERVER\n",
          stdout);
    return 1;
}
