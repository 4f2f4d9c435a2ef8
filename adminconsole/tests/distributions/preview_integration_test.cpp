// The preview dialogs against a real controller on loopback (the
// connection server over TLS and the scheduler's daemons with a test
// stage): a waiting job's lists fetched, edited in the dialog and sent
// back, as an edge's preview, a unicast distribution's and a multicast
// list. The test plays the job engine's part: it leaves the lists and the
// wait mark in a running job's directory and holds the job. Jobs run as a
// user the fixture makes, so it needs root; the dialogs need X.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console_road.h"
#include "controller_road.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/edge_commands.h"
#include "distributions/edge_list.h"
#include "distributions/multicast_preview_dlg.h"
#include "distributions/preview_distribution_dlg.h"
#include "gui_test.h"
#include "jobctl.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"

namespace {

namespace fs = std::filesystem;

// Starts with a blank because WaitingJob puts it straight behind "-name=" and the name; without it
// the name would run into -satellite.
const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";
constexpr int kWaitingForConfirm = 10;
// A list line is action, type, size and path. The lines stand in the order a save writes, a
// directory after its contents, so dropped lines are the sole difference an edit makes.
constexpr const char* kSource = "T F 10 new/a\nT D 0 new\nT F 4 keep\n";
constexpr const char* kTarget = "B F 3 old/x\nB D 0 old\nT F 10 new/a\nT D 0 new\nT F 4 keep\n";

// Holds two connections to one controller: main_, which SetUp also publishes in the console
// globals, and api_, through which the test submits jobs and polls their states.
class PreviewRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    PreviewRoad() : ControllerRoad("vxpv") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        // The J-5 console logs on to a center with J-5 installed.
        std::filesystem::create_directories(install.set_j5_root("J5"));
        g_consoleGlobals.appType = kEditionJ5;
        consoletest::AimAtRoad(main_, *this);
        ASSERT_TRUE(main_.RestartCommunication()) << CStringToUTF8(main_.m_lastError).c_str();
        g_consoleGlobals.pCommunication = &main_;
        // A fatal failure inside the helper would return from the helper alone, so it is checked
        // here to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(consoletest::ConnectApi(*this, &api_));
        stage_does("wait-hold 3");
    }
    void TearDown() override {
        // googletest runs TearDown after a skip too, and SetUp may have skipped before there was a
        // controller to end.
        if (IsSkipped()) return;
        consoletest::EndRoad(*this, main_, api_);
        // SetUp changed the edition and left pCommunication pointing at main_, a member of this
        // fixture, so the globals are set up anew before main_ is destroyed.
        InitConsoleGlobals();
    }
    int StateOf(const std::string& id) {
        job_basic_info record{};
        // A failed query gives -1, which equals no state the tests wait for, so Reaches goes on
        // polling and the failure text shows the -1.
        if (qmt_get_job_basic_info(nullptr, &record, id.c_str(), api_) != QMT_API_SUCCESS) {
            return -1;
        }
        return record.state;
    }
    bool Reaches(const std::string& id, int state) {
        // Asks for equality at the moment of a poll: a state the job merely passes through can be
        // missed. The tests wait for states where the job stays.
        return vxtest::eventually([&] { return StateOf(id) == state; }, 90000);
    }
    // A job that waits for its confirmation with these files in its
    // directory, as the job engine leaves them.
    std::string WaitingJob(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files) {
        char id[JOBCTL_RESULT_TEXT_SIZE] = "";
        // EXPECT and not ASSERT in this helper, as googletest's ASSERT macros return without a
        // value and this method returns a string.
        EXPECT_EQ(qmt_submit(("-name=" + name + kJob).c_str(), id, api_), QMT_API_SUCCESS);
        const std::string directory = active_dir(id);
        // The run's log shows that the job has started and its directory is there; the lists can
        // be put into it from then on.
        EXPECT_TRUE(vxtest::eventually([&] { return fs::exists(directory + "/runs.log"); }, 30000));
        for (const auto& [file, text] : files) vxtest::write_file(directory + "/" + file, text);
        // Written after the lists, and the hold is asked for after both, so the job cannot be
        // waiting while a list is still absent.
        vxtest::write_file(directory + "/confirm_wait", "");
        control_req request{};
        std::snprintf(request.job_id, sizeof request.job_id, "%s", id);
        request.operation = 1;
        request.parameters = const_cast<char*>("0 0");
        control_req* table[] = {&request};
        EXPECT_EQ(nodelink_control(main_.m_session, table, 1), 1);
        EXPECT_EQ(request.result, 1) << (request.error_message ? request.error_message : "");
        // Stays null unless the call sets it, as request starts zeroed, and free accepts a null.
        // It is released after the check above, which prints it.
        std::free(request.error_message);
        EXPECT_TRUE(Reaches(id, kWaitingForConfirm)) << StateOf(id);
        return id;
    }
    std::string Archived(const std::string& id, const std::string& file) {
        const std::string dir = sched_root.sched_root() + "/archive/" + id;
        // job.cf in the archive is the sign that the job has arrived there; reading before it
        // could find the file missing.
        EXPECT_TRUE(vxtest::eventually([&] { return fs::exists(dir + "/job.cf"); }, 90000));
        return vxtest::read_file(dir + "/" + file);
    }

    CCommunication main_;
    session_handle api_ = nullptr;
};

