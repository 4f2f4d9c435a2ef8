// The template dialog and the new-job wizard as the job definition window
// thread runs them (load mode for 131 and 144, the wizard for 137).
#include "jobdef/new_job_sheet.h"
#include "jobdef/new_replication.h"
#include "jobdef/template_dialog.h"

namespace {

int ChooseTemplateInDialog(BOOL showDistribution, TemplateChoice& choice) {
    CTemplateDialog dialog;
    dialog.m_mode = kTemplateLoadMode;
    dialog.m_show_distribution = showDistribution ? 1 : 0;
    int result = dialog.DoModal();
    if (result != IDOK) return result;
    choice.type = static_cast<uint32_t>(dialog.m_type);
    choice.onController = dialog.m_on_controller;
    choice.common = dialog.m_common;
    choice.name = dialog.m_name;
    return IDOK;
}

int RunWizardSheet(WizardResults& results) {
    CNewJob wizard("New Distribution Job", nullptr);
    int result = wizard.DoModal();
    if (result == ui::ID_WIZFINISH) results = wizard.GetWizardResults();
    return result;
}

// The other windows' parts stay as they were installed.
const bool g_installed = [] {
    JobWindowParts parts = SetJobWindowParts({});
    parts.chooseTemplate = ChooseTemplateInDialog;
    parts.runWizard = RunWizardSheet;
    SetJobWindowParts(std::move(parts));
    return true;
}();

}  // namespace
