// The Metabase job page's data without the toolkit: the type list against
// the stored element type and replicate-all flags, the names and keys of
// each type and side, where each side is browsed, the checks made before
// the page may be left, and the order of the fields written on OK.
#pragma once

#include <cstdint>

#include "baselib/conf.h"
#include "core/jobdef/xml_document.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The type list's items, in their order.
enum MetabaseTypeIndex : int {
    kTypeWebSite = 0,
    kTypeVirtualDirectory = 1,
    kTypeApplicationPool = 2,
    kTypeAllApplicationPools = 3,
};

enum MetabaseSide : int { kSourceSide = 0, kTargetSide = 1 };

struct MetabaseName {
    CString name;
    int keyGiven = FALSE;
    CString key;
};

struct ADMINCONSOLE_API MetabasePageValues {
    int replicationType = 0;  // 0 not distributed, 1 metabase only, 2 with the files
    int elementType = 0;
    int backup = FALSE;
    int includeInherit = FALSE;
    int appPoolReplicateAll = FALSE;
    int webSiteReplicateAll = FALSE;
    int virtualDirReplicateAll = FALSE;
    // [element type 0..2][side]
    MetabaseName names[3][2];

    bool Read(conf_handle* handle);
    // Distribute clear writes only the replication type 0; otherwise every
    // field in the order Read takes them.
    bool Write(conf_handle* handle) const;

    BOOL Distribute() const { return replicationType != 0; }
    int TypeIndex() const { return elementType + (appPoolReplicateAll ? 1 : 0); }
    BOOL AnyReplicateAll() const {
        return appPoolReplicateAll || webSiteReplicateAll || virtualDirReplicateAll;
    }
    // A new type: every replicate-all flag cleared, All Application Pools
    // sets its own.
    void SetType(int index);
    // From the two check boxes.
    void SetDistribution(BOOL distribute, BOOL withoutWebSiteFiles);
    // The names of the current type (none for All Application Pools).
    MetabaseName* NameOf(MetabaseSide side);
};

// Where a side is browsed: true on the satellite, false on the controller.
// A replication job browses its source where its files come from; a
// distribution its source on the controller and its target on the edge.
ADMINCONSOLE_API bool BrowseOnSatellite(BOOL distribution, BOOL fromSatelliteToController,
                                        MetabaseSide side);

enum class MetabaseNameProblem { kNone, kMissing, kNoFullPath, kUnknownSource };
struct MetabaseNameCheck {
    MetabaseNameProblem problem = MetabaseNameProblem::kNone;
    MetabaseSide side = kSourceSide;
    CString subject;  // "Web Site Source Name"..., or the name itself
};
// The name checks before the page may be left, source first: both names
// present, a virtual directory's as a full path (VDNAME on the error stack
// when not). The tab pages' own checks come after these.
ADMINCONSOLE_API MetabaseNameCheck CheckMetabaseNames(const MetabasePageValues& values);

// The source name must be listed (ignoring case) when a listing is loaded;
// a given key that no listed element of that name has is dropped, so the
// name alone identifies the element.
ADMINCONSOLE_API bool CheckSourceNameExist(CXmlDocument* listing, MetabaseName& source);
