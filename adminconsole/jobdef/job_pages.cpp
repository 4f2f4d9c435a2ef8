// The job sheet's real pages: each page built so far is made here for the
// sheet, which shows a stand-in for the others.
#include <memory>

#include "jobdef/advanced_prop.h"
#include "jobdef/files_prop.h"
#include "jobdef/general_prop.h"
#include "jobdef/job_prop_sheet.h"
// How files travel and land, what runs at the end, permissions.
#include "jobdef/exit_prop.h"
#include "jobdef/performance_prop.h"
#include "jobdef/permission_prop.h"
#include "jobdef/trace_prop.h"
#include "jobdef/transfer_prop.h"
// Snapshots, rollback, the advanced options, purge, links, empty pages.
#include "jobdef/links_prop.h"
#include "jobdef/metabase_prop.h"
#include "jobdef/purge_prop.h"
#include "jobdef/rollback_prop.h"
#include "jobdef/snapshot_prop.h"

namespace {

std::unique_ptr<CJobPage> MakeJobPage(JobPage page) {
    switch (page) {
        case JobPage::General:
            return std::make_unique<CGeneralProp>();
        case JobPage::Files:
            return std::make_unique<CFilesProp>();
        // How files travel and land, what runs at the end, permissions.
        case JobPage::Transfer:
            return std::make_unique<CTransferProp>();
        case JobPage::Trace:
            return std::make_unique<CTracProp>();
        case JobPage::Performance:
            return std::make_unique<CPerformanceProp>();
        case JobPage::Exit:
            return std::make_unique<CExitProp>();
        case JobPage::Permission:
            return std::make_unique<CPermissionProp>();
        case JobPage::PermissionUx:
            return std::make_unique<CPermissionUxProp>();

        // The snapshot, rollback, advanced, execution, purge, links and
        // empty pages.
        case JobPage::Snapshot:
            return std::make_unique<CSnapshotProp>();
        case JobPage::Rollback:
            return std::make_unique<CRollbackProp>();
        case JobPage::Advanced:
            return std::make_unique<CAdvancedProp>();
        case JobPage::Execution:
            return std::make_unique<CExecutionProp>();
        case JobPage::Purge:
            return std::make_unique<CPurgeProp>();
        case JobPage::Links:
            return std::make_unique<CLinksProp>();
        case JobPage::Metabase:
            return std::make_unique<CMetabaseProp>();
        case JobPage::Empty:
            return std::make_unique<CEmptyProp>();
        default:
            return nullptr;
    }
}

const bool g_installed = [] {
    SetJobPageFactory(MakeJobPage);
    return true;
}();

}  // namespace
