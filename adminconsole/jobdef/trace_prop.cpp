// Two property pages that edit trace settings, one for a replication job and one for rollback.
// Both follow the same path: OnInitDialog obtains a configuration handle, reads the settings into
// m_values and pushes them to the controls, and OnOK pulls the controls back into m_values and
// writes them through a handle obtained afresh. DoDataExchange is the single mapping between
// m_values and the controls for both directions. The job page also enables its edit fields
// according to their check boxes, while the rollback page has no such link.
#define GUI_ASSERT_CAPTION "Trace"

#include "jobdef/trace_prop.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/job_page_support.h"
#include "jobdef/page_owners.h"
#include "jobdef/replication_doc.h"
#include "shell/dialog_children.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kTraceCaption = "Trace";
constexpr const char* kRollbackCaption = "Rollback Trace";

constexpr ui::ControlSpec kTraceControls[] = {
    {-1, ControlKind::GroupBox, "Vantorix Trace", true, 0, {7, 7, 286, 76}},
    {IDC_CORE_TRACE, ControlKind::CheckBox, "&Core Trace", true, 1, {14, 20, 120, 10}},
    {IDC_PRESERVE_LOGS,
     ControlKind::CheckBox,
     "Preserve Intermediate &Logs",
     true,
     2,
     {150, 20, 136, 10}},
    {IDC_SNAPSHOTTER_TRACE,
     ControlKind::CheckBox,
     "&snapshotter Trace",
     true,
     3,
     {14, 34, 120, 10}},
    {IDC_CST_TRACE, ControlKind::CheckBox, "CS&T Trace", true, 4, {14, 48, 120, 10}},
    {IDC_INTERNAL_TRACE, ControlKind::CheckBox, "&Internal Trace", true, 5, {14, 64, 80, 10}},
    {-1, ControlKind::Static, "Internal Trace &Mask:", true, 6, {100, 65, 72, 8}},
    {IDC_INTERNAL_TRACE_MASK, ControlKind::Edit, "", false, 7, {174, 63, 112, 12}},
    {-1, ControlKind::GroupBox, "ZEPHLANE Trace", true, 8, {7, 88, 286, 98}},
    {IDC_LOCAL_TRACE, ControlKind::CheckBox, "L&ocal Trace", true, 9, {14, 102, 80, 10}},
    {IDC_LOCAL_TRACE_TEXT, ControlKind::Edit, "", false, 10, {100, 101, 186, 12}},
    {IDC_REMOTE_TRACE, ControlKind::CheckBox, "&Remote Trace", true, 11, {14, 118, 80, 10}},
    {IDC_REMOTE_TRACE_TEXT, ControlKind::Edit, "", false, 12, {100, 117, 186, 12}},
    {IDC_ADDITIONAL_QUALIFIERS,
     ControlKind::CheckBox,
     "&Additional ZEPHLANE Qualifiers",
     true,
     13,
     {14, 134, 200, 10}},
    {-1, ControlKind::Static, "A&ffect Transfer Stage Only:", true, 14, {24, 151, 110, 8}},
    {IDC_TRANSFER_QUALIFIERS, ControlKind::Edit, "", false, 15, {136, 149, 150, 12}},
    {-1, ControlKind::Static, "Affect All Replication Sta&ges:", true, 16, {24, 168, 110, 8}},
    {IDC_REPLICATION_QUALIFIERS, ControlKind::Edit, "", false, 17, {136, 166, 150, 12}},
};
constexpr ui::DialogTemplate kTraceTemplate{IDD_TRACE_PROP, "Trace", 300, 193, kTraceControls};

constexpr ui::ControlSpec kRollbackControls[] = {
    {-1, ControlKind::GroupBox, "Rollback Trace", true, 0, {7, 7, 286, 48}},
    {IDC_ROLLBACK_TRACE, ControlKind::CheckBox, "&Rollback Trace", true, 1, {14, 20, 120, 10}},
    {-1, ControlKind::Static, "Internal Trace &Mask:", true, 2, {14, 37, 80, 8}},
    {IDC_INTERNAL_TRACE_MASK, ControlKind::Edit, "", false, 3, {96, 35, 120, 12}},
};
constexpr ui::DialogTemplate kRollbackTemplate{IDD_TRACE_ROLLBACK_PROP, "Trace", 300, 62,
                                               kRollbackControls};

}  // namespace

// ---- Job trace page ----

CTracProp::CTracProp() : CJobPage(kTraceTemplate) {
    // Only these four boxes govern edit fields, so only they need a handler; the others are picked
    // up when OnOK reads the controls. The lambda copies id because the loop variable is gone by
    // the time an event arrives.
    for (int id :
         {IDC_ADDITIONAL_QUALIFIERS, IDC_LOCAL_TRACE, IDC_REMOTE_TRACE, IDC_INTERNAL_TRACE}) {
        Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnBox(id); }, id);
    }
}

