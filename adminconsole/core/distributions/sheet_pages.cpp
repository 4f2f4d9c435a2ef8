#include "core/distributions/sheet_pages.h"

std::vector<DistributionPageEntry> DistributionSheetPages(const DistributionSheetFacts& facts) {
    using P = DistributionPage;
    const P metabase = facts.metabaseAllowed ? P::Metabase : P::Empty;
    std::vector<DistributionPageEntry> pages;
    if (facts.edgeMode) {
        pages = {{P::EdgeInformation, 48}, {P::EdgeGeneral, 41}, {P::Files, 46},   {metabase, 76},
                 {P::Rollback, 50},        {P::Unicast, 43},     {P::Transfer, 10}};
        pages.push_back({facts.controllerUnix ? P::PermissionUx : P::Permission, 47});
        pages.insert(pages.end(), {{P::Execution, 44}, {P::FirstExit, 13}, {P::Advanced, 16}});
        if (facts.traceEnabled) pages.push_back({P::Trace, 40});
        return pages;
    }
    pages = {{P::General, 40},  {P::EdgeGeneral, 41}, {P::Files, 46},
             {metabase, 76},    {P::Rollback, 50},    {P::Unicast, 43},
             {P::Transfer, 10}, {P::Multicast, 42},   {P::Snapshot, 45}};
    if (facts.controllerUnix) {
        pages.insert(pages.end(), {{P::PermissionUx, 47}, {P::Links, 15}});
    } else {
        pages.push_back({P::Permission, 47});
    }
    pages.insert(pages.end(), {{P::Execution, 44},
                               {P::FirstExit, 13},
                               {P::SecondExit, 13},
                               {P::Purge, 18},
                               {P::Advanced, 16}});
    if (facts.traceEnabled) pages.push_back({P::Trace, 49});
    return pages;
}
