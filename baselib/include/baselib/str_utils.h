/* String utilities: wildcard and path matching, list and text conversions,
 * tokens, escapes for command lines, line reading, replacing and the
 * password prompt.
 *
 * Results returned as `const char*` (and the token, the replaced text and
 * the password) live in buffers of the calling thread and stay valid until
 * the next call that uses the same buffer on that thread. Results returned
 * through `char**` "new" texts and lists are heap results for cv_free and
 * ml_free. */
#ifndef BASELIB_STR_UTILS_H
#define BASELIB_STR_UTILS_H

#include <baselib/base.h>
#include <baselib/string_lists.h>
#include <stdio.h>

BASELIB_EXTERN_C_BEGIN

/* Wildcards: "*" any run, "?" one character (with `strike`, not a "*" of
 * the name); without `case_sensitive` a-z compare as A-Z. A NULL pattern or
 * name matches. */
BASELIB_API int str_contain_wildcards(const char* text);
BASELIB_API int match_wildcard(const char* pattern, const char* name, int case_sensitive);
BASELIB_API int match_wildcard_with_strike(const char* pattern, const char* name,
                                           int case_sensitive, int strike);

/* Paths element by element ("\\" separated). The matchers return 0 no match,
 * 1 full match, 2 the pattern ended first (*name_rest is what follows), 3 the
 * name ended first (*pattern_rest is what follows); rests point into the
 * arguments, which are left unchanged. */
BASELIB_API int str_iterative_match_wildcard(const char* pattern, const char* name,
                                             int case_sensitive, const char** pattern_rest,
                                             const char** name_rest);
BASELIB_API int str_iterative_match_wildcard_with_strike(const char* pattern, const char* name,
                                                         int case_sensitive,
                                                         const char** pattern_rest,
                                                         const char** name_rest, int strike);
BASELIB_API int str_file_name_iterative_strcmp(const char* a, const char* b, int case_sensitive);
BASELIB_API int str_relative_up_dir_included(const char* path);
BASELIB_API int str_is_sub_dir_with_case_sensitive_option(const char* dir, const char* candidate,
                                                          int case_sensitive);
BASELIB_API int str_is_sub_dir_with_case_sensitive_and_equal_option(const char* dir,
                                                                    const char* candidate,
                                                                    int case_sensitive,
                                                                    char separator,
                                                                    int same_allowed, int* answer);

/* Lists and separated texts (new heap results). */
BASELIB_API int str_convert_list_to_string_with_sep(char* const* list, const char* separator,
                                                    char** result);
BASELIB_API int str_convert_list_to_string(char* const* list, char** result);
BASELIB_API int str_convert_string_to_list(const char* text, ml_list* list);
BASELIB_API int str_convert_string_to_list_with_sep(const char* text, char separator,
                                                    ml_list* list);
BASELIB_API char* str_pack_command_line(int count, char* const* strings, const char* first);

/* In-place edits. */
BASELIB_API char* str_trim(char* text);
BASELIB_API char* str_trim_end_crlf(char* text);
BASELIB_API char* str_remove_nl(char* text);
BASELIB_API int str_remove_end_sign(char* text, char sign);
BASELIB_API int str_up_string(char* text);
BASELIB_API int str_replace_char_in_string(char* text, char old_char, char new_char);
BASELIB_API int str_replace_charset_in_string(char* text, const char* set, char new_char,
                                              int* replaced);
BASELIB_API int str_cat_with_realloc(char** text, const char* tail, size_t* size);

/* Tests and comparisons. */
BASELIB_API int str_match_head(const char* text, const char* head, int case_sensitive);
BASELIB_API int str_match_tail(const char* text, const char* tail, int case_sensitive);
BASELIB_API int str_is_empty(const char* text);
BASELIB_API int str_is_not_empty(const char* text);
BASELIB_API int strcmp_with_case_sensitive_option(const char* a, const char* b, int case_sensitive);
BASELIB_API int str_char_in_string(char c, const char* text);
BASELIB_API int str_count_nl_in_string(const char* text);
BASELIB_API char* stristr(const char* text, const char* sub);

/* Numbers and addresses in thread buffers. */
BASELIB_API const char* str_ltoa(int value);
BASELIB_API const char* str_dtoa(double value);
BASELIB_API double str_atof(const char* text);
BASELIB_API double str_atod(const char* text);
BASELIB_API long str_atol(const char* text);
BASELIB_API const char* str_conv_addr_to_string(const unsigned char* bytes, int count);
BASELIB_API const char* str_unix_to_native(const char* path);
BASELIB_API const char* str_unix_to_native_2(const char* path);

/* Tokens: str_init_tokens trims the caller's text in place and keeps a
 * cursor into it; str_get_next_token returns NULL at the end. */
BASELIB_API int str_init_tokens(char* text);
BASELIB_API const char* str_get_next_token(int keep_quotes);

/* Escapes for command lines. str_wrap_for_cli reuses the buffer of
 * str_re_escape and str_re_escape_intern. */
BASELIB_API const char* str_re_escape(const char* text);
BASELIB_API const char* str_re_escape_intern(const char* text);
BASELIB_API const char* str_handle_double_spaces(const char* text);
BASELIB_API const char* str_wrap_for_cli(const char* text, int outer_quotes);

/* Lines of any length: *line is a new heap text, NULL at end of file. */
BASELIB_API int str_read_next_line(FILE* stream, char** line);
BASELIB_API int str_read_next_plain_line(FILE* stream, char** line);

/* Replacing every occurrence of `old_text`: *result points to the thread's
 * replace buffer when something was replaced (*replaced is then 1). */
BASELIB_API int str_replace_string_in_string(const char* text, char** result, const char* old_text,
                                             const char* new_text, int case_sensitive,
                                             int* replaced);

/* Password prompt: echo off on standard input, one word of at most 107
 * characters; "" when standard input is not a terminal. */
BASELIB_API char* getpass(const char* prompt);

BASELIB_EXTERN_C_END

#endif
