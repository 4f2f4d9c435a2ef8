// Both job list views against a real controller on loopback (connection
// server over TLS, the scheduler's daemons with a test stage), on the
// screen: the view connects through the connection dialog (answered by the
// hook), lists a job submitted through the C API, shows it held and filters
// it out by its state.
// Jobs run as a user the fixture makes, so it needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/docview.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console_road.h"
#include "controller_road.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distribution_job.h"
#include "gui_test.h"
#include "jobctl.h"
#include "joblists/abort_dlg.h"
#include "joblists/ctrl.h"
#include "joblists/hold_dialog.h"
#include "joblists/view_commands.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::RunUntil;

const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class JobListRoad : public ::testing::TestWithParam<int>, protected hubtest::ControllerRoad {
  protected:
    // A user per edition: a held job's processes may outlive the first one.
    JobListRoad() : ControllerRoad(GetParam() == kEditionJ5 ? "vxjj" : "vxjq") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        // The J-5 console logs on to a center with J-5 installed.
        if (GetParam() == kEditionJ5)
            std::filesystem::create_directories(install.set_j5_root("J5"));
        InitConsoleGlobals();
        g_consoleGlobals.appType = GetParam();
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
        consoletest::AimAtRoad(main_, *this);
        main_.m_saveFlags = kSaveNever;
        g_consoleGlobals.pCommunication = &main_;
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        ASSERT_NO_FATAL_FAILURE(consoletest::ConnectApi(*this, &api_));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            RunUntil([] { return GetMainFrame() == nullptr; }, 10);
        }
        manager_.reset();
        consoletest::EndRoad(*this, main_, api_);
        CCommunication::SetConnectRunner(previousRunner_);
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
    }
    // The console window offline, then Connect through the dialog.
    CJobListCtrl* OpenAndConnect() {
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made || !static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW))
            return nullptr;
        CMainFrame* frame = GetMainFrame();
        frame->Show();
        auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
        if (!list) return nullptr;
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
        list->OnConnect();
        EXPECT_TRUE(main_.IsConnected()) << CStringToUTF8(main_.m_lastError).c_str();
        return list;
    }
    static int StateInList(CJobListCtrl* list, const std::string& id) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            CQueryDoc* record = list->GetItemDataFromHash(row);
            if (record && std::string(record->m_jobId.utf8_str()) == id) return record->m_state;
        }
        return -1;
    }
    // The job's state in the list, -1 while it is not listed; a refresh is
    // asked for while waiting (from a fresh query definition when `fresh`).
    bool Lists(CJobListCtrl* list, const std::string& id, int state, bool fresh = false) {
        auto stateOf = [&] {
            for (int row = 0; row < list->GetItemCount(); ++row) {
                CQueryDoc* record = list->GetItemDataFromHash(row);
                if (record && std::string(record->m_jobId.utf8_str()) == id) return record->m_state;
            }
            return -1;
        };
        return RunUntil(
            [&] {
                if (stateOf() == state) return true;
                if (list->QueryControl() && !list->QueryControl()->IsDoingQuery()) {
                    if (fresh) list->QueryControl()->PostDisconnect(true, list);
                    list->DisplayList();
                }
                RunUntil([] { return false; }, 0.3);
                return stateOf() == state;
            },
            60);
    }

    CCommunication main_;
    session_handle api_ = nullptr;
    CCommunication::ConnectRunner previousRunner_;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_P(JobListRoad, ListsAHeldJobAndFiltersItOut) {
    CJobListCtrl* list = OpenAndConnect();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->QueryControl(), nullptr) << "the console's query thread";
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=listed") + kJob).c_str(), id, api_), QMT_API_SUCCESS);
    ASSERT_TRUE(RunUntil(
        [&] {
            list->DisplayList();
            RunUntil([] { return false; }, 0.3);
            for (int row = 0; row < list->GetItemCount(); ++row)
                if (std::string(list->GetItemDataFromHash(row)->m_jobId.utf8_str()) == id)
                    return true;
            return false;
        },
        60))
        << "the submitted job is listed";
    list->UpdatePanes();
    EXPECT_NE(list->PaneTextOf(143).Find("127.0.0.1"), wxNOT_FOUND) << list->PaneTextOf(143);

    // Held: the held state with its picture.
    ASSERT_EQ(qmt_hold_job(nullptr, id, api_), QMT_API_SUCCESS);
    EXPECT_TRUE(Lists(list, id, kJobHold, true));

    // Filtered out by its state, one second after the toggle.
    list->OnFilterState(ID_FILTER_HOLD);
    EXPECT_FALSE(list->IsFilterStateSet(ID_FILTER_HOLD));
    EXPECT_TRUE(Lists(list, id, -1, true)) << "a held job is not listed without Hold";
}

