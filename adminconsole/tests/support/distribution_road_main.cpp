// distribution_road_check USER PASSWORD-FILE CONTROLLER-HUB CONTROLLER-ZLANE TARGET-HUB
//     TARGET-ZLANE SOURCE TARGETS:
// a distribution defined, run and followed from the J5 console on the road,
// as the operator would do it: the console window connects to the
// controller's connection server (TLS) as USER; the distribution definition
// dialog defines the distribution of SOURCE with two edges, "127.0.0.1"
// (the target host) and "localhost" (the controller). On its property sheet
// the core job gets TLS, Unix permissions, ownership, extended attributes
// and links kept; each edge is overridden with its own target folder under
// TARGETS on its Edge Information page and its host's ports on its Advanced
// page. Submitted, the distribution is read back with both edges and their
// settings, then followed in the job list and in its details window (opened
// from the list's row) until both report it and its edges completed.
// Prints "distribution <id>" (the caller compares the trees).
//
// A second distribution of the same tree to TARGETS/failing, whose
// "localhost" edge logs on with a wrong password, must end failed in the
// list's row and its details, with the edge's cause in the row's error and
// in the details' System Message. Prints "failed distribution <id>".
//
// Each step is printed, and pictures of the windows go where the widget
// tests' go. The first failure ends with 1. Needs a display. Never
// installed.
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "conf_keys.h"
#include "core/jobdef/job_option_pages.h"
#include "core/jobdef/permission_keys.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/joblists/columns.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/detail_distribution_dlg.h"
#include "distributions/doc.h"
#include "distributions/edge_list.h"
#include "distributions/pages.h"
#include "distributions/prop_sheet.h"
#include "distributions/replication.h"
#include "gui_test.h"
#include "jobdef/advanced_prop.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/links_prop.h"
#include "jobdef/permission_prop.h"
#include "joblists/ctrl.h"
#include "joblists/new_detail.h"
#include "joblists/view_commands.h"
#include "nodelink.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/dialog_groups.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "test_env.h"
#include "ui/console_app.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

using conftest::Number;
using conftest::Text;

constexpr int32_t kSprdEdges = 104;
constexpr int32_t kSprdName = 602;
constexpr int32_t kCoreTarget = 55;
constexpr int kDetailsFromEdgeFiles = 5;
constexpr int kJ5StageColumn = 7;
constexpr int kJ5ErrorColumn = 13;
// The connection dialog's template (its header's ids meet the pages').
constexpr int kServerDialogTemplate = 178;
constexpr const char* kName = "road distribution";
constexpr const char* kFailingName = "road distribution, one wrong password";
constexpr const char* kAttributes = "user.vx.origin,user.vx.colour,system.posix_acl_access";

// What an edge gets on its own pages: its target folder, its host's ports
// and, for the failing run, a password of its own.
struct EdgeSettings {
    std::string target;
    int infoPort = 0;
    int dataPort = 0;
    std::string password;  // empty: the distribution's
};
using Edges = std::map<std::string, EdgeSettings>;

void Say(const std::string& text) {
    std::printf("distribution road: %s\n", text.c_str());
    std::fflush(stdout);
}

int Fail(const std::string& step, const ui::ModalHook& hook) {
    std::fprintf(stderr, "distribution road: %s failed\n", step.c_str());
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') std::fprintf(stderr, "  errors: %s\n", stack);
    for (const auto& message : hook.messagesShown())
        std::fprintf(stderr, "  box: %s\n", message.text.utf8_str().data());
    return 1;
}

std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

bool ServeUntil(const std::function<bool()>& done, int seconds) {
    return ui::ServeEventsUntil(done, std::chrono::seconds(seconds), ui::TimeoutFrom::kStart) ==
           ui::WaitEnd::kDone;
}

// A picture of the window as it is now, with the widget tests' pictures.
void Picture(wxWindow* window, const std::string& name) {
    if (window != nullptr) ui::testing::SaveScreenshot(window, "distribution_road_" + name);
}

std::vector<std::string> List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    std::vector<std::string> out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// ---- The operator's hands on the pages ----

wxWindow* Item(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    if (item == nullptr) Say("no control " + std::to_string(id) + " on the page");
    return item;
}

bool Type(wxWindow* page, int id, const std::string& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(Item(page, id));
    if (edit == nullptr || !edit->IsShown() || !edit->IsEnabled()) {
        Say("cannot type into control " + std::to_string(id) + " of " + Utf8(page->GetLabel()));
        return false;
    }
    edit->SetValue(CStringU(text.c_str()));
    return true;
}

