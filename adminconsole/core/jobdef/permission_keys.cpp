/*
 * Carries the Windows and Unix permission settings between the configuration handle and plain
 * value structs, and works out which controls may be used. Both kinds share the set-permission
 * keys through one pair of helpers, which return the chain so that callers can add their own keys
 * and test ok once at the end. Name lists are stored as string lists but edited as one
 * comma-separated text. The enabling functions only compute from the values and facts given and
 * change neither.
 */
#include "core/jobdef/permission_keys.h"

#include <cmath>

#include "core/shell/key_io.h"
#include "shell/communication.h"

namespace {

KeyReader& ReadSetPermissions(KeyReader& read, SetPermissionValues& set) {
    return read.Bool(kKeySetDirPermission, set.setDirPermission)
        .Bool(kKeySetDirOnCreation, set.setDirOnCreation)
        .Bool(kKeySetFilesPermission, set.setFilesPermission)
        .Bool(kKeySetRootPermission, set.setRootPermission)
        .Text(kKeyDirPermission, set.dirPermission)
        .Text(kKeyFilesPermission, set.filesPermission)
        .Text(kKeyRootPermission, set.rootPermission);
}

KeyWriter& WriteSetPermissions(KeyWriter& write, const SetPermissionValues& set) {
    return write.Bool(kKeySetDirPermission, set.setDirPermission)
        .Bool(kKeySetDirOnCreation, set.setDirOnCreation)
        .Bool(kKeySetFilesPermission, set.setFilesPermission)
        .Bool(kKeySetRootPermission, set.setRootPermission)
        .Text(kKeyDirPermission, set.dirPermission)
        .Text(kKeyFilesPermission, set.filesPermission)
        .Text(kKeyRootPermission, set.rootPermission);
}

// An empty or blank text is an empty list.
CStringArray NamesOf(const CString& text) {
    return SplitAt(text, ",");
}

}  // namespace

BOOL IsAdsDetectionVersion(const CCommunication* communication) {
    // With no connection, or an offline one, the version is taken as new enough.
    if (communication == nullptr || communication->m_offline) return TRUE;
    // Rounded to whole thousandths because a decimal such as 2.016 has no exact binary form;
    // cutting off a product just under 2016 would turn that version down.
    return std::lround(communication->m_remoteVersion * 1000) >= 2016;
}

BOOL ReadWindowsPermissions(conf_handle* handle, BOOL adsVersion, WindowsPermissionValues& values) {
    int adsType = 0, shares = 0;
    CString names;
    KeyReader read{handle};
    read.Bool(kKeyAclDetect, values.aclDetect)
        .Int(kKeyAdsDetectionType, adsType)
        .Int(kKeyCopyShares, shares)
        .Bool(kKeyCopyRootSecurity, values.set.copyRootSecurity);
    ReadSetPermissions(read, values.set).Joined(kKeyMacSpecs, names, ",");
    if (!read.ok) return FALSE;
    // Types 1 and 3 both check the box. AdsDetectionTypeFor picks the type by version on the way
    // out, so a stored 1 is written back as 3 when adsVersion is set.
    values.ads = adsType == 1 || adsType == 3;
    // Type 1 without adsVersion shows the fixed kOldAdsName in place of the stored names.
    values.adsText = adsType == 1 && !adsVersion ? CString(kOldAdsName) : names;
    values.diskShares = (shares & kDiskShares) != 0;
    values.specialShares = (shares & kSpecialShares) != 0;
    return TRUE;
}

int AdsDetectionTypeFor(int checked, BOOL adsVersion) {
    if (!checked) return 0;
    return adsVersion ? 3 : 1;
}

WindowsPermissionWrite WriteWindowsPermissions(conf_handle* handle, BOOL adsVersion,
                                               const WindowsPermissionValues& values) {
    WindowsPermissionWrite result;
    const int shares =
        (values.diskShares ? kDiskShares : 0) | (values.specialShares ? kSpecialShares : 0);
    // The names get a writer of their own, so a failure here shows in namesWritten alone and the
    // other keys are still attempted.
    KeyWriter names{handle};
    result.namesWritten = names.Strings(kKeyMacSpecs, NamesOf(values.adsText)).ok;
    KeyWriter write{handle};
    write.Bool(kKeyAclDetect, values.aclDetect)
        .Int(kKeyAdsDetectionType, AdsDetectionTypeFor(values.ads, adsVersion))
        .Int(kKeyCopyShares, shares)
        .Bool(kKeyCopyRootSecurity, values.set.copyRootSecurity);
    result.keysWritten = WriteSetPermissions(write, values.set).ok;
    return result;
}

