// propagate_road_check USER PASSWORD-FILE CONTROLLER-PORT SATELLITE-PORT
// admin|refused: the propagate wizard on the road, driven through the X
// server as the operator would. Connected to the controller's connection
// server (the organizer) as USER, it builds road-propagate/{source,
// chosen, other} with the controller (127.0.0.1 on CONTROLLER-PORT) in
// source and in other and the satellite (127.0.0.1 on SATELLITE-PORT) in
// chosen, gives the controller a submit scan frequency of 37 and the SMTP
// host "smtp.propagated.road" through its pages, selects the controller and
// opens the wizard from the Organizer's command. The wizard reads the controller's settings as it opens; with
// `admin` the controller's scheduler and mail settings are then changed
// through the entry in other (which is not chosen) to a submit scan
// frequency of 41 and the SMTP host "smtp.kept.road". The satellite's
// check box is clicked, the scheduler and e-mail sets are chosen and
// Propagate is pressed; the run's report is printed. With `admin` the run
// must end successfully; with `refused` (USER does not administer the
// satellite) the satellite must be reported as failed. The road's script
// compares the hosts' files afterwards. Each step is printed; the first
// failure ends with 1. Needs a display. For the road's propagate check;
// never installed.
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admintools/propagate_wizard.h"
#include "baselib/conf.h"
#include "controls/new_wiz_dialog.h"
#include "core/organizer/internal_jobs_rules.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "organizer/consoleview.h"
#include "organizer/mainframe.h"
#include "organizer/node_properties.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer_frame.h"
#include "organizer_tree_steps.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::ClickWhenReady;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

constexpr int kSubmitScan = 31;  // server.conf's submit scan frequency

std::string g_failure;

int Fail(const char* step) {
    std::fprintf(stderr, "propagate road: %s failed: %s%s\n", step, g_failure.c_str(),
                 g_consoleGlobals.lastMessage.utf8_str().data());
    return 1;
}

bool Why(const char* step) {
    g_failure = step;
    return false;
}

void Say(const std::string& text) {
    std::printf("propagate road: %s\n", text.c_str());
    std::fflush(stdout);
}

// Clicks the check box of `item` in `tree`: it lies left of the label,
// past the item's icon.
bool ClickCheckBox(CMyTreeCtrl* tree, const wxTreeItemId& item) {
    tree->EnsureVisible(item);
    RunUntil([] { return false; }, 0.2);
    wxRect label;
    if (!tree->GetBoundingRect(item, label, true)) return false;
    const int y = label.y + label.height / 2;
    for (int x = label.x - 1; x > 0; --x) {
        int flags = 0;
        if (tree->HitTest(wxPoint(x, y), flags) == item && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
            ui::testing::ClickAt(tree->ClientToScreen(wxPoint(x, y)));
            return true;
        }
    }
    return false;
}

class Road {
  public:
    Road(const char* user, const CString& password, bool admin)
        : user_(user), password_(password), admin_(admin) {}

    int Run(int controllerPort, int satellitePort);

  private:
    wxTreeItemId AddGroup(const wxTreeItemId& parent, const char* name) {
        return consoletest::AddGroup(view_, parent, name);
    }
    wxTreeItemId AddHost(const wxTreeItemId& group, int port) {
        return consoletest::AddLoopbackHost(view_, group, port, user_, password_);
    }
    CTreeNode* Connect(const wxTreeItemId& host) {
        tree_->SelectItem(host);
        hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
        view_->OnAdminMenuConnect();
        CTreeNode* node = tree_->GetNode(host);
        if (node == nullptr || !node->IsConnected()) return nullptr;
        // Connecting opens the host's Manage window, which would stand over
        // the wizard: it is closed once shown, as the operator would, and
        // the connection kept.
        if (!RunUntil([&] { return node->m_sheetWindow && node->m_sheetWindow->IsShownOnScreen(); },
                      30))
            return nullptr;
        node->CloseProp(FALSE);
        if (!RunUntil([&] { return !node->HasPropertySheet(); }, 30)) return nullptr;
        return node->IsConnected() ? node : nullptr;
    }
    // The controller's settings changed through the pages of one of its
    // nodes.
    bool ChangeThrough(CTreeNode* node, int scan, const char* smtpHost) {
        if (!node->GetNodeProperties(nullptr)) return false;
        CTreeNodePropSheet* sheet = node->GetPropertySet()->Sheet();
        conf_handle* sched = sheet->SchedPage().GetConfHandle();
        conf_handle* mail = sheet->EmailPage().GetConfHandle();
        bool saved = sched != nullptr && mail != nullptr &&
                     conf_set_int_field_by_const(sched, kSubmitScan, scan) &&
                     conf_set_string_field_by_const(mail, kMailSmtpHost, smtpHost) &&
                     sheet->SchedPage().SetServerConfOnServer() &&
                     sheet->EmailPage().EmailSaveDefaultsOnServer();
        node->DeleteNodeProperties();
        return saved;
    }
    // Drives the wizard's pages; true when the run ended as the mode wants.
    bool Drive(CVxAdminPropagateWizard& wizard, const wxTreeItemId& other);

