// Which pages the job property sheet shows for a job, in their order, with
// each page's help topic: the pages that make sense for the job's two
// platforms, the console's edition, what the center allows and whether
// tracing is on.
#pragma once

#include <vector>

#include "core/shell/console_api.h"

enum class JobPage : int {
    Transfer,
    Trace,
    General,
    Files,
    Metabase,
    Empty,  // stands in the IIS metabase page's place and says why
    Snapshot,
    Performance,
    Execution,
    Exit,
    Permission,
    PermissionUx,
    Links,
    Advanced,
    Purge,
    Rollback,
};
inline constexpr int kJobPageCount = 16;

// Why the empty page stands in the metabase page's place.
enum class EmptyPageReason : int {
    kNone,        // it says nothing
    kNotAllowed,  // the center does not allow IIS metabase jobs
    kTargetUnix,  // the target runs Unix
};

struct JobSheetFacts {
    bool j5 = false;
    bool metabaseAllowed = false;  // the center allows IIS metabase jobs
    bool samePlatform = false;
    bool targetUnix = false;
    bool unixToUnix = false;
    bool sourceUnix = false;
    bool traceEnabled = false;
};

struct JobPageEntry {
    JobPage page;
    int helpId;
};

ADMINCONSOLE_API std::vector<JobPageEntry> JobSheetPages(const JobSheetFacts& facts);
// Meaningful when the pages hold JobPage::Empty.
ADMINCONSOLE_API EmptyPageReason EmptyPageReasonFor(const JobSheetFacts& facts);
