/* User and host environment.
 *
 * Who the calling thread runs as and acts for, its home and current
 * directories, the host's names and addresses, the domain, group lists,
 * administrators, and logging users on and impersonating them. Recorded
 * values belong to the calling thread; texts returned in the thread's
 * buffers stay valid until the next call that uses the same buffer.
 *
 * Group lists are one heap text of names, each preceded by a comma and the
 * whole ended by a comma (",staff,users,Everyone,LOCAL,"); free them with
 * cv_free. Local accounts have no domain part.
 *
 * Logons go through PAM (authentication and account check) with the
 * service named by the setting "PamService" (default "vantorix", or
 * "login" when that service is not configured). Impersonation changes
 * only the calling thread's file-system identity and groups: files it
 * opens and creates are checked and owned as the user's. */
#ifndef BASELIB_ENV_H
#define BASELIB_ENV_H

#include <baselib/base.h>
#include <baselib/string_lists.h>
#include <netdb.h>
#include <netinet/in.h>

BASELIB_EXTERN_C_BEGIN

enum {
    ENV_SYSTEM_USER_SIZE = 257,
    ENV_USER_NAME_SIZE = 513,
    ENV_HOME_DIR_SIZE = 256,
    ENV_CWD_SIZE = 462,
    ENV_LOGICAL_NAME_SIZE = 512,
    ENV_MODE_TEXT_SIZE = 256
};

/* Catalog messages of the environment functions. */
enum {
    ENV_ERR_CHDIR = 0x1407,         /* "failed to change directory to <%s>" */
    ENV_ERR_GETCWD = 0x1409,        /* "failed to get current working directory" */
    ENV_ERR_GETHOSTNAME = 0x140A,   /* "failed to get hostname" */
    ENV_ERR_GETHOSTBYNAME = 0x140C, /* "failed to resolve hostname <%s> address" */
    ENV_ERR_GETDCERR = 0x140D, /* "Failed to retrieve domain controller name for domain <%s>." */
    ENV_ERR_GETDOMAINERR = 0x140E, /* "Failed to retrieve the domain information ..." */
    ENV_ERR_GETUSRLGRP = 0x140F,   /* "Failed to retrieve local groups for user <%s> on <%s>." */
    ENV_ERR_GETUSRGRP = 0x1410     /* "Failed to retrieve global groups for user <%s> on <%s>." */
};

/* User and directories. The getters copy into buffers of the sizes above
 * and return the length plus one. */
BASELIB_API const char* env_get_current_username(void);
BASELIB_API const char* env_get_real_username(void);
BASELIB_API int env_set_user_name(const char* name);
BASELIB_API int env_set_user(const char* name);
BASELIB_API int env_set_user_context(const char* name, const char* directory);
BASELIB_API int env_get_user_context(const char** name, const char** home);
BASELIB_API int env_get_user_home_dir(const char* user, char* buffer);
BASELIB_API int env_reset_home_dir(const char* user);
BASELIB_API int env_set_home_dir(const char* directory);
BASELIB_API int env_only_set_user_name(const char* name);
BASELIB_API int env_only_set_home_dir(const char* directory);
BASELIB_API int env_set_cwd(const char* directory);
BASELIB_API int env_get_user_name(char* buffer);
BASELIB_API int env_get_home_dir(char* buffer);
BASELIB_API int env_get_cwd(char* buffer);
BASELIB_API int env_getcwd(char* buffer, int size);
BASELIB_API int env_chdir(const char* path);
BASELIB_API int env_chdir_to_home(void);
BASELIB_API int env_init(void);
/* A name in the directory (or the system's temporary directory) that no
 * file has at the time of the call: the prefix and random characters.
 * Free it with cv_free. */
BASELIB_API char* env_tempnam(const char* directory, const char* prefix);

/* Logical names and the transfer engine's mode. */
BASELIB_API int env_get_logical_name(const char* name, const char** value);
BASELIB_API int env_get_env_file(const char* name, char* buffer, int length);
BASELIB_API int fs_user_mode(void);
BASELIB_API int fs_read_zephlane_root(char* buffer, int size);
BASELIB_API int env_get_zephlanebin_dir(const char* text, char* buffer);

/* Host names and addresses (IPv4). Addresses are in network order. *size
 * gives the buffer's size and returns the name's length; when the buffer
 * is too small it returns the size needed. */
BASELIB_API int env_get_nodename(char* buffer, uint32_t* size);
BASELIB_API int env_gethostbyname(const char* name, struct hostent** host, struct in_addr* address);
BASELIB_API int env_get_node_addr(const char* name, struct in_addr* address);
BASELIB_API int env_get_node_and_addr(char* buffer, int size, struct in_addr* address);
BASELIB_API int convert_machine_name_to_ip_addr(const char* name, char* text);
/* Where env_gethostbyname, and every function here that resolves through
 * it, looks up a name that is not an address text: the host's resolver,
 * unless a program that must not reach the network (a fuzz harness) puts a
 * lookup of its own in place for the whole process. The lookup gives 1 and
 * the name's address, or 0 for a name it does not know; NULL puts the
 * host's resolver back. */
typedef int (*env_host_lookup)(const char* name, struct in_addr* address);
BASELIB_API int env_set_host_lookup(env_host_lookup lookup);
/* Appends the dotted form of every IPv4 address of the host's interfaces,
 * loopback included. */
BASELIB_API int get_local_ip_addr_table(ml_list* list);
/* *flag is 1 when a host of the list is one of the addresses (the local
 * table when NULL), compared as dotted addresses without regard to case;
 * a host that cannot be resolved is compared as written. */
BASELIB_API int is_localhost_in_list(char* const* hosts, char* const* addresses, int* flag);

/* Domain and groups. There are no domain controllers here: their lookups
 * fail. */
BASELIB_API int env_get_current_domain(const char** domain);
BASELIB_API int env_set_current_domain(const char* domain);
BASELIB_API int env_net_get_dc_name_for_specified_domain(const char* domain, char* buffer,
                                                         int size);
BASELIB_API int env_net_get_my_machine_dc_and_domain_name(char* controller, int controller_size,
                                                          char* domain, int domain_size);
BASELIB_API int env_net_get_my_machine_domain_name(char* domain, int size);
BASELIB_API int env_get_groups(char** list, int by_user, const char* user, const char* domain);
/* Root, or a member of the group named by the setting "AdminGroup"
 * (default "vantorix-admins"), as the calling thread acts now. */
BASELIB_API int env_IsAdmin(void);

/* Logon and impersonation. */
typedef void* env_token;
#define ENV_INVALID_TOKEN ((env_token)(intptr_t)-1)
BASELIB_API int env_check_user_context(const char* domain, const char* user, const char* password);
BASELIB_API int env_change_user_context(const char* domain, const char* user, const char* password,
                                        env_token* token);
/* As env_change_user_context, for a caller that has itself proved the
 * user's password by a logon moments before: the account is checked again
 * (expired, locked, not allowed), the password is not. */
BASELIB_API int env_change_user_context_proved(const char* domain, const char* user,
                                               env_token* token);
BASELIB_API int env_revert_to_original_context(env_token token);
/* Kept for old callers: do nothing and return 0. */
BASELIB_API int env_check_user_pass(void);
BASELIB_API int env_initgroups(void);

BASELIB_EXTERN_C_END

#endif
