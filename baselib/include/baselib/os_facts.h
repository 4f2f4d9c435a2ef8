/* Operating system facts.
 *
 * A few decisions depend on the Windows version a host runs. This host is
 * not Windows: every version question answers 0, the product type is
 * empty, and the host presents itself to peers and in job files as a Unix
 * host with the facts below. Every function returns 1, or 0 (with the
 * reason on the error stack) for a NULL answer pointer or when the system
 * cannot tell its version. */
#ifndef BASELIB_OS_FACTS_H
#define BASELIB_OS_FACTS_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* How this host describes itself. */
#define SYS_OS_TYPE "Unix"
#define SYS_OS_NAME "linux"
#define SYS_OS_SEPARATOR "/"
#define SYS_OS_FILE_SYSTEM "File System"
enum { SYS_OS_PLATFORM_CODE = 0 };

enum { SYS_OS_PRODUCT_TYPE_SIZE = 19 }; /* 18 characters and the NUL */

BASELIB_API int sys_os_IsNT4(int* is_NT4);
BASELIB_API int sys_os_IsW2K(int* is_W2K);
BASELIB_API int sys_os_IsXP(int* is_XP);
BASELIB_API int sys_os_IsWin2003(int* is_Win2003);
BASELIB_API int sys_os_get_service_pack(int* service_pack);
/* Leaves *build_number as it is: only Windows has one. */
BASELIB_API int sys_os_get_build_number(int* build_number);
/* Empty text in a buffer of SYS_OS_PRODUCT_TYPE_SIZE bytes. */
BASELIB_API int sys_os_get_os_product_type(char* product_type);

BASELIB_EXTERN_C_END

#endif
