/* The password tools' library libcredtools.so: which stored credential
 * belongs to the account whose password changes, the enciphered password
 * text that some files keep, and the rewrite of one configuration file of
 * any kind with the new password.
 *
 * The enciphered text is obfuscation under the installation's key phrase
 * (setting ConfKeyPhrase), which every installation shares by default: it
 * hides a password from a casual look, nothing more. */
#ifndef CREDTOOLS_H
#define CREDTOOLS_H

#include <stdint.h>

#include "baselib.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CREDTOOLS_API __attribute__((visibility("default")))

/* Codes of the change-password facility. */
enum {
    CREDTOOLS_ERR_QMUST = 0x10201,  /* qualifier "%s" must be specified. */
    CREDTOOLS_ERR_EQMUST = 0x10202, /* either "%s" or "%s" must be specified. */
    CREDTOOLS_ERR_PNM = 0x10203,    /* 'old password' of user <%s%s%s> does not match ... */
    CREDTOOLS_ERR_LNM = 0x10204,    /* the lengths of the lists mismatch */
    CREDTOOLS_ERR_GETVU = 0x10205,  /* Error in getting users ... */
    CREDTOOLS_ERR_SETVU = 0x10206,  /* Error in saving Users Definition list. */
    CREDTOOLS_ERR_DEC = 0x10207,    /* error decrypting <%s>. */
    CREDTOOLS_ERR_SYNERR = 0x10208, /* command line syntax error. */
    CREDTOOLS_ERR_GEN = 0x10209,    /* %s */
    CREDTOOLS_ERR_ENCRYPT = 0x8205, /* encryption failed on <%s> */
    CREDTOOLS_ERR_SSCANF = 0x1017   /* sscanf returned wrong number of parameters */
};

/* One run's request: the hosts (widened by extend_machine_names), the
 * account and its old and new passwords. Every text is a heap text the
 * record owns (credtools_free_params frees them); values are compared
 * whole, whatever their length. */
typedef struct lp_passwd_util_params {
    ml_list host_list;
    char* user_name;
    char* domain_name; /* "" for none */
    char* old_password;
    char* new_password;
    int32_t include_local_machine; /* read and traced; no decision uses it */
    /* Told of each credential of the account for a listed host: the host
     * (the credential's machine, or the local computer's name) and whether
     * its password is to be replaced (1), is not the old one (0) or is the
     * new one already (2). NULL: nobody is told. */
    void (*on_decision)(void* context, const char* host, int replaced);
    void* decision_context;
} lp_passwd_util_params;
CREDTOOLS_API void credtools_free_params(lp_passwd_util_params* params);

/* Widens the host list by the local host's names and addresses when it
 * names the local host in any form; a list of remote hosts stays as it is. */
CREDTOOLS_API int extend_machine_names(lp_passwd_util_params* params);

/* The decision on one credential: *needed 1 when its password is to be
 * replaced. machine NULL (or machine_included 0) stands for the local
 * computer. Fails with CREDTOOLS_ERR_PNM when the credential belongs to
 * the account but its password is not the old one. */
CREDTOOLS_API int is_passwd_update_needed_intern(const char* current_password, const char* machine,
                                                 const char* user, const char* domain,
                                                 int machine_included,
                                                 const lp_passwd_util_params* params, int* needed);
/* The same for the fields of a bound handle, by constant; an absent
 * password field is nothing to do. */
CREDTOOLS_API int is_cf_passwd_update_needed(conf_handle* handle, int32_t password_key,
                                             int machine_included, int32_t machine_key,
                                             int32_t user_key, int32_t domain_key,
                                             const lp_passwd_util_params* params, int* needed);

/* The enciphered text form of a password and back (buffers of size bytes;
 * 3001 holds every password the tools take). The empty text is the empty
 * password. */
CREDTOOLS_API int encrypt_passwd(const char* plain, char* buffer, int size);
CREDTOOLS_API int decrypt_passwd(const char* text, char* buffer, int size);

/* "domain\user" split at its first backslash; without one the domain is
 * empty. */
CREDTOOLS_API int extract_user_domain(const char* text, char* user, int user_size, char* domain,
                                      int domain_size);

/* Field kinds of cf_update_passwd: where a credential sits in each file
 * kind. */
enum {
    E_RPL_ZEPHLANE_PASS = 0x1,
    E_PLANTABLES_USER_PASS = 0x2,
    E_PLANTABLES_SATELLITE_USER_PASS = 0x4,
    E_PLANTABLES_DEMAND_PASS = 0x8,
    E_SPRD_SUBMIT_PASS = 0x10,
    E_SPRD_EDGES_PASS = 0x20,
    E_ERB_REMOTE_PASS = 0x40,
    E_DRB_SUBMIT_PASS = 0x80,
    E_VXE_CF_USER_PASS = 0x100,
    E_VX_ERASER_PASS = 0x200,
    E_MCGEN_PASS = 0x400,
    E_REMOTE_KILL_LIST_SESSION_USER_PASS = 0x800,
    E_EM_NODE_LOGON_PASS = 0x1000,
    E_TKL_SERVICE_PASS = 0x2000,
    E_TKL_MAP_DRIVE_PASS = 0x4000
};

/* Replaces the selected passwords in the handle (bound to the file kind's
 * key table; the TKL kinds need none); *changed 1 when any was replaced.
 * file_path is the file's own path (the eraser's prefix may be it). */
CREDTOOLS_API int cf_update_passwd(conf_handle* handle, uint32_t mask,
                                   const lp_passwd_util_params* params, const char* file_path,
                                   int* changed);
/* Reads the file (read_file 1) or takes the handle as it is (0), replaces
 * the passwords and writes the file back through the cf engine's safe
 * rewrite when, and only when, something changed. On failure the file is
 * left as it was. */
CREDTOOLS_API int cf_read_update_and_write(conf_handle* handle, uint32_t mask,
                                           const lp_passwd_util_params* params,
                                           const char* file_path, int read_file);

#ifdef __cplusplus
}
#endif

#endif
