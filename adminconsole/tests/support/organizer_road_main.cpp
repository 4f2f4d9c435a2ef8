// organizer_road_check USER PASSWORD-FILE ORGANIZER-PORT HOST-PORT [--expect-edge]:
// the Organizer on the road, as the operator would drive it: connected to
// the controller's connection server (the organizer, TLS) as USER, it adds
// a group and, in it, the target host (127.0.0.1 on HOST-PORT, the same
// account), connects that host with the stored credentials, checks what
// the probe found (controller and satellite, and the J5 edge when asked),
// manages it (the Information, Hosts, Scheduler, Email, User Definition,
// Rules, SSL, Tools and Internal Processes pages; a submit scan frequency of 31, the host
// name "road-new-host" and the SMTP host "smtp.road.example" saved on the
// host, the SSL settings read without a complaint, Help opening the book,
// the eraser job asked for),
// disconnects it, renames the group and removes the host and the group.
// Each step is printed; the first failure ends with 1. Needs a display.
// For the road's Organizer check; never installed.
#include <fcntl.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpfrm.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "organizer/consoleview.h"
#include "organizer/mainframe.h"
#include "organizer/nodeproppage_ssl.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer/tree_node_prop_sheet_tools.h"
#include "organizer_frame.h"
#include "organizer_tree_steps.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/gui_entry.h"
#include "shell/help.h"
#include "shell/server_dialog.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "organizer road: %s failed: %s\n", step,
                 g_consoleGlobals.lastMessage.utf8_str().data());
    return 1;
}

void Say(const std::string& text) {
    std::printf("organizer road: %s\n", text.c_str());
    std::fflush(stdout);
}

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Manage, as the sheet's thread would build it: the pages a controller
// gets, its information, two settings saved back on the host, the SSL
// page read without a complaint (root's client key phrase among what it
// reads) and Help opening the installed book.
int Manage(CTreeNode* node, ui::ModalHook& hook) {
    const size_t sheetStart = hook.messagesShown().size();
    auto* sheet = new CTreeNodePropSheet("Host [127.0.0.1]");
    sheet->SetNode(node);
    sheet->AddPages();
    if (!sheet->InitSheet()) return Fail("opening the host's sheet");
    sheet->Show();
    // Information, Hosts, Scheduler, Email, User Definition, Rules, SSL,
    // Tools and Internal Processes; Debug too while the console traces.
    const int pages = ConsoleTraceEnabled() ? 10 : 9;
    if (sheet->GetPageCount() != pages) return Fail("the controller's pages");
    Say("sheet pages: Information, Hosts, Scheduler, Email, User Definition, Rules, SSL, Tools, "
        "Internal Processes; host type " +
        Utf8(sheet->InfoPage().GetHostType()) + ", root " +
        Utf8(sheet->InfoPage().GetAnswer().rootDir));
    if (!sheet->InfoPage().GetHostType().EndsWith(" - linux")) return Fail("the host type");

    sheet->SetActivePage(2);
    auto* scan = dynamic_cast<wxTextCtrl*>(sheet->SchedPage().GetDlgItem(IDC_SCHED_SUBMIT_SCAN));
    if (scan == nullptr) return Fail("the scan frequency field");
    scan->ChangeValue("31");
    if (!sheet->SchedPage().SetServerConfOnServer()) return Fail("saving the scheduler settings");
    Say("scheduler settings saved (submit scan frequency 31)");

    sheet->SetActivePage(1);
    char path[] = "/tmp/organizer-road-hosts-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return Fail("the import file");
    const char line[] = "road-new-host\n";
    bool written = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    close(fd);
    wxArrayString paths;
    paths.Add(path);
    if (written) sheet->HostsPage().ImportFiles(paths);
    unlink(path);
    if (!written || !sheet->HostsPage().OnButtonHostsSave()) return Fail("saving the host list");
    Say("host list saved with road-new-host");

    sheet->SetActivePage(3);
    CAdminNodePropPage_EmailConfig& email = sheet->EmailPage();
    auto* smtp = dynamic_cast<wxTextCtrl*>(email.GetDlgItem(IDC_EMAIL_SMTP_HOST));
    auto* sender = dynamic_cast<wxTextCtrl*>(email.GetDlgItem(IDC_EMAIL_SENDER));
    if (smtp == nullptr || sender == nullptr) return Fail("the mail fields");
    smtp->SetValue("smtp.road.example");
    sender->SetValue("road@road.example");
    if (!email.OnButtonEmailSave()) return Fail("saving the mail settings");
    Say("mail settings saved (SMTP host smtp.road.example)");

    sheet->SetActivePage(6);
    // The page may have read its settings when the sheet was made.
    bool sslComplained = false;
    const std::vector<ui::ModalHook::Message> said = hook.messagesShown();
    for (size_t i = sheetStart; i < said.size(); ++i) {
        const ui::ModalHook::Message& shown = said[i];
        if (shown.caption.Find("SSL") == wxNOT_FOUND && shown.text.Find("SSL") == wxNOT_FOUND)
            continue;
        Say("SSL page said: " + Utf8(shown.text));
        sslComplained = true;
    }
    auto* ssl = dynamic_cast<CAdminNodePropPageSSL*>(sheet->GetPage(6));
    if (ssl == nullptr) return Fail("the SSL page");
    // A tab whose settings could not be read ends the page's tabs there and
    // hides its Save.
    wxWindow* save = ssl->FindWindow(IDC_SSL_PAGE_SAVE);
    if (sslComplained || ssl->BarCount() == 0 || save == nullptr || !save->IsShown())
        return Fail(("reading the SSL settings (" + std::to_string(ssl->BarCount()) + " tabs read)")
                        .c_str());
    Say("SSL page read " + std::to_string(ssl->BarCount()) + " settings tabs");
    const size_t shownBefore = hook.messagesShown().size();
    wxCommandEvent help(wxEVT_BUTTON, wxID_APPLY);
    sheet->GetEventHandler()->ProcessEvent(help);
    const std::vector<ui::ModalHook::Message> helpSaid = hook.messagesShown();
    for (size_t i = shownBefore; i < helpSaid.size(); ++i)
        Say("Help said: " + Utf8(helpSaid[i].text));
    wxHtmlHelpController* viewer = HelpViewerController();
    if (helpSaid.size() != shownBefore || viewer == nullptr) return Fail("opening the help book");
    Say("Help opened the SSL page's topic");
    if (viewer->GetDialog() != nullptr) viewer->GetDialog()->Close(true);
    if (viewer->GetFrame() != nullptr) viewer->GetFrame()->Close(true);

    sheet->SetActivePage(8);
    CTabEraser& eraser = sheet->InternalProcessesPage().EraserTab();
    if (eraser.GetHandle() == nullptr) return Fail("the Eraser tab");
    eraser.GetData();
    CString message = eraser.GetMessage();
    message.Replace("\r\n", " | ");
    Say("eraser job: " + Utf8(eraser.GetStateText()) + " (" + Utf8(message) + ")");
    sheet->Destroy();
    return 0;
}

