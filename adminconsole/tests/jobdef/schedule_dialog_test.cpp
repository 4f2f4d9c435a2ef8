// The schedule dialog on the screen with the real time-frame picker,
// registered in the test's own registry: the picker by mouse and keys, the
// dialog's controls and bars per mode, its gates across center versions,
// view-only, validation and what OK writes into the job.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <ctime>
#include <string>

#include "WidgetPack/time_frame_picker.h"
#include "baselib/errors.h"
#include "controls/time_frame_picker.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "jobdef/replication_schedule.h"
#include "jobdef/schedule_page.h"
#include "keytables.h"
#include "shell/communication.h"
#include "test_env.h"
#include "time_zone.h"
#include "ui/activex.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::ClickAt;
using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// The controls library registered in a registry of the test's own.
class RegisteredPicker {
  public:
    explicit RegisteredPicker(const vxtest::TempDir& dir, bool registered = true) {
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
        if (!registered) return;
        void* library = dlopen(VX_WIDGETPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        if (library == nullptr) return;
        auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(library, "DllRegisterServer"));
        EXPECT_EQ(registerServer(), 0);
    }
    ~RegisteredPicker() {
        unsetenv("VX_REGISTRY_DIR");
        unsetenv("VX_RUNTIME_DIR");
    }
};

class FakeJob : public ScheduleDocument {
  public:
    ScheduleValues GetScheduleValues() const override { return values; }
    BOOL SetScheduleValues(const ScheduleValues& written) override {
        ++writes;
        if (!accept) return FALSE;
        values = written;
        return TRUE;
    }
    BOOL IsDownloadReplication() const override { return download; }

    ScheduleValues values;
    BOOL download = FALSE;
    BOOL accept = TRUE;
    int writes = 0;
};

class ScheduleDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        g_consoleGlobals.appType = kEditionJ5;
        communication_.m_remoteVersion = 2.027;
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override {
        g_consoleGlobals.pCommunication = nullptr;
        InitConsoleGlobals();
    }

    // Runs the dialog through the hook; `act` looks and presses.
    int RunDialog(FakeJob& job, BOOL viewOnly, const std::function<void(CSchedulePage&)>& act,
                  BOOL* initResult = nullptr) {
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SCHEDULE, [&](ui::Dialog& dialog) {
            act(static_cast<CSchedulePage&>(dialog));
            return IDCANCEL;
        });
        CSchedulePage page;
        BOOL ok = page.Init(&job, viewOnly, FALSE);
        if (initResult != nullptr) *initResult = ok;
        int result = page.DoModal();
        messages_ = hook.messagesShown();
        return result;
    }

    static bool Shown(CSchedulePage& page, int id) {
        wxWindow* item = page.GetDlgItem(id);
        return item != nullptr && item->IsShown();
    }
    static bool Enabled(CSchedulePage& page, int id) {
        wxWindow* item = page.GetDlgItem(id);
        return item != nullptr && item->IsEnabled();
    }
    static void Choose(CSchedulePage& page, int radioId) {
        auto* radio = static_cast<wxRadioButton*>(page.GetDlgItem(radioId));
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, radioId);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    }
    static void ChooseInBar(wxWindow* bar, int radioId) {
        auto* radio = static_cast<wxRadioButton*>(FindWindowInBar(bar, radioId));
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, radioId);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    }
    static wxWindow* FindWindowInBar(wxWindow* bar, int id) {
        for (wxWindow* child : bar->GetChildren())
            if (child->GetId() == id) return child;
        return nullptr;
    }

    vxtest::TempDir dir_;
    CCommunication communication_;
    std::vector<ui::ModalHook::Message> messages_;
};

