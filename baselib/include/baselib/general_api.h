/* Process handles and their typed parameters.
 *
 * A GAhandle is a small number naming an entry of the calling thread's
 * handle table; it is meaningless on another thread. Each entry holds the
 * settings of one run of a user program or shareable image and a list of
 * typed parameters addressed by id: ids API_PAR_FIRST to API_PAR_LAST are
 * the runner's own, every other id belongs to the application. Of several
 * parameters with one id the newest wins. String and byte values handed out
 * point into the handle's own copy and stay valid until that parameter or
 * the handle goes. Failures record (code, system code, status 0) in the
 * handle and in the thread's last-error fields besides the error stack. */
#ifndef BASELIB_GENERAL_API_H
#define BASELIB_GENERAL_API_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

typedef int GAhandle;

/* Kinds of handle. */
enum {
    API_KIND_SHR = 0,         /* shareable image run by the caller */
    API_KIND_SHR_SIDE = 1,    /* the image's own handle, on the image's side */
    API_KIND_SHR_ASYNC = 2,   /* shareable image in a child, not waited for */
    API_KIND_SHR_CHANNEL = 3, /* as 2, its pipes stay open after the wait */
    API_KIND_CHANNEL = 4,     /* shares the pipes of a kind 3 handle */
    API_KIND_USER = 10,       /* user program (also 11) */
    API_KIND_USER_KEEP = 12   /* user program left running (also 13) */
};

/* Catalog codes of the runner's failures (facility EXE). */
enum {
    API_ERR_GENERAL = 0x1201,   /* "%s" */
    API_ERR_INTERR = 0x120A,    /* "general API internal error" */
    API_ERR_INCNSNCY = 0x120E,  /* "inconsitency detected in api structures, aborting..." */
    API_ERR_NOTACTIVE = 0x120F, /* "entry is not active" */
    API_ERR_BADPAR = 0x1222,    /* "got bad parameter (%s)" */
    API_ERR_CLSHDL = 0x1224     /* "handle closing failure." */
};

/* Types of a parameter. */
enum {
    API_PARAM_INT = 1,   /* 32-bit */
    API_PARAM_SHORT = 2, /* 16-bit */
    API_PARAM_LONG = 3,  /* 32-bit */
    API_PARAM_VOID = 4,  /* bytes */
    API_PARAM_STR = 5,   /* text with its NUL */
    API_PARAM_CHAR = 6   /* one byte */
};

/* The runner's own parameter ids. */
enum {
    API_PAR_FIRST = 10000,
    API_PAR_MAJOR = 10000,        /* int: protocol major version */
    API_PAR_MINOR = 10001,        /* int: protocol minor version */
    API_PAR_IMAGE_MAJOR = 10002,  /* int: the image side's major version */
    API_PAR_IMAGE_MINOR = 10003,  /* int: the image side's minor version */
    API_PAR_FUNCTION = 10004,     /* int: function number */
    API_PAR_ERR_CODE = 10005,     /* int: error code of an image's result */
    API_PAR_SYS_ERR_CODE = 10006, /* int: system error code of the result */
    API_PAR_STATUS = 10007,       /* int: 1 success */
    API_PAR_ERR_STACK = 10008,    /* bytes: the image's packed error stack */
    API_PAR_ERR_STACK_LEN = 10009,
    API_PAR_USER = 10010,        /* string */
    API_PAR_DIRECTORY = 10011,   /* string: working directory */
    API_PAR_USER_PARAMS = 10012, /* string: command-line parameters */
    API_PAR_LOG = 10013,         /* string: standard output file */
    API_PAR_ERRLOG = 10014,      /* string: standard error file */
    API_PAR_LOG_APPEND = 10015,  /* int */
    API_PAR_ERRLOG_APPEND = 10016,
    API_PAR_EXIT_CODE = 10017,
    API_PAR_PID = 10018,
    API_PAR_KILL_MODE = 10020,
    API_PAR_ENDED_CHILD = 10021,
    API_PAR_KILL_ON_FREE = 10023, /* int: 0 leaves a running image running */
    API_PAR_PROCESS_NAME = 10024,
    API_PAR_LOG_VERSIONS = 10025,
    API_PAR_PASSWORD = 10027, /* bytes: scrambled password */
    API_PAR_STARTER_KEY = 10028,
    API_PAR_QUEUE = 10030,
    API_PAR_SHOW_WINDOW = 10031,
    API_PAR_PASSWORD_LEN = 10033,
    API_PAR_PIPE1 = 10036, /* bytes: read and write end */
    API_PAR_PIPE2 = 10037,
    API_PAR_DESKTOP = 10038,
    API_PAR_DOMAIN = 10039,
    API_PAR_CLEAR_PASSWORD = 10040, /* string: password in clear */
    API_PAR_INHERIT_FD = 10041,     /* int: one more descriptor the child keeps, same number */
    API_PAR_LOGON_PROVED = 10042,   /* int: 1 when the caller proved the password itself:
                                       the logon checks the account alone */
    API_PAR_INHERIT_FD_2 = 10043,   /* int: a second descriptor the child keeps, same number */
    API_PAR_IMAGE_FD = 10044,       /* int: the user program, opened (and checked) by the
                                       caller: the child runs this file, the image name is
                                       its argv[0] alone */
    API_PAR_LAST = 11000
};

enum { API_IMAGE_NAME_MAX = 7799 }; /* characters of an image name */

/* One parameter as the iterator gives it. */
typedef struct api_param_record {
    int32_t id;
    int32_t type;
    const void* value; /* NULL when the value was null or empty */
    int32_t size;
} api_param_record;