// Checks a box (or picks a radio button) as a click would, unless it is
// already so.
bool Check(wxWindow* page, int id) {
    wxWindow* item = Item(page, id);
    if (item == nullptr || !item->IsShown() || !item->IsEnabled()) {
        Say("cannot check control " + std::to_string(id) + " of " + Utf8(page->GetLabel()));
        return false;
    }
    if (auto* radio = dynamic_cast<wxRadioButton*>(item)) {
        if (radio->GetValue()) return true;
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->ProcessWindowEvent(event);
        return true;
    }
    auto* box = dynamic_cast<wxCheckBox*>(item);
    if (box == nullptr) return false;
    if (box->GetValue()) return true;
    box->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(1);
    box->ProcessWindowEvent(event);
    return true;
}

// Shows the page as a click on its tab would.
wxWindow* Visit(CDistributionPropSheet& sheet, DistributionPage which) {
    ui::PropertyPage* page = sheet.GetPageOf(which);
    for (int i = 0; page != nullptr && i < sheet.GetPageCount(); ++i) {
        if (sheet.GetPage(i) == page && sheet.SetActivePage(i)) return page;
    }
    Say("the sheet has no such page");
    return nullptr;
}

// The next distribution property sheet the dialog opens is filled by
// `fill` once it is on the screen, then closed with OK (Cancel when `fill`
// fails). Lives until the sheet has closed.
class SheetOperator {
  public:
    explicit SheetOperator(std::function<bool(CDistributionPropSheet&)> fill)
        : fill_(std::move(fill)) {
        wxTheApp->CallAfter([this] { Try(); });
    }
    bool Filled() const { return filled_; }

  private:
    void Try() {
        CDistributionPropSheet* sheet = nullptr;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<CDistributionPropSheet*>(window);
            if (shown != nullptr && shown->IsModal() && shown->IsShownOnScreen()) sheet = shown;
        }
        if (sheet == nullptr) {
            if (++tries_ < 200) {
                wxMilliSleep(20);
                wxTheApp->CallAfter([this] { Try(); });
            }
            return;
        }
        filled_ = fill_(*sheet);
        if (filled_) {
            sheet->OnOK();
        } else {
            sheet->OnCancel();
        }
    }

    std::function<bool(CDistributionPropSheet&)> fill_;
    int tries_ = 0;
    bool filled_ = false;
};

// The core job's pages: what the edges keep of each file and how they are
// reached (TLS); the Files page as it comes (every file, the whole tree).
bool FillCore(CDistributionPropSheet& sheet, bool failing) {
    using P = DistributionPage;
    wxWindow* page = Visit(sheet, P::Files);
    Picture(&sheet, failing ? "failing_core_files" : "core_files");
    page = Visit(sheet, P::Unicast);
    if (page == nullptr || !Check(page, IDC_UNI_SSL)) return false;
    Picture(&sheet, "core_unicast");
    page = Visit(sheet, P::PermissionUx);
    if (page == nullptr) return false;
    for (int id : {IDC_PRESERVE_UNIX_PERMISSION, IDC_SUID, IDC_SGID, IDC_PRESERVE_OWNERSHIP,
                   IDC_UID, IDC_GID, IDC_PRESERVE_ATTRIBUTES}) {
        if (!Check(page, id)) return false;
    }
    if (!Type(page, IDC_ATTRIBUTE_NAMES, kAttributes)) return false;
    Picture(&sheet, "core_permissions");
    page = Visit(sheet, P::Links);
    if (page == nullptr || !Check(page, IDC_FILE_LINKS_CREATE) ||
        !Check(page, IDC_DIRECTORY_LINKS_CREATE))
        return false;
    Picture(&sheet, "core_links");
    if (failing) {
        // No second try: the wrong password fails at once.
        page = Visit(sheet, P::EdgeGeneral);
        if (page == nullptr || !Type(page, IDC_SPRD_MAX_RETRIES, "0")) return false;
    }
    return true;
}

