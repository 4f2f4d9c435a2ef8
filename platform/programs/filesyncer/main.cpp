// filesyncer: see file_syncer.cpp.
#include "file_syncer.h"

int main(int argc, char** argv) {
    return filesyncer::run(argc, argv);
}