TEST_F(ScheduleDialogTest, PickerMarksByMouseAndKeysAndKeepsTextsItCannotShow) {
    RegisteredPicker registered(dir_);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "picker", wxPoint(50, 50), wxSize(520, 220));
    CTimeFramePicker picker;
    ASSERT_TRUE(picker.Create("", "picker", 0, wxRect(10, 10, 480, 150), frame, 23004))
        << picker.GetCreateError();
    int changes = 0;
    frame->Bind(EVT_TIMEFRAMEPICKER_CHANGE, [&](wxCommandEvent& event) {
        EXPECT_EQ(event.GetId(), 23004);
        ++changes;
    });
    frame->Show();
    RunUntil([&] { return picker.GetWindow()->IsShownOnScreen(); });

    const char* unknown = "(w:2-6)&(t:0800-1800)";
    picker.SetText(unknown);
    EXPECT_EQ(picker.GetText(), unknown);
    picker.SetText("(w:2)&(h:8-17)");
    EXPECT_EQ(picker.GetText(), "(w:2)&(h:8-17)");
    picker.SetText("");

    // Monday's first hour cell: columns start after the day names.
    wxWindow* window = picker.GetWindow();
    wxSize size = window->GetClientSize();
    int left = window->FromDIP(34);
    int cellWidth = (size.x - left - 1) / 24;
    int line = window->GetCharHeight() + 4;  // the hour numbers above the cells
    int cellHeight = (size.y - 2 * line - 1) / 7;
    ClickAt(
        window->ClientToScreen(wxPoint(left + cellWidth / 2, line + cellHeight + cellHeight / 2)));
    RunUntil([&] { return changes > 0; }, 5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker.GetText(), "(w:2)&(h:0)");

    // The cursor moved to that cell; right and Space mark hour 1 too.
    window->SetFocus();
    RunUntil([&] { return window->HasFocus(); }, 5);
    PressKey(WXK_RIGHT);
    PressKey(WXK_SPACE);
    RunUntil([&] { return changes > 1; }, 5);
    EXPECT_EQ(picker.GetText(), "(w:2)&(h:0-1)");

    CVariantValue value;
    ASSERT_TRUE(picker.GetProperty(widgetpack::DISPID_TEXT, value));
    EXPECT_EQ(value.GetString(0), "(w:2)&(h:0-1)");
    value.SetBool(0);
    EXPECT_TRUE(picker.SetProperty(widgetpack::DISPID_BORDERVISIBLE, value));
    EXPECT_FALSE(picker.GetBorderVisible());
    EXPECT_FALSE(picker.SetProperty(widgetpack::DISPID_TEXT, value));
    SaveScreenshot(frame, "time_frame_picker");
    frame->Destroy();
}

TEST_F(ScheduleDialogTest, ControlsAndTheBarOfEachMode) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.run_option = kScheduleRunWeekly;
    job.values.weekly = job.values.weekly_schedule = "(w:01 h:08 m:30) (w:03 h:17 m:00) ";
    job.values.m_exec_window = "(w:2-6)&(t:0800-1800)";
    RunDialog(job, FALSE, [&](CSchedulePage& page) {
        EXPECT_EQ(page.GetTitle(), "Schedule");
        struct Expected {
            int id;
            const char* text;
        };
        for (const Expected& e :
             {Expected{IDC_MODE_RUN_ONCE, "Run &Once"}, Expected{IDC_MODE_SCHEDULED, "&Scheduled"},
              Expected{IDC_MODE_CONTINUOUS, "&Continuous Update"},
              Expected{IDC_USE_TIME_FRAME, "Use Time &Frame:"},
              Expected{IDC_USE_PRIORITY, "&Use Priority Level:"},
              Expected{IDC_TERMINATE, "&Terminate After:"},
              Expected{IDC_USE_ARCHIVE_LIMIT, "&Maximum archived instances:"}, Expected{IDOK, "OK"},
              Expected{IDCANCEL, "Cancel"}, Expected{IDC_SCHEDULE_HELP, "Help"}}) {
            ASSERT_NE(page.GetDlgItem(e.id), nullptr) << e.id;
            EXPECT_EQ(page.GetDlgItem(e.id)->GetLabel(), e.text);
        }
        EXPECT_TRUE(page.GetDlgItem(IDC_SCHEDULE_NOTICE)
                        ->GetLabel()
                        .StartsWith("Important: All scheduled times refer to the time on the"));
        EXPECT_EQ(page.m_values.mode, kModeScheduled);
        EXPECT_TRUE(page.m_scheduledBar.IsShown());
        EXPECT_FALSE(page.m_runOnceBar.IsShown());
        auto* weekly =
            static_cast<wxListCtrl*>(FindWindowInBar(&page.m_scheduledBar, IDC_WEEKLY_LIST));
        ASSERT_EQ(weekly->GetItemCount(), 2);
        EXPECT_EQ(weekly->GetItemText(0, 0), "Monday");
        EXPECT_EQ(weekly->GetItemText(0, 1), "08:30");
        EXPECT_EQ(page.m_timeFramePicker.GetText(), "(w:2-6)&(t:0800-1800)");
        page.Show();
        RunUntil([&] { return page.IsShownOnScreen(); }, 5);
        SaveScreenshot(&page, "schedule_dialog_weekly");

        Choose(page, IDC_MODE_RUN_ONCE);
        EXPECT_TRUE(page.m_runOnceBar.IsShown());
        EXPECT_FALSE(page.m_scheduledBar.IsShown());
        EXPECT_FALSE(Enabled(page, IDC_USE_TIME_FRAME));
        EXPECT_FALSE(Enabled(page, IDC_USE_ARCHIVE_LIMIT));
        Choose(page, IDC_MODE_CONTINUOUS);
        EXPECT_TRUE(page.m_realTimeBar.IsShown());
        EXPECT_FALSE(Enabled(page, IDC_USE_PRIORITY));
        EXPECT_FALSE(Enabled(page, IDC_TERMINATE));
        EXPECT_TRUE(Enabled(page, IDC_USE_ARCHIVE_LIMIT));
        SaveScreenshot(&page, "schedule_dialog_continuous");
        Choose(page, IDC_MODE_SCHEDULED);
        page.Hide();
        page.SendCommand(IDOK);
    });
    // The time frame the job had comes back unchanged; the weekly text too.
    EXPECT_EQ(job.writes, 1);
    EXPECT_EQ(job.values.m_exec_window, "(w:2-6)&(t:0800-1800)");
    EXPECT_EQ(job.values.run_option, kScheduleRunWeekly);
    EXPECT_EQ(job.values.weekly, "(w:01 h:08 m:30) (w:03 h:17 m:00) ");
}

