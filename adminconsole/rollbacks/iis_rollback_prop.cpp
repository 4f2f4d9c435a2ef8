/*
 * Shows the switches that decide what is started or restarted after metabase settings were rolled
 * back, and stores them on OK. The page keeps no configuration of its own: it asks m_owner for the
 * handle both when it opens and when it saves, so m_owner must be set before the page is created.
 * Values go from the handle to m_values, from there to the check boxes, and back the same way on
 * OK.
 */
#include "rollbacks/iis_rollback_prop.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/job_page_support.h"
#include "shell/dialog_children.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Metabase Rollback";

constexpr ui::ControlSpec kControls[] = {
    {-1, ControlKind::GroupBox, "Web Site", true, 0, {7, 7, 286, 30}},
    {IDC_RB_START_WEB_SITE,
     ControlKind::CheckBox,
     "Start Web Site after Metabase rollback",
     true,
     1,
     {14, 20, 260, 10}},
    {-1, ControlKind::GroupBox, "Application Pool", true, 2, {7, 44, 286, 30}},
    {IDC_RB_START_APP_POOL,
     ControlKind::CheckBox,
     "Start Application Pool after Metabase rollback",
     true,
     3,
     {14, 57, 260, 10}},
    {IDC_RB_RESTART_IIS,
     ControlKind::CheckBox,
     "Restart IIS after Metabase rollback",
     true,
     4,
     {14, 81, 260, 10},
     ui::kControlHidden},
};
constexpr ui::DialogTemplate kTemplate{IDD_IIS_ROLLBACK_PROP, "Metabase", 300, 100, kControls};

void TraceFailure() {
    new_dbg_str(kConsoleTraceMask, "CIISRollbackPropPage:: %s\n", err_get_error_msg());
}

}  // namespace

CIISRollbackPropPage::CIISRollbackPropPage() : CPropertyPageLarge(kTemplate) {}

BOOL CIISRollbackPropPage::OnInitDialog() {
    FunctionTrace trace("CIISRollbackPropPage::OnInitDialog()");
    CPropertyPageLarge::OnInitDialog();
    conf_handle* handle = m_owner != nullptr ? m_owner->MetabaseRollbackHandle() : nullptr;
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    m_view_only = m_owner->IsMetabaseRollbackViewOnly();
    // A failed read returns before UpdateData, so the boxes stay as the template made them.
    if (!m_values.Read(handle)) {
        TraceFailure();
        ReportPageFailure(this, "Error in retrieving job properties\n", kCaption);
        return FALSE;
    }
    if (m_view_only) EnableWindowChildren(this, FALSE);
    UpdateData(FALSE);
    return TRUE;
}

void CIISRollbackPropPage::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_RB_START_APP_POOL, m_values.startAppPool);
    // This box is hidden but still exchanged, so the stored value goes back unchanged on OK.
    DDX_Check(&dx, IDC_RB_RESTART_IIS, m_values.restartIis);
    DDX_Check(&dx, IDC_RB_START_WEB_SITE, m_values.startWebSite);
}

void CIISRollbackPropPage::OnOK() {
    FunctionTrace trace("CIISRollbackPropPage::OnOK()");
    // A page that was not initialised has taken no values from the configuration, so it must not
    // write any.
    if (!IsInitialised()) return;
    UpdateData(TRUE);
    conf_handle* handle = m_owner != nullptr ? m_owner->MetabaseRollbackHandle() : nullptr;
    GUI_ASSERT_QUIT(handle != nullptr);
    if (!m_values.Write(handle)) {
        TraceFailure();
        ReportPageFailure(this, "Error in saving job property\n", kCaption);
        // Returning here skips the base class OnOK, which runs only after a successful write.
        return;
    }
    CPropertyPageLarge::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
