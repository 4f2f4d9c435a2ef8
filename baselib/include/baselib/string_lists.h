/* String lists, heap strings, report lines and code pages.
 *
 * A string list is a NULL-terminated array of heap strings; the array and
 * every string belong to the list and are freed with ml_free. A NULL list is
 * read as an empty one. Functions that take the address of a list may
 * replace the caller's variable when the array grows. */
#ifndef BASELIB_STRING_LISTS_H
#define BASELIB_STRING_LISTS_H

#include <stdio.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

typedef char** ml_list;

/* Making and growing lists. ml_init and ml_add report nothing (a NULL list,
 * a NULL copy); the others return 1, or 0 with the reason on the stack. */
BASELIB_API void ml_init(int count, ml_list* list);
BASELIB_API int ml_init_list(int count, ml_list* list);
BASELIB_API char* ml_add(ml_list* list, const char* text);
BASELIB_API int ml_add_element(ml_list* list, const char* text);
BASELIB_API int ml_add_element_ex(ml_list* list, const char* text, int skip_duplicates,
                                  int case_sensitive);

/* Reading. */
BASELIB_API int ml_list_count(char* const* list);
BASELIB_API int ml_find_item(char* const* list, const char* text, int* found);
BASELIB_API int ml_find_insensitive_item(char* const* list, const char* text, int* found);
BASELIB_API int ml_find_index(char* const* list, const char* text, int* index);
BASELIB_API int ml_get_last_item(char* const* list, char** last);
BASELIB_API int is_list_of_empty_strs(char* const* list, int* is_empty_strs_list);
BASELIB_API void ml_print(char* const* list);

/* Removing: the array keeps its size, later entries move down. */
BASELIB_API int ml_remove_item(ml_list list, const char* text, int* removed);
BASELIB_API void ml_remove(char** entry);

/* New lists from old: ml_diff is A without B's strings and without empty
 * strings; ml_dup copies (an empty list for NULL); ml_copy gives NULL for an
 * empty list. */
BASELIB_API ml_list ml_diff(char* const* a, char* const* b);
BASELIB_API ml_list ml_dup(char* const* list);
BASELIB_API int ml_copy(ml_list* result, char* const* list);

/* Freeing. */
BASELIB_API void ml_free_list_items(ml_list list);
BASELIB_API void ml_free(ml_list list);

/* Heap strings. cv_free_params takes `count` addresses of char* variables
 * (char**), frees each string and sets the variable to NULL. */
BASELIB_API int cv_strdup(const char* text, char** copy);
BASELIB_API void cv_free_params(int count, ...);

/* Report lines: "hh:mm:ss text" lines on a stream the caller owns. Each
 * writer returns the characters it wrote (without a stream: the formatted
 * length) and 0 when the line is dropped. */
BASELIB_API int rpt_report_init(FILE** stream, const char* path);
BASELIB_API int rpt_report_line(FILE* stream, const char* format, ...) BASELIB_PRINTF(2, 3);
BASELIB_API int rpt_report_2nd_line(FILE* stream, const char* format, ...) BASELIB_PRINTF(2, 3);
BASELIB_API int rpt_report_space_line(FILE* stream);
BASELIB_API int rpt_file_to_report(FILE* stream, const char* path);

/* Code pages: the whole NUL-terminated text, terminator included, into the
 * caller's buffer (size in bytes, or in UTF-16 units); NULL when the buffer
 * is missing or too small or the text is not valid UTF-16 or UTF-8. */
BASELIB_API char* MyWideCharToMultiByte(int size, const char16_t* text, char* out);
BASELIB_API char16_t* MyMultiByteToWideChar(int size, const char* text, char16_t* out);

BASELIB_EXTERN_C_END

#endif
