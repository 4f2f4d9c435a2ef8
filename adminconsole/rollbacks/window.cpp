// The rollback documents and the submission dialog as the job definition
// window thread runs them (modes 153 to 156).
#include <memory>

#include "baselib/errors.h"
#include "core/shell/key_io.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/new_replication.h"
#include "jobdef/replication_doc.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
#include "rollbacks/submit_dlg.h"

namespace {

// Serves the rollback of a replication job. One CRollBackDoc lives as long as this object, and
// reading, linking and the dialog work on it in turn. The two distribution calls answer FALSE, so
// asking the wrong kind of window is a plain failure.
class ReplicationRollbackWindow : public RollbackWindow {
  public:
    BOOL ReadRollbackJob(const char* buffer) override {
        return document_.m_rollback_context != nullptr &&
                       document_.m_rollback_context->BufferToHandle(buffer, FALSE)
                   ? TRUE
                   : FALSE;
    }
    BOOL LinkJob(CReplicationDoc* job, const CString& jobId, int direction) override {
        if (job == nullptr || document_.m_rollback_context == nullptr) return FALSE;
        // The job is recorded before the keys are written, so m_orig_job_doc stays set even when
        // the writer fails and FALSE is returned.
        document_.m_orig_job_doc = job;
        KeyWriter write{document_.m_rollback_context->GetHandle()};
        write.Text(kRbOriginalUniqueId, jobId).Bool(kRbWasUpload, direction != 0);
        return write.ok ? TRUE : FALSE;
    }
    BOOL ReadDistributionRollback(const DistributionBuffers&) override { return FALSE; }
    BOOL LinkDistribution(DistributionWindow*) override { return FALSE; }
    int RunDialog(int mode, const CString& jobId) override {
        CRollBackSubmitDlg dialog;
        dialog.m_mode = mode;
        // The dialog gets the address of the member, not a copy, so this object has to outlive the
        // modal call.
        dialog.m_data = &document_;
        dialog.m_job_id = jobId;
        return dialog.DoModal();
    }

  private:
    CRollBackDoc document_;
};

// The distribution counterpart: here the job calls answer FALSE, and the dialog reaches the
// document through m_dist_data instead of m_data.
class DistributionRollbackWindow : public RollbackWindow {
  public:
    BOOL ReadRollbackJob(const char*) override { return FALSE; }
    BOOL LinkJob(CReplicationDoc*, const CString&, int) override { return FALSE; }
    BOOL ReadDistributionRollback(const DistributionBuffers& buffers) override {
        document_.m_view_only = 1;
        return document_.GetDataFromBuffer(buffers.job, buffers.nodes, buffers.files,
                                           buffers.fileCount);
    }
    BOOL LinkDistribution(DistributionWindow* distribution) override {
        // A null window becomes a null document, so the one test below covers both cases.
        CDistributionDoc* original = distribution != nullptr ? distribution->Document() : nullptr;
        if (original == nullptr) {
            err_set_error(ERR_GEN_PARAMS, "LinkDistribution", "distribution document");
            return FALSE;
        }
        document_.m_orig_dist_doc = original;
        return document_.ReadDefaults();
    }
    int RunDialog(int mode, const CString& jobId) override {
        CRollBackSubmitDlg dialog;
        dialog.m_mode = mode;
        dialog.m_dist_data = &document_;
        dialog.m_job_id = jobId;
        return dialog.DoModal();
    }

  private:
    CRollBackDistributionDoc document_;
};

// The thread's other parts stay as installed.
const bool g_installed = [] {
    // SetJobWindowParts hands back the parts it replaces, so an empty set goes in just to fetch
    // the present ones. Then newRollback alone is changed and the whole set is put back; without
    // the second call the other parts would be lost.
    JobWindowParts parts = SetJobWindowParts(JobWindowParts{});
    parts.newRollback = [](bool distribution) -> std::unique_ptr<RollbackWindow> {
        if (distribution) return std::make_unique<DistributionRollbackWindow>();
        return std::make_unique<ReplicationRollbackWindow>();
    };
    SetJobWindowParts(std::move(parts));
    return true;
}();

}  // namespace
