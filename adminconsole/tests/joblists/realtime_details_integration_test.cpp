// The continuous update details window against a real controller on
// loopback: the connection server over TLS, the scheduler's daemons, the
// distribution coordinator of the build and a fixture in the job engine's
// place. A continuous-update distribution of two edges that wait for the
// test is opened through its details thread; its edges appear in the grid
// and are held, continued, aborted and deleted through the window's
// commands, each reaching the scheduler and the grid. The controller runs
// its jobs as a user of the test's own, so the test needs root.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distribution_console_road.h"
#include "gui_test.h"
#include "joblists/abort_dlg.h"
#include "joblists/detail_panels.h"
#include "joblists/detail_realtime_dlg.h"
#include "joblists/new_detail.h"
#include "jobplanner.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDistribution = 2;
constexpr int kContinuousUpdate = 1;
// The console's job states.
constexpr int kRunning = 2, kAborted = 6, kHeld = 8;

// A window's stand-in: it keeps the messages it is posted.
class MessageSink : public wxEvtHandler {
  public:
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

std::string Lines(const std::string& key, const std::vector<std::string>& values) {
    std::string text = key + "=_ml_text_END\n";
    for (const std::string& value : values) text += value + "\n";
    return text + "_ml_text_END\n";
}

std::string CfValue(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

class RealTimeDetailsRoad : public consoletest::DistributionConsoleRoad {
  protected:
    RealTimeDetailsRoad() : DistributionConsoleRoad("vxrtw") {}

    void TearDown() override {
        if (IsSkipped()) return;
        // Ended by force, as at the console's exit: the thread destroys the
        // window before its exit cleans it up.
        for (auto& record : threads_) {
            if (record->handle) record->handle->EndByForce();
        }
        ui::testing::RunUntil([] { return false; }, 0.2);
        // An edge still waiting ends now, and the distribution's run with
        // it, before its daemons stop: a coordinator left running would
        // outlive the test.
        for (const auto& [host, id] : edgeIds_) ReleaseEdge(id);
        vxtest::eventually([&] { return SchedulerState(fatherId_) != SCHED_STATE_RUNNING; }, 60000);
        EndRoad();
    }

    // The core job with the user's logon to the edges, whose satellite is
    // this controller's connection server.
    std::string CoreJob() {
        constexpr int32_t kUserName = 602, kPassword = 603, kSatellitePort = 622;
        conf_handle* core = nullptr;
        char* buffer = nullptr;
        int length = 0;
        const std::string text =
            "[Replication]\nTarget dir=/shop/data\n[ID]\nReplication Name=core\n\xFF";
        EXPECT_TRUE(conf_allocate_handle(&core) &&
                    conf_set_table(core, keytables_get_job_cf_table(),
                                   keytables_get_job_cf_keys_number()) &&
                    conf_read_buffer_to_handle(core, text.c_str()) &&
                    conf_set_string_field_by_const(core, kUserName, user.name().c_str()) &&
                    conf_set_string_field_by_const(core, kPassword, hubtest::TestUser::kPassword) &&
                    conf_set_int_field_by_const(core, kSatellitePort, server->port()) &&
                    conf_write_buffer(core, &buffer, &length))
            << err_get_error_msg();
        std::string written =
            buffer != nullptr ? std::string(buffer, static_cast<size_t>(length)) : std::string();
        conf_free_buffer(&buffer);
        conf_free_handle(&core);
        return written;
    }
    std::string DistributeContinuously(const std::vector<std::string>& edges) {
        const std::string dir = files_.file("submit");
        fs::create_directories(dir);
        vxtest::write_file(dir + "/job.cf",
                           "[Submit Information]\n" + Lines("Distribution list", edges) +
                               // An aborted edge does not make the coordinator
                               // give the others up: they stay for the test.
                               "Distribution type=1\n"
                               "Minimum Participating Nodes Optimization=FALSE\n"
                               "[Id]\nDistribution name=shops\n"
                               "[Job Scheduling Policy]\nRun Type=1\nRun Option=0\n"
                               "Every Minutes=600\n[Recovery]\nNumber of Retries=0\n\xFF");
        vxtest::write_file(dir + "/core.cf", CoreJob());
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, nullptr), 1)
            << err_get_error_msg();
        return id;
    }

