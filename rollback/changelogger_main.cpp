// changelogger: the rollback recorder, started with the path of its
// parameter file (recorder_parms.rpl) as its one argument.
#include <cstdio>

#include "recorder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: changelogger <recorder_parms.rpl>\n", stderr);
        return 2;
    }
    return rollback::run_recorder(argv[1]);
}
