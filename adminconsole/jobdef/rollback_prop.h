// A job's "Rollback" page: whether the job records what it changes on the
// target so that the target can be rolled back later, where on the target
// the recording is kept, for how long, and whether it is compressed. The
// job engine checks the recording directory against the job's target when
// it runs the job (as the connection server does at submit); the page only
// asks for one.
#pragma once

#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/option_page_support.h"

enum RollbackPageIds : int {
    IDD_ROLLBACK_PROP = 8004,
    IDC_ROLLBACK_ENABLE = 30062,
    IDC_RECORDING_GROUP = 30106,
    IDC_RECORDING_DIRECTORY_LABEL = 30107,
    IDC_RECORDING_DIRECTORY = 30064,
    IDC_RECORDING_BROWSE = 30115,
    IDC_RETAIN_LABEL = 30108,
    IDC_RETAIN_DAYS = 30080,
    IDC_RETAIN_DAYS_SPIN = 30074,
    IDC_RETAIN_DAYS_LABEL = 30050,  // the days check names this id, which is no field here
    IDC_RETAIN_HOURS = 30081,
    IDC_RETAIN_HOURS_SPIN = 30076,
    IDC_RETAIN_HOURS_LABEL = 1057,
    IDC_RETAIN_MINUTES = 30082,
    IDC_RETAIN_MINUTES_SPIN = 30077,
    IDC_RETAIN_MINUTES_LABEL = 30053,
    IDC_ROLLBACK_COMPRESS = 30065,
};

// The remote browser's options for the recording directory: it navigates
// to the starting path, and with kRemoteDirSatellite browses the edge.
inline constexpr unsigned kRecordingBrowseOptions = 0x4004;

class ADMINCONSOLE_API CRollbackProp : public CJobPage {
  public:
    CRollbackProp();

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void SetDistribution(JobPageDistribution* distribution) { m_distribution = distribution; }
    void UpdateEnabledState();
    BOOL GetRollbackProperties();
    BOOL SetRollbackProperties();
    void OnButtonBrowseRb();

    BOOL m_view_only = FALSE;
    RollbackValues m_values;

  private:
    conf_handle* Handle() const;
    // A replication job, or a distribution's edge: a target to browse.
    bool HasTarget() const;

    JobPageDistribution* m_distribution = nullptr;
};
