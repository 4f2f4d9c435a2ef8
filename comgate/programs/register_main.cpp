// comgate-register: registers the automation server's classes and type
// library (-u removes them).
#include <cstdio>
#include <cstring>

#include "comgate.h"

int main(int argc, char** argv) {
    bool remove = argc == 2 && std::strcmp(argv[1], "-u") == 0;
    if (argc > 2 || (argc == 2 && !remove)) {
        std::fprintf(stderr, "usage: comgate-register [-u]\n");
        return 2;
    }
    HRESULT hr = remove ? DllUnregisterServer() : DllRegisterServer();
    if (FAILED(hr)) {
        std::fprintf(stderr, "comgate-register: %s failed (0x%08X)\n",
                     remove ? "unregistration" : "registration", static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