BOOL ReadUnixPermissions(conf_handle* handle, UnixPermissionValues& values) {
    KeyReader read{handle};
    read.Joined(kKeyExtendedAttributeNames, values.attributeNames, ",")
        .Bool(kKeyReplicateExtendedAttributes, values.extendedAttributes)
        .Bool(kKeyCopyRootSecurity, values.set.copyRootSecurity)
        .Bool(kKeyPreserveUnixPermission, values.preservePermission)
        .Bool(kKeyPreserveUnixOwnership, values.preserveOwnership);
    ReadSetPermissions(read, values.set)
        .Bool(kKeyTransferUid, values.uid)
        .Bool(kKeyTransferGid, values.gid)
        .Bool(kKeyTransferSuid, values.suid)
        .Bool(kKeyTransferSgid, values.sgid);
    if (!read.ok) return FALSE;
    // Replaces the flag just read: the box follows the names alone, so a stored TRUE without names
    // comes up clear and a stored FALSE with names comes up checked.
    values.extendedAttributes = !values.attributeNames.empty();
    return TRUE;
}

bool AttributeNamesMissing(const UnixPermissionValues& values) {
    return values.extendedAttributes && NamesOf(values.attributeNames).empty();
}

// WriteUnixPermissions stores the ids as they stand and does not call this, so it has to run
// before the write if the ids of an unpreserved ownership or permission are to be stored as 0.
void ClearUnpreservedIds(UnixPermissionValues& values) {
    if (!values.preserveOwnership) values.uid = values.gid = 0;
    if (!values.preservePermission) values.suid = values.sgid = 0;
}

BOOL WriteUnixPermissions(conf_handle* handle, const UnixPermissionValues& values) {
    KeyWriter write{handle};
    const CStringArray names = NamesOf(values.attributeNames);
    // The flag is stored as set only beside a list with names in it, even when the caller has not
    // asked AttributeNamesMissing first.
    write.Strings(kKeyExtendedAttributeNames, names)
        .Bool(kKeyReplicateExtendedAttributes, values.extendedAttributes && !names.empty())
        .Bool(kKeyCopyRootSecurity, values.set.copyRootSecurity)
        .Bool(kKeyPreserveUnixPermission, values.preservePermission)
        .Bool(kKeyPreserveUnixOwnership, values.preserveOwnership);
    WriteSetPermissions(write, values.set)
        .Bool(kKeyTransferUid, values.uid)
        .Bool(kKeyTransferGid, values.gid)
        .Bool(kKeyTransferSuid, values.suid)
        .Bool(kKeyTransferSgid, values.sgid);
    return write.ok;
}

WindowsPermissionEnabling WindowsPermissionEnablingFor(const WindowsPermissionValues& values,
                                                       const WindowsPermissionFacts& facts) {
    WindowsPermissionEnabling enabling;
    if (facts.viewOnly) {
        enabling.all = false;
        enabling.windowsBoxes = enabling.setBoxes = false;
        return enabling;
    }
    const bool unix = facts.targetUnix != 0;
    enabling.dirPermission = values.set.setDirPermission && unix;
    enabling.filesPermission = values.set.setFilesPermission && unix;
    enabling.rootPermission = values.set.setRootPermission && unix;
    // A job document with a Unix target locks the text even when the version and the checked box
    // would open it.
    enabling.adsTextWritable = facts.adsVersion && values.ads && !(unix && facts.jobDocument);
    // In a job document exactly one of the two groups is on; elsewhere both keep the defaults of
    // their struct.
    if (facts.jobDocument) {
        enabling.windowsBoxes = !unix;
        enabling.setBoxes = unix;
    }
    return enabling;
}

UnixPermissionEnabling UnixPermissionEnablingFor(const UnixPermissionValues& values,
                                                 const UnixPermissionFacts& facts) {
    UnixPermissionEnabling enabling;
    if (facts.viewOnly) {
        enabling.all = false;
        return enabling;
    }
    const bool p = facts.targetUnix || facts.samePlatform;
    // Without a Unix target or matching platforms the preserve boxes, both id groups and the names
    // are off. The three permission texts below do not depend on this condition.
    enabling.preserveBoxes = p;
    enabling.setIds = p && values.preservePermission;
    enabling.ownerIds = p && values.preserveOwnership;
    enabling.names = p && values.extendedAttributes;
    // The preserve box wins over the set box: with both checked the text stays disabled.
    enabling.dirPermission = !values.preservePermission && values.set.setDirPermission;
    enabling.filesPermission = !values.preservePermission && values.set.setFilesPermission;
    // The root permission follows the root-preserve box.
    enabling.rootPermission = !values.set.copyRootSecurity && values.set.setRootPermission;
    return enabling;
}
