/* DES-enciphered values, the 5-bit text encoding, and freeing heap results. */
#ifndef BASELIB_DES_H
#define BASELIB_DES_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Frees the heap result whose address is *pointer and sets *pointer to NULL.
 * Takes the address of any pointer variable (void** by convention). */
BASELIB_API void cv_free(void* pointer_address);
BASELIB_API void cv_desfree(void* pointer_address);

BASELIB_EXTERN_C_END

#endif
