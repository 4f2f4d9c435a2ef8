/* Standard form of commands and file specifications.
 *
 * A file specification of an NT or a Unix host is broken into six
 * components (node, device, directory, name, type, version) and written as a
 * machine-neutral text whose directory uses a small encoded alphabet; a
 * parse result can be written as a stream of marked elements and restated
 * as a command line for another host. NT and Unix forms here are data: they
 * are parsed and produced, never handed to the operating system.
 *
 * State is per thread; call init_standard on a thread before the other
 * operations. Texts returned as char* are new heap texts that the caller
 * frees (cv_free); the const char* results of the writers live in the
 * thread's buffer until the next call. */
#ifndef BASELIB_STANDARD_H
#define BASELIB_STANDARD_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Operating-system codes of file specifications. */
enum { STD_OS_UNIX = 0, STD_OS_NT = 3 };

/* Messages of facility STD. */
enum {
    STD_STREAM = 0x1502,
    STD_INCOCLI = 0x1503,
    STD_GETCMD = 0x1504,
    STD_GETPARAM = 0x1505,
    STD_GETQUAL = 0x1506,
    STD_QUALUNKOWN = 0x1507
};

/* One component: its text (not necessarily terminated) and length; a
 * length of 0 means the component is absent. */
typedef struct std_filespec_part {
    const char* text;
    int32_t length;
} std_filespec_part;

typedef struct std_filespec {
    std_filespec_part node;
    std_filespec_part device;
    std_filespec_part directory; /* in the encoded alphabet */
    std_filespec_part name;
    std_filespec_part type;
    std_filespec_part version;
} std_filespec;

/* Set-up of the calling thread. */
BASELIB_API int init_standard(int os_code);
BASELIB_API int std_clean(void);
BASELIB_API int std_set_table(int code);
BASELIB_API int std_get_table(void);

/* File specifications. */
BASELIB_API char* std_filespec_to_standard(const char* filespec);
BASELIB_API char* std_standard_to_filespec(const char* text, int no_version);
BASELIB_API char* std_convert_nt_to_unix(const char* filespec);
BASELIB_API char* std_convert_unix_to_nt(const char* filespec);

/* Plain values: words beginning "%1" are file specifications. */
BASELIB_API char* convert_to_standard(const char* value);
BASELIB_API char* convert_from_standard(const char* text, int keep_marker);

/* Command streams. */
BASELIB_API char* command_to_standard(int pass);
BASELIB_API int standard_to_command(const char* stream, char** out, int os_code);

/* NT and Unix readers and writers. The readers' component texts live in the
 * thread's buffers until its next read. */
BASELIB_API int nt_to_standard(const char* filespec, std_filespec* out);
BASELIB_API const char* standard_to_nt(const std_filespec* spec, int no_version);
BASELIB_API int unix_to_standard(const char* filespec, std_filespec* out);
BASELIB_API const char* standard_to_unix(const std_filespec* spec, int no_version);

/* Forms this module does not know itself, installed by a library that
 * does (the transfer engine's library adds VMS, operating-system code 1,
 * and the escape of unusual bytes). `read` and `write` serve the codes
 * other than NT and Unix; `escape` may rewrite a specification before it
 * is read, giving the mark that follows "!FSP!" ("#E02ab#"), and `unescape`
 * reverses it on the written form; both give new texts (free) or NULL for
 * nothing to do. The hooks stay installed for the process; NULL removes
 * them. */
typedef struct std_form_hooks {
    int (*read)(int os_code, const char* filespec, std_filespec* out);
    const char* (*write)(int os_code, const std_filespec* spec, int no_version);
    char* (*escape)(const char* filespec, char** mark);
    char* (*unescape)(const char* mark, const char* filespec);
} std_form_hooks;
BASELIB_API int std_set_form_hooks(const std_form_hooks* hooks);
/* The character of the calling thread's table for a directory element
 * (8 parent, 10 any levels, 11 odd character, 12 root, 13 current, 14
 * separator); 0 for a number outside the table. */
BASELIB_API char std_get_element_char(int element);

BASELIB_EXTERN_C_END

#endif
