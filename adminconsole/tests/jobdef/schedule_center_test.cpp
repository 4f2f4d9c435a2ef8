// Jobs scheduled in the schedule dialog and submitted to a real controller
// on loopback (its connection server and scheduler daemons): the
// scheduler's fields read back from the controller hold what the dialog
// showed. The controller runs its jobs as a user of the test's own, so the
// test needs root.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/radiobut.h>

#include <string>

#include "baselib/errors.h"
#include "controller_road.h"
#include "controls/sort_listctrl.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "jobdef/replication_schedule.h"
#include "jobdef/schedule_page.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;

const char kJob[] =
    "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\nSource dir=/data/source\n"
    "[ID]\nReplication Name=scheduled\n[Recovery]\nNumber of Retries=0\n";

class ScheduleCenterTest : public GuiTest, protected hubtest::ControllerRoad {
  protected:
    ScheduleCenterTest() : ControllerRoad("vxsch") {}

    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        // The controls library in this controller's registry.
        void* library = dlopen(VX_WIDGETPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(library, "DllRegisterServer"));
        ASSERT_EQ(registerServer(), 0);
        // The jobs' owner submits: the scheduler checks its credentials.
        session_ = nodelink_allocate_session(1);
        ASSERT_NE(session_, nullptr);
        nodelink_set_session_connect_info(session_, "127.0.0.1", server->port());
        nodelink_set_session_credentials(session_, user.name().c_str(),
                                         hubtest::TestUser::kPassword, nullptr);
        nodelink_set_session_temp_dir(session_, files_.path().c_str());
        nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
        chmod(files_.path().c_str(), 0777);
        ASSERT_EQ(nodelink_connect(session_), 1) << err_get_error_msg();
        g_consoleGlobals.appType = kEditionQMT;
        communication_.m_remoteVersion = 2.027;
        communication_.m_session = session_;
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override {
        g_consoleGlobals.pCommunication = nullptr;
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        if (session_ != nullptr) {
            nodelink_disconnect(session_);
            nodelink_free_session(session_);
            nodelink_free_session_handle(session_);
        }
        stop_controller();
    }

    // The job scheduled by `act` in the dialog, submitted; its id.
    std::string Submit(const std::function<void(CSchedulePage&)>& act) {
        CReplicationDoc document;
        EXPECT_TRUE(document.GetDataFromBuffer(kJob, TRUE)) << err_get_error_msg();
        document.SetUpload(TRUE);
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SCHEDULE, [&](ui::Dialog& dialog) {
            act(static_cast<CSchedulePage&>(dialog));
            dialog.SendCommand(IDOK);
            return IDCANCEL;
        });
        RunScheduleDialog(document, FALSE, FALSE);
        char* buffer = nullptr;
        int length = 0;
        EXPECT_TRUE(document.WriteToBuffer(&buffer, &length)) << err_get_error_msg();
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(session_, buffer, length, id, nullptr), 1) << err_get_error_msg();
        CConfHandleObject::FreeBuffer(&buffer);
        return id;
    }

    // The job as the controller keeps it, read by a document.
    void ReadBack(const std::string& id, CReplicationDoc& document) {
        char* buffer = nullptr;
        int length = 0;
        ASSERT_EQ(nodelink_get_job(session_, 0, id.c_str(), &buffer, &length), 1)
            << err_get_error_msg();
        EXPECT_TRUE(document.GetDataFromBuffer(buffer, FALSE)) << err_get_error_msg();
        nodelink_free_buffer(buffer);
    }

    static void ChooseScheduled(CSchedulePage& page, int barRadio) {
        auto choose = [](wxWindow* parent, int id) {
            for (wxWindow* child : parent->GetChildren()) {
                auto* radio = dynamic_cast<wxRadioButton*>(child);
                if (radio == nullptr || child->GetId() != id) continue;
                radio->SetValue(true);
                wxCommandEvent event(wxEVT_RADIOBUTTON, id);
                event.SetEventObject(radio);
                radio->GetEventHandler()->ProcessEvent(event);
            }
        };
        choose(&page, IDC_MODE_SCHEDULED);
        choose(&page.m_scheduledBar, barRadio);
    }

    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
};

TEST_F(ScheduleCenterTest, DailyAndWeeklyJobsKeepTheirTimesOnTheController) {
    std::string daily = Submit([](CSchedulePage& page) {
        ChooseScheduled(page, IDC_RUN_DAILY);
        // Rows as the add button makes them from the picker.
        CSortListCtrl* list = nullptr;
        for (wxWindow* child : page.m_scheduledBar.GetChildren())
            if (child->GetId() == IDC_DAILY_LIST) list = dynamic_cast<CSortListCtrl*>(child);
        ASSERT_NE(list, nullptr);
        list->Add("17:00");
        list->Add("08:30");
    });
    ASSERT_FALSE(daily.empty());
    CReplicationDoc dailyJob;
    ReadBack(daily, dailyJob);
    EXPECT_EQ(dailyJob.m_cv_activity.run_option, kScheduleRunDaily);
    ASSERT_NE(dailyJob.m_cv_activity.daily_list, nullptr);
    CStringArray times;
    Copy_ml_to_CStringArray(dailyJob.m_cv_activity.daily_list, times);
    EXPECT_NE(times.Index("1700"), wxNOT_FOUND);
    EXPECT_NE(times.Index("0830"), wxNOT_FOUND);

    std::string weekly = Submit([](CSchedulePage& page) {
        ChooseScheduled(page, IDC_RUN_WEEKLY);
        page.m_scheduledBar.m_values.weekly.Add(CScheduleList(3, 17, 0));
        page.m_scheduledBar.m_values.weekly.Add(CScheduleList(1, 8, 30));
    });
    ASSERT_FALSE(weekly.empty());
    CReplicationDoc weeklyJob;
    ReadBack(weekly, weeklyJob);
    EXPECT_EQ(weeklyJob.m_cv_activity.run_option, kScheduleRunWeekly);
    EXPECT_EQ(weeklyJob.weekly_schedule.Trim(), "(w:01 h:08 m:30) (w:03 h:17 m:00)");
}

}  // namespace