TEST_F(PreviewRoad, AnEdgesEditedPreviewIsWhatTheJobRunsWith) {
    const std::string id =
        WaitingJob("edge", {{"source_action.rpl", kSource}, {"target_action.rpl", kTarget}});
    auto* frame = new wxFrame(nullptr, wxID_ANY, "edges");
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 100), wxLC_REPORT);
    auto rows = std::make_unique<CEdgeListRows>(list);
    rows->InitializeListHeaders();
    ThreadList threads;
    DistributionEdgeCommands* commands =
        AttachDistributionEdgeCommands(list, rows.get(), &threads, ui::WindowRef(frame), [] {});
    auto* record = new CQueryDoc();
    record->m_jobId = CStringU(id.c_str());
    record->m_state = kWaitingForConfirm;
    record->m_source = "/data/source";
    record->m_target = "/data/target";
    ASSERT_EQ(rows->AppendRow(record), 0);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_PREVIEW, [](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDialog&>(base);
        dialog.LoadTrees();
        CMyPreview* target = dialog.GetTargetTree();
        // Preparing the menu marks the tree as edited; a toggle alone would leave the list
        // unsaved. old/x is a pre-deletion, so the toggle climbs to old and both B lines go.
        EXPECT_TRUE(target->PrepareItemMenu(target->FindPathName("old/x")));
        target->OnToggle();  // the pre-deletion of old is not wanted
        dialog.SendCommand(IDC_PREVIEW_CONFIRM);
        return 0;
    });
    commands->OnCommand(ID_EDGE_PREVIEW);
    // The text after << is evaluated when the check fails, so index 0 exists whenever it is read.
    EXPECT_TRUE(hook.messagesShown().empty())
        << CStringToUTF8(hook.messagesShown()[0].text).c_str();
    EXPECT_TRUE(Reaches(id, QMT_API_COMPLETED_SUCCESS)) << StateOf(id);
    EXPECT_EQ(Archived(id, "target_action.rpl"), "T F 10 new/a\nT D 0 new\nT F 4 keep\n");
    // Not edited: the source list went back as fetched.
    EXPECT_EQ(Archived(id, "source_action.rpl"), kSource);
    // The rows were given a pointer to the list control, which the frame destroys with itself, so
    // they go first.
    rows.reset();
    frame->Destroy();
}