/* Table and handles. */
BASELIB_API int api_init(void);
BASELIB_API int api_clean(void);
BASELIB_API int api_allocate_handle(GAhandle* handle, int kind);
BASELIB_API int api_free_handle(GAhandle handle);
BASELIB_API int api_allocate_channel(GAhandle* channel, GAhandle handle);
BASELIB_API int api_free_channel(GAhandle channel);
BASELIB_API int api_clean_channel(GAhandle handle);

/* Settings. */
BASELIB_API int api_set_shr_image_name(GAhandle handle, const char* name);
BASELIB_API int api_get_shr_image_name(GAhandle handle, const char** name);
BASELIB_API int api_set_shr_function(GAhandle handle, int function);
BASELIB_API int api_set_process_name(GAhandle handle, const char* name);
BASELIB_API int api_set_user_image_name(GAhandle handle, const char* program);
BASELIB_API int api_set_user_image_params(GAhandle handle, const char* text);
/* Bytes (at most API_STANDARD_INPUT_MAX) the next user program started
 * through the handle reads on its standard input, then end of file; the
 * way to hand a program a secret that must not show on its command line.
 * Used by one start and wiped. NULL data returns to the caller's input. */
enum { API_STANDARD_INPUT_MAX = 65536 };
BASELIB_API int api_set_user_image_input(GAhandle handle, const void* data, int size);
BASELIB_API int api_set_user_image_queue(GAhandle handle, const char* text);
BASELIB_API int api_set_creation_flags(GAhandle handle, uint32_t flags);
BASELIB_API int api_set_group_id(GAhandle handle, int group);
BASELIB_API int api_set_user_image_mode(GAhandle handle, int mode); /* 0, 1 or 2 */
BASELIB_API int api_set_image_sec_flags(GAhandle handle, uint32_t bits);
/* A secured image (flag API_SEC_SECURED_IMAGE) started without a named user
 * passes the check a library installs first: it may set the handle's
 * context and answers 0 (the reason on the error stack) to refuse the
 * start. NULL removes it; without a check such images start as any other. */
enum { API_SEC_SECURED_IMAGE = 1024 };
typedef int (*api_secured_image_check)(GAhandle handle, const char* image);
BASELIB_API void api_set_secured_image_check(api_secured_image_check check);
BASELIB_API int api_set_log_filename(GAhandle handle, const char* file, int append);
BASELIB_API int api_set_errlog_filename(GAhandle handle, const char* file, int append);
BASELIB_API int api_set_password(GAhandle handle, const char* password);
BASELIB_API int api_unset_inherit_handles_ind(GAhandle handle);
BASELIB_API int api_get_pid(GAhandle handle, int* pid);
BASELIB_API int api_get_context(GAhandle handle, const char** user, const char** directory);

/* Parameters. Values travel as C types of fixed width: int and long are
 * 32-bit, short 16-bit. api_get_param's value points at an int32_t,
 * int16_t or char for numbers and at a const void* for strings and bytes;
 * a number is read at the width it was stored with. */
BASELIB_API int api_set_param(GAhandle handle, int id, int type, const void* value, int size);
BASELIB_API int api_set_char_param(GAhandle handle, int id, char value);
BASELIB_API int api_set_short_param(GAhandle handle, int id, int16_t value);
BASELIB_API int api_set_int_param(GAhandle handle, int id, int32_t value);
BASELIB_API int api_set_long_param(GAhandle handle, int id, int32_t value);
BASELIB_API int api_set_str_param(GAhandle handle, int id, const char* text);
BASELIB_API int api_set_void_param(GAhandle handle, int id, const void* value, int size);
BASELIB_API int api_get_param(GAhandle handle, int id, int type, void* value, int* size);
BASELIB_API int api_get_char_param(GAhandle handle, int id, char* value);
BASELIB_API int api_get_short_param(GAhandle handle, int id, int16_t* value);
BASELIB_API int api_get_int_param(GAhandle handle, int id, int32_t* value);
BASELIB_API int api_get_long_param(GAhandle handle, int id, int32_t* value);
BASELIB_API int api_get_str_param(GAhandle handle, int id, const char** value);
BASELIB_API int api_get_void_param(GAhandle handle, int id, const void** value);
BASELIB_API int api_remove_param(GAhandle handle, int id);

/* Iterating over a handle's parameters; one iterator per thread. */
BASELIB_API int api_param_iterator_init(GAhandle handle);       /* the newly received ones */
BASELIB_API int api_param_iterator_init_reset(GAhandle handle); /* all of them */
BASELIB_API int api_param_iterator_next(api_param_record* record);

/* Copies between handles. */
BASELIB_API int api_copy_handle(GAhandle from, GAhandle to);
BASELIB_API int api_copy_handle_app_params(GAhandle from, GAhandle to);
BASELIB_API int api_copy_pipes_to_handle(GAhandle from, GAhandle to);
BASELIB_API int api_copy_pipes_from_handle(GAhandle handle);

/* Traces every parameter under "API_DUMP". */
BASELIB_API int ga_dump(GAhandle handle);

/* The last error of a handle, or of the thread for a handle not in use. */
BASELIB_API int api_get_last_error_code(GAhandle handle);
BASELIB_API int api_get_last_system_error_code(GAhandle handle);
BASELIB_API const char* api_get_last_error_msg(GAhandle handle);
BASELIB_API const char* api_get_last_system_error_msg(GAhandle handle);

BASELIB_EXTERN_C_END

#endif
