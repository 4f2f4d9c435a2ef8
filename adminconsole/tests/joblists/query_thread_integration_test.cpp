// The query thread against a real controller on loopback (the connection
// server over TLS and the scheduler's daemons with a test stage): a job
// submitted through the C API appears in the list, a held one changes its
// state, an aborted one is listed so; and the satellite combo lists the
// server's hosts file. Jobs run as a user the fixture makes, so it needs root.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console_road.h"
#include "controller_road.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "fake_job_list.h"
#include "jobctl.h"
#include "joblists/query_thread.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "string_list_box.h"

namespace {

const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class QueryThreadRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    QueryThreadRoad() : ControllerRoad("vxqt") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        consoletest::AimAtRoad(main_, *this);
        ASSERT_TRUE(main_.RestartCommunication()) << CStringToUTF8(main_.m_lastError).c_str();
        g_consoleGlobals.pCommunication = &main_;
        ASSERT_NO_FATAL_FAILURE(consoletest::ConnectApi(*this, &api_));
    }
    void TearDown() override {
        if (thread_ != nullptr) {
            thread_->ExitQuery();
            thread_->DisconnectSession();
            thread_->EndByForce();
            EXPECT_TRUE(thread_->WaitForEnd(std::chrono::seconds(30)));
            thread_.reset();
        }
        consoletest::EndRoad(*this, main_, api_);
        InitConsoleGlobals();
    }
    void StartThread() {
        thread_ = std::make_shared<actest::CountingQueryThread>(
            std::make_unique<NodelinkQuerySource>(&main_), true);
        thread_->SetListView(&list_);
        ASSERT_TRUE(thread_->Start());
    }
    // One request with every state shown (after a disconnect request when
    // `fresh`: from a new definition); then the job's state in the list, or
    // -1 when it is not listed.
    int ListedState(const std::string& id, bool fresh = false) {
        if (fresh) Disconnect();
        const int before = thread_->Handled();
        auto* mask = new CRepMask(0x7FF);
        if (!thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(mask), 0}) ||
            !thread_->WaitHandled(before + 1)) {
            return -2;
        }
        int state = -1;
        list_.runner().Run([&] {
            for (CQueryDoc* record : list_.rows) {
                if (std::string(record->m_jobId.utf8_str()) == id) state = record->m_state;
            }
        });
        return state;
    }
    void Disconnect() {
        const int before = thread_->Handled();
        if (thread_->Post({ID_THREAD_DISCONNECT_REQUEST, 1, 0})) thread_->WaitHandled(before + 1);
    }
    bool Lists(const std::string& id, int state, bool fresh = false) {
        return vxtest::eventually([&] { return ListedState(id, fresh) == state; }, 60000);
    }

    CCommunication main_;
    session_handle api_ = nullptr;
    actest::FakeJobList list_;
    std::shared_ptr<actest::CountingQueryThread> thread_;
};

TEST_F(QueryThreadRoad, ASubmittedJobAppearsAHeldOneChangesAnAbortedOneIsListedSo) {
    StartThread();
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=listed") + kJob).c_str(), id, api_), QMT_API_SUCCESS);
    ASSERT_TRUE(vxtest::eventually([&] { return ListedState(id) >= 0; }, 60000))
        << "the submitted job is listed";
    EXPECT_FALSE(list_.wrongThread);
    int state = ListedState(id);
    EXPECT_TRUE(state == kJobSubmit || state == kJobInitializing || state == kJobRunning) << state;
    list_.runner().Run([&] {
        EXPECT_EQ(std::string(list_.rows.at(0)->m_name.utf8_str()), "listed");
        EXPECT_EQ(list_.rows.at(0)->m_pCommunication != nullptr, true);
    });
    EXPECT_FALSE(thread_->IsFirstLoad());

    ASSERT_EQ(qmt_hold_job(nullptr, id, api_), QMT_API_SUCCESS);
    job_basic_info record{};
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return qmt_get_job_basic_info(nullptr, &record, id, api_) == QMT_API_SUCCESS &&
                   record.state == QMT_API_HOLD;
        },
        60000));
    // The same definition asked again, as the list does on its timer.
    EXPECT_TRUE(Lists(id, kJobHold)) << "last state " << ListedState(id, true);

    // Aborted, it ends and stays listed as aborted: the list asks for every
    // state, and the scheduler lists its archived jobs too.
    ASSERT_EQ(qmt_abort_job(nullptr, id, api_), QMT_API_SUCCESS);
    EXPECT_TRUE(Lists(id, kJobAbort, true)) << "last state " << ListedState(id, true);
}

TEST_F(QueryThreadRoad, TheSatelliteComboListsTheHostsFile) {
    vxtest::write_file(install.path("config/hosts"), "# named by jobs\nedge-b\nEdge-A\n");
    actest::StringListBox combo;
    combo.Append("kept");
    FillSatellitesCombo(&combo);
    ASSERT_EQ(combo.GetCount(), 3u);
    EXPECT_EQ(combo.GetString(0), "kept");
    EXPECT_EQ(combo.GetString(1), "edge-b");
    EXPECT_EQ(combo.GetString(2), "Edge-A");
}

}  // namespace
