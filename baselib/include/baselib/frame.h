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

/* Blocks that are not tied to one system thread: a program that runs
 * several logical threads on one system thread gives each a block of its
 * own (error stack, debug mask and output, default registry key, ...) and
 * makes it current around that logical thread's work.
 *
 * glob_thread_block_new: an empty block whose module states are made on
 * first use, as a new thread's are; NULL when memory is short or the
 * library is not started.
 * glob_thread_block_enter: makes the block the calling thread's and returns
 * the one it replaces (NULL when the thread had none), which the caller
 * puts back the same way. A NULL block leaves the thread without one until
 * its next call builds a fresh block.
 * glob_thread_block_free: runs every module's thread clean-up over the
 * block, in clean_glob_thread's order with the debug output last, and frees
 * it; 0 with GEN-E-PARAMS for NULL or the block that is current. */
BASELIB_API void* glob_thread_block_new(void);
BASELIB_API void* glob_thread_block_enter(void* block);
BASELIB_API int glob_thread_block_free(void* block);

BASELIB_EXTERN_C_END

#endif
