/* Directory tree walk: the names of all directories below a root, in
 * depth-first order (each directory right before the directories below it),
 * relative to the root and separated by "/".
 *
 * The list belongs to the calling thread and stays valid until its next walk
 * or directory_clean. Symbolic links are never entered nor listed, so a link
 * cycle cannot make the walk run forever. */
#ifndef BASELIB_DIR_WALK_H
#define BASELIB_DIR_WALK_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Room a caller's buffer for directory_next_dir needs: every listed name,
 * joined to its root, fits GF_LONG_PATH_MAX characters. */
enum { DIR_NAME_BUFFER_SIZE = 7801 };

/* Walking: 1 when the root could be searched. An empty root walks the
 * current directory. A new walk or init drops the list of the last one. */
BASELIB_API int directory_init(void);
BASELIB_API int directory_build_list(const char* root);
BASELIB_API int directory_clean(void);
BASELIB_API int dir_set_follow_links_flag(int flag);

/* Reading: the next name into a buffer of DIR_NAME_BUFFER_SIZE bytes (0 when
 * all were given), or the whole array and its count. */
BASELIB_API int directory_next_dir(char* out);
BASELIB_API char** dir_get_dir_list(int* count);

BASELIB_EXTERN_C_END

#endif