    // As the job lists do: the details thread picks the window by run type.
    CRealTimeDetailsDlg* Open(const std::string& id) {
        StartNewDetail(CString::FromUTF8(id), 0, kDistribution, kContinuousUpdate,
                       ui::WindowRef(&owner_), &threads_);
        if (threads_.size() != 1u) return nullptr;
        thread_ = std::dynamic_pointer_cast<CNewDetail>(threads_.front()->handle);
        if (!thread_ ||
            !ui::testing::RunUntil(
                [&] { return thread_->IsFinished() || thread_->GetDialog() != nullptr; }, 30)) {
            return nullptr;
        }
        return dynamic_cast<CRealTimeDetailsDlg*>(thread_->GetDialog());
    }
    // Refreshes until `done`, in the window's thread; its own timer would
    // take seconds.
    bool Follow(const std::function<bool()>& done, double seconds = 90) {
        return ui::testing::RunUntil(
                   [&] {
                       if (thread_->IsFinished()) return true;
                       if (done()) return true;
                       ui::DispatchInThread(dialog_, [&] { dialog_->OnRefresh(); });
                       return false;
                   },
                   seconds) &&
               !thread_->IsFinished();
    }
    // The grid's sons by host: row and record.
    std::map<std::string, std::pair<int, CQueryDoc*>> Sons() {
        std::map<std::string, std::pair<int, CQueryDoc*>> sons;
        const int count = dialog_->GetGrid()->GetDataSet().RecordCount();
        for (int row = 0; row < count; ++row) {
            if (CQueryDoc* record = dialog_->GetSons()->RecordAt(row)) {
                sons[CStringToUTF8(record->m_remote).c_str()] = {row, record};
            }
        }
        return sons;
    }
    // The son's state as the record holds it, -1 without a row.
    int State(const std::string& host) {
        auto sons = Sons();
        auto found = sons.find(host);
        return found == sons.end() ? -1 : found->second.second->m_state;
    }
    // The son's "State" cell.
    std::string StateCell(const std::string& host) {
        auto sons = Sons();
        auto found = sons.find(host);
        if (found == sons.end()) return "<none>";
        const DataSet& data = dialog_->GetGrid()->GetDataSet();
        return CStringToUTF8(data.TextAt(found->second.first, data.FieldIndex(sons_field::kState)))
            .c_str();
    }
    // The scheduler's record of the father or of an edge (by its host);
    // empty once the job is gone.
    std::string SchedulerRecord(const std::string& job) {
        const std::string& id = job == fatherId_ ? fatherId_ : edgeIds_[job];
        for (const char* suffix : {".active", ".archive", ".submit"}) {
            const std::string file = sched_root.private_file(id + suffix);
            if (fs::exists(file)) return vxtest::read_file(file);
        }
        return "";
    }
    // The scheduler's own state of the job; 0 once it is gone.
    int SchedulerState(const std::string& job) {
        return std::atoi(CfValue(SchedulerRecord(job), "State").c_str());
    }
    // Selects the host's row alone and runs the command as its menu does.
    void Command(const std::string& host, int command) {
        auto sons = Sons();
        ASSERT_EQ(sons.count(host), 1u) << host;
        DataSet& data = dialog_->GetGrid()->GetDataSet();
        data.ClearSelection();
        data.SetFocusedRow(sons[host].first);
        data.SetSelected(sons[host].first, true);
        ASSERT_TRUE(dialog_->IsCommandEnabled(command)) << host << " " << command;
        ui::DispatchInThread(dialog_, [&] { dialog_->OnCommand(command); });
    }
    std::string Facts() {
        std::string facts = "sons:";
        for (const auto& [host, son] : Sons()) {
            facts +=
                " " + host + "=" + StateCell(host) + "/" + std::to_string(SchedulerState(host));
        }
        for (const auto& message : hook_.messagesShown()) {
            facts += "\nbox: ";
            facts += message.text.utf8_str().data();
        }
        return facts;
    }

