/* File security, attribute records and name checks.
 *
 * A file's security here is its owner, group, permission bits, POSIX ACLs
 * (access and, for directories, default) and its "user." extended
 * attributes. It travels between hosts as an attribute record: a 12-byte
 * head (file-system flags, NT attribute bits, length N, little-endian)
 * followed by N bytes of security data in the Linux form described in
 * docs/porting.md. The record's file-system flags are GF_FS_FLAGS_LINUX, so
 * a Windows host refuses the record rather than misreading it, and this
 * host refuses NT records (whose security descriptors it cannot apply).
 *
 * Records and descriptors are heap blocks: free a record with free(), a
 * descriptor with gf_free_nt_file_sec_desc. */
#ifndef BASELIB_NT_SECURITY_H
#define BASELIB_NT_SECURITY_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    GF_FS_FLAGS_LINUX = 0x584C,    /* file-system flags of a Linux record */
    GF_FS_FLAGS_NT_ACLS = 0x10000, /* an NT record from a volume with ACLs */
    GF_NT_RECORD_HEAD = 12,        /* bytes before the security data */
    GF_NT_RECORD_ATTR_MASK = 0xB7  /* attribute bits a record carries */
};

/* Attribute records. The target type ("NTFS_4" for NT 4 hosts) only ever
 * removed deny entries, which POSIX ACLs do not have. */
BASELIB_API int gf_get_nt_file_attributes(const char* name, const char* target_type, void** record,
                                          int32_t* length);
BASELIB_API int gf_set_nt_file_attributes(const char* name, const void* record);

/* Bare security data (the record without its head). keep_all is kept for
 * callers; every entry is always kept. */
BASELIB_API int gf_get_nt_file_security(const char* name, void** descriptor, int32_t* length,
                                        int keep_all);
BASELIB_API int gf_set_nt_file_security(const char* name, const void* descriptor);
BASELIB_API int gf_free_nt_file_sec_desc(void* descriptor);

/* Gives every existing directory of a list (lines beginning with the source
 * root) the protection (a mode number) below the target root. */
BASELIB_API int gf_set_permissions_from_list(const char* list_name, const char* source_root,
                                             const char* target_root, int32_t protection);

/* Checks: a protection text "000" to "777"; a name without \ / : * ? " < > |. */
BASELIB_API int gf_is_permission_valid(const char* text);
BASELIB_API int gf_is_windows_filename_valid(const char* name);

BASELIB_EXTERN_C_END

#endif
