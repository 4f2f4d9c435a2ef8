// organizer_drag_road_check USER PASSWORD-FILE ORGANIZER-PORT TARGET-PORT:
// the Organizer on the road with both road hosts in its tree, driven by the
// mouse and the menus as the operator would. Connected to the controller's
// connection server (the organizer) as USER, it builds road-drag/{src, dst,
// dst/sub, copies} with the controller (127.0.0.1 on ORGANIZER-PORT) in src
// and the target (127.0.0.1 on TARGET-PORT) in dst; drags the target into
// dst/sub (a move) and the controller into copies with Ctrl (a copy);
// connects both hosts, sets a submit scan frequency of 37 and the SMTP host
// "smtp.propagated.road" on the controller and propagates the scheduler and
// mail settings to the target; then opens the target's console (the stub
// the road placed as console/bin/operatorshell) and removes the group.
// Each step is printed; the first failure ends with 1. Needs a display.
// For the road's Organizer drag check; never installed.
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "core/organizer/internal_jobs_rules.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/consoleview.h"
#include "organizer/ids.h"
#include "organizer/mainframe.h"
#include "organizer/node_properties.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer_frame.h"
#include "organizer_tree_steps.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/gui_entry.h"
#include "shell/server_dialog.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

constexpr int kSubmitScan = 31;  // server.conf's submit scan frequency

// Returns 1 so a step can end the run with `return Fail(...)`. The text after the step name is the
// last message the console stored, so it may be empty or come from an earlier call.
int Fail(const char* step) {
    std::fprintf(stderr, "organizer drag road: %s failed: %s\n", step,
                 g_consoleGlobals.lastMessage.utf8_str().data());
    return 1;
}

// Flushed per line so that progress shows at once when stdout is a pipe, and stays in order with
// what Fail writes to stderr.
void Say(const std::string& text) {
    std::printf("organizer drag road: %s\n", text.c_str());
    std::fflush(stdout);
}

// Dispatches pending events for at least the given time, in 10 ms naps, so that simulated input
// and repaints are handled between steps. Passing true to Yield makes a nested call return quietly
// instead of asserting.
void Pump(int milliseconds) {
    wxStopWatch watch;
    while (watch.Time() < milliseconds) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// Run must come first: it sets view_ and tree_, which the other helpers dereference unchecked.
class Road {
  public:
    Road(const char* user, const CString& password) : user_(user), password_(password) {}

    int Run(int organizerPort, int targetPort);

  private:
    wxTreeItemId AddGroup(const wxTreeItemId& parent, const char* name) {
        return consoletest::AddGroup(view_, parent, name);
    }
    wxTreeItemId AddHost(const wxTreeItemId& group, int port) {
        return consoletest::AddLoopbackHost(view_, group, port, user_, password_);
    }
    // Scrolls the row into view and lets that settle before measuring it. The rectangle covers the
    // label only, and the point lies 4 pixels inside its left edge at half height: a label 20 high
    // gives (x + 4, y + 10).
    wxPoint ScreenPointOf(const wxTreeItemId& item) {
        tree_->EnsureVisible(item);
        Pump(100);
        wxRect rect;
        tree_->GetBoundingRect(item, rect, true);
        return tree_->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2));
    }
    // Both points are measured before the button goes down, so the two rows need to fit in the
    // window together. The pauses let the tree handle each event before the next one arrives.
    void Drag(const wxTreeItemId& from, const wxTreeItemId& to, bool withCtrl) {
        wxPoint start = ScreenPointOf(from);
        wxPoint end = ScreenPointOf(to);
        wxUIActionSimulator mouse;
        mouse.MouseMove(start);
        Pump(100);
        mouse.MouseDown();
        Pump(100);
        // A drag starts only once the pointer has travelled some way with the button held, so the
        // path is walked in eight steps. Multiplying before dividing makes the last step land
        // exactly on the end point: a distance of 80 gives 10, 20, and so on up to 80.
        for (int i = 1; i <= 8; ++i) {
            mouse.MouseMove(start + (end - start) * i / 8);
            Pump(50);
        }
        // Ctrl goes down over the drop row and stays down until the release has been pumped, so
        // that the drop still finds it pressed and copies instead of moving.
        if (withCtrl) mouse.KeyDown(WXK_CONTROL);
        Pump(100);
        mouse.MouseUp();
        Pump(300);
        if (withCtrl) mouse.KeyUp(WXK_CONTROL);
        Pump(100);
    }
    // True only when the query itself succeeds and reports the path; a failed query also reads as
    // false.
    bool OnOrganizer(const CString& path) {
        int exists = 0;
        return nodelink_file_exist(OrganizerSession(), path.utf8_str().data(), &exists) == 1 &&
               exists;
    }
    // The dialog's answer is queued before the menu command, because the modal dialog would
    // otherwise block inside that call. Returns null when the node is missing or did not connect.
    CTreeNode* Connect(const wxTreeItemId& host) {
        tree_->SelectItem(host);
        hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
        view_->OnAdminMenuConnect();
        CTreeNode* node = tree_->GetNode(host);
        return node != nullptr && node->IsConnected() ? node : nullptr;
    }
    int Propagate(CTreeNode* source, CTreeNode* target);

    // Borrowed from main's argv, which outlives this object.
    const char* user_;
    CString password_;
    ui::ModalHook hook_;
    CVx_admin_consoleView* view_ = nullptr;
    CMyTreeCtrl* tree_ = nullptr;
};