TEST_F(ScheduleDialogTest, GatesAcrossCenterVersions) {
    RegisteredPicker registered(dir_);
    struct Case {
        const char* name;
        double version;
        BOOL offline;
        BOOL download;
        bool continuous, timeFrame, runAsUser;
    };
    const Case cases[] = {
        {"offline", 0, TRUE, FALSE, true, true, true},
        {"2.007", 2.007, FALSE, FALSE, false, false, false},
        {"2.015", 2.015, FALSE, FALSE, true, false, true},
        {"2.017", 2.017, FALSE, FALSE, true, false, true},
        {"2.018", 2.018, FALSE, FALSE, true, true, true},
        {"download", 2.027, FALSE, TRUE, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        communication_.m_remoteVersion = c.version;
        communication_.m_offline = c.offline;
        FakeJob job;
        job.download = c.download;
        job.values.run_option = kScheduleRunOnDemand;
        job.values.m_run_type = 1;
        RunDialog(job, FALSE, [&](CSchedulePage& page) {
            EXPECT_EQ(Shown(page, IDC_MODE_CONTINUOUS), c.continuous);
            if (!c.continuous) {
                EXPECT_EQ(page.m_values.mode, kModeScheduled);
            }
            Choose(page, IDC_MODE_SCHEDULED);
            EXPECT_EQ(Enabled(page, IDC_USE_TIME_FRAME), c.timeFrame);
            ChooseInBar(&page.m_scheduledBar, IDC_RUN_ON_DEMAND);
            EXPECT_EQ(FindWindowInBar(&page.m_scheduledBar, IDC_RUN_AS_DEMANDING_USER)->IsShown(),
                      c.runAsUser);
        });
    }
}

TEST_F(ScheduleDialogTest, ViewOnlyClosesWithoutWriting) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.run_option = kScheduleRunEvery;
    job.values.every_minutes = 90;
    RunDialog(job, TRUE, [&](CSchedulePage& page) {
        EXPECT_FALSE(Shown(page, IDOK));
        EXPECT_FALSE(Shown(page, IDC_SCHEDULE_HELP));
        EXPECT_EQ(page.GetDlgItem(IDCANCEL)->GetLabel(), "&Close");
        for (int id : {IDC_MODE_RUN_ONCE, IDC_MODE_SCHEDULED, IDC_USE_PRIORITY, IDC_TERMINATE,
                       IDC_USE_TIME_FRAME})
            EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_FALSE(page.m_timeFramePicker.GetWindow()->IsEnabled());
        EXPECT_FALSE(FindWindowInBar(&page.m_scheduledBar, IDC_RUN_EVERY)->IsEnabled());
        page.OnOK();
        EXPECT_FALSE(page.IsEnded());
        page.SendCommand(IDCANCEL);
    });
    EXPECT_EQ(job.writes, 0);
}

