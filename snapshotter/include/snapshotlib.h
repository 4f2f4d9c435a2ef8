/* snapshotlib: the snapshot list producers of the `snapshotter` program.
 *
 * A run walks a tree (file system), a user's list of names or a VMS
 * listing into one sorted snapshot list. The program (snapshotter_main)
 * loads this library and calls snapshotter_run; the producers and helpers
 * below are the library's exports, called with the run context that the
 * start-up builds. Functions return 1 for success and 0 for failure with
 * the reason on the calling thread's error stack, unless said otherwise. */
#ifndef SNAPSHOTLIB_H
#define SNAPSHOTLIB_H

#include <baselib.h>

#define SNAPSHOTLIB_API __attribute__((visibility("default")))

BASELIB_EXTERN_C_BEGIN

/* Limits of paths and input lines. */
enum { ML_PATH_MAX = 7800, ML_LINE_MAX = 8000, ML_ENTRIES_STEP = 500 };

/* Methods. */
enum { ML_METHOD_FS = 0, ML_METHOD_UL_SORTED = 1, ML_METHOD_OVS = 2, ML_METHOD_UL = 3 };

/* Exit statuses of the program. */
enum { ML_EXIT_DONE = 0, ML_EXIT_START = 1, ML_EXIT_NO_PARAMS = 5 };

/* Modes of ML_filter_skip, as bits. */
enum { ML_FILTER_INCLUDE = 1, ML_FILTER_EXCLUDE = 2, ML_FILTER_DIG = 4 };

/* Catalog messages (facility MKL and GEN) the producers raise. */
enum {
    ML_ERR_FILETYPE = 0x1901,
    ML_ERR_NOUNICOD = 0x1902,
    ML_ERR_FPRINTF = 0x1903,
    ML_ERR_SEPERATOR = 0x1904,
    ML_ERR_BADDRIVE = 0x1906,
    ML_ERR_NOTADIR = 0x1907,
    ML_ERR_FILEMISS = 0x1908,
    ML_ERR_BADDIR = 0x1909,
    ML_ERR_VOLUME = 0x190A,
    ML_ERR_NOTSORTED = 0x190C,
    ML_ERR_BADPERM = 0x190D,
    ML_ERR_PATHLEN = 0x100F
};

/* The run context (one per process). */
typedef struct ml_context ml_context;

/* One item of the directory being listed. In the reduced form only name,
 * type and skip are kept and the details are gathered when the line is
 * written. */
typedef struct ml_dir_entry {
    char* name; /* the item's own name (user lists: its full path) */
    int32_t type;
    int32_t skip;
    char size[64];
    int32_t details_valid;
    uint32_t mtime_high; /* FILETIME halves, or seconds in mtime_low */
    uint32_t mtime_low;
    uint32_t ctime_high;
    uint32_t ctime_low;
    uint32_t permission;
    uint32_t permission2;
} ml_dir_entry;

/* An item the user-list producers leave out, printed at the end. */
typedef struct ml_ignored_entry {
    char* name;
    char type;
    char reason;
} ml_ignored_entry;

/* A search of one directory, user list or listing. */
typedef struct ml_search ml_search;

/* The program: runs one list from the parameter file named by argv[1]
 * and gives the exit status. */
SNAPSHOTLIB_API int snapshotter_run(int argc, char** argv);

/* File-system producer. */
SNAPSHOTLIB_API int FS_init(ml_context* context);
SNAPSHOTLIB_API int FS_init_search(ml_search** handle, const char* spec, int* more);
SNAPSHOTLIB_API int FS_get_next_item(ml_search* handle, ml_context* context, int* more);
SNAPSHOTLIB_API int FS_get_details(ml_context* context, ml_search* handle, ml_dir_entry* entries,
                                   int index);
SNAPSHOTLIB_API int FS_list_line(ml_context* context, ml_dir_entry* entries, int index);
SNAPSHOTLIB_API int FS_post_search(ml_context* context, ml_search* handle);
SNAPSHOTLIB_API int FS_is_rec(ml_context* context, ml_dir_entry* entries, int index, int* descend);
SNAPSHOTLIB_API int handle_access_error(ml_context* context, const char* spec, char type);

/* User-list producer (methods 1 and 3). */
SNAPSHOTLIB_API int UL_init(ml_context* context);
SNAPSHOTLIB_API int UL_init_search(ml_context* context, ml_search** handle, const char* spec);
SNAPSHOTLIB_API int UL_get_next_item(ml_search* handle, ml_context* context, int* more,
                                     ml_ignored_entry** ignored, int* count, int* capacity);
SNAPSHOTLIB_API int UL_get_details(ml_context* context, ml_dir_entry* entry);
SNAPSHOTLIB_API int UL_list_line(ml_context* context, ml_dir_entry* entry,
                                 ml_ignored_entry** ignored, int* count, int* capacity);
SNAPSHOTLIB_API int UL_post_search(ml_context* context, ml_search* handle);

/* VMS listing producer (method 2). */
SNAPSHOTLIB_API int OVS_init(ml_context* context);
SNAPSHOTLIB_API int OVS_init_search(ml_context* context, ml_search** handle, const char* spec,
                                    int* more);
SNAPSHOTLIB_API int OVS_get_next_item(ml_search* handle, ml_context* context, int* more);
SNAPSHOTLIB_API int OVS_get_details(ml_search* handle, ml_context* context, ml_dir_entry* entry);
SNAPSHOTLIB_API int OVS_list_line(ml_context* context, ml_dir_entry* entry, const char* first_token,
                                  const char* fifth_token, const char* name);
SNAPSHOTLIB_API int OVS_post_search(ml_context* context, ml_search* handle);

/* Filters and shared helpers. */
SNAPSHOTLIB_API int ML_filter_skip(ml_context* context, const char* directory, const char* name,
                                   int mode);
SNAPSHOTLIB_API char ML_file_type_enum_to_char(int type);
/* out holds at least ML_PATH_MAX + 1 bytes. */
SNAPSHOTLIB_API int ML_get_file_relative_to_basedir(ml_context* context, const char* path,
                                                    char* out);
SNAPSHOTLIB_API int ML_print_ignored_file(ml_context* context, const char* path, char type,
                                          char reason);
SNAPSHOTLIB_API int ML_add_ul_ignored_dir_entry(ml_ignored_entry** entries, int* count,
                                                int* capacity, const char* path, char type,
                                                char reason);
SNAPSHOTLIB_API int ML_case_sensitive_compare_dir_entry_s(const void* a, const void* b);
SNAPSHOTLIB_API int ML_non_case_sensitive_compare_dir_entry_s(const void* a, const void* b);
SNAPSHOTLIB_API int need_dup_check(ml_context* context);
SNAPSHOTLIB_API int ML_check_dups_s(ml_context* context, ml_dir_entry* entries, int count);
SNAPSHOTLIB_API int ML_sleep_check(conf_handle* handle);
SNAPSHOTLIB_API int check_debug_breaks(ml_context* context, const char* label);
SNAPSHOTLIB_API int ML_cleanup(ml_context* context);

BASELIB_EXTERN_C_END

#endif
