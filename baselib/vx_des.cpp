// Freeing heap results of the library.
#include <cstdlib>

#include "baselib/des.h"

void cv_free(void* pointer_address) {
    auto** pointer = static_cast<void**>(pointer_address);
    if (pointer == nullptr) return;
    std::free(*pointer);
    *pointer = nullptr;
}

void cv_desfree(void* pointer_address) {
    cv_free(pointer_address);
}
