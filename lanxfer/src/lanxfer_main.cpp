// lanxfer: the express image. VXE_MODE chooses its side; this build has the
// client side, which the job engine starts once per express stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "express_client.h"

int main() {
    const char* mode = getenv("VXE_MODE");
    if (!mode || strcmp(mode, "VXE_CLIENT") != 0) {
        fputs(
            "LAN transfer initialization error: only the client mode (VXE_MODE=VXE_CLIENT) is "
            "available\n",
            stdout);
        return 1;
    }
    return lanxfer::run_client();
}
