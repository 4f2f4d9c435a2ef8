// The schedule dialog's bars: child panels laid over the lower part of its
// "Schedule Mode" group, one per mode (run once, scheduled, continuous
// update), and the authorized users and groups of on-demand runs. The
// dialog fills each bar's values before it creates the bar, asks the shown
// mode bar to save and check them on OK, and reads them back. A bar decides
// the run option of its mode.
#pragma once

#include <functional>

#include "controls/button_st.h"
#include "controls/sort_listctrl.h"
#include "controls/tab_page.h"
#include "core/jobdef/schedule_model.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

class wxComboBox;
class wxDatePickerCtrl;
class wxTimePickerCtrl;

// Templates and controls of the bars.
enum ScheduleBarIds : int {
    IDD_SCHEDULE_RUN_ONCE = 1023,
    IDD_SCHEDULE_RUN_SCHEDULED = 1024,
    IDD_SCHEDULE_REAL_TIME = 1025,
    IDD_SCHEDULE_ON_DEMAND = 8003,

    IDC_BAR_GROUP = 1054,
    IDC_RUN_ONCE_AT = 1173,
    IDC_RUN_IMMEDIATELY = 1174,
    IDC_ONCE_DATE = 1056,
    IDC_ONCE_TIME = 1057,

    IDC_RUN_EVERY = 1177,
    IDC_RUN_DAILY = 1175,
    IDC_RUN_WEEKLY = 1176,
    IDC_RUN_TRIGGER = 1178,
    IDC_RUN_ON_DEMAND = 1179,
    IDC_INTERVAL_DAYS = 1060,
    IDC_INTERVAL_DAYS_LABEL = 1061,
    IDC_INTERVAL_HOURS = 1062,
    IDC_INTERVAL_HOURS_LABEL = 1063,
    IDC_INTERVAL_MINUTES = 1064,
    IDC_INTERVAL_MINUTES_LABEL = 1065,
    IDC_DAILY_LIST = 23535,
    IDC_DAILY_TIME = 23541,
    IDC_DAILY_ADD = 23538,
    IDC_DAILY_REMOVE = 23539,
    IDC_WEEKDAY = 1049,
    IDC_WEEKLY_TIME = 1059,
    IDC_WEEKLY_LIST = 1056,
    IDC_WEEKLY_ADD = 1055,
    IDC_WEEKLY_REMOVE = 1058,
    IDC_TRIGGER_CENTER_ONLY = 1321,
    IDC_TRIGGER_EDGE_ONLY = 1322,
    IDC_TRIGGER_EDGE_AND_CENTER = 1323,
    IDC_TRIGGER_EDGE_OR_CENTER = 1324,
    IDC_CENTER_TRIGGER_LABEL = 1327,
    IDC_CENTER_TRIGGER_FILE = 1008,
    IDC_EDGE_TRIGGER_LABEL = 1326,
    IDC_EDGE_TRIGGER_FILE = 1325,
    IDC_EDGE_INTERVAL_LABEL = 1330,
    IDC_EDGE_INTERVAL = 1329,
    IDC_EDGE_INTERVAL_UNIT = 1331,
    IDC_RUN_AS_DEMANDING_USER = 30126,

    IDC_REINITIALIZE_EVERY = 1179,
    IDC_REINITIALIZE_DAILY = 1180,
    IDC_RT_DAILY_TIME = 1104,
    IDC_ABORT_AFTER_LABEL = 30104,
    IDC_ABORT_AFTER = 30101,

    IDC_USERS_LIST = 30059,
    IDC_USERS_ADD = 30060,
    IDC_USERS_REMOVE = 30061,
    IDC_GROUPS_ADD = 30062,
    IDC_GROUPS_REMOVE = 30063,
    IDC_GROUPS_LIST = 30064,
};

// What every mode bar is given by the dialog.
struct ScheduleBarContext {
    BOOL viewOnly = FALSE;
    BOOL isDistribution = FALSE;
    ScheduleCenter center;
};

// A mode bar's common part.
class ADMINCONSOLE_API CScheduleModeBar : public CTabPageES {
  public:
    explicit CScheduleModeBar(const ui::DialogTemplate& dialogTemplate)
        : CTabPageES(dialogTemplate) {}
    ScheduleBarContext m_context;
    int m_runOption = -1;

