// CAdminNodePropPage_Tools: the "Tools" page of a host's property sheet.
// It edits nothing: it starts the change-password wizard, the remote
// command dialog and the edition migration wizard for the host, each only
// when the host can serve it.
#pragma once

#include <functional>

#include "organizer/node_page.h"

class CCommunication;

enum ToolsPageControlId : int {
    IDC_TOOLS_PASSWORD = 1401,
    IDC_TOOLS_RUN_COMMAND,
    IDC_TOOLS_MIGRATION,
};

// Version from which a host can be migrated.
inline constexpr double kQmt2J5MigrationVersion = 2.027;

// The migration wizard, run modally over the page for the node; tests put
// another runner in place (null puts the wizard back).
using ToolsWizardRunner = std::function<void(CTreeNode* node, wxWindow* page)>;
ADMINCONSOLE_API ToolsWizardRunner SetMigrationWizardRunner(ToolsWizardRunner runner);

// A host of 2.027 or newer, or any host while the console works offline.
ADMINCONSOLE_API bool IsQMT2J5MigrationVersion(const CCommunication* connection);

class ADMINCONSOLE_API CAdminNodePropPage_Tools : public CAdminNodePage {
  public:
    CAdminNodePropPage_Tools();

    int OnSavePrompt(unsigned style) override { return 1; }
    void InitCtrls();
    void OnButtonPasswordUtil();
    void OnButtonRunCommand();
    void OnButtonMigration();

    BOOL OnInitDialog() override;
};
