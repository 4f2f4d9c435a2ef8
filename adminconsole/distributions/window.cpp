// The job window thread's distribution: the distribution document and its
// definition dialog, installed in place of the thread's stand-in.
#include <memory>
#include <utility>

#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/replication.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/new_replication.h"
#include "jobdef/satellite_platform.h"
#include "jobdef/template_dialog.h"
#include "shell/console_titles.h"

namespace {

// The numbers mean something only together with the handle they are used on: 602 is the name on
// the distribution handle and the user name on the core handle. Both sets are plain int32_t, so a
// constant paired with the wrong handle still compiles and writes another field.
constexpr int32_t kSprdSourceDirectory = 101;
constexpr int32_t kSprdDistributionList = 104;
constexpr int32_t kSprdName = 602;
constexpr int32_t kSprdDescription = 603;
constexpr int32_t kCoreTargetDir = 55;
constexpr int32_t kCoreUserName = 602;
constexpr int32_t kCorePassword = 603;
constexpr int32_t kCoreDomain = 604;

// The converted text must outlive the set call, because c_str() points into it. A null conversion
// result is written as an empty string, and the comparison with 0 lets callers chain writes with
// &&.
BOOL WriteText(conf_handle* handle, int32_t constant, const CString& text) {
    CStringToUTF8 utf8(text);
    return conf_set_string_field_by_const(handle, constant, utf8.c_str() ? utf8.c_str() : "") != 0;
}

// One document serves loading, defaults, wizard results and the dialog, so each call builds on
// what the earlier ones left in it.
class DistributionJobWindow : public DistributionWindow {
  public:
    BOOL GetDataFromBuffer(const DistributionBuffers& buffers, int flag) override {
        return document_.GetDataFromBuffer(buffers.job, buffers.nodes, buffers.files,
                                           buffers.fileCount, flag);
    }
    // A new distribution's edges are reached under TLS when the console
    // reaches the center so, as a new job's satellite is: the edges of such
    // an installation accept nothing else.
    BOOL ReadDefaults() override {
        if (!document_.ReadDefaults()) return FALSE;
        // The flag is set after the defaults are read, so that reading them cannot overwrite it.
        // Without a core context or handle the flag is left alone and the call still succeeds.
        if (CenterSessionUsesTls() && document_.m_core_context != nullptr) {
            if (conf_handle* core = document_.m_core_context->GetHandle())
                conf_set_bool_field_by_const(core, kKeyUseSsl, 1);
        }
        return TRUE;
    }
    BOOL LoadTemplate(uint32_t objectKind, const char* name) override {
        return document_.LoadTemplate(objectKind, name);
    }
    void ResetSchedule() override {
        document_.m_run_type = 0;
        FreeScheduleStruct(&document_.m_cv_activity);
        document_.m_exec_window.clear();
    }
    BOOL SetScheduleProperties() override { return document_.SetScheduleProperties(); }
    void SetViewOnly(BOOL viewOnly) override { document_.m_view_only = viewOnly ? 1 : 0; }
    // The writes run in order and stop at the first failure. Fields written before it keep their
    // new values, so FALSE does not mean an unchanged document.
    BOOL ApplyWizardResults(const WizardResults& results, const CString& centerName) override {
        if (document_.m_sprd_context == nullptr || document_.m_core_context == nullptr)
            return FALSE;
        conf_handle* sprd = document_.m_sprd_context->GetHandle();
        conf_handle* core = document_.m_core_context->GetHandle();
        ml_list edges = nullptr;
        // With no edges the list stays null and that null is what gets written. A failed
        // conversion returns before any field is touched.
        if (!results.edges.empty() && !StringsArrayTo_Ml(results.edges, &edges)) return FALSE;
        BOOL written =
            WriteText(sprd, kSprdName, "Distribution From " + centerName) &&
            WriteText(sprd, kSprdDescription, "Wizard generated distribution") &&
            conf_set_ml_string_field_by_const(sprd, kSprdDistributionList, edges, nullptr) &&
            WriteText(sprd, kSprdSourceDirectory, results.sourceDir) &&
            WriteText(core, kCoreUserName, results.user) &&
            WriteText(core, kCorePassword, results.password) &&
            WriteText(core, kCoreDomain, results.domain) &&
            WriteText(core, kCoreTargetDir, results.targetDir) &&
            conf_set_bool_field_by_const(core, kKeyUseSsl, results.useSsl ? 1 : 0);
        // Reached whether or not the chain succeeded, so a return added between the conversion and
        // this line would leak the list.
        Free_Ml(&edges);
        // Both schedule members must be filled before SetScheduleProperties, whose result becomes
        // the method's. Without runLater the schedule is not touched here.
        if (written && results.runLater) {
            document_.m_cv_activity.run_option = kRunOnce;
            document_.m_cv_activity.hold_until = results.startTime;
            written = document_.SetScheduleProperties();
        }
        return written;
    }
    CDistributionDoc* Document() override { return &document_; }
    int GetControllerPlatform() const override {
        return document_.m_controller_unix ? kPlatformUnix : kPlatformWindows;
    }
    // A refused SetData also gives IDCANCEL, so the caller cannot tell it from the user
    // cancelling. The dialog borrows the document, which outlives it.
    int RunDialog(int mode, const CString& jobId, container_handle* container, int containerAction,
                  int containerJob) override {
        CDistributionReplication dialog;
        if (!dialog.SetData(mode, &document_, jobId)) return IDCANCEL;
        dialog.SetJobWindowParams(container, containerAction, containerJob);
        return dialog.DoModal();
    }

  private:
    CDistributionDoc document_;
};

// The template dialog's distribution: a document of its own, its template
// updated in the definition dialog (mode 145).
class TemplateDistributionDocument : public TemplateDistribution {
  public:
    BOOL LoadTemplate(uint32_t objectKind, const char* name) override {
        return document_.LoadTemplate(objectKind, name);
    }
    BOOL SaveTemplate(uint32_t objectKind, const char* name, BOOL replacing, uint32_t) override {
        return document_.SaveTemplate(objectKind, name, replacing);
    }
    int RunTemplateUpdate(const CString& name, wxWindow* parent) override {
        CDistributionReplication dialog(parent);
        // The template's name travels in the job id parameter.
        if (!dialog.SetData(145, &document_, name)) return IDCANCEL;
        return dialog.DoModal();
    }
    DistributionSubmitSource* SubmitSource() override { return &document_; }

  private:
    CDistributionDoc document_;
};

// The bool exists only so that its initializer registers the factory during static initialization.
// Each factory call makes a fresh document.
const bool g_templates = [] {
    SetTemplateDistributionFactory([] { return std::make_unique<TemplateDistributionDocument>(); });
    return true;
}();

// The thread's other parts (template choice, wizard) stay as installed.
const bool g_installed = [] {
    // The setter hands back the previous parts, so installing an empty set is how they are read.
    // One member is changed and the whole set is put back; skipping the second call would leave
    // every part empty.
    JobWindowParts parts = SetJobWindowParts(JobWindowParts{});
    parts.newDistribution = [] { return std::make_unique<DistributionJobWindow>(); };
    SetJobWindowParts(std::move(parts));
    return true;
}();

}  // namespace