// The operator's path: the job's row selected, each command chosen from the
// list's context menu, its effect seen in the list's next query passes.
TEST_P(JobListRoad, ContextMenuCommandsReachTheScheduler) {
    CJobListCtrl* list = OpenAndConnect();
    ASSERT_NE(list, nullptr);
    int choice = wxID_NONE;
    JobContextMenuRunner previous =
        SetJobContextMenuRunner([&choice](wxWindow*, wxMenu&, const wxPoint&) { return choice; });
    auto choose = [&](const std::string& id, int command) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const bool it = std::string(list->GetItemDataFromHash(row)->m_jobId.utf8_str()) == id;
            list->SetItemState(row, it ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        choice = command;
        wxContextMenuEvent event(wxEVT_CONTEXT_MENU, list->GetId(), wxDefaultPosition);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    };
    auto submit = [&](const char* name) {
        char id[JOBCTL_RESULT_TEXT_SIZE] = "";
        EXPECT_EQ(qmt_submit((std::string("-name=") + name + kJob).c_str(), id, api_),
                  QMT_API_SUCCESS);
        return std::string(id);
    };
    g_consoleGlobals.captureMessages = 0;
    ui::ModalHook hook;

    // Held until an hour from now, continued, then deleted once it ended.
    stage_does("wait-hold 3");
    const std::string held = submit("held");
    ASSERT_TRUE(Lists(list, held, kJobRunning));
    hook.AnswerDialog(IDD_HOLD_DIALOG, [](ui::Dialog& dialog) {
        static_cast<CHoldDialog&>(dialog).m_holdTime = static_cast<int>(time(nullptr) + 3600);
        return IDOK;
    });
    choose(held, ID_JOB_HOLD_UNTIL);
    EXPECT_TRUE(Lists(list, held, kJobHold)) << "listed as " << StateInList(list, held);
    hook.AnswerMessageBox(IDYES);
    choose(held, ID_JOB_CONTINUE);
    EXPECT_TRUE(Lists(list, held, kJobCompleted)) << "listed as " << StateInList(list, held);
    hook.AnswerMessageBox(IDYES);
    choose(held, ID_JOB_DELETE);
    EXPECT_TRUE(Lists(list, held, -1)) << "a deleted job leaves the list";

    // Aborted with a reason while it runs.
    stage_does("wait-go 3");
    const std::string aborted = submit("aborted");
    ASSERT_TRUE(Lists(list, aborted, kJobRunning));
    hook.AnswerDialog(IDD_ABORT_DLG, [](ui::Dialog& dialog) {
        static_cast<CAbortDlg&>(dialog).m_reason = "operator: wrong source";
        return IDOK;
    });
    choose(aborted, ID_JOB_ABORT);
    EXPECT_TRUE(Lists(list, aborted, kJobAbort)) << "listed as " << StateInList(list, aborted);

    SetJobContextMenuRunner(std::move(previous));
    EXPECT_TRUE(hook.unansweredDialogs().empty());
}

