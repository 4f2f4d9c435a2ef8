// Which pages the distribution property sheet shows, in their order, with
// each page's help topic: one set for the core (with the distribution's own
// settings), another for one edge; the permissions pages follow the
// center's platform, the metabase page what the center allows, the Trace
// page whether tracing is on.
#pragma once

#include <vector>

#include "core/shell/console_api.h"

enum class DistributionPage : int {
    EdgeInformation,
    EdgeGeneral,
    General,
    Files,
    Metabase,
    Empty,  // in the metabase page's place, saying why
    Rollback,
    Unicast,
    Transfer,
    Multicast,
    Snapshot,
    Permission,
    PermissionUx,
    Links,
    Execution,
    FirstExit,   // "Edge Exit" on an edge, "Center Exit" on the core
    SecondExit,  // the core's "Edge Exit"
    Purge,
    Advanced,
    Trace,
};
inline constexpr int kDistributionPageCount = 20;

struct DistributionSheetFacts {
    bool edgeMode = false;
    bool controllerUnix = false;
    bool metabaseAllowed = false;
    bool traceEnabled = false;
};

struct DistributionPageEntry {
    DistributionPage page;
    int helpId;
};

ADMINCONSOLE_API std::vector<DistributionPageEntry> DistributionSheetPages(
    const DistributionSheetFacts& facts);
