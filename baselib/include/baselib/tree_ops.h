/* Directory trees: removing, deleting from lists, copying and building
 * skeletons from lists.
 *
 * None of these ever follows a symbolic link found inside a tree: a link is
 * removed or copied as a link, never what it points to. */
#ifndef BASELIB_TREE_OPS_H
#define BASELIB_TREE_OPS_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Removing. gf_remove_recursive empties the directory and, with
 * remove_dir 1, removes it too. */
BASELIB_API int gf_rmdir(const char* name);
BASELIB_API int gf_remove_recursive(const char* name, int remove_dir);
/* The same for the entry `leaf` of a directory the caller holds open, so
 * that nothing on the way to it is looked up again; `name` is the entry's
 * full name for error texts. */
BASELIB_API int gf_remove_recursive_at(int dir_fd, const char* leaf, const char* name,
                                       int remove_dir);

/* Delete lists: a policy line, then one full name per line. The report
 * versions append to a report file; the counts are those removed. */
BASELIB_API int gf_delete_from_list(const char* list_name);
BASELIB_API int gf_delete_from_list_make_report(const char* list_name, const char* report_name);
BASELIB_API int gf_delete_from_list_make_report_2(const char* list_name, const char* report_name,
                                                  int* files_removed, int* dirs_removed);

/* Copying a directory's files (and, with recursive 1, its tree); new
 * directories get the protection (a mode number). */
BASELIB_API int gf_copy_dir(const char* from_path, const char* to_path, int32_t protection,
                            int recursive);

/* Creating below the target root every directory a list names below the
 * source root (new ones get the protection, an octal text; 0700 when
 * empty), and running the user program, when one is named, once for each
 * with VX_DIR_NAME in its environment. Empty texts mean "not given". */
BASELIB_API int gf_make_path_from_list(const char* list_name, const char* source_root,
                                       const char* target_root, const char* protection,
                                       const char* program, const char* log_file, const char* user,
                                       const char* password, const char* domain,
                                       const char* work_dir);

/* Remote mount points: a NULL-terminated array of heap strings. */
BASELIB_API int gf_get_remote_mount_point_list(char*** list, int* count);
BASELIB_API int gf_free_remote_mount_point_list(char** list);

BASELIB_EXTERN_C_END

#endif