int Road::Propagate(CTreeNode* source, CTreeNode* target) {
    if (!source->GetNodeProperties(nullptr) || !target->GetNodeProperties(nullptr))
        return Fail("building the property sets");
    // The controller's own settings, saved there through its pages.
    CTreeNodePropSheet* sheet = source->GetPropertySet()->Sheet();
    // The values are written straight into the pages' configuration handles, not typed into
    // controls; the save calls below then send them to the controller.
    conf_handle* sched = sheet->SchedPage().GetConfHandle();
    conf_handle* mail = sheet->EmailPage().GetConfHandle();
    if (sched == nullptr || mail == nullptr) return Fail("the controller's settings");
    conf_set_int_field_by_const(sched, kSubmitScan, 37);
    conf_set_string_field_by_const(mail, kMailSmtpHost, "smtp.propagated.road");
    if (!sheet->SchedPage().SetServerConfOnServer() ||
        !sheet->EmailPage().EmailSaveDefaultsOnServer())
        return Fail("saving the controller's settings");
    Say("controller: submit scan frequency 37, SMTP host smtp.propagated.road");
    wxArrayString log;
    // The result is held back until the log is printed and both property sets are deleted, so a
    // failed propagation still shows its log and releases them.
    BOOL applied =
        target->SetNodeProperties(source, MANAGE_SCHEDULER | MANAGE_EMAIL_CONFIGURATION, log);
    for (const wxString& line : log) Say("propagation: " + line.utf8_string());
    source->DeleteNodeProperties();
    target->DeleteNodeProperties();
    if (!applied) return Fail("propagating the settings");
    return 0;
}

