// CTabFailover: the "Failover" tab of a host's "Internal Processes" page.
// It edits the host's failover.cf (whether failover runs, the failover
// server and its credentials, when the job runs, an alternate port, the
// report cleanup) and, while failover is enabled, polls the running
// failover job's state and shows its report.
#pragma once

#include <wx/timer.h>

#include "organizer/internal_job_tab.h"

enum FailoverTabControlId : int {
    IDC_FAILOVER_PROPERTIES_GROUP = 1401,
    IDC_FAILOVER_ENABLE,
    IDC_FAILOVER_APPLY,
    IDC_FAILOVER_CREDENTIALS_GROUP,
    IDC_FAILOVER_SERVER,
    IDC_FAILOVER_USER,
    IDC_FAILOVER_PASSWORD,
    IDC_FAILOVER_DOMAIN,
    IDC_FAILOVER_RUN_GROUP,
    IDC_FAILOVER_RUN_IMMEDIATELY,
    IDC_FAILOVER_RUN_EVERY,
    IDC_FAILOVER_RUN_CONTINUOUS,
    IDC_FAILOVER_DAYS,
    IDC_FAILOVER_DAYS_LABEL,
    IDC_FAILOVER_HOURS,
    IDC_FAILOVER_HOURS_LABEL,
    IDC_FAILOVER_MINUTES,
    IDC_FAILOVER_MINUTES_LABEL,
    IDC_FAILOVER_USE_PORT,
    IDC_FAILOVER_PORT,
    IDC_FAILOVER_CLEANUP_LABEL,
    IDC_FAILOVER_CLEANUP,
    IDC_FAILOVER_CLEANUP_UNIT,
    IDC_FAILOVER_RUNNING_GROUP,
    IDC_FAILOVER_STATE_FRAME,
    IDC_FAILOVER_STATE,
    IDC_FAILOVER_REFRESH,
    IDC_FAILOVER_MESSAGE_LABEL,
    IDC_FAILOVER_MESSAGE,
    IDC_FAILOVER_REPORT_LABEL,
    IDC_FAILOVER_REPORT,
    IDC_FAILOVER_OPTIONS_GROUP,
};

inline constexpr int ID_REFRESH_FAILOVER = 3535;
inline constexpr int ID_RUNNING_DETAILS_FAILOVER = 3536;

class ADMINCONSOLE_API CTabFailover : public CInternalJobTab {
  public:
    explicit CTabFailover(wxWindow* parent = nullptr);

    int GetServerConfFile();
    int SetServerConfOnServer();
    int GetValues();
    int SetValuesInConf();
    int GetData() override;
    int GetGeneralReport() override;
    void OnButtonApply();
    void OnButtonRefresh();
    // The run days, hours and minutes show only for "Run Every"; the
    // connection and run controls work only while failover is enabled.
    void ApplyShowAndEnableRules();
    // "Running Details" shows only while failover is enabled.
    void ApplyRunningDetailsRule();

    const FailoverSettings& GetSettings() const { return m_settings; }
    wxTimer& RunningDetailsTimer() { return m_detailsTimer; }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

  protected:
    BOOL SaveSettings() override;
    const char* SavePromptText() const override;

  private:
    void OnValueChanged();
    void OnChoiceChanged(bool runRadio);
    void OnUsePortChanged();

    FailoverSettings m_settings;
    // The run choice is taken from the radio buttons only once one was
    // clicked: a file's unknown run type stays "none" until then.
    bool m_runChosen = false;
    CButtonST m_refresh;
    wxTimer m_detailsTimer;
};
