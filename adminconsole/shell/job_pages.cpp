// The job sheet's real pages: each page built so far is made here for the
// sheet, which shows a stand-in for the others.
#include <memory>

#include "shell/files_prop.h"
#include "shell/general_prop.h"
#include "shell/job_prop_sheet.h"

namespace {

std::unique_ptr<CJobPage> MakeJobPage(JobPage page) {
    switch (page) {
        case JobPage::General:
            return std::make_unique<CGeneralProp>();
        case JobPage::Files:
            return std::make_unique<CFilesProp>();
        default:
            return nullptr;
    }
}

const bool g_installed = [] {
    SetJobPageFactory(MakeJobPage);
    return true;
}();

}  // namespace
