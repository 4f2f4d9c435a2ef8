// A stand-in launcher for the tests: run under the name of a launcher, it
// runs that launcher's function of the scheduler in its own process.
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobplanner.h"

int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    struct Launcher {
        const char* name;
        int function;
    } launchers[] = {{"planservice", 0},
                     {"intakelauncher", 1},
                     {"runnerlauncher", 2},
                     {"historylauncher", 3},
                     {"planapilauncher", 4}};
    for (const Launcher& launcher : launchers) {
        if (name == launcher.name) {
            GAhandle handle = -1;
            api_allocate_handle(&handle, API_KIND_SHR_SIDE);
            int ok = general_shr_dispatch(handle, launcher.function);
            return ok ? 0 : 1;
        }
    }
    return 2;
}
