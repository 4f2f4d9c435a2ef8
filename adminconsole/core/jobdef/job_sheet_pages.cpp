/*
 * Builds the ordered page list of a job's property sheet from platform and permission facts, and
 * separately explains why an empty page replaces the metabase page.
 */
#include "core/jobdef/job_sheet_pages.h"

std::vector<JobPageEntry> JobSheetPages(const JobSheetFacts& facts) {
    std::vector<JobPageEntry> pages{{JobPage::General, 8}, {JobPage::Files, 46}};
    if (facts.j5) {
        bool metabase = facts.metabaseAllowed && facts.samePlatform;
        pages.push_back({metabase ? JobPage::Metabase : JobPage::Empty, 76});
    }
    pages.insert(pages.end(), {{JobPage::Rollback, 21},
                               {JobPage::Performance, 11},
                               {JobPage::Snapshot, 45},
                               {JobPage::Transfer, 10}});
    // A job from Unix to another platform gets no permission page; one from another platform to
    // Unix gets the plain one.
    if (facts.samePlatform || facts.targetUnix) {
        pages.push_back({facts.unixToUnix ? JobPage::PermissionUx : JobPage::Permission, 17});
    }
    if (facts.sourceUnix) pages.push_back({JobPage::Links, 15});
    pages.insert(pages.end(), {{JobPage::Execution, 12},
                               {JobPage::Exit, 13},
                               {JobPage::Purge, 18},
                               {JobPage::Advanced, 16}});
    if (facts.traceEnabled) pages.push_back({JobPage::Trace, 10});
    return pages;
}

EmptyPageReason EmptyPageReasonFor(const JobSheetFacts& facts) {
    // Permission is tested first, so a disallowed job with a Unix target reports kNotAllowed.
    if (!facts.metabaseAllowed) return EmptyPageReason::kNotAllowed;
    if (facts.targetUnix) return EmptyPageReason::kTargetUnix;
    return EmptyPageReason::kNone;
}
