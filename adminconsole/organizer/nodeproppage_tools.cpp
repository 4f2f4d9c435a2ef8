#include "organizer/nodeproppage_tools.h"

#include "admintools/migration_wizard.h"
#include "admintools/password_util_wizard.h"
#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "organizer/nodeproppage_execution.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

// clang-format off
constexpr ControlSpec kToolsControls[] = {
    {-1, ControlKind::GroupBox, "Change Password", true, 0, {7, 7, 416, 44}},
    {-1, ControlKind::Static, "Use this option to change a user's password.", false, 1, {40, 24, 250, 8}},
    {IDC_TOOLS_PASSWORD, ControlKind::PushButton, "&Change Password...", true, 2, {320, 21, 94, 14}},
    {-1, ControlKind::GroupBox, "Run Command", true, 3, {7, 57, 416, 44}},
    {-1, ControlKind::Static, "Use this option to run a command on the current host.", false, 4, {40, 74, 250, 8}},
    {IDC_TOOLS_RUN_COMMAND, ControlKind::PushButton, "&Run Command\u2026", true, 5, {320, 71, 94, 14}},
    {-1, ControlKind::GroupBox, "Migration", true, 6, {7, 107, 416, 44}},
    {-1, ControlKind::Static, "Use this option to migrate QMT to J-5", false, 7, {40, 124, 250, 8}},
    {IDC_TOOLS_MIGRATION, ControlKind::PushButton, "&Migrate QMT\u2026", true, 8, {320, 121, 94, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kToolsTemplate{0, "Tools", 430, 290, kToolsControls};

void OpenMigrationWizard(CTreeNode* node, wxWindow* page) {
    RunMigrationWizard(node, page);
}

ToolsWizardRunner& MigrationRunner() {
    static ToolsWizardRunner runner = OpenMigrationWizard;
    return runner;
}

ToolsWizardRunner Install(ToolsWizardRunner& slot, ToolsWizardRunner runner) {
    ToolsWizardRunner previous = std::move(slot);
    slot = runner ? std::move(runner) : ToolsWizardRunner(OpenMigrationWizard);
    return previous;
}

}  // namespace

ToolsWizardRunner SetMigrationWizardRunner(ToolsWizardRunner runner) {
    return Install(MigrationRunner(), std::move(runner));
}

bool IsQMT2J5MigrationVersion(const CCommunication* connection) {
    if (connection == nullptr) return false;
    bool ok = connection->m_offline || connection->m_remoteVersion >= kQmt2J5MigrationVersion;
    new_dbg_str(kConsoleTraceMask, "VER_QMT2J5_MIGRATION: %s\n", ok ? "yes" : "no");
    return ok;
}

CAdminNodePropPage_Tools::CAdminNodePropPage_Tools() : CAdminNodePage(kToolsTemplate) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonPasswordUtil(); }, IDC_TOOLS_PASSWORD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonRunCommand(); }, IDC_TOOLS_RUN_COMMAND);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonMigration(); }, IDC_TOOLS_MIGRATION);
}

BOOL CAdminNodePropPage_Tools::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    InitCtrls();
    return TRUE;
}

void CAdminNodePropPage_Tools::InitCtrls() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    bool migrate =
        m_node != nullptr && IsQMT2J5MigrationVersion(connection) && m_node->GetComponentFlag20();
    bool password = m_node != nullptr && m_node->GetComponentFlag4000();
    if (wxWindow* button = FindWindow(IDC_TOOLS_MIGRATION)) button->Enable(migrate);
    if (wxWindow* button = FindWindow(IDC_TOOLS_PASSWORD)) button->Enable(password);
    if (wxWindow* button = FindWindow(IDC_TOOLS_RUN_COMMAND)) button->Enable(true);
}

void CAdminNodePropPage_Tools::OnButtonPasswordUtil() {
    CVxAdminToolsPasswordUtilWizard wizard(this);
    wizard.m_node = m_node;
    wizard.AddPages();
    wizard.DoModal();
}

void CAdminNodePropPage_Tools::OnButtonMigration() {
    MigrationRunner()(m_node, this);
}

void CAdminNodePropPage_Tools::OnButtonRunCommand() {
    CAdminNodeDialog_Execution dialog;
    dialog.m_node = m_node;
    dialog.DoModal();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kToolsTemplate};
}  // namespace