    const char* user_;
    CString password_;
    bool admin_;
    ui::ModalHook hook_;
    CVx_admin_consoleView* view_ = nullptr;
    CMyTreeCtrl* tree_ = nullptr;
    std::string report_;
};

bool Road::Drive(CVxAdminPropagateWizard& wizard, const wxTreeItemId& other) {
    const char* mode = admin_ ? "admin" : "refused";
    wizard.Show();
    if (!RunUntil([&] { return wizard.IsShownOnScreen(); })) return Why("not shown; ");
    if (wizard.m_closed_at_open) return Why("closed as it opened; ");
    CMyTreeCtrl* copy = wizard.m_tree_page.m_tree;
    wxTreeItemId top = copy->FindChildItem(copy->GetRootItem(), "road-propagate");
    wxTreeItemId chosen = copy->FindChildItem(copy->FindChildItem(top, "chosen"), "127.0.0.1");
    if (!chosen.IsOk()) return Why("no satellite in the wizard's tree; ");
    copy->ExpandAll();
    if (wizard.GetTitle() != "Propagate Wizard - Welcome") return Why("the welcome page's title; ");
    Say("the wizard opened on the controller");

    // The entry in other is not chosen: the run must leave these.
    if (admin_) {
        if (!ChangeThrough(tree_->GetNode(other), 41, "smtp.kept.road"))
            return Why("changing the controller through the other entry; ");
        Say("the controller now has a submit scan frequency of 41 and smtp.kept.road");
    }

    wizard.Raise();
    RunUntil([] { return false; }, 0.5);
    SaveScreenshot(&wizard, std::string("propagate_road_welcome_") + mode);
    if (!ClickCheckBox(copy, chosen)) return Why("finding the satellite's check box; ");
    if (!RunUntil([&] { return copy->GetNode(chosen)->m_checked != 0; }, 5)) {
        SaveScreenshot(&wizard, std::string("propagate_road_unchecked_") + mode);
        return Why("a click on the satellite's check box; ");
    }
    SaveScreenshot(&wizard, std::string("propagate_road_tree_") + mode);
    Say("the satellite's check box clicked");
    if (!ClickWhenReady(wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)) ||
        !RunUntil([&] { return wizard.GetActivePage() == &wizard.m_sets_page; }))
        return Why("Next to the sets; ");
    if (wizard.m_tree_page.m_targets.size() != 1)
        return Why("the chosen hosts (one only); ");
    CManageTabsListCtrl& list = wizard.m_sets_page.m_list;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        int kind = static_cast<int>(list.GetItemData(row));
        list.CheckItem(row, kind == MANAGE_SCHEDULER || kind == MANAGE_EMAIL_CONFIGURATION);
    }
    wizard.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    SaveScreenshot(&wizard, std::string("propagate_road_sets_") + mode);
    if (!ClickWhenReady(wizard.GetDlgItem(IDC_PROPAGATE_BUTTON)) ||
        !RunUntil([&] { return wizard.GetActivePage() == &wizard.m_run_page; }))
        return Why("Propagate; ");
    Say("Propagate pressed with the scheduler and e-mail sets");
    bool ended = RunUntil([&] { return wizard.m_run_page.m_stopped == 1; }, 240);
    auto* box = dynamic_cast<wxTextCtrl*>(wizard.m_run_page.GetDlgItem(IDC_PROPAGATE_LOG));
    CString log = box != nullptr ? box->GetValue() : CString();
    log.Replace("\r\n", "\n");
    report_ = log.utf8_string();
    std::printf("%s", report_.c_str());
    SaveScreenshot(&wizard, std::string("propagate_road_run_") + mode);
    if (!ended) return Why("the run's end; ");
    bool ok = true;
    const bool hostDone =
        report_.find("--> Host [127.0.0.1] propagation was successfully ended.") != std::string::npos;
    const bool allDone =
        report_.find("--> Propagation process successfully ended.") != std::string::npos;
    if (admin_ && (!hostDone || !allDone)) ok = Why("a successful run; ");
    if (!admin_ && (hostDone || allDone)) ok = Why("the satellite's refusal; ");
    if (report_.find(std::string(password_.utf8_str().data())) != std::string::npos)
        ok = Why("a report without the password; ");
    ClickWhenReady(wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT));
    return ok;
}