int Road::Run(int organizerPort, int targetPort) {
    auto* organizer = roadcheck::NewConnection(user_, password_, organizerPort);
    if (!organizer->RestartCommunication()) return Fail("connecting the organizer");
    Say("connected to the organizer");

    // Declared before the frame is opened because the document and frame need it alive. Locals are
    // destroyed in reverse order, so framesEndFirst goes before the manager on early returns too.
    wxDocManager manager;
    roadcheck::FramesEndFirst framesEndFirst;
    CMainFrameAdminCosole* frame = consoletest::OpenOrganizerFrame();
    if (frame == nullptr) return Fail("opening the Organizer");
    frame->Show();
    frame->Raise();
    Pump(500);
    view_ = frame->GetAdminView();
    tree_ = view_->GetTree();
    wxTreeItemId root = tree_->GetRootItem();
    if (!root.IsOk()) return Fail("loading the master directory");

    // A group is attempted only if its parent was made; otherwise an invalid id is carried down to
    // the single check below.
    wxTreeItemId top = AddGroup(root, "road-drag");
    wxTreeItemId src = top.IsOk() ? AddGroup(top, "src") : wxTreeItemId();
    wxTreeItemId dst = top.IsOk() ? AddGroup(top, "dst") : wxTreeItemId();
    wxTreeItemId copies = top.IsOk() ? AddGroup(top, "copies") : wxTreeItemId();
    wxTreeItemId sub = dst.IsOk() ? AddGroup(dst, "sub") : wxTreeItemId();
    if (!src.IsOk() || !dst.IsOk() || !copies.IsOk() || !sub.IsOk())
        return Fail("adding the groups");
    wxTreeItemId controller = AddHost(src, organizerPort);
    wxTreeItemId target = AddHost(dst, targetPort);
    if (!controller.IsOk() || !target.IsOk()) return Fail("adding the hosts");
    // Collapsed rows have no rectangle to drag from or to.
    tree_->ExpandAll();
    Pump(300);
    Say("road-drag/src/127.0.0.1 (controller) and road-drag/dst/127.0.0.1 (target) added");

    CTreeNode* targetNode = tree_->GetNode(target);
    // Copied before the drag, to check afterwards that the old path is gone from the organizer.
    CString oldPath = targetNode->m_path;
    Drag(target, sub, false);
    // The move gives the host a new tree item, so its id is looked up again. The tree and the
    // organizer must both agree: present under sub, absent from dst.
    target = tree_->FindChildItem(sub, "127.0.0.1");
    if (!target.IsOk() || tree_->FindChildItem(dst, "127.0.0.1").IsOk() ||
        !OnOrganizer(tree_->GetNode(target)->m_path) || OnOrganizer(oldPath))
        return Fail("moving the target into dst/sub by drag and drop");
    Say("target moved into road-drag/dst/sub by drag and drop");
    Drag(controller, copies, true);
    wxTreeItemId copied = tree_->FindChildItem(copies, "127.0.0.1");
    // Unlike the move, the original must still be under src.
    if (!copied.IsOk() || !tree_->FindChildItem(src, "127.0.0.1").IsOk() ||
        !OnOrganizer(tree_->GetNode(copied)->m_path))
        return Fail("copying the controller into copies by drag and drop with Ctrl");
    Say("controller copied into road-drag/copies by drag and drop with Ctrl");

    CTreeNode* source = Connect(tree_->FindChildItem(src, "127.0.0.1"));
    targetNode = Connect(target);
    if (source == nullptr || targetNode == nullptr) return Fail("connecting both hosts");
    source->m_name = "controller";
    targetNode->m_name = "target";
    int propagated = Propagate(source, targetNode);
    source->m_name = "127.0.0.1";
    targetNode->m_name = "127.0.0.1";
    if (propagated != 0) return propagated;

    tree_->SelectItem(target);
    if (!view_->IsCommandEnabled(ID_ADMIN_MENU_CONSOLE)) return Fail("enabling Open Console");
    // Cleared so that any text found after the command comes from it; an empty message is the sign
    // of success.
    g_consoleGlobals.lastMessage.clear();
    view_->OnAdminMenuConsole(ID_ADMIN_MENU_CONSOLE);
    if (!g_consoleGlobals.lastMessage.empty()) return Fail("opening the target's console");
    Say("Open Console started " + tree_->GetQMTConsolePath().utf8_string());

    // The target is still selected from the console step, so it is disconnected first, then the
    // controller.
    view_->OnAdminMenuDisconnect();
    tree_->SelectItem(tree_->FindChildItem(src, "127.0.0.1"));
    view_->OnAdminMenuDisconnect();
    tree_->SelectItem(top);
    // Queued ahead of the removal, which asks for confirmation.
    hook_.AnswerMessageBox(IDOK);
    view_->OnAdminMenuRemove();
    if (tree_->FindChildItem(root, "road-drag").IsOk()) return Fail("removing the group");
    Say("road-drag removed");
    frame->Close(true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE ORGANIZER-PORT TARGET-PORT\n", argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay(
        "organizer drag road", argv[0], argv[2], [&](const CString& password) {
            // Set before Run starts, since Fail and the console step read the captured messages.
            g_consoleGlobals.appType = kEditionQMT;
            g_consoleGlobals.captureMessages = 1;
            return Road(argv[1], password).Run(std::atoi(argv[3]), std::atoi(argv[4]));
        });
}