// The connection server stops under a connected list: the next pass finds
// its session gone, empties the list and drops the main session.
TEST_P(JobListRoad, AStoppedConnectionServerTakesTheLostSessionPath) {
    CJobListCtrl* list = OpenAndConnect();
    ASSERT_NE(list, nullptr);
    // A job that ends at once: none of its processes outlives the test.
    stage_does("code 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=lost") + kJob).c_str(), id, api_), QMT_API_SUCCESS);
    ASSERT_TRUE(Lists(list, id, kJobCompleted));
    ui::ModalHook hook;  // whatever the lost session shows is answered
    server.reset();
    EXPECT_TRUE(RunUntil(
        [&] {
            if (list->QueryControl() && !list->QueryControl()->IsDoingQuery()) list->DisplayList();
            RunUntil([] { return false; }, 0.3);
            return list->GetItemCount() == 0 && !main_.IsConnected();
        },
        60))
        << list->GetItemCount() << " rows, connected " << main_.IsConnected();
    EXPECT_TRUE(list->CanConnect());
}

// The J5 view lists the center's distributions: one is submitted through
// the client library over the main session and listed until it ends.
class JobListRoadJ5 : public JobListRoad {
  protected:
    // A distribution of one edge, this host, with the user's logon.
    std::string SubmitDistribution() {
        const std::string coreText = hubtest::core_job(
            "[Replication]\nTarget dir=/shop/data\n[ID]\nReplication Name=core\n\xFF", user.name(),
            hubtest::TestUser::kPassword, server->port());
        const std::string job =
            "[Submit Information]\nDistribution list=_ml_text_END\n127.0.0.1\n_ml_text_END\n"
            "Distribution type=1\n[Id]\nDistribution name=listed shops\n"
            "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
            "[Recovery]\nNumber of Retries=0\n\xFF";
        const std::filesystem::path dir = install.path("submit_j5");
        std::filesystem::create_directories(dir);
        vxtest::write_file((dir / "job.cf").string(), job);
        vxtest::write_file((dir / "core.cf").string(), coreText);
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_sprd_submit(main_.m_session, dir.c_str(), id, nullptr), 1)
            << err_get_error_msg();
        return id;
    }
};

TEST_P(JobListRoadJ5, ListsADistributionUntilItEnds) {
    CJobListCtrl* list = OpenAndConnect();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->QueryControl(), nullptr) << "the console's query thread";
    const std::string id = SubmitDistribution();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(RunUntil(
        [&] {
            if (list->QueryControl() && !list->QueryControl()->IsDoingQuery()) list->DisplayList();
            RunUntil([] { return false; }, 0.3);
            const int state = StateInList(list, id);
            return state == kJobCompleted || state == kJobFail;
        },
        90))
        << "the distribution is listed to its end, listed as " << StateInList(list, id);
    for (int row = 0; row < list->GetItemCount(); ++row) {
        CQueryDoc* record = list->GetItemDataFromHash(row);
        if (std::string(record->m_jobId.utf8_str()) == id) {
            EXPECT_EQ(record->m_applicationType, CVS_SPRD);
        }
    }
}