TEST_F(ScheduleDialogTest, ValidationKeepsTheFocusOnTheFieldToMend) {
    RegisteredPicker registered(dir_);
    // The center's clock at noon tomorrow and the job held to an hour
    // before it: one day, so the date picker (which offers the center's day
    // on) keeps the job's date whatever the hour the test runs at.
    wxDateTime noon = wxDateTime::Today() + wxDateSpan::Day();
    noon.SetHour(12);
    const time_t centerTime = noon.GetTicks();
    communication_.m_controllerTime = static_cast<int>(centerTime);
    struct Case {
        const char* name;
        int runOption;
        int focusId;
        const char* message;
    };
    const Case cases[] = {
        {"weekly empty", kScheduleRunWeekly, IDC_WEEKLY_ADD, "Weekly schedule list is empty!"},
        {"daily empty", kScheduleRunDaily, IDC_DAILY_ADD,
         "Daily schedule start time list is empty!"},
        {"trigger file", kScheduleRunTriggerCenter, IDC_CENTER_TRIGGER_FILE,
         "Trigger file path is needed!"},
        {"past", kScheduleRunOnce, IDC_ONCE_TIME, "Scheduled time cannot be in the past!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJob job;
        job.values.run_option = c.runOption;
        job.values.hold_until = centerTime - 3600;  // before the center's time
        int focused = 0;
        RunDialog(job, FALSE, [&](CSchedulePage& page) {
            page.Show();
            RunUntil([&] { return page.IsShownOnScreen(); }, 5);
            page.OnOK();
            EXPECT_FALSE(page.IsEnded());
            // The control itself or the part of it (a picker's entry).
            for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr && focus != &page;
                 focus = focus->GetParent()) {
                if (focus->GetId() == c.focusId) focused = c.focusId;
            }
            page.Hide();
        });
        ASSERT_FALSE(messages_.empty());
        EXPECT_EQ(messages_.back().text, c.message);
        EXPECT_EQ(focused, c.focusId);
        EXPECT_EQ(job.writes, 0);
    }
}

TEST_F(ScheduleDialogTest, FailedWriteKeepsTheDialogOpenAndUnknownOptionWritesAnOfferedOne) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.run_option = 6;
    job.accept = FALSE;
    BOOL init = TRUE;
    RunDialog(
        job, FALSE,
        [&](CSchedulePage& page) {
            page.SendCommand(IDOK);
            EXPECT_FALSE(page.IsEnded());
            job.accept = TRUE;
            page.SendCommand(IDOK);
            EXPECT_TRUE(page.IsEnded());
        },
        &init);
    EXPECT_FALSE(init);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.front().text, "Unknown scheduling type");
    EXPECT_EQ(job.writes, 2);
    EXPECT_EQ(job.values.run_option, kScheduleRunImmediately);
}

TEST_F(ScheduleDialogTest, UnregisteredPickerCannotBeDisplayed) {
    RegisteredPicker unregistered(dir_, false);
    FakeJob job;
    bool made = false;
    int result = RunDialog(job, FALSE, [&](CSchedulePage&) { made = true; });
    EXPECT_EQ(result, -1);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().text,
              "\"Schedule\" dialog cannot be displayed.\n <WidgetPack.dll> is probably "
              "unregistered.\n");
    EXPECT_TRUE(messages_.back().caption.StartsWith("Schedule")) << messages_.back().caption;
}

