/* Library start-up and per-thread module state.
 *
 * Loading the library runs init_glob and builds the loading thread's block;
 * every other thread gets its block on its first call into the library and
 * loses it when it ends. Programs rarely call these directly. */
#ifndef BASELIB_FRAME_H
#define BASELIB_FRAME_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Process start-up: allocates the thread-local index and runs every
 * module's process set-up. 0 when no index is left. */
BASELIB_API int init_glob(void);
/* Process end: runs every module's process clean-up. */
BASELIB_API int clean_glob(void);
/* Creates the calling thread's block and every module's state; 0 at the
 * first module that fails (the block stays, missing slots are made on use). */
BASELIB_API int init_glob_thread(void);
/* Frees the calling thread's block; 0 when the thread has none. */
BASELIB_API int clean_glob_thread(void);

BASELIB_EXTERN_C_END

#endif
