// dirwatch: the directory scanner. This build carries its delete mode, run
// with the name of a scanner parameter file whose "Computer Type" is 1.
#include <cstdio>

#include "delete_mode.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dirwatch <parameter file>\n");
        return 2;
    }
    return dirwatch::run_delete_mode(argv[1]) ? 0 : 1;
}
