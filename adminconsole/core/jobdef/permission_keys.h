// What a job's permission pages (Windows targets and Unix-to-Unix jobs)
// read from and write to a configuration handle, and the rules that
// enable their controls, as plain functions the pages call.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

enum PermissionPageKey : int32_t {
    kKeyAclDetect = 66,
    kKeyCopyShares = 69,
    kKeyPreserveUnixPermission = 86,
    kKeyPreserveUnixOwnership = 87,
    kKeySetDirPermission = 90,
    kKeyDirPermission = 91,
    kKeySetFilesPermission = 92,
    kKeyFilesPermission = 93,
    kKeySetRootPermission = 94,
    kKeySetDirOnCreation = 95,
    kKeyRootPermission = 96,
    kKeyTransferUid = 97,
    kKeyTransferGid = 98,
    kKeyTransferSuid = 99,
    kKeyTransferSgid = 100,
    kKeyReplicateExtendedAttributes = 114,
    kKeyExtendedAttributeNames = 115,
    kKeyCopyRootSecurity = 128,
    kKeyMacSpecs = 133,
    kKeyAdsDetectionType = 134,
};

// What a controller older than 2.016 names its alternate data streams.
inline constexpr const char* kOldAdsName = "AFP_Resource";
// "Copy Shares" bits.
enum : int { kDiskShares = 1, kSpecialShares = 2 };

// 2.016 or newer, or offline.
ADMINCONSOLE_API BOOL IsAdsDetectionVersion(const CCommunication* communication);

// The keys both pages edit.
struct SetPermissionValues {
    int copyRootSecurity = 0;
    int setDirPermission = 0;
    int setDirOnCreation = 0;
    int setFilesPermission = 0;
    int setRootPermission = 0;
    CString dirPermission;
    CString filesPermission;
    CString rootPermission;
};

struct WindowsPermissionValues {
    SetPermissionValues set;
    int aclDetect = 0;
    int ads = 0;  // the alternate-data-streams check box
    CString adsText;
    int diskShares = 0;
    int specialShares = 0;
};
// The check box is on for type 1 or 3; its text is kOldAdsName for type 1
// against an older controller, else the "Mac Specs" names joined by ",".
ADMINCONSOLE_API BOOL ReadWindowsPermissions(conf_handle* handle, BOOL adsVersion,
                                             WindowsPermissionValues& values);
ADMINCONSOLE_API int AdsDetectionTypeFor(int checked, BOOL adsVersion);
// What the Windows page's OK wrote: the names and the other keys fail
// apart (the names do not stop the rest).
struct WindowsPermissionWrite {
    bool namesWritten = true;
    bool keysWritten = true;
};
ADMINCONSOLE_API WindowsPermissionWrite WriteWindowsPermissions(
    conf_handle* handle, BOOL adsVersion, const WindowsPermissionValues& values);

struct UnixPermissionValues {
    SetPermissionValues set;
    CString attributeNames;  // joined by ","
    int extendedAttributes = 0;
    int preservePermission = 0;
    int preserveOwnership = 0;
    int uid = 0;
    int gid = 0;
    int suid = 0;
    int sgid = 0;
};
// The extended-attributes box follows the names text, whatever key 114
// held.
ADMINCONSOLE_API BOOL ReadUnixPermissions(conf_handle* handle, UnixPermissionValues& values);
// The job keeps only the attributes it names: a ticked box without a name
// would keep none, and reads back unticked.
ADMINCONSOLE_API bool AttributeNamesMissing(const UnixPermissionValues& values);
inline constexpr const char* kAttributeNamesMissing =
    "Type the names of the extended attributes to preserve in \"Extended Attributes:\", "
    "separated by commas (for example: user.comment,user.mime_type), or clear \"Preserve "
    "Extended Attributes\".";
// Set-id and owner bits are cleared without preservation, then written;
// key 114 is TRUE only with names to keep.
ADMINCONSOLE_API void ClearUnpreservedIds(UnixPermissionValues& values);
ADMINCONSOLE_API BOOL WriteUnixPermissions(conf_handle* handle, const UnixPermissionValues& values);

// ---- Enabling ----

struct WindowsPermissionFacts {
    BOOL viewOnly = FALSE;
    BOOL targetUnix = FALSE;
    BOOL jobDocument = TRUE;
    BOOL adsVersion = TRUE;
};
struct WindowsPermissionEnabling {
    bool all = true;               // false: every child disabled (view-only)
    bool dirPermission = false;    // 1381, 1557
    bool filesPermission = false;  // 1382
    bool rootPermission = false;   // 1524
    bool adsTextWritable = false;  // 30127
    bool windowsBoxes = true;      // shares, 1016, 1017 (job document)
    bool setBoxes = true;          // 1018, 1019, 1020 (job document)
};
ADMINCONSOLE_API WindowsPermissionEnabling WindowsPermissionEnablingFor(
    const WindowsPermissionValues& values, const WindowsPermissionFacts& facts);

struct UnixPermissionFacts {
    BOOL viewOnly = FALSE;
    BOOL targetUnix = FALSE;
    BOOL samePlatform = FALSE;
};
struct UnixPermissionEnabling {
    bool all = true;
    bool preserveBoxes = false;  // 1248, 1252, 1316, 1017
    bool setIds = false;         // SUID, SGID
    bool ownerIds = false;       // UID, GID
    bool names = false;          // 1317
    bool dirPermission = false;  // 1381, 1557
    bool filesPermission = false;
    bool rootPermission = false;
};
ADMINCONSOLE_API UnixPermissionEnabling
UnixPermissionEnablingFor(const UnixPermissionValues& values, const UnixPermissionFacts& facts);