int Run(const char* user, const CString& password, int organizerPort, int hostPort,
        bool expectEdge) {
    ui::ModalHook hook;
    auto* organizer = roadcheck::NewConnection(user, password, organizerPort);
    if (!organizer->RestartCommunication()) return Fail("connecting the organizer");
    Say("connected to the organizer");

    wxDocManager manager;
    roadcheck::FramesEndFirst framesEndFirst;
    CMainFrameAdminCosole* frame = consoletest::OpenOrganizerFrame();
    if (frame == nullptr) return Fail("opening the Organizer");
    frame->Show();
    CVx_admin_consoleView* view = frame->GetAdminView();
    CMyTreeCtrl* tree = view->GetTree();
    wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk()) return Fail("loading the master directory");

    wxTreeItemId group = consoletest::AddGroup(view, root, "road-group");
    if (!group.IsOk()) return Fail("adding the group road-group");
    Say("group road-group added");

    wxTreeItemId host = consoletest::AddLoopbackHost(view, group, hostPort, user, password);
    if (!host.IsOk()) return Fail("adding the host 127.0.0.1 with its node file");
    CTreeNode* node = tree->GetNode(host);
    Say("host 127.0.0.1 added to road-group");

    tree->SelectItem(host);
    hook.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    view->OnAdminMenuConnect();
    node = tree->GetNode(host);
    if (!node->IsConnected()) return Fail("connecting the host");
    int flags = node->m_components;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", flags);
    Say("host connected, components " + std::string(hex) + " (" +
        std::string(node->GetComponentsText().utf8_str().data()) + " / " +
        std::string(node->GetJ5ComponentsText().utf8_str().data()) + ")");
    int wanted = kComponentsKnown | kComponentController | kComponentSatellite |
                 (expectEdge ? kComponentJ5Edge : 0);
    if ((flags & wanted) != wanted) return Fail("the component probe");
    if (Manage(node, hook) != 0) return 1;
    view->OnAdminMenuDisconnect();
    if (node->IsConnected()) return Fail("disconnecting the host");
    Say("host disconnected");

    consoletest::RenameItem(tree, group, "road-group-renamed");
    if (tree->GetItemText(group) != "road-group-renamed" ||
        !node->m_path.EndsWith("road-group-renamed/127.0.0.1")) {
        return Fail("renaming the group");
    }
    Say("group renamed to road-group-renamed");

    tree->SelectItem(host);
    hook.AnswerMessageBox(IDOK);
    view->OnAdminMenuRemove();
    if (tree->FindChildItem(group, "127.0.0.1").IsOk()) return Fail("removing the host");
    tree->SelectItem(group);
    hook.AnswerMessageBox(IDOK);
    view->OnAdminMenuRemove();
    if (tree->FindChildItem(root, "road-group-renamed").IsOk()) return Fail("removing the group");
    Say("host and group removed");
    frame->Close(true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s USER PASSWORD-FILE ORGANIZER-PORT HOST-PORT [--expect-edge]\n",
                     argv[0]);
        return 2;
    }
    bool expectEdge = argc > 5 && std::strcmp(argv[5], "--expect-edge") == 0;
    return roadcheck::RunOnDisplay(
        "organizer road", argv[0], argv[2], [&](const CString& password) {
            g_consoleGlobals.appType = kEditionQMT;
            g_consoleGlobals.captureMessages = 1;
            return Run(argv[1], password, std::atoi(argv[3]), std::atoi(argv[4]), expectEdge);
        });
}
