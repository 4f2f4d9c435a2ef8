/*
 * Builds the File and Manage menu entries of an edition and carries out the commands they send for
 * a job list. RunListWindowCommand is the way in: it asks IsListWindowCommandId whether the
 * edition has the id, then IsListWindowCommandEnabled whether it may run now, and only then
 * branches to the selection, the center's property sheet, the SSL settings, the container dialog
 * or a new-job window. The item tables feed the menus, and the J5 table also serves as the list of
 * accepted new-job ids. The function behind the controller command is shared by the whole process
 * and can be replaced.
 */
#include "joblists/new_job_commands.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "core/joblists/command_rules.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "jobdef/container_maint.h"
#include "joblists/ctrl.h"
#include "joblists/job_window_threads.h"
#include "joblists/window_commands.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"

namespace {

struct CommandItem {
    int id;
    const char* text;
};

// In the File menus' order.
constexpr CommandItem kQmtNewJobItems[] = {
    {ID_JOB_NEW_DOWNLOAD, "&Download"}, {ID_JOB_NEW_UPLOAD, "&Upload"},
    {ID_JOB_TEMPLATE, "&Template..."},  {ID_JOB_CONTAINER, "&Container..."},
    {ID_JOB_WIZARD, "&Wizard..."},
};
// Must contain every id of the QMT table, because IsListWindowCommandId searches this one for both
// editions. An id added to the QMT table alone would show in the menu but be refused as a command.
constexpr CommandItem kJ5NewJobItems[] = {
    {ID_JOB_NEW_DISTRIBUTION, "&New Distribution..."},
    {ID_JOB_NEW_DOWNLOAD, "New &Download..."},
    {ID_JOB_NEW_UPLOAD, "New &Upload..."},
    {ID_JOB_TEMPLATE, "&Template..."},
    {ID_JOB_CONTAINER, "&Container..."},
    {ID_JOB_WIZARD, "&Wizard..."},
};

// The Manage menu's console SSL settings id differs by edition.
int SslSettingsId(bool j5) {
    return j5 ? ID_J5_CONSOLE_SSL_SETTINGS : ID_QMT_CONSOLE_SSL_SETTINGS;
}

// A menu item of a console id (above the range the toolkit checks menu
// ids against).
wxMenuItem* Item(wxMenu* menu, int id, const char* text) {
    // Built with id 0 and given its real id by SetId, so the constructor's id check does not see
    // the console id. The menu owns the item once it is inserted or appended.
    auto* entry = new wxMenuItem(menu, 0, wxString::FromUTF8(text));
    entry->SetId(id);
    return entry;
}

// The center's host node, kept by the list while its sheet is open.
class ManagedCenter final : public JobListManageNode {
  public:
    CTreeNode node;
};

void ManageController(CJobListCtrl& list) {
    wxBusyCursor busy;
    list.SetManageNode(nullptr);
    CCommunication* console = GetCommunication();
    if (console == nullptr) return;
    auto managed = std::make_unique<ManagedCenter>();
    CTreeNode& node = managed->node;
    node.m_pOwner = &list;
    // The node signs in with the console's own server, credentials, SSL and port settings, so the
    // operator is not asked for them again.
    const BOOL connected =
        node.ConnectToNode(console->m_server, console->m_user, console->m_password,
                           console->m_domain, console->m_useSsl, console->m_useAlternatePort,
                           console->m_port, 0, 0, console->GetConnectFlags());
    // A node that could not connect stays the manage node, as it is kept
    // for the next command.
    if (connected && (node.GetControllerComponents() == 0 || !node.DisplayPropertySheet())) return;
    // Reached after a failed connection, or when the node has components and its sheet reported
    // success. In the other cases the return above destroys the node through `managed`, and the
    // list keeps the null set at the start.
    list.SetManageNode(std::move(managed));
}

// A function-local static, so the default runner is in place at first use whatever the order of
// static initialisation. The reference lets SetManageControllerRunner swap it.
ManageControllerRunner& ManageRunner() {
    static ManageControllerRunner runner = ManageController;
    return runner;
}

// The new-job windows: New Download and New Upload a regular job of that
// direction, Template and Wizard their windows, New Distribution the
// distribution defaults window. Every one but Wizard refreshes the J5
// list afterwards.
void StartNewJobWindow(JobWindowView& view, int id, bool j5) {
    // These defaults are New Download, which takes the default branch: a regular job with
    // direction 0. Upload changes only the direction to 1, while New Distribution passes
    // DISTRIBUTION_DEFAULT, 1, 1.
    int mode = JOB_REGULAR;
    int direction = 0;
    int third = 0;
    switch (id) {
        case ID_JOB_NEW_UPLOAD:
            direction = 1;
            break;
        case ID_JOB_TEMPLATE:
            mode = JOB_TEMPLATE;
            break;
        case ID_JOB_WIZARD:
            mode = JOB_WIZARD;
            break;
        case ID_JOB_NEW_DISTRIBUTION:
            mode = DISTRIBUTION_DEFAULT;
            direction = 1;
            third = 1;
            break;
        default:
            break;
    }
    StartNewReplication(mode, direction, third, view.Owner(), view.Threads());
    if (j5 && id != ID_JOB_WIZARD) view.DisplayList();
}

// State and mask are both the selected bit, so the other state bits of a row, such as the focused
// one, stay as they are.
void SelectAllRows(CJobListCtrl& list) {
    list.SetFocus();
    for (int row = 0; row < list.GetItemCount(); ++row)
        list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Covers the SSL ids of both editions, so the enabled check needs no edition; RunListWindowCommand
// has already turned away the other edition's id.
bool IsManageId(int id) {
    return id == ID_MANAGE_CONTROLLER || id == ID_QMT_CONSOLE_SSL_SETTINGS ||
           id == ID_J5_CONSOLE_SSL_SETTINGS;
}

}  // namespace

void InsertNewJobCommands(wxMenu* file, bool j5) {
    // Grows with each inserted item, so the entries keep the table's order and the separator lands
    // right below them: six J5 items take positions 0 to 5 and the separator 6, five QMT items put
    // it at 5.
    size_t position = 0;
    auto insert = [&](const auto& items) {
        for (const CommandItem& item : items)
            file->Insert(position++, Item(file, item.id, item.text));
    };
    if (j5) {
        insert(kJ5NewJobItems);
    } else {
        insert(kQmtNewJobItems);
    }
    file->InsertSeparator(position);
}

wxMenu* MakeManageMenu(bool j5) {
    auto* manage = new wxMenu;
    manage->Append(Item(manage, ID_MANAGE_CONTROLLER, j5 ? "&Center" : "&Controller"));
    manage->Append(Item(manage, SslSettingsId(j5), "C&onsole SSL Settings"));
    return manage;
}

bool IsListWindowCommandId(int id, bool j5) {
    if (id == ID_JOB_SELECT_ALL || id == ID_MANAGE_CONTROLLER || id == SslSettingsId(j5))
        return true;
    // The QMT view has no New Distribution.
    if (id == ID_JOB_NEW_DISTRIBUTION) return j5;
    // New Distribution has to be decided before this search: the J5 table holds it, so the search
    // would accept it in the QMT view too.
    const auto same = [id](const CommandItem& item) { return item.id == id; };
    return std::any_of(std::begin(kJ5NewJobItems), std::end(kJ5NewJobItems), same);
}

// Answers true for ids outside the Manage commands, even unknown ones, so the id must be checked
// with IsListWindowCommandId first.
bool IsListWindowCommandEnabled(int id) {
    if (!IsManageId(id)) return true;
    CCommunication* console = GetCommunication();
    return console != nullptr && console->IsConnected() && console->m_administrator;
}

bool RunListWindowCommand(CJobListCtrl& list, JobWindowView& view, int id, bool j5) {
    if (!IsListWindowCommandId(id, j5)) return false;
    // A command that may not run still counts as taken: the caller gets true although nothing
    // happened.
    if (!IsListWindowCommandEnabled(id)) return true;
    if (id == ID_JOB_SELECT_ALL) {
        SelectAllRows(list);
    } else if (id == ID_MANAGE_CONTROLLER) {
        ManageRunner()(list);
    } else if (id == SslSettingsId(j5)) {
        ConsoleSslSettingsCommand();
    } else if (id == ID_JOB_CONTAINER) {
        CContainerMaint().DoModal();
    } else {
        StartNewJobWindow(view, id, j5);
    }
    return true;
}

ManageControllerRunner SetManageControllerRunner(ManageControllerRunner runner) {
    // An empty runner never gets stored, which is why RunListWindowCommand can call it unchecked.
    if (!runner) runner = ManageController;
    return std::exchange(ManageRunner(), std::move(runner));
}