BOOL CTracProp::OnInitDialog() {
    FunctionTrace trace("CTracProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    // Must be set before ApplyEnabling, which decides from it whether the page can be edited at
    // all.
    m_read_only = m_document->m_view_only;
    if (!ReadTracePage(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask, "CTracProp::OnInitDialog:: Error GetTraceProperties %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, GuiFormat(5), kTraceCaption);
        return FALSE;
    }
    ApplyEnabling();
    UpdateData(FALSE);
    return TRUE;
}

// Works from m_values and not from the controls, so callers must have filled m_values first, by
// reading the job or by UpdateData(TRUE).
void CTracProp::ApplyEnabling() {
    if (m_read_only) {
        EnableWindowChildren(this, FALSE);
        // Stopping here keeps the page locked: with localTrace at 1, the calls below would enable
        // the local trace text again in a view-only job.
        return;
    }
    EnableItems(this, {IDC_INTERNAL_TRACE_MASK}, m_values.internalTrace != 0);
    // One box governs both qualifier fields, the transfer stage one and the all stages one.
    EnableItems(this, {IDC_TRANSFER_QUALIFIERS, IDC_REPLICATION_QUALIFIERS},
                m_values.qualifiers != 0);
    EnableItems(this, {IDC_LOCAL_TRACE_TEXT}, m_values.localTrace != 0);
    EnableItems(this, {IDC_REMOTE_TRACE_TEXT}, m_values.remoteTrace != 0);
}

// The controls are read first because m_values still holds the state before the click, and written
// last so that a cleared mask also disappears from the screen. Only the mask is dropped: unticking
// Remote Trace disables its text but keeps it, so ticking the box again brings the same text back.
void CTracProp::OnBox(int id) {
    UpdateData(TRUE);
    // A cleared Internal Trace leaves no mask behind.
    if (id == IDC_INTERNAL_TRACE && !m_values.internalTrace) m_values.internalMask.clear();
    ApplyEnabling();
    UpdateData(FALSE);
}

void CTracProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_CORE_TRACE, m_values.coreTrace);
    DDX_Check(&dx, IDC_PRESERVE_LOGS, m_values.preserveLogs);
    DDX_Check(&dx, IDC_SNAPSHOTTER_TRACE, m_values.snapshotterTrace);
    DDX_Check(&dx, IDC_CST_TRACE, m_values.cstTrace);
    DDX_Check(&dx, IDC_INTERNAL_TRACE, m_values.internalTrace);
    DDX_Text(&dx, IDC_INTERNAL_TRACE_MASK, m_values.internalMask);
    DDX_Check(&dx, IDC_LOCAL_TRACE, m_values.localTrace);
    DDX_Text(&dx, IDC_LOCAL_TRACE_TEXT, m_values.localText);
    DDX_Check(&dx, IDC_REMOTE_TRACE, m_values.remoteTrace);
    DDX_Text(&dx, IDC_REMOTE_TRACE_TEXT, m_values.remoteText);
    DDX_Check(&dx, IDC_ADDITIONAL_QUALIFIERS, m_values.qualifiers);
    DDX_Text(&dx, IDC_TRANSFER_QUALIFIERS, m_values.transferQualifiers);
    DDX_Text(&dx, IDC_REPLICATION_QUALIFIERS, m_values.replicationQualifiers);
}

void CTracProp::OnOK() {
    FunctionTrace trace("CTracProp::OnOK()");
    // A page that was never initialised has read nothing from the job, so writing its m_values
    // could overwrite settings the operator never saw.
    if (!IsInitialised() || m_read_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle = JobHandleOf(m_document);
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteTracePage(handle, m_values, HostTraceEnabled())) {
        new_dbg_str(kConsoleTraceMask, "CTracProp::OnOk:: Error SetTraceProperties %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, "Error in saving replication job properties \n", kTraceCaption);
        // A failed write returns before the base class OnOK, so the page does not go through its
        // normal completion.
        return;
    }
    CJobPage::OnOK();
}

// ---- Rollback trace page ----

CTraceRollbackProp::CTraceRollbackProp() : CPropertyPageLarge(kRollbackTemplate) {}

BOOL CTraceRollbackProp::OnInitDialog() {
    FunctionTrace trace("CTraceRollbackProp::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    // A missing owner gives a null handle, so the one assertion below covers both cases. OnOK
    // passes the same m_use_own_configuration, which keeps the read and the write on the same
    // choice of configuration.
    conf_handle* handle =
        m_owner != nullptr ? m_owner->RollbackTraceHandle(m_use_own_configuration) : nullptr;
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!ReadRollbackTrace(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTraceRollbackProp:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, "Error in retrieving job properties\n", kRollbackCaption);
        return FALSE;
    }
    // The mask is made unwritable, while the box has to be disabled because a check box has no
    // read-only state.
    if (m_read_only) {
        SetItemsWritable(this, {IDC_INTERNAL_TRACE_MASK}, false);
        EnableItems(this, {IDC_ROLLBACK_TRACE}, false);
    }
    UpdateData(FALSE);
    return TRUE;
}

// The two values are exchanged independently: clearing the box neither disables nor empties the
// mask.
void CTraceRollbackProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_ROLLBACK_TRACE, m_values.enabled);
    DDX_Text(&dx, IDC_INTERNAL_TRACE_MASK, m_values.mask);
}

void CTraceRollbackProp::OnOK() {
    FunctionTrace trace("CTraceRollbackProp::OnOK()");
    if (!IsInitialised() || m_read_only) return;
    if (!UpdateData(TRUE)) return;
    conf_handle* handle =
        m_owner != nullptr ? m_owner->RollbackTraceHandle(m_use_own_configuration) : nullptr;
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!WriteRollbackTrace(handle, m_values)) {
        new_dbg_str(kConsoleTraceMask,
                    "CTraceRollbackProp:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                    err_get_error_msg());
        ReportPageFailure(this, "Error in saving job property\n", kRollbackCaption);
        return;
    }
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
// Holds pointers to the templates, which have static storage and so stay valid. A template added
// to this file has to be listed here too, or those checks will not reach it through this object.
const ui::CataloguedTemplates g_catalogued_templates{&kTraceTemplate, &kRollbackTemplate};
}  // namespace
