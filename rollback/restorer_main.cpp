// restorer: the rollback reloader, started with the path of its parameter
// file (reloadr.cf) as its one argument.
#include <cstdio>

#include "reloader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: restorer <reloadr.cf>\n", stderr);
        return 2;
    }
    return rollback::run_reloader(argv[1]);
}