TEST_F(ScheduleDialogTest, OkWritesTheJobDocumentInCenterTimes) {
    RegisteredPicker registered(dir_);
    // The key tables' conversions use the daylight-saving state of the
    // present moment: a zone without one keeps a date of any season exact.
    vxtest::Zone zone("Asia/Kolkata");
    keytables_names_clean();
    // A center five hours behind GMT, its clock an hour ago.
    communication_.m_minutesFromGmt = 300;
    communication_.m_controllerTime = static_cast<int>(std::time(nullptr)) - 3600;
    struct tm fields {};
    fields.tm_year = 2030 - 1900;
    fields.tm_mon = 6;
    fields.tm_mday = 1;
    fields.tm_hour = 9;
    fields.tm_min = 15;
    fields.tm_isdst = -1;
    const time_t shown = mktime(&fields);

    CReplicationDoc document;
    ASSERT_TRUE(document.GetDataFromBuffer(nullptr, TRUE)) << err_get_error_msg();
    document.SetUpload(TRUE);
    document.m_cv_activity.run_option = kScheduleRunOnce;
    document.m_cv_activity.hold_until =
        static_cast<int32_t>(console_to_controller_time(shown, 300));
    document.m_exec_window = "(w:2-6)&(t:0800-1800)";

    ui::ModalHook hook;
    time_t opened = 0;
    hook.AnswerDialog(IDD_SCHEDULE, [&](ui::Dialog& dialog) {
        auto& page = static_cast<CSchedulePage&>(dialog);
        opened = page.m_runOnceBar.m_values.time;
        page.SendCommand(IDOK);
        return IDCANCEL;
    });
    RunScheduleDialog(document, FALSE, FALSE);
    // The stored center time shows as the local time it stands for, and
    // comes back as it was.
    EXPECT_EQ(opened, shown);
    EXPECT_EQ(document.m_cv_activity.run_option, kScheduleRunOnce);
    EXPECT_EQ(document.m_cv_activity.hold_until, console_to_controller_time(shown, 300));
    EXPECT_EQ(document.m_exec_window, "(w:2-6)&(t:0800-1800)");

    // Weekly, then through a job buffer as the scheduler keeps it.
    hook.AnswerDialog(IDD_SCHEDULE, [&](ui::Dialog& dialog) {
        auto& page = static_cast<CSchedulePage&>(dialog);
        Choose(page, IDC_MODE_SCHEDULED);
        ChooseInBar(&page.m_scheduledBar, IDC_RUN_WEEKLY);
        page.m_scheduledBar.m_values.weekly.Add(CScheduleList(1, 8, 30));
        page.m_scheduledBar.m_values.weekly.Add(CScheduleList(3, 17, 0));
        page.SendCommand(IDOK);
        return IDCANCEL;
    });
    RunScheduleDialog(document, FALSE, FALSE);
    EXPECT_EQ(document.m_cv_activity.run_option, kScheduleRunWeekly);
    EXPECT_EQ(document.m_cv_activity.hold_until, 0) << "the record was cleared";
    EXPECT_STREQ(document.m_cv_activity.weekly, "(w:01 h:08 m:30) (w:03 h:17 m:00) ");
    EXPECT_EQ(document.weekly_schedule, "(w:01 h:08 m:30) (w:03 h:17 m:00) ");
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(document.WriteToBuffer(&buffer, &length)) << err_get_error_msg();
    CReplicationDoc read;
    ASSERT_TRUE(read.GetDataFromBuffer(buffer, TRUE)) << err_get_error_msg();
    CConfHandleObject::FreeBuffer(&buffer);
    EXPECT_EQ(read.m_cv_activity.run_option, kScheduleRunWeekly);
    // The job file keeps no blank at the end of a value.
    EXPECT_STREQ(read.m_cv_activity.weekly, "(w:01 h:08 m:30) (w:03 h:17 m:00)");
    EXPECT_EQ(read.m_exec_window, "(w:2-6)&(t:0800-1800)");
}

