// imagestarter: runs a shareable image in a child process of the runner.
#include "platform/imagestarter.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/path_open.h"

namespace starter = vx::platform::imagestarter;

int main(int argc, char** argv) {
    const char* named = std::getenv(starter::kLibraryVariable);
    if (named == nullptr || *named == '\0') {
        std::fprintf(stderr, "%s: no shareable image named in %s\n", starter::kProgramName,
                     starter::kLibraryVariable);
        return starter::kNoLibraryNamed;
    }
    std::string library = named;
    // The image's own children must not take the variable for theirs.
    unsetenv(starter::kLibraryVariable);
    // Root runs no image that another account could have placed or replaced
    // (a bare name is the dynamic linker's own search).
    if (library.find('/') != std::string::npos && !vx::platform::may_take_code_from(library)) {
        std::fprintf(stderr, "%s: %s is refused: %s\n", starter::kProgramName, library.c_str(),
                     std::strerror(errno));
        return starter::kCannotLoad;
    }
    void* image = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        std::fprintf(stderr, "%s: %s\n", starter::kProgramName, dlerror());
        return starter::kCannotLoad;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(image, starter::kEntryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: %s has no %s\n", starter::kProgramName, library.c_str(),
                     starter::kEntryName);
        return starter::kNoEntry;
    }
    return entry(argc, argv);
}