TEST_F(PreviewRoad, AUnicastDistributionUploadsItsEdgesThenConfirmsOnce) {
    // The father gets no lists: those belong to the edges' jobs, while the final confirmation goes
    // to this one.
    const std::string father = WaitingJob("father", {});
    const std::string edited =
        WaitingJob("edited", {{"source_action.rpl", kSource}, {"target_action.rpl", kTarget}});
    const std::string untouched =
        WaitingJob("untouched", {{"source_action.rpl", kSource}, {"target_action.rpl", kTarget}});
    CQueryDoc record;
    // The three vectors run in parallel: entry n of each describes the same edge.
    record.m_jobId = CStringU(father.c_str());
    record.m_edges.push_back("edited");
    record.m_edges.push_back("untouched");
    record.m_edgeJobIds.push_back(CStringU(edited.c_str()));
    record.m_edgeJobIds.push_back(CStringU(untouched.c_str()));
    record.m_targetDirectories.push_back("/t1");
    record.m_targetDirectories.push_back("/t2");
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_DISTRIBUTION_PREVIEW, [](ui::Dialog& base) {
        auto& dialog = static_cast<CPreviewDistributionDlg&>(base);
        dialog.LoadTrees();
        CMyPreview* source = dialog.GetSourceTree();
        EXPECT_TRUE(source->PrepareItemMenu(source->FindPathName("keep")));
        source->OnToggle();
        dialog.SendCommand(IDOK);
        return 0;
    });
    CPreviewDistributionDlg dialog;
    dialog.SetData(CStringU(father.c_str()), "/data/source", CString(), CString(), CString(),
                   &record);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(hook.messagesShown().empty())
        << CStringToUTF8(hook.messagesShown()[0].text).c_str();
    EXPECT_TRUE(Reaches(father, QMT_API_COMPLETED_SUCCESS)) << StateOf(father);
    // The edited edge's lists were uploaded without confirming it.
    EXPECT_EQ(vxtest::read_file(active_dir(edited) + "/source_action.rpl"),
              "T F 10 new/a\nT D 0 new\n");
    // The upload alone does not move this job on. It still waits, which is why its list was read
    // from the active directory and not from the archive.
    EXPECT_EQ(StateOf(edited), kWaitingForConfirm);
    EXPECT_EQ(vxtest::read_file(active_dir(untouched) + "/source_action.rpl"), kSource);
}

TEST_F(PreviewRoad, AnEditedMulticastListIsConfirmed) {
    // A line is the number of edges, that many indexes into m_edges, then the path: a goes to
    // edges 0 and 1, b to edge 1.
    const std::string id = WaitingJob(
        "multicast", {{"multicast_list.rpl", "2 0 1 /data/source/a\n1 1 /data/source/b\n"}});
    CQueryDoc record;
    record.m_jobId = CStringU(id.c_str());
    record.m_edges.push_back("e0");
    record.m_edges.push_back("e1");
    record.m_targetDirectories.push_back("/t0");
    record.m_targetDirectories.push_back("/t1");
    ui::ModalHook hook;
    hook.AnswerDialog(IDD_MULTICAST_PREVIEW, [](ui::Dialog& base) {
        auto& dialog = static_cast<CMulticastPreviewDlg&>(base);
        // Shown relative to the source directory. No file is selected here first: the dialog opens
        // with the first file's edges listed.
        EXPECT_EQ(dialog.GetSourceList()->GetItemText(0), "a");
        dialog.GetEdgesList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ToggleEdges();  // edge 0 does not get a
        dialog.SendCommand(IDOK);
        return 0;
    });
    CMulticastPreviewDlg dialog;
    dialog.SetData(CStringU(id.c_str()), "/data/source", &record);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(hook.messagesShown().empty())
        << CStringToUTF8(hook.messagesShown()[0].text).c_str();
    EXPECT_TRUE(Reaches(id, QMT_API_COMPLETED_SUCCESS)) << StateOf(id);
    EXPECT_EQ(Archived(id, "multicast_list.rpl"), "1 1 /data/source/a\n1 1 /data/source/b\n");
}

}  // namespace
