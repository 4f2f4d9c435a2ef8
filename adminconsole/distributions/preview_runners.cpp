// The job lists' Preview command opens the preview dialogs through the
// runners it was given: a job's own preview, a unicast distribution's per
// edge (preview type 0) and a multicast distribution's list (type 1).
#include "core/joblists/query_doc.h"
#include "distributions/multicast_preview_dlg.h"
#include "distributions/preview_dialog.h"
#include "distributions/preview_distribution_dlg.h"
#include "joblists/window_commands.h"

namespace {

int RunJobPreview(const CQueryDoc& job, const CString& title, const CString& sourceActions,
                  const CString& targetActions) {
    CPreviewDialog dialog;
    dialog.SetData(title, job.m_source, job.m_target, sourceActions, targetActions, &job);
    return dialog.DoModal();
}

int RunDistributionPreview(const CQueryDoc& job, int previewType) {
    if (previewType == 1) {
        CMulticastPreviewDlg dialog;
        dialog.SetData(job.m_jobId, job.m_source, &job);
        return dialog.DoModal();
    }
    CPreviewDistributionDlg dialog;
    dialog.SetData(job.m_jobId, job.m_source, CString(), CString(), CString(), &job);
    return dialog.DoModal();
}

const bool g_installed = [] {
    SetPreviewRunners({RunJobPreview, RunDistributionPreview});
    return true;
}();

}  // namespace