    // Saves the controls and checks them before OK; FALSE with the focus
    // on the control to mend.
    bool Validate() override = 0;
};

class ADMINCONSOLE_API CSchedulerRunOnceDialogBar : public CScheduleModeBar {
  public:
    CSchedulerRunOnceDialogBar();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    bool Validate() override;

    // The date of the date picker with the hour and minute of the time
    // picker, seconds 0, as a local time value.
    time_t GetChosenTime() const;
    // Typed date text: one that is not a date is refused with a warning and
    // changes nothing.
    void OnUserstringOnceDate(const CString& typed);

    RunOnceValues m_values;

  private:
    void OnRadio(wxCommandEvent& event);
    void ApplyRadio();
    void HandleView();

    wxDatePickerCtrl* date_ = nullptr;
    wxTimePickerCtrl* time_ = nullptr;
};

// The daily list of the scheduled and continuous-update bars.
class ADMINCONSOLE_API CScheduleDailyList {
  public:
    void Init(wxWindow* bar, const ScheduleBarContext& context, int pickerId);
    // Stored HHMM texts into the rows, and the rows back.
    static void SetDailyList(const CStringArray& stored, CStringArray& rows);
    static CStringArray GetDailyList(const CStringArray& rows);
    void Add(const CString& row);
    void RemoveSelected();
    CStringArray Rows() const;
    void Show(BOOL show, BOOL showPicker);

    CSortListCtrl* m_list = nullptr;
    CButtonST* m_add = nullptr;
    CButtonST* m_remove = nullptr;
    wxWindow* m_picker = nullptr;
    BOOL m_gate = TRUE;
};

class ADMINCONSOLE_API CSchedulerRunScheduledDialogBar : public CScheduleModeBar {
  public:
    CSchedulerRunScheduledDialogBar();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    bool Validate() override;

    // Told when the authorized lists may (TRUE) or may not be edited.
    std::function<void(BOOL)> m_onAuthorizedLists;

    ScheduledValues m_values;
    BOOL m_qmtConsole = FALSE;

    // The weekly entry of the picker and combo added (the duplicate
    // refused with a warning), and the selected entries removed.
    void OnSchedIn();
    void OnWeeklyRemove();
    void OnButtonDailyAdd();
    void OnButtonDailyRemove();

  private:
    void OnRadio(wxCommandEvent& event);
    void OnTrigger(wxCommandEvent& event);
    void ApplyRadio();
    void ApplyTrigger();
    void FillWeeklyRows();
    void HandleView();

    CScheduleDailyList daily_;
    CSortListCtrl* weekly_ = nullptr;
    wxComboBox* weekday_ = nullptr;
    wxTimePickerCtrl* weeklyTime_ = nullptr;
    wxTimePickerCtrl* dailyTime_ = nullptr;
};

class ADMINCONSOLE_API CSchedulerRealTimeDialogBar : public CScheduleModeBar {
  public:
    CSchedulerRealTimeDialogBar();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    bool Validate() override;

    ContinuousValues m_values;

    void OnButtonDailyAdd();
    void OnButtonDailyRemove();

  private:
    void OnRadioSync(wxCommandEvent& event);
    void ApplyRadio();
    void HandleView();

    CScheduleDailyList daily_;
    wxTimePickerCtrl* dailyTime_ = nullptr;
};

class ADMINCONSOLE_API CSchedulerOnDemandBar : public CTabPageES {
  public:
    CSchedulerOnDemandBar();
    BOOL OnInitDialog() override;

    // The rows of both lists as the users and groups names.
    void GetOnDemandLists();
    // Allows or forbids editing the two lists (never in view-only).
    void AllowEditing(BOOL allow);

    CStringArray m_users;
    CStringArray m_groups;
    BOOL m_viewOnly = FALSE;

    // The keyboard focus is in one of the two lists (Enter then stays
    // there).
    BOOL HoldsFocus() const;

    CSortListCtrl* UsersList() const { return users_; }
    CSortListCtrl* GroupsList() const { return groups_; }

  private:
    void OnAdd(CSortListCtrl* list);
    CSortListCtrl* users_ = nullptr;
    CSortListCtrl* groups_ = nullptr;
};
