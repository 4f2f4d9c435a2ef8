// zlaned: the transfer daemon's host program (see zlaned_host_main).
#include "xferengine.h"

int main(int argc, char** argv) {
    return zlaned_host_main(argc, argv);
}