    MessageSink owner_;
    ThreadList threads_;
    std::shared_ptr<CNewDetail> thread_;
    CRealTimeDetailsDlg* dialog_ = nullptr;
    std::string fatherId_;
    std::map<std::string, std::string> edgeIds_;
    ui::ModalHook hook_;  // a box never waits for a person
};

TEST_F(RealTimeDetailsRoad, TheSonsOfAContinuousDistributionAreShownAndControlled) {
    const std::string id = fatherId_ = DistributeContinuously({"gated-east", "gated-west"});
    ASSERT_FALSE(id.empty());
    dialog_ = Open(id);
    ASSERT_NE(dialog_, nullptr) << Facts();
    EXPECT_EQ(GetShownText(dialog_->GetDlgItem(IDC_RT_ID)), CString::FromUTF8(id));
    EXPECT_TRUE(Follow([&] { return GetShownText(dialog_->GetDlgItem(IDC_RT_NAME)) == "shops"; }))
        << Facts();

    // The distribution's edges, in its job group, both appear running.
    ASSERT_TRUE(Follow([&] {
        return State("gated-east") == kRunning && State("gated-west") == kRunning;
    })) << Facts();
    ASSERT_EQ(Sons().size(), 2u) << Facts();
    for (const auto& [host, son] : Sons()) {
        edgeIds_[host] = CStringToUTF8(son.second->m_jobId).c_str();
        // The sons query asks for the father's job group.
        EXPECT_EQ(CfValue(SchedulerRecord(host), "Job Group"), id) << host;
        EXPECT_EQ(StateCell(host), "Running");
    }
    ui::testing::SaveScreenshot(dialog_, "realtime_details_road_running");

    // Hold, then continue, the east edge: the scheduler holds it and runs
    // it again, and the grid follows.
    hook_.AnswerMessageBox(IDYES);
    Command("gated-east", ID_JOB_HOLD_INDEFINITELY);
    ASSERT_TRUE(Follow([&] {
        return SchedulerState("gated-east") == SCHED_STATE_HOLDING && State("gated-east") == kHeld;
    })) << Facts();
    EXPECT_EQ(StateCell("gated-east").rfind("Hold", 0), 0u) << Facts();
    EXPECT_EQ(State("gated-west"), kRunning);
    Command("gated-east", ID_JOB_CONTINUE);
    ASSERT_TRUE(Follow([&] {
        return SchedulerState("gated-east") == SCHED_STATE_RUNNING &&
               State("gated-east") == kRunning;
    })) << Facts();

    // Abort the west edge, then delete it: it leaves the scheduler and the
    // grid, the east edge stays.
    hook_.AnswerDialog(IDD_ABORT_DLG, IDOK);
    Command("gated-west", ID_JOB_ABORT);
    ASSERT_TRUE(Follow([&] {
        return SchedulerState("gated-west") == SCHED_STATE_ABORTED &&
               State("gated-west") == kAborted;
    })) << Facts();
    EXPECT_EQ(StateCell("gated-west"), "Abort");
    Command("gated-west", ID_JOB_DELETE);
    ASSERT_TRUE(Follow([&] {
        return SchedulerState("gated-west") == 0 && State("gated-west") == -1;
    })) << Facts();
    EXPECT_EQ(State("gated-east"), kRunning) << Facts();
    ui::testing::SaveScreenshot(dialog_, "realtime_details_road_controlled");
}

}  // namespace