TEST_F(ScheduleDialogTest, EditionDailyGateDuplicatesAndOnDemandNames) {
    RegisteredPicker registered(dir_);
    // The QMT console has no on-demand radio: such a job opens as "every".
    g_consoleGlobals.appType = kEditionQMT;
    FakeJob onDemand;
    onDemand.values.run_option = kScheduleRunOnDemand;
    RunDialog(onDemand, FALSE, [&](CSchedulePage& page) {
        wxWindow* bar = &page.m_scheduledBar;
        EXPECT_FALSE(FindWindowInBar(bar, IDC_RUN_ON_DEMAND)->IsShown());
        EXPECT_TRUE(static_cast<wxRadioButton*>(FindWindowInBar(bar, IDC_RUN_EVERY))->GetValue());
    });
    g_consoleGlobals.appType = kEditionJ5;

    // Before 2.027 one daily time, no list.
    communication_.m_remoteVersion = 2.026;
    FakeJob daily;
    daily.values.run_option = kScheduleRunDaily;
    daily.values.daily_hour = 6;
    daily.values.daily_minute = 45;
    RunDialog(daily, FALSE, [&](CSchedulePage& page) {
        wxWindow* bar = &page.m_scheduledBar;
        EXPECT_FALSE(FindWindowInBar(bar, IDC_DAILY_LIST)->IsShown());
        EXPECT_TRUE(FindWindowInBar(bar, IDC_DAILY_TIME)->IsShown());
        page.SendCommand(IDOK);
    });
    EXPECT_EQ(daily.values.daily_hour, 6);
    EXPECT_EQ(daily.values.daily_minute, 45);
    EXPECT_TRUE(daily.values.daily_list.empty());
    communication_.m_remoteVersion = 2.027;

    // The same weekly entry twice: refused by name, one row; Delete
    // removes the selected row. Users "a;b" come back as "a,b,".
    FakeJob weekly;
    weekly.values.run_option = kScheduleRunWeekly;
    weekly.values.weekly = "(w:1 h:8 m:30)";
    weekly.values.m_on_demand_users = "alice;bob";
    RunDialog(weekly, FALSE, [&](CSchedulePage& page) {
        auto* list =
            static_cast<wxListCtrl*>(FindWindowInBar(&page.m_scheduledBar, IDC_WEEKLY_LIST));
        auto* combo = static_cast<wxComboBox*>(FindWindowInBar(&page.m_scheduledBar, IDC_WEEKDAY));
        combo->SetStringSelection("Monday");
        auto* picker =
            static_cast<wxTimePickerCtrl*>(FindWindowInBar(&page.m_scheduledBar, IDC_WEEKLY_TIME));
        picker->SetTime(8, 30, 0);
        page.m_scheduledBar.OnSchedIn();
        EXPECT_EQ(list->GetItemCount(), 1);
        picker->SetTime(9, 0, 0);
        page.m_scheduledBar.OnSchedIn();
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(1, 1), "09:00");
        // Only the weekly list's buttons show, named by their tooltips.
        page.Show();
        RunUntil([&] { return page.IsShownOnScreen(); }, 5);
        page.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxWindow* bar = &page.m_scheduledBar;
        EXPECT_TRUE(FindWindowInBar(bar, IDC_WEEKLY_ADD)->IsShown());
        EXPECT_EQ(FindWindowInBar(bar, IDC_WEEKLY_ADD)->GetLabel(),
                  "Add day and start time to list");
        EXPECT_FALSE(FindWindowInBar(bar, IDC_DAILY_ADD)->IsShown());
        EXPECT_FALSE(FindWindowInBar(bar, IDC_DAILY_REMOVE)->IsShown());
        // Delete on the list removes the selected row.
        list->SetFocus();
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        RunUntil([&] { return list->HasFocus() || wxWindow::FindFocus() != nullptr; }, 5);
        PressKey(WXK_DELETE);
        RunUntil([&] { return list->GetItemCount() == 1; }, 5);
        EXPECT_EQ(list->GetItemCount(), 1);
        page.Hide();
        EXPECT_EQ(page.m_onDemandBar.UsersList()->GetItemCount(), 2);
        page.SendCommand(IDOK);
    });
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.front().text,
              "Failed to add <Monday, 08:30>.\nAn item with the same name already exists.");
    EXPECT_EQ(weekly.values.weekly, "(w:01 h:08 m:30) ");
    EXPECT_EQ(weekly.values.m_on_demand_users, "alice,bob,");
}