// An edge's own pages: its target folder and its host's ports.
bool FillEdge(CDistributionPropSheet& sheet, const std::string& name, const EdgeSettings& edge) {
    using P = DistributionPage;
    wxWindow* page = Visit(sheet, P::EdgeInformation);
    if (page == nullptr || !Type(page, IDC_EDGE_INFO_TARGET, edge.target)) return false;
    if (!edge.password.empty() && !Type(page, IDC_EDGE_INFO_PASSWORD, edge.password)) return false;
    Picture(&sheet, "edge_information_" + name);
    page = Visit(sheet, P::Advanced);
    if (page == nullptr || !Check(page, IDC_USE_ALTERNATE_PORTS) ||
        !Type(page, IDC_INFO_PORT, std::to_string(edge.infoPort)) ||
        !Type(page, IDC_DATA_PORT, std::to_string(edge.dataPort)))
        return false;
    Picture(&sheet, "edge_advanced_" + name);
    return true;
}

void SelectOnly(CDistributionReplication& dialog, const std::string& name) {
    wxListCtrl* list = dialog.EdgeList();
    for (int row = 0; row < list->GetItemCount(); ++row) {
        bool it = CStringToUTF8(dialog.RowObject(row)->m_name).c_str() == name;
        list->SetItemState(row, it ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

// The distribution defined in the definition dialog and its sheets, and
// submitted; its id.
std::string Define(const char* name, const char* user, const CString& password,
                   const std::string& source, const Edges& edges, bool failing,
                   ui::ModalHook& hook) {
    CDistributionDoc doc;
    if (!doc.ReadDefaults()) return "";
    CDistributionReplication dialog;
    if (!dialog.SetData(150, &doc, CString())) return "";
    bool filled = true;
    hook.AnswerDialog(IDD_DISTRIBUTION_REPLICATION, [&](ui::Dialog& shown) -> int {
        auto& d = static_cast<CDistributionReplication&>(shown);
        d.Show();
        auto type = [&](int id, const CString& text) {
            dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id))->SetValue(text);
        };
        type(IDC_SPRD_NAME, name);
        type(IDC_SPRD_SOURCE_DIR, CStringU(source.c_str()));
        type(IDC_SPRD_USER, CStringU(user));
        type(IDC_SPRD_PASSWORD, password);
        type(IDC_SPRD_TARGET_DIR, "/nonexistent/core");
        {
            SheetOperator core(
                [&](CDistributionPropSheet& sheet) { return FillCore(sheet, failing); });
            d.OnProperties();
            filled = filled && core.Filled();
        }
        for (const auto& edge : edges)
            d.AddNewEdge(d.EdgeList()->GetItemCount(), CStringU(edge.first.c_str()));
        d.SortEdgeList();
        for (const auto& [edgeName, settings] : edges) {
            SelectOnly(d, edgeName);
            SheetOperator own(
                [&, edgeName = edgeName, settings = settings](CDistributionPropSheet& sheet) {
                    return FillEdge(sheet, edgeName, settings);
                });
            d.OnEdgeOverride();
            filled = filled && own.Filled();
        }
        roadcheck::Settle();
        Picture(&d, failing ? "failing_dialog" : "dialog");
        Say("dialog: " + std::to_string(d.EdgeList()->GetItemCount()) +
            " edges, both overridden on their pages");
        if (!filled) return IDCANCEL;
        d.OnOK();
        return d.IsEnded() ? d.GetResult() : -5;
    });
    if (dialog.DoModal() != IDOK || !filled) return "";
    return Utf8(doc.m_submitted_job_id);
}

// The distribution as the controller gives it back once its scheduler took
// it in: the distribution's list and name, the core's settings of the
// sheet, and each edge's own file with its pages' settings.
bool ReadBack(const std::string& id, const char* name, const Edges& edges, ui::ModalHook& hook) {
    nodelink_session* session = g_consoleGlobals.pCommunication->m_session;
    char* job = nullptr;
    char* core = nullptr;
    char** files = nullptr;
    int jobLength = 0;
    int coreLength = 0;
    int count = 0;
    int got = 0;
    for (int tries = 0; tries < 150 && got == 0; ++tries) {
        got = nodelink_get_sprd_job(session, kDetailsFromEdgeFiles, id.c_str(), &job, &jobLength,
                                    &core, &coreLength, &files, &count);
        if (got == 0) usleep(200 * 1000);
    }
    if (got == 0) return Fail("reading the distribution back", hook) == 0;
    CDistributionDoc back;
    BOOL read = back.GetDataFromBuffer(job, core, files, count, TRUE);
    nodelink_free_sprd_job(job, core, files, count);
    if (!read) return Fail("reading the distribution's details", hook) == 0;
    conf_handle* sprd = back.m_sprd_context->GetHandle();
    std::vector<std::string> expected;
    for (const auto& edge : edges) expected.push_back(edge.first);
    if (Text(sprd, kSprdName) != name || List(sprd, kSprdEdges) != expected)
        return Fail("the distribution's name and edges read back", hook) == 0;
    conf_handle* general = back.m_core_context->GetHandle();
    LinksValues links;
    if (Number(general, kKeyUseSsl) != 1 || Number(general, kKeyPreserveUnixPermission) != 1 ||
        Number(general, kKeyPreserveUnixOwnership) != 1 || !ReadLinksKeys(general, FALSE, links) ||
        links.files != kLinkCreate || links.directories != kLinkCreate)
        return Fail("the core's settings read back", hook) == 0;
    for (const auto& [edgeName, settings] : edges) {
        CConfHandleObject* edge =
            back.FindObjectInList(back.EdgeList(), CStringU(edgeName.c_str()), nullptr);
        if (edge == nullptr) return Fail("reading back the edge " + edgeName, hook) == 0;
        conf_handle* handle = edge->GetHandle();
        const std::string target = Text(handle, kCoreTarget);
        const int info = Number(handle, kKeySatelliteInfoPort);
        const int data = Number(handle, kKeySatelliteDataPort);
        Say("edge " + edgeName + " read back: target " + target + ", ports " +
            std::to_string(info) + " and " + std::to_string(data));
        if (target != settings.target || info != settings.infoPort || data != settings.dataPort ||
            Number(handle, kKeyUseAlternatePorts) != 1 || Number(handle, kKeyUseSsl) != 1)
            return Fail("the settings of the edge " + edgeName, hook) == 0;
    }
    return true;
}

// ---- The job list and the details window ----

CQueryDoc* RecordOf(CJobListCtrl* list, const std::string& id, int* rowOut = nullptr) {
    for (int row = 0; row < list->GetItemCount(); ++row) {
        CQueryDoc* record = list->GetItemDataFromHash(row);
        if (record != nullptr && Utf8(record->m_jobId) == id) {
            if (rowOut != nullptr) *rowOut = row;
            return record;
        }
    }
    return nullptr;
}

// The row as the list shows it: its state picture and its cells.
struct RowSeen {
    int state = -1;
    int image = -1;
    std::string stage;
    std::string error;
    bool operator!=(const RowSeen& other) const {
        return state != other.state || image != other.image || stage != other.stage ||
               error != other.error;
    }
};

RowSeen LookAtRow(CJobListCtrl* list, const std::string& id) {
    RowSeen seen;
    int row = -1;
    CQueryDoc* record = RecordOf(list, id, &row);
    if (record == nullptr) return seen;
    seen.state = record->m_state;
    wxListItem item;
    item.SetId(row);
    item.SetColumn(0);
    item.SetMask(wxLIST_MASK_IMAGE);
    if (list->GetItem(item)) seen.image = item.GetImage();
    seen.stage = Utf8(JobColumnText(JobListEdition::J5, kJ5StageColumn, *record, 781));
    seen.error = Utf8(JobColumnText(JobListEdition::J5, kJ5ErrorColumn, *record, 781));
    return seen;
}

// What the details window shows: the father's state and stage and its
// System Message, each edge's state.
struct DetailsSeen {
    int state = -1;
    std::string father;
    std::string message;
    std::map<std::string, int> edges;
    bool operator!=(const DetailsSeen& other) const {
        return father != other.father || message != other.message || edges != other.edges;
    }
};

DetailsSeen LookAtDetails(CDetailDistributionDlg* dialog) {
    DetailsSeen seen;
    if (CDetailDistributionDoc* doc = dialog->GetDocument()) {
        seen.state = doc->m_state;
        seen.father = Utf8(doc->m_stateText) + " / " + Utf8(doc->m_stageText);
    }
    if (wxWindow* message = dialog->FindWindow(IDC_DD_MESSAGE)) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(message)) seen.message = Utf8(edit->GetValue());
    }
    CEdgeListRows* rows = dialog->GetEdgeRows();
    for (int row = 0; rows != nullptr && row < rows->GetRowCount(); ++row) {
        if (CQueryDoc* edge = rows->GetRecord(row))
            seen.edges[Utf8(edge->m_remote) + " (job " + Utf8(edge->m_jobId) + ")"] = edge->m_state;
    }
    return seen;
}

