/*
 * Holds the rules of the metabase page: reading and writing its values, changing type and
 * distribution, and checking the names entered. Names sit in a table indexed by type and side, and
 * the same two indexes pick the job keys and the message subjects, so these tables must stay in
 * step. Reads and writes handle the general keys first and then walk the names through
 * ForEachName. The checks work on the values and never touch the handle.
 */
#include "core/jobdef/metabase_page_rules.h"

#include <cstring>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

constexpr int32_t kKeyReplicationType = 139;
constexpr int32_t kKeyElementType = 1301;
constexpr int32_t kKeyIncludeInherit = 1326;
constexpr int32_t kKeyBackup = 1327;
constexpr int32_t kKeyWebSiteReplicateAll = 1370;
constexpr int32_t kKeyVirtualDirReplicateAll = 1371;
constexpr int32_t kKeyAppPoolReplicateAll = 1372;
constexpr int kErrVirtualDirName = 65805;

// Name, key given and key per [type][side].
constexpr int32_t kNameKeys[3][2] = {{1302, 1313}, {1305, 1316}, {1308, 1319}};

const char* const kSubjects[3][2] = {
    {"Web Site Source Name", "Web Site Target Name"},
    {"Virtual Directory Source Name", "Virtual Directory Target Name"},
    {"Application Pool Source Name", "Application Pool Target Name"}};

// Sources first, then targets, each by type, as the job file is read.
template <typename Visit>
bool ForEachName(Visit visit) {
    // Visits keys 1302, 1305, 1308, then 1313, 1316, 1319, and stops at the first visit that
    // returns false.
    for (int side = 0; side < 2; ++side) {
        for (int type = 0; type < 3; ++type) {
            if (!visit(type, side, kNameKeys[type][side])) return false;
        }
    }
    return true;
}

bool IsFullPath(const CString& name) {
    CStringToUTF8 utf8(name);
    // Each output buffer has room for the whole name and its terminating null.
    const size_t size = std::strlen(utf8.c_str()) + 1;
    std::vector<char> parent(size);
    std::vector<char> child(size);
    return keytables_iis_metabase_extract_parent_and_child(utf8.c_str(), parent.data(), size,
                                                           child.data(), size) != 0;
}

}  // namespace

bool MetabasePageValues::Read(conf_handle* handle) {
    KeyReader reader{handle};
    reader.Int(kKeyReplicationType, replicationType)
        .Int(kKeyElementType, elementType)
        .Bool(kKeyBackup, backup)
        .Bool(kKeyIncludeInherit, includeInherit)
        .Bool(kKeyAppPoolReplicateAll, appPoolReplicateAll)
        .Bool(kKeyWebSiteReplicateAll, webSiteReplicateAll)
        .Bool(kKeyVirtualDirReplicateAll, virtualDirReplicateAll);
    if (!reader.ok) return false;
    return ForEachName([&](int type, int side, int32_t key) {
        MetabaseName& n = names[type][side];
        // Each name takes three consecutive keys: for a web site source, 1302 is the name, 1303
        // whether a key is given and 1304 the key.
        return reader.Text(key, n.name).Bool(key + 1, n.keyGiven).Text(key + 2, n.key).ok;
    });
}

bool MetabasePageValues::Write(conf_handle* handle) const {
    KeyWriter writer{handle};
    // Without distribution only the replication type is written, as 0; the other keys keep what
    // the job already held.
    if (!Distribute()) return writer.Int(kKeyReplicationType, 0).ok;
    writer.Int(kKeyReplicationType, replicationType)
        .Int(kKeyElementType, elementType)
        .Bool(kKeyBackup, backup)
        .Bool(kKeyIncludeInherit, includeInherit)
        .Bool(kKeyAppPoolReplicateAll, appPoolReplicateAll)
        .Bool(kKeyWebSiteReplicateAll, webSiteReplicateAll)
        .Bool(kKeyVirtualDirReplicateAll, virtualDirReplicateAll);
    if (!writer.ok) return false;
    return ForEachName([&](int type, int side, int32_t key) {
        const MetabaseName& n = names[type][side];
        return writer.Text(key, n.name).Bool(key + 1, n.keyGiven).Text(key + 2, n.key).ok;
    });
}

void MetabasePageValues::SetType(int index) {
    // All three flags are cleared first, so a caller that wants one must set it after this call.
    // "All application pools" is not stored as a type but as the application pool type plus its
    // flag.
    webSiteReplicateAll = virtualDirReplicateAll = appPoolReplicateAll = FALSE;
    if (index == kTypeAllApplicationPools) {
        appPoolReplicateAll = TRUE;
        elementType = kTypeApplicationPool;
    } else {
        elementType = index;
    }
}

void MetabasePageValues::SetDistribution(BOOL distribute, BOOL withoutWebSiteFiles) {
    replicationType = !distribute ? 0 : withoutWebSiteFiles ? 1 : 2;
}

MetabaseName* MetabasePageValues::NameOf(MetabaseSide side) {
    const int index = TypeIndex();
    // The table has rows only for the three named types; any other index gives null, which callers
    // must test for.
    if (index < kTypeWebSite || index > kTypeApplicationPool) return nullptr;
    return &names[index][side];
}

bool BrowseOnSatellite(BOOL distribution, BOOL fromSatelliteToController, MetabaseSide side) {
    // A distribution always has the satellite as target; otherwise the transfer direction decides
    // which side it is.
    if (distribution) return side == kTargetSide;
    return fromSatelliteToController ? side == kSourceSide : side == kTargetSide;
}

MetabaseNameCheck CheckMetabaseNames(const MetabasePageValues& values) {
    const int index = values.TypeIndex();
    if (index < kTypeWebSite || index > kTypeApplicationPool) return {};
    // Both names must be present before either path is examined, so a missing target is reported
    // ahead of a malformed source.
    for (MetabaseSide side : {kSourceSide, kTargetSide}) {
        if (values.names[index][side].name.empty()) {
            return {MetabaseNameProblem::kMissing, side, kSubjects[index][side]};
        }
    }
    if (index != kTypeVirtualDirectory) return {};
    for (MetabaseSide side : {kSourceSide, kTargetSide}) {
        const CString& name = values.names[index][side].name;
        if (!IsFullPath(name)) {
            CStringToUTF8 utf8(name);
            // Only this problem is put on the error stack; a missing name is reported through the
            // returned subject alone.
            err_add_error(kErrVirtualDirName, side == kSourceSide ? "source" : "target",
                          utf8.c_str());
            return {MetabaseNameProblem::kNoFullPath, side, name};
        }
    }
    return {};
}

bool CheckSourceNameExist(CXmlDocument* listing, MetabaseName& source) {
    // Without a listing there is nothing to compare with, so the name is accepted.
    if (listing == nullptr) return true;
    CXmlElement pattern;
    pattern.m_strDisplayText = source.name;
    std::vector<CXmlElement*> found;
    listing->SearchXmlElement(&listing->GetRootElement(), pattern, found);
    if (found.empty()) return false;
    if (!source.keyGiven) return true;
    // Several elements can share the display name, so one whose key matches, ignoring case, is
    // enough.
    for (const CXmlElement* element : found) {
        if (element->m_strKey.CmpNoCase(source.key) == 0) return true;
    }
    // The name exists but under another key: the outdated key is dropped from the caller's struct
    // and the name still passes.
    source.keyGiven = FALSE;
    source.key.clear();
    return true;
}