TEST_F(ScheduleDialogTest, ContinuousUpdateClearsPriorityAndTermination) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.run_option = kScheduleRunEvery;
    job.values.every_minutes = 30;
    job.values.m_priority_level = 4;
    job.values.terminate_after = 1563;
    RunDialog(job, FALSE, [&](CSchedulePage& page) {
        EXPECT_EQ(static_cast<wxTextCtrl*>(page.GetDlgItem(IDC_TERMINATE_DAYS))->GetValue(), "1");
        EXPECT_EQ(static_cast<wxTextCtrl*>(page.GetDlgItem(IDC_TERMINATE_MINUTES))->GetValue(),
                  "3");
        Choose(page, IDC_MODE_CONTINUOUS);
        page.SendCommand(IDOK);
    });
    EXPECT_EQ(job.values.m_run_type, 1);
    EXPECT_EQ(job.values.m_priority_level, -1);
    EXPECT_EQ(job.values.terminate_after, 0);
    EXPECT_EQ(job.values.every_minutes, 30);
}

TEST_F(ScheduleDialogTest, TypedDatesThatAreNoDatesAreRefused) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.run_option = kScheduleRunOnce;
    job.values.hold_until = std::time(nullptr) + 86400;
    RunDialog(job, FALSE, [&](CSchedulePage& page) {
        time_t before = page.m_runOnceBar.GetChosenTime();
        page.m_runOnceBar.OnUserstringOnceDate("not a date");
        EXPECT_EQ(page.m_runOnceBar.GetChosenTime(), before);
    });
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().text, "Please enter a valid date");
    EXPECT_TRUE(messages_.back().caption.StartsWith("Schedule Run Once"));
}

TEST_F(ScheduleDialogTest, MnemonicsChooseTheModeAndTheChecks) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    RunDialog(job, FALSE, [&](CSchedulePage& page) {
        page.Show();
        RunUntil([&] { return page.IsShownOnScreen(); }, 5);
        page.Raise();
        page.GetDlgItem(IDC_MODE_RUN_ONCE)->SetFocus();
        RunUntil([&] { return page.HasFocus() || page.FindFocus() != nullptr; }, 5);
        PressKey('S', wxMOD_ALT);
        RunUntil([&] { return page.m_scheduledBar.IsShown(); }, 5);
        EXPECT_TRUE(page.m_scheduledBar.IsShown());
        PressKey('T', wxMOD_ALT);
        RunUntil(
            [&] { return static_cast<wxCheckBox*>(page.GetDlgItem(IDC_TERMINATE))->GetValue(); },
            5);
        EXPECT_TRUE(static_cast<wxCheckBox*>(page.GetDlgItem(IDC_TERMINATE))->GetValue());
        EXPECT_TRUE(page.GetDlgItem(IDC_TERMINATE_DAYS)->IsEnabled());
        // Enter inside an authorized list stays there.
        page.m_onDemandBar.UsersList()->SetFocus();
        RunUntil([&] { return page.m_onDemandBar.HoldsFocus() != FALSE; }, 5);
        PressKey(WXK_RETURN);
        RunUntil([] { return false; }, 0.3);
        EXPECT_FALSE(page.IsEnded());
        EXPECT_TRUE(page.m_onDemandBar.HoldsFocus());
        page.Hide();
    });
}

TEST_F(ScheduleDialogTest, RangeMessagesNameTheFieldByItsLabel) {
    RegisteredPicker registered(dir_);
    FakeJob job;
    job.values.terminate_after = 60;
    int focused = 0;
    RunDialog(job, FALSE, [&](CSchedulePage& page) {
        page.Show();
        RunUntil([&] { return page.IsShownOnScreen(); }, 5);
        static_cast<wxTextCtrl*>(page.GetDlgItem(IDC_TERMINATE_HOURS))->ChangeValue("25");
        page.OnOK();
        EXPECT_FALSE(page.IsEnded());
        if (wxWindow* focus = wxWindow::FindFocus()) focused = focus->GetId();
        page.Hide();
    });
    ASSERT_FALSE(messages_.empty());
    EXPECT_TRUE(messages_.back().text.StartsWith("Field: Hours\n")) << messages_.back().text;
    EXPECT_EQ(focused, IDC_TERMINATE_HOURS);
    EXPECT_EQ(job.writes, 0);
}

}  // namespace
