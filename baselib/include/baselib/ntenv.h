/* Domain, home directory and share facts, and the library's binary search.
 *
 * ntenv_get_home_dir is the one source of home directories for the whole
 * library. Hosts of this kind belong to no Windows domain and have no
 * domain controller: the current domain is the host's DNS domain (empty
 * when it has none, or for root), and a controller is always "this host".
 * Everything is remembered per thread; returned texts live in the
 * thread's buffers until the next call of the same function. */
#ifndef BASELIB_NTENV_H
#define BASELIB_NTENV_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    NTENV_HOME_DIR_SIZE = 256,
    NTENV_DOMAIN_SIZE = 50,
    NTENV_COMPUTER_NAME_SIZE = 50,
    NTENV_SHARE_SIZE = 256
};

/* CV_HOME_DIR when set; else the account's home directory (unless the
 * setting "NoDomainAccess" forbids asking); else ntenv_get_95_home_dir.
 * NULL for a NULL user. */
BASELIB_API const char* ntenv_get_home_dir(const char* user);
/* The transfer engine's "Binaries Directory", or "/" when unreadable. */
BASELIB_API const char* ntenv_get_95_home_dir(void);

/* NULL when the current domain is empty. */
BASELIB_API const char* ntenv_get_current_domain(void);
/* From a looked-up account domain: root's and "NT AUTHORITY" are empty. */
BASELIB_API int ntenv_set_current_domain(const char* domain);
/* NULL forgets the domain; this host's name stores it empty. */
BASELIB_API int ntenv_override_current_domain(const char* domain);
BASELIB_API int ntenv_is_current_domain_initialized(void);
/* Records the domain's controller: always empty (this host) here. */
BASELIB_API int ntenv_get_domain_controller(const char* domain);

/* The local path of a share of this host, from the share table (docs/
 * porting.md); NULL, without an error entry, when there is no such share. */
BASELIB_API const char* ntenv_get_shared_drive_info(const char* share_name);

/* Binary search of a sorted array. compare gets the user data and an
 * element and answers 0 for a match, less than 0 when the sought key lies
 * before the element, more than 0 after it. The index found, or -1. */
typedef int (*qfind_compare)(const void* user_data, const void* element);
BASELIB_API int qfind(const void* array, int count, int width, qfind_compare compare,
                      const void* user_data);

BASELIB_EXTERN_C_END

#endif
