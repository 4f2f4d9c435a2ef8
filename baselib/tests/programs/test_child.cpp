// A child program for the runner tests: vx_test_child <command> [args].
//   write <text>   the text on standard output, "err:<text>" on standard error
//   exit <n>       ends with exit code n
//   sleep <s>      sleeps s seconds, then ends with 0
//   crash          ends on SIGSEGV
//   argv           each argument in brackets, one a line
//   env <name>     the variable's value, or "<unset>"
//   whoami         "<uid> <gid> <groups> <cwd>"
//   fds            the open descriptors above 2, one a line
//   stdin          standard input copied to standard output in brackets
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int list_descriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return 3;
    int own = dirfd(dir);
    while (const dirent* item = readdir(dir)) {
        int fd = std::atoi(item->d_name);
        if (item->d_name[0] != '.' && fd > 2 && fd != own) std::printf("%d\n", fd);
    }
    closedir(dir);
    return 0;
}

int who_am_i() {
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) return 3;
    std::printf("%d %d %d %s\n", static_cast<int>(getuid()), static_cast<int>(getgid()),
                getgroups(0, nullptr), cwd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    const char* arg = argc > 2 ? argv[2] : "";
    if (command == "write") {
        std::printf("%s\n", arg);
        std::fflush(stdout);
        std::fprintf(stderr, "err:%s\n", arg);
        return 0;
    }
    if (command == "exit") return std::atoi(arg);
    if (command == "sleep") {
        sleep(static_cast<unsigned>(std::atoi(arg)));
        return 0;
    }
    if (command == "crash") {
        signal(SIGSEGV, SIG_DFL);  // no sanitizer turns the crash into an exit
        raise(SIGSEGV);
        return 3;
    }
    if (command == "argv") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (command == "env") {
        const char* value = std::getenv(arg);
        std::printf("%s\n", value != nullptr ? value : "<unset>");
        return 0;
    }
    if (command == "whoami") return who_am_i();
    if (command == "fds") return list_descriptors();
    if (command == "stdin") {
        std::string input;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            input.append(buffer, got);
        std::printf("[%s]\n", input.c_str());
        return 0;
    }
    return 2;
}
