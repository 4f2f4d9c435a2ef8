/* System error texts.
 *
 * A failed system call is reported as the SYS message ERRMSG whose text is a
 * code word (a prefix and the error number, no blank between them), a blank
 * and the system's own wording: "LNX_<errno>" for a failed system call or
 * socket operation, "WU_<errno>" for a C run-time error. */
#ifndef BASELIB_SYSMSG_H
#define BASELIB_SYSMSG_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Sources of get_system_error_message. */
enum {
    SYSMSG_CRT = 0,    /* C run-time error number: "WU_" */
    SYSMSG_SYSTEM = 1, /* failed system call: "LNX_" */
    SYSMSG_SOCKET = 2  /* failed socket operation: "LNX_" */
};

/* Error classes of is_error_type_error. */
enum {
    SYSMSG_CLASS_FILE_NOT_FOUND = 0x1,
    SYSMSG_CLASS_PATH_NOT_FOUND = 0x2,
    SYSMSG_CLASS_ACCESS_DENIED = 0x4,
    SYSMSG_CLASS_DRIVE_NOT_FOUND = 0x8,
    SYSMSG_CLASS_DEVICE_NOT_FOUND = 0x10,
    SYSMSG_CLASS_NO_MESSAGE_TEXT = 0x20,
    SYSMSG_CLASS_SHARING_VIOLATION = 0x40,
    SYSMSG_CLASS_LOCK_VIOLATION = 0x80,
    SYSMSG_CLASS_NO_UNICODE_NAME = 0x100,
    SYSMSG_CLASS_USER_NOT_FOUND = 0x200
};

/* "%s%d %s" (prefix, code, wording) without trailing line ends and blanks,
 * in the thread's buffer until the next call; empty when there is no text. */
BASELIB_API const char* get_system_error_message(int code, int source);
/* The text of the thread's last failed system call (errno). */
BASELIB_API const char* sm_get_last_sys_message(void);
BASELIB_API int sys_msg_init(void);
BASELIB_API int sys_msg_clean(void);

/* 1 when the thread's joined error text holds a code word of any class
 * whose bit is set in classes. Code words match whole: "LNX_2" is not
 * "LNX_28". */
BASELIB_API int is_error_type_error(int classes);
/* Access denied and file not found, decided by error class; the two flags
 * that once chose between wordings are accepted and ignored. */
BASELIB_API int is_access_error(int flag1, int flag2);
BASELIB_API int is_file_not_found_error(int flag1, int flag2);

BASELIB_EXTERN_C_END

#endif
