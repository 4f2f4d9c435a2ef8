/* Searches of a generic-file handle, file versions, length-prefixed records,
 * time stamps in typed messages and translation tables.
 *
 * A handle searches by its search type: a directory search lists the
 * entries of one directory whose names match the last element of the
 * handle's file name ("*" any run, "?" one character, case-sensitive; "*.*"
 * matches every name); a list-file walk reads names from a text file, one a
 * line, keeping those that match the file name without regard to case.
 * Each step puts the full name into the handle's result name. The handle's
 * last status tells how a search stands: GF_ERR_SEARCHI started,
 * GF_ERR_SSEARCH an entry found, GF_ERR_NMFILES nothing (more) to find;
 * the end of a search is no error and leaves the error stack alone.
 *
 * A directory search reports every entry as itself: a symbolic link is
 * never taken for the directory it leads to. During a directory search an
 * information read of the handle (gf_get_file_info) gives the facts the
 * step found. */
#ifndef BASELIB_DIR_H
#define BASELIB_DIR_H

#include <baselib/base.h>
#include <baselib/gen_files.h>
#include <stdio.h>

BASELIB_EXTERN_C_BEGIN

/* Search types. */
enum { GF_SEARCH_DIRECTORY = 0, GF_SEARCH_LIST_FILE = 1 };

/* Search statuses and the further FIL messages of searches. */
enum {
    GF_ERR_NFNAM = 0x1707,
    GF_ERR_SEARCHI = 0x1713,
    GF_ERR_SSEARCH = 0x1714,
    GF_ERR_SEAFILOP = 0x171E,      /* failed to open search list file */
    GF_ERR_SEAFILOP_READ = 0x171F, /* failed to read search list file */
    GF_ERR_NOUNICOD = 0x173E
};

/* Searches. gf_next_file_check_unicode also refuses (0, status still
 * GF_ERR_SSEARCH, result name set) an entry whose name is not plain ASCII;
 * the caller may step on. */
BASELIB_API int gf_init_search(gf_handle handle);
BASELIB_API int gf_next_file(gf_handle handle);
BASELIB_API int gf_next_file_check_unicode(gf_handle handle);
BASELIB_API int gf_close_search(gf_handle handle);
BASELIB_API int gf_is_dir_has_children(const char* directory, int skip_checks, int* result);

/* List-file walks: search type, list file, and a directory put in front of
 * every name read (a trailing separator is dropped). */
BASELIB_API int gf_set_search_type(gf_handle handle, int32_t type);
BASELIB_API int gf_set_search_file(gf_handle handle, const char* list_file);
BASELIB_API int gf_set_search_prefix(gf_handle handle, const char* prefix);
BASELIB_API int gf_init_file_search(gf_handle handle);
BASELIB_API int gf_file_search_next_file(gf_handle handle);

/* File versions "name.00001", "name.00002", ... ("name.100000" past 99999).
 * The by-name forms give their result in a buffer of the calling thread
 * (255 characters at most) valid until the thread's next call; a newer
 * version is created exclusively, so processes never share one. */
BASELIB_API int gf_set_new_version_name(gf_handle handle);
BASELIB_API const char* gf_get_last_version(const char* name, const char* directory);
BASELIB_API const char* gf_create_new_version(const char* name, const char* directory, int mode);

/* Length-prefixed records: a 16-bit big-endian length, then the bytes.
 * The reader gives a new buffer of length + 3 bytes (the three NUL) to free
 * with cv_free, or NULL data with 1 at the end of the stream; a record cut
 * short is an error. */
BASELIB_API int gf_write_vl_line(FILE* stream, const void* data, int length);
BASELIB_API int gf_read_vl_line(FILE* stream, char** data, int* length);

/* A time stamp as a structure of the thread's typed message: kind (char,
 * code 0), low half (long, code 1), high half (long, code 2). The reader
 * leaves the stamp alone unless all three are there. */
BASELIB_API int add_gfs_to_message(int code, const gf_stamp* stamp);
BASELIB_API int get_gfs_from_message(int code, gf_stamp* stamp);

/* Translation tables of a handle: direction 0 translates bytes read through
 * the table and bytes written through its inverse, any other direction the
 * other way round; a NULL name removes the translation. The second handle
 * of gf_copy_translation_tables gets copies of the first one's tables. */
BASELIB_API int gf_set_translation_table(gf_handle handle, const char* name,
                                         const unsigned char* table, int direction);
BASELIB_API int gf_copy_translation_tables(gf_handle handle, gf_handle second);

BASELIB_EXTERN_C_END

#endif
