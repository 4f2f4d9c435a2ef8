// The "Schedule" dialog: when and how a job runs (run once, scheduled or
// continuous update, with the mode's options on a bar of its own), the
// execution time frame, priority, termination, archive limit and the users
// and groups who may run it on demand. The operator sees console local
// times; the job keeps the center's. OK writes the whole schedule into the
// job at once, and only when every value could be built: a failure keeps
// the dialog open and the job as it was.
#pragma once

#include <memory>

#include "controls/time_frame_picker.h"
#include "core/jobdef/schedule_model.h"
#include "core/shell/console_api.h"
#include "jobdef/schedule_bars.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CCommunication;
class wxSpinButton;
class wxSpinEvent;

enum SchedulePageIds : int {
    IDD_SCHEDULE = 143,
    IDI_SCHEDULE = 1024,
    IDC_SCHEDULE_MODE_GROUP = 1108,
    IDC_MODE_RUN_ONCE = 1101,
    IDC_MODE_SCHEDULED = 1102,
    IDC_MODE_CONTINUOUS = 1103,
    IDC_SCHEDULE_NOTICE = 30013,
    IDC_SCHEDULE_SEPARATOR = 1054,
    IDC_TIME_FRAME_GROUP = 23003,
    IDC_USE_TIME_FRAME = 1076,
    IDC_TIME_FRAME_PICKER = 23004,
    IDC_PRIORITY_GROUP = 23001,
    IDC_USE_PRIORITY = 1072,
    IDC_PRIORITY = 1073,
    IDC_PRIORITY_SPIN = 1246,
    IDC_TERMINATE = 1071,
    IDC_TERMINATE_DAYS = 1066,
    IDC_TERMINATE_DAYS_LABEL = 1065,
    IDC_TERMINATE_HOURS = 1068,
    IDC_TERMINATE_HOURS_LABEL = 1067,
    IDC_TERMINATE_MINUTES = 1070,
    IDC_TERMINATE_MINUTES_LABEL = 1069,
    IDC_USE_ARCHIVE_LIMIT = 1074,
    IDC_ARCHIVE_LIMIT = 1075,
    IDC_ARCHIVE_SPIN = 1247,
    IDC_ON_DEMAND_GROUP = 23002,
    IDC_SCHEDULE_HELP = 1142,
    kScheduleHelpTopic = 19,
};

// What the dialog needs of the connection: its gates, times and offset.
ADMINCONSOLE_API ScheduleCenter ScheduleCenterOf(const CCommunication* communication);

class ADMINCONSOLE_API CSchedulePage : public ui::Dialog {
  public:
    explicit CSchedulePage(wxWindow* parent = nullptr);
    ~CSchedulePage() override;

    // Reads the job's schedule; FALSE with a message shown for a weekly
    // text that cannot be read, an unknown run option or run type. The
    // dialog may still be run: OK then writes one of the offered options.
    BOOL Init(ScheduleDocument* document, BOOL viewOnly, BOOL isDistribution);

    // -1 with the "cannot be displayed" box when the dialog could not be
    // made (the time-frame picker is not registered).
    int DoModal() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL GetRunOptions();
    // Builds the new schedule and hands it to the job; FALSE (job
    // unchanged) on failure.
    BOOL GetData();
    void OnCheckAuthorizedGroupsUsersVersion(BOOL allow);

    // The mode radios' handler.
    void ApplyMode();

    // The values the dialog edits (console local times).
    ScheduleDialogValues m_values;
    ScheduleCenter m_center;
    BOOL m_bViewOnly = FALSE;
    BOOL m_isDistribution = FALSE;
    BOOL m_initialised = FALSE;
    BOOL m_continuousOffered = TRUE;

    CSchedulerRealTimeDialogBar m_realTimeBar;
    CSchedulerRunOnceDialogBar m_runOnceBar;
    CSchedulerRunScheduledDialogBar m_scheduledBar;
    CSchedulerOnDemandBar m_onDemandBar;
    CTimeFramePicker m_timeFramePicker;

  private:
    void OnModeRadio(wxCommandEvent& event);
    void OnTerminate(wxCommandEvent& event);
    void OnUsePriority(wxCommandEvent& event);
    void OnUseTimeFrame(wxCommandEvent& event);
    void OnUseArchiveLimit(wxCommandEvent& event);
    void OnTimeFrameChange(wxCommandEvent& event);
    void OnEditKillFocus(wxFocusEvent& event);
    void OnSpin(wxSpinEvent& event);
    BOOL CreateBars();
    BOOL CreatePicker();
    void PlaceBars();
    void ApplyViewOnly();
    void EnableTerminateFields();
    void CopyIntoBars();
    void CopyFromBars();

    ScheduleDocument* m_document = nullptr;
    wxSpinButton* m_prioritySpin = nullptr;
    wxSpinButton* m_archiveSpin = nullptr;
};
