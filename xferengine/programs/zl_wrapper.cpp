// zl_wrapper: the batch job's program (see xferengine_wrapper_main).
#include "xferengine.h"

int main(int argc, char** argv) {
    return xferengine_wrapper_main(argc, argv);
}