bool EdgesAre(const DetailsSeen& seen, size_t count, int state) {
    if (seen.edges.size() != count) return false;
    for (const auto& [edge, edgeState] : seen.edges) {
        if (edgeState != state) return false;
    }
    return true;
}

// Asks the list for its next pass when it is idle.
void Refresh(CJobListCtrl* list) {
    if (list->QueryControl() != nullptr && !list->QueryControl()->IsDoingQuery())
        list->DisplayList();
}

// The details of the distribution's row, opened from the list as the
// operator opens them (the row selected, Details chosen).
CDetailDistributionDlg* OpenDetails(CJobListCtrl* list, const std::string& id,
                                    std::shared_ptr<CNewDetail>& thread) {
    int row = -1;
    if (!ServeUntil(
            [&] {
                Refresh(list);
                return RecordOf(list, id, &row) != nullptr;
            },
            120))
        return nullptr;
    for (int other = 0; other < list->GetItemCount(); ++other)
        list->SetItemState(other, other == row ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    JobListCommandTarget target(*list);
    const std::vector<int> enabled = JobCommandStates(target, true).enabled;
    if (std::find(enabled.begin(), enabled.end(), ID_JOB_DETAILS) == enabled.end()) {
        Say("Details is not offered for the distribution's row");
        return nullptr;
    }
    if (!RunJobCommand(target, ID_JOB_DETAILS, true)) return nullptr;
    CDetailDistributionDlg* dialog = nullptr;
    ServeUntil(
        [&] {
            for (const auto& record : *list->GetThreadList()) {
                auto detail = std::dynamic_pointer_cast<CNewDetail>(record->handle);
                if (detail == nullptr) continue;
                thread = detail;
                dialog = dynamic_cast<CDetailDistributionDlg*>(detail->GetDialog());
            }
            return dialog != nullptr || (thread != nullptr && thread->IsFinished());
        },
        60);
    return dialog;
}

// Follows the distribution in its row and its details window until
// `ended` holds for both; prints what changes.
bool Follow(CJobListCtrl* list, CDetailDistributionDlg* dialog,
            const std::shared_ptr<CNewDetail>& thread, const std::string& id,
            const std::function<bool(const RowSeen&, const DetailsSeen&)>& ended, RowSeen& row,
            DetailsSeen& details) {
    RowSeen lastRow;
    DetailsSeen lastDetails;
    const bool done = ServeUntil(
        [&] {
            if (thread->IsFinished()) return true;
            Refresh(list);
            row = LookAtRow(list, id);
            details = LookAtDetails(dialog);
            if (row != lastRow)
                Say("list row: state " + std::to_string(row.state) + ", picture " +
                    std::to_string(row.image) + ", stage \"" + row.stage + "\", error \"" +
                    row.error + "\"");
            if (details != lastDetails) {
                std::string text = "details: " + details.father + "; edges:";
                for (const auto& [edge, state] : details.edges)
                    text += " " + edge + "=" + std::to_string(state);
                if (!details.message.empty())
                    text += "; System Message \"" + details.message + "\"";
                Say(text);
            }
            lastRow = row;
            lastDetails = details;
            return ended(row, details);
        },
        400);
    return done && !thread->IsFinished();
}

bool CloseDetails(CDetailDistributionDlg* dialog, const std::shared_ptr<CNewDetail>& thread) {
    ui::DispatchInThread(dialog, [&] { dialog->OnCancel(); });
    return ServeUntil([&] { return thread->IsFinished(); }, 200);
}

// ---- The two runs ----

int Run(const char* user, const CString& password, int controllerHub, int controllerZlane,
        int targetHub, int targetZlane, const std::string& source, const std::string& targets) {
    ui::ModalHook hook;
    auto* communication = roadcheck::NewConnection(user, password, controllerHub);
    communication->m_saveFlags = kSaveNever;
    CCommunication::ConnectRunner previousRunner = CCommunication::SetConnectRunner(
        [](const std::function<int()>& connect) { return connect(); });
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;

    // The console's window, connected through its connection dialog.
    auto manager = std::make_unique<wxDocManager>();
    void* made = nullptr;
    if (gui_allocate(0, &made) != 1 || made == nullptr ||
        !static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW))
        return Fail("opening the console's window", hook);
    CMainFrame* frame = GetMainFrame();
    frame->Show();
    auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
    if (list == nullptr) return Fail("finding the job list", hook);
    hook.AnswerDialog(kServerDialogTemplate, IDOK);
    list->OnConnect();
    if (!communication->IsConnected() || list->QueryControl() == nullptr)
        return Fail("connecting the console to the controller", hook);
    Say("the console is connected to the controller");

    // Completed: both edges equal the source (the caller compares them).
    const Edges edges = {
        {"127.0.0.1", {targets + "/127.0.0.1", targetHub, targetZlane, ""}},
        {"localhost", {targets + "/localhost", controllerHub, controllerZlane, ""}}};
    const std::string id = Define(kName, user, password, source, edges, false, hook);
    if (id.empty()) return Fail("defining and submitting the distribution", hook);
    Say("distribution " + id + " submitted");
    if (!ReadBack(id, kName, edges, hook)) return 1;
    std::shared_ptr<CNewDetail> thread;
    CDetailDistributionDlg* dialog = OpenDetails(list, id, thread);
    if (dialog == nullptr) return Fail("opening the details from the list", hook);
    Say("details window \"" + Utf8(dialog->GetTitle()) + "\" opened from the list");
    RowSeen row;
    DetailsSeen details;
    if (!Follow(
            list, dialog, thread, id,
            [](const RowSeen& r, const DetailsSeen& d) {
                return r.state == kJobCompleted && d.state == kJobCompleted &&
                       EdgesAre(d, 2, kJobCompleted);
            },
            row, details)) {
        return Fail("following the distribution to its end in the list and the details", hook);
    }
    Picture(dialog, "details_completed");
    if (!CloseDetails(dialog, thread)) return Fail("closing the details window", hook);
    roadcheck::Settle();
    Picture(frame, "list_completed");
    Say("the distribution and both edges completed, in the list and in the details");
    std::printf("distribution %s\n", id.c_str());
    std::fflush(stdout);

    // Failed: the edge that cannot log on fails the distribution, and says
    // why.
    const std::string failingTargets = targets + "/failing";
    const Edges failingEdges = {
        {"127.0.0.1", {failingTargets + "/127.0.0.1", targetHub, targetZlane, ""}},
        {"localhost",
         {failingTargets + "/localhost", controllerHub, controllerZlane, "not the password"}}};
    const std::string failing =
        Define(kFailingName, user, password, source, failingEdges, true, hook);
    if (failing.empty()) return Fail("defining and submitting the failing distribution", hook);
    Say("distribution " + failing + " submitted, its edge localhost with a wrong password");
    dialog = OpenDetails(list, failing, thread);
    if (dialog == nullptr) return Fail("opening the failing distribution's details", hook);
    if (!Follow(
            list, dialog, thread, failing,
            [](const RowSeen& r, const DetailsSeen& d) {
                return r.state == kJobFail && d.state == kJobFail && !r.error.empty() &&
                       !d.message.empty();
            },
            row, details)) {
        return Fail(
            "seeing the failed distribution failed, with its cause, in the list and "
            "the details",
            hook);
    }
    Picture(dialog, "details_failed");
    if (!CloseDetails(dialog, thread)) return Fail("closing the failed details window", hook);
    roadcheck::Settle();
    Picture(frame, "list_failed");
    Say("the failed distribution shows failed: \"" + row.error + "\"");
    std::printf("failed distribution %s\n", failing.c_str());
    std::fflush(stdout);

    frame->Close(true);
    ServeUntil([] { return GetMainFrame() == nullptr; }, 30);
    manager.reset();
    SetDistributionDialogCalls(DistributionDialogCalls{});
    CCommunication::SetConnectRunner(previousRunner);
    delete g_consoleGlobals.pPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9) {
        std::fprintf(stderr,
                     "usage: %s USER PASSWORD-FILE CONTROLLER-HUB CONTROLLER-ZLANE TARGET-HUB "
                     "TARGET-ZLANE SOURCE TARGETS\n",
                     argv[0]);
        return 2;
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // The console's application: events run in their window threads.
    wxApp::SetInstance(new ui::ConsoleApp);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "distribution road: no display\n");
        return 2;
    }
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionJ5;
    new_reg_set_key("SOFTWARE\\Vantorix");
    CString password = CStringU(vxtest::read_file(argv[2]).c_str());
    const int result = Run(argv[1], password, std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]), std::atoi(argv[6]), argv[7], argv[8]);
    WipeText(password);
    wxEntryCleanup();
    return result;
}
