// The snapshot producer program: a small launcher that binds the key
// tables, the foundation and the producer library by path, so that a
// library that cannot be loaded gets its own message and exit status.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kStartFailure = 1;

std::string program_directory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.find_last_of('/'));
}

// The library beside the program, in the build tree's library directory,
// or wherever the dynamic linker finds it.
void* load(const char* name) {
    std::string directory = program_directory();
    std::string file = std::string("lib") + name + ".so";
    for (const std::string& path : {directory + "/" + file, directory + "/../lib/" + file, file}) {
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return library;
    }
    return nullptr;
}

void write_debug_file(void* keytables, const char* text) {
    using RootDir = const char* (*)();
    auto root_dir = reinterpret_cast<RootDir>(dlsym(keytables, "keytables_get_root_dir"));
    const char* root = root_dir != nullptr ? root_dir() : nullptr;
    if (root != nullptr) {
        std::string name = std::string(root) + "/ML_debug.rpl";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            bool ok = write(fd, text, std::char_traits<char>::length(text)) > 0;
            close(fd);
            if (ok) return;
        }
    }
    std::fputs(text, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    void* keytables = load("keytables");
    if (keytables == nullptr) {
        std::fputs("snapshotter/failed to load keytables\n", stdout);
        return kStartFailure;
    }
    if (load("baselib") == nullptr) {
        write_debug_file(keytables, "snapshotter/failed to load baselib");
        return kStartFailure;
    }
    void* producer = load("snapshotlib");
    using Run = int (*)(int, char**);
    auto run =
        producer != nullptr ? reinterpret_cast<Run>(dlsym(producer, "snapshotter_run")) : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "snapshotter: %s\n", dlerror());
        write_debug_file(keytables,
                         "Failed in loading baselib dll function\n Please contact support for new "
                         "version\n");
        return kStartFailure;
    }
    return run(argc, argv);
}
