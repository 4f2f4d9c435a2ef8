/* The entries of a shareable image.
 *
 * Every shareable library of the system links the object library
 * vx_shr_entry, which exports the three entries the process runner calls
 * (general_shr_main in a child started through "imagestarter",
 * ga_load_shr_main in the caller's own process, ga_real_shr_main for a
 * host that calls the library directly), and defines its table of image
 * functions. Function n of a request is shr_functions[n]; it runs with the
 * image's own handle, whose parameters hold the request, adds its results
 * as parameters of that handle and returns 1 for success. A function that
 * returns 0 makes the image's status 0 (failure); the reason travels as
 * the image's error stack. */
#ifndef BASELIB_SHR_ENTRY_H
#define BASELIB_SHR_ENTRY_H

#include <baselib/base.h>
#include <baselib/general_api.h>

BASELIB_EXTERN_C_BEGIN

typedef int (*shr_image_function)(GAhandle handle);

/* Defined by each shareable library. */
extern const shr_image_function shr_functions[];
extern const int shr_function_count;

BASELIB_API int general_shr_main(int argc, char** argv);
BASELIB_API int ga_load_shr_main(GAhandle father, int major, int minor);
/* On success *image is the image's handle holding the results (the caller
 * frees it); on failure *error_stack and *error_length give the packed
 * error stack (valid until the thread's next call that packs one). */
BASELIB_API int ga_real_shr_main(GAhandle father, int major, int minor, GAhandle* image,
                                 void** error_stack, int* error_length);

BASELIB_EXTERN_C_END

#endif
