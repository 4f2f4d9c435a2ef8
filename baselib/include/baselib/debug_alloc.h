/* Debugging allocator and leak report.
 *
 * Switched on for the calling thread with cv_malloc_init, the allocator
 * records every heap block, stream, descriptor, ll list and command-line
 * context made through the wrappers below with the caller's source module
 * and line, keeps the memory in use and its peak, remembers the last 999
 * frees, and writes what is still held to its report file. Each wrapper
 * takes the caller's module and line first, then the plain operation's
 * arguments, and returns the plain operation's result; while the allocator
 * is off it is the plain operation and writes nothing. A tracked heap block
 * is allocated 100 bytes larger than asked, the first 10 of them holding the
 * values 0 to 9, so plain free() releases it too. Wide file names are UTF-8
 * on this platform; every descriptor is opened close-on-exec. */
#ifndef BASELIB_DEBUG_ALLOC_H
#define BASELIB_DEBUG_ALLOC_H

#include <baselib/base.h>
#include <baselib/cli.h>
#include <baselib/lists.h>
#include <stdio.h>

BASELIB_EXTERN_C_BEGIN

/* Switching and reporting. init turns the allocator on (also when the report
 * cannot be opened: the reason goes to standard error and the report's lines
 * are skipped) and returns 1, 0 without a path or thread state. dump_info
 * writes the leak report, end writes it and turns the allocator off; both
 * return 0 while it is off. */
BASELIB_API int cv_malloc_init(const char* report_path);
BASELIB_API void cv_malloc_set_dump(int flag);
BASELIB_API int cv_malloc_dump_info(const char* reason);
BASELIB_API int cv_malloc_end(void);

/* Heap blocks. cv_debug_cv_free and cv_debug_new_reg_free take the address
 * of the pointer, free the block and set the pointer to NULL. A block the
 * allocator does not know is reported and left alone, as it may have been
 * freed already; realloc resizes it unless the report shows it freed. cv_debug_tempnam creates the
 * file it names (mode 0600), so no other process can take the name first. */
BASELIB_API void* cv_debug_malloc(const char* module, int line, size_t size);
BASELIB_API char* cv_debug_strdup(const char* module, int line, const char* text);
BASELIB_API void* cv_debug_realloc(const char* module, int line, void* block, size_t size);
BASELIB_API char* cv_debug_tempnam(const char* module, int line, const char* directory,
                                   const char* prefix);
BASELIB_API void cv_debug_free(const char* module, int line, void* block);
BASELIB_API void cv_debug_cv_free(const char* module, int line, void* pointer_address);
BASELIB_API void cv_debug_new_reg_free(const char* module, int line, void* pointer_address);

/* Streams and descriptors. share (of the shared open) is not used here. */
BASELIB_API FILE* cv_debug_fopen(const char* module, int line, const char* path, const char* mode);
BASELIB_API FILE* cv_debug_fdopen(const char* module, int line, int descriptor, const char* mode);
BASELIB_API FILE* cv_debug_fsopen(const char* module, int line, const char* path, const char* mode,
                                  int share);
BASELIB_API FILE* cv_debug_wfopen(const char* module, int line, const char* path, const char* mode);
BASELIB_API int cv_debug_open(const char* module, int line, const char* path, int flags, int mode);
BASELIB_API int cv_debug_wopen(const char* module, int line, const char* path, int flags, int mode);
BASELIB_API int cv_debug_fclose(const char* module, int line, FILE* stream);

/* Lists and command-line contexts. A context stays tracked while its free
 * fails (before cli_init). */
BASELIB_API ll_list* cv_debug_ll_init_list(const char* module, int line);
BASELIB_API void cv_debug_ll_dispose_list(const char* module, int line, ll_list** list);
BASELIB_API cli_context_handle cv_debug_cli_get_context_handle(const char* module, int line);
BASELIB_API int cv_debug_cli_free_context_handle(const char* module, int line,
                                                 cli_context_handle handle);

BASELIB_EXTERN_C_END

#endif