int Road::Run(int controllerPort, int satellitePort) {
    auto* organizer = roadcheck::NewConnection(user_, password_, controllerPort);
    if (!organizer->RestartCommunication()) return Fail("connecting the organizer");
    Say("connected to the organizer");

    wxDocManager manager;
    roadcheck::FramesEndFirst framesEndFirst;
    CMainFrameAdminCosole* frame = consoletest::OpenOrganizerFrame();
    if (frame == nullptr) return Fail("opening the Organizer");
    frame->Show();
    frame->Raise();
    roadcheck::Settle();
    view_ = frame->GetAdminView();
    tree_ = view_->GetTree();
    wxTreeItemId root = tree_->GetRootItem();
    if (!root.IsOk()) return Fail("loading the master directory");

    wxTreeItemId top = AddGroup(root, "road-propagate");
    wxTreeItemId source = top.IsOk() ? AddGroup(top, "source") : wxTreeItemId();
    wxTreeItemId chosen = top.IsOk() ? AddGroup(top, "chosen") : wxTreeItemId();
    wxTreeItemId other = top.IsOk() ? AddGroup(top, "other") : wxTreeItemId();
    if (!source.IsOk() || !chosen.IsOk() || !other.IsOk()) return Fail("adding the groups");
    wxTreeItemId controller = AddHost(source, controllerPort);
    wxTreeItemId satellite = AddHost(chosen, satellitePort);
    wxTreeItemId again = AddHost(other, controllerPort);
    if (!controller.IsOk() || !satellite.IsOk() || !again.IsOk()) return Fail("adding the hosts");
    tree_->ExpandAll();
    roadcheck::Settle();
    if (Connect(controller) == nullptr || Connect(again) == nullptr)
        return Fail("connecting the controller's entries");
    Say("road-propagate: the controller in source and other, the satellite in chosen");
    if (!ChangeThrough(tree_->GetNode(controller), 37, "smtp.propagated.road"))
        return Fail("setting the controller's scheduler and mail settings");
    Say("the controller has a submit scan frequency of 37 and smtp.propagated.road");

    tree_->SelectItem(controller);
    bool driven = false, answered = false;
    hook_.AnswerDialog(IDD_PROPAGATE_WIZARD, [&](ui::Dialog& dialog) {
        answered = true;
        auto* wizard = dynamic_cast<CVxAdminPropagateWizard*>(&dialog);
        driven = wizard != nullptr && Drive(*wizard, again);
        return IDOK;
    });
    // The run connects the satellite with its saved logon: nothing asks.
    for (int i = 0; i < 3; ++i) hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    view_->OnAdminMenuPropagateTo();
    for (const auto& message : hook_.messagesShown())
        Say("message: " + message.text.utf8_string());
    if (!answered) return Fail("opening the propagate wizard from the Organizer");
    if (!driven) return Fail("the wizard's flow");
    Say(admin_ ? "the scheduler and mail settings were propagated to the satellite"
               : "the satellite refused the propagation of an account that does not administer it");

    tree_->SelectItem(again);
    view_->OnAdminMenuDisconnect();
    tree_->SelectItem(controller);
    view_->OnAdminMenuDisconnect();
    tree_->SelectItem(top);
    hook_.AnswerMessageBox(IDOK);
    view_->OnAdminMenuRemove();
    if (tree_->FindChildItem(root, "road-propagate").IsOk()) return Fail("removing the group");
    frame->Close(true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::strcmp(argv[5], "admin") != 0 && std::strcmp(argv[5], "refused") != 0)) {
        std::fprintf(stderr,
                     "usage: %s USER PASSWORD-FILE CONTROLLER-PORT SATELLITE-PORT admin|refused\n",
                     argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay(
        "propagate road", argv[0], argv[2], [&](const CString& password) {
            g_consoleGlobals.appType = kEditionQMT;
            g_consoleGlobals.captureMessages = 1;
            return Road(argv[1], password, std::strcmp(argv[5], "admin") == 0)
                .Run(std::atoi(argv[3]), std::atoi(argv[4]));
        });
}
