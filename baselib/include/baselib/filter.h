/* Include and exclude filters, and the old and new forms of their
 * specifications.
 *
 * A filter decides for every entry of a tree below one base directory
 * whether it is skipped: an entry is skipped when no include specification
 * takes it in or an exclude specification matches it. A specification is a
 * pair: a non-recursive part (a path relative to the base directory whose
 * elements may hold wildcards; a trailing separator names a directory) and
 * a recursive part (a pattern matched at any depth below it, or empty).
 * Matching ignores the case of a-z. The separator is "/" for a filter whose
 * base directory is a Linux path and "\" for an NT one; names handed to the
 * checks are full paths beginning with the base directory.
 *
 * Entry types: 0 unknown, 1 file, 2 directory, 4 link to a file, 8 link to a
 * directory, 16 other link; 2 and 8 count as directories. Skip results: 1
 * skip, 0 keep. */
#ifndef BASELIB_FILTER_H
#define BASELIB_FILTER_H

#include <baselib/base.h>
#include <baselib/conf.h>
#include <baselib/string_lists.h>

BASELIB_EXTERN_C_BEGIN

typedef struct filter_handle filter_handle;

/* Catalog messages of facility FILTER. */
enum {
    FILTER_ERR_ILGSPEC_INC = 0x10001,  /* "Illegal Include File Specification." */
    FILTER_ERR_ILGSPEC_EXC = 0x10002,  /* "Illegal Exclude File Specification." */
    FILTER_ERR_FAIL_CNV_INC = 0x10003, /* "Failed to convert Include File Specifications." */
    FILTER_ERR_FAIL_CNV_EXC = 0x10004, /* "Failed to convert Exclude File Specifications." */
    FILTER_ERR_SPEC_NOT_SUP = 0x10005, /* "Following Specifications are not supported ..." */
    FILTER_ERR_INC_CNV_WARN = 0x10006, /* gentle conversion of include specifications */
    FILTER_ERR_EXC_CNV_WARN = 0x10007, /* gentle conversion of exclude specifications */
    FILTER_ERR_MORINFO = 0x10008,      /* "For more information, please refer to [%s]\n\n" */
    FILTER_ERR_SPEC_MISMATCH = 0x10009 /* list lengths of one kind differ */
};

/* The filter file's key table (17 rows, section "Filter Params"). */
BASELIB_API const cf_key_def* vx_get_filter_cf_table(void);
BASELIB_API int vx_get_filter_cf_keys_number(void);

/* Building a filter from a handle holding a filter file, and freeing it
 * (NULL is accepted; the pointer is set to NULL). A specification that
 * could never match (one starting at the root, holding an empty, "." or
 * ".." element) is refused with its text. */
BASELIB_API int init_filter(conf_handle* handle, filter_handle** filter);
BASELIB_API int close_filter(filter_handle** filter);

/* Checks. The W forms take a name relative to the base directory. */
BASELIB_API int Skip(filter_handle* filter, const char* name, int* skip, int type);
BASELIB_API int WSkip(filter_handle* filter, const char16_t* name, int* skip, int type);
BASELIB_API int include_check(filter_handle* filter, const char* name, int type, int* skip);
BASELIB_API int W_include_check(filter_handle* filter, const char16_t* name, int type, int* skip);
BASELIB_API int exclude_check(filter_handle* filter, const char* name, int type, int* skip);
BASELIB_API int W_exclude_check(filter_handle* filter, const char16_t* name, int type, int* skip);
/* skip 1: no include specification can take in anything below the directory. */
BASELIB_API int should_dig_into_dir(filter_handle* filter, const char* dir_name, int* skip);
/* create 0 for the recycle and configuration directories when they are ignored. */
BASELIB_API int should_create_dir(filter_handle* filter, const char* dir_name, int* create);

/* Adds the entries of "controller_ignore_list.rpl" and
 * "satellite_ignore_list.rpl" in the working directory to the exclusions. */
BASELIB_API int set_auto_exclude(filter_handle* filter, const char* working_dir,
                                 const char* root_dir);

/* flag 1 when the include pairs (as a job file holds them) take in everything. */
BASELIB_API int include_spec_is_all(char* const* include_non_rec, char* const* include_rec,
                                    int* flag);

/* Conversions between the old form (an include text of comma-separated
 * specifications with an all-files and a recursive flag; two exclude lists,
 * non-recursive and recursive) and the new form (pairs of lists). sep is
 * "/" or "\". Out lists are made empty first and belong to the caller,
 * also after a failure; a failure lists what the other form cannot say. */
BASELIB_API int convert_include_old_to_new(const char* old_include, int all_files, int recursive,
                                           ml_list* new_non_rec, ml_list* new_rec, char sep);
BASELIB_API int convert_exclude_old_to_new(char* const* old_non_rec, char* const* old_rec,
                                           ml_list* new_non_rec, ml_list* new_rec, char sep);
BASELIB_API int convert_include_new_to_old(char* const* new_non_rec, char* const* new_rec,
                                           int* recursive, char** old_include, char sep,
                                           int* gentle, ml_list* gentle_list);
BASELIB_API int convert_exclude_new_to_old(char* const* new_non_rec, char* const* new_rec,
                                           ml_list* old_non_rec, ml_list* old_rec, char sep);

BASELIB_EXTERN_C_END

#endif