// A continuous-update job never runs itself: its instance does, in a job
// file of its own. The job's row follows the instance: when the instance
// waits in its cycle (the stage the job engine writes there), the row's
// Stage reads "Continuous Update Idle", as the job's details window does;
// a stage the instance writes later shows in the row too. The client
// library defines such jobs as the J5 edition's replication jobs.
TEST_P(JobListRoadJ5, AContinuousUpdateJobsRowFollowsItsInstancesStage) {
    CJobListCtrl* list = OpenAndConnect();
    ASSERT_NE(list, nullptr);
    stage_does("wait-go 3");
    // A client that may define continuous-update jobs.
    int types = 0;
    ASSERT_EQ(jobctl_get_application_type(&types), 1);
    ASSERT_EQ(jobctl_set_application_type(types | 0x2), 1);
    // Such a client finds its installation (the console's preferences, the
    // stage's defaults) under the J5 edition's key: this controller's.
    install.set_j5_root(".");
    const std::string line =
        std::string("submit -silent -name=continuous -run_option=continuous_update") + kJob +
        " -controller=127.0.0.1 -controller_port=" + std::to_string(server->port()) +
        " -controller_ssl -controller_user=" + user.name() +
        " -controller_password=" + hubtest::TestUser::kPassword;
    const int submitted = jobctl_do_command(line.c_str(), nullptr, nullptr);
    char why[1024] = "";
    qmt_get_error_msg(why, sizeof why);
    jobctl_set_application_type(types);
    ASSERT_EQ(submitted, QMT_API_SUCCESS) << why;
    // The job waits in the submit store.
    std::string job;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(sched_root.sched_root() + "/submit", error)) {
        if (entry.path().filename() != "eraser") job = entry.path().filename().string();
    }
    ASSERT_FALSE(job.empty());

    // Its instance in the active store, waiting in the test stage.
    std::string instance;
    ASSERT_TRUE(RunUntil(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(
                     sched_root.sched_root() + "/active", error)) {
                if (std::filesystem::exists(entry.path() / "runs.log")) {
                    instance = entry.path().string();
                    return true;
                }
            }
            return false;
        },
        60))
        << "no instance of the job ran";
    auto setStage = [&](int stage) {
        const std::string file = instance + "/job.cf";
        struct stat owner {};
        ASSERT_EQ(stat(file.c_str(), &owner), 0);
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle) &&
                    conf_set_table(handle, keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()) &&
                    conf_read_file_to_handle(handle, file.c_str()) &&
                    conf_set_int_field_by_const(handle, 402, stage) &&
                    conf_write(handle, file.c_str()))
            << err_get_error_msg();
        conf_free_handle(&handle);
        ASSERT_EQ(chown(file.c_str(), owner.st_uid, owner.st_gid), 0);
        ASSERT_EQ(chmod(file.c_str(), owner.st_mode & 07777), 0);
    };
    auto stageColumn = [&] {
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem header;
            header.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, header);
            if (header.GetText() == "Stage") return column;
        }
        return -1;
    };
    wxString shown = "(not listed)";
    auto rowSays = [&](const char* text) {
        return RunUntil(
            [&] {
                if (list->QueryControl() && !list->QueryControl()->IsDoingQuery())
                    list->DisplayList();
                RunUntil([] { return false; }, 0.3);
                for (int row = 0; row < list->GetItemCount(); ++row) {
                    CQueryDoc* record = list->GetItemDataFromHash(row);
                    if (record && std::string(record->m_jobId.utf8_str()) == job) {
                        shown = list->GetItemText(row, stageColumn());
                        return shown == text;
                    }
                }
                return false;
            },
            60);
    };
    ASSERT_GE(stageColumn(), 0);
    ASSERT_TRUE(rowSays(enum_to_core_j5_stage(0)))
        << shown << ": the job is listed before its instance works";

    ASSERT_NO_FATAL_FAILURE(setStage(14));
    EXPECT_TRUE(rowSays("Continuous Update Idle")) << shown;
    ui::testing::SaveScreenshot(GetMainFrame(), "road_continuous_update_list_j5");
    ASSERT_NO_FATAL_FAILURE(setStage(15));
    EXPECT_TRUE(rowSays(enum_to_core_j5_stage(15))) << shown << ": a later stage of the instance";

    // The job ends with its instance.
    EXPECT_EQ(qmt_abort_job(nullptr, job.c_str(), api_), QMT_API_SUCCESS);
    vxtest::write_file(instance + "/go", "");
}

INSTANTIATE_TEST_SUITE_P(Editions, JobListRoadJ5, ::testing::Values(kEditionJ5),
                         [](const ::testing::TestParamInfo<int>&) { return std::string("J5"); });

// The C API submits the QMT edition's jobs, which the connection server
// lists to QMT consoles only: the J5 view waits for a J5 submit.
INSTANTIATE_TEST_SUITE_P(Editions, JobListRoad, ::testing::Values(kEditionQMT),
                         [](const ::testing::TestParamInfo<int>&) { return std::string("QMT"); });

}  // namespace
