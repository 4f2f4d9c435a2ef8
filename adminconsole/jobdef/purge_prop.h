// A job's "Purge Policy" page: for each way a run can end (success, error,
// abort) how long the scheduler keeps the finished run: the center's
// default, a time in days, hours and minutes, or never. The replication,
// distribution and rollback sheets share it; it reads three scheduler
// fields of the handle its owner gives it and writes them on OK.
#pragma once

#include <array>

#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/option_page_support.h"

enum PurgePageIds : int {
    IDD_PURGE_PROP = 238,
    IDC_SUCCESS_DEFAULT = 1272,
    IDC_SUCCESS_AFTER = 1273,
    IDC_SUCCESS_NEVER = 1288,
    IDC_SUCCESS_DAYS = 1274,
    IDC_SUCCESS_HOURS = 1275,
    IDC_SUCCESS_MINUTES = 1276,
    IDC_SUCCESS_DAYS_SPIN = 1277,
    IDC_SUCCESS_HOURS_SPIN = 1278,
    IDC_SUCCESS_MINUTES_SPIN = 1279,
    IDC_ERROR_DEFAULT = 1256,
    IDC_ERROR_AFTER = 1257,
    IDC_ERROR_NEVER = 1289,
    IDC_ERROR_DAYS = 1258,
    IDC_ERROR_HOURS = 1259,
    IDC_ERROR_MINUTES = 1260,
    IDC_ERROR_DAYS_SPIN = 1261,
    IDC_ERROR_HOURS_SPIN = 1262,
    IDC_ERROR_MINUTES_SPIN = 1263,
    IDC_ABORT_DEFAULT = 1280,
    IDC_ABORT_AFTER = 1281,
    IDC_ABORT_NEVER = 1290,
    IDC_ABORT_DAYS = 1282,
    IDC_ABORT_HOURS = 1283,
    IDC_ABORT_MINUTES = 1284,
    IDC_ABORT_DAYS_SPIN = 1285,
    IDC_ABORT_HOURS_SPIN = 1286,
    IDC_ABORT_MINUTES_SPIN = 1287,
    // The group boxes and unit labels (days, hours, minutes from the base)
    // that name a field in the range message.
    IDC_SUCCESS_GROUP = 30230,
    IDC_ERROR_GROUP = 30231,
    IDC_ABORT_GROUP = 30232,
    IDC_SUCCESS_LABELS = 30240,
    IDC_ERROR_LABELS = 30243,
    IDC_ABORT_LABELS = 30246,
};

// The controls of one group (abort, error, success).
struct PurgeGroupIds {
    int group;
    int firstRadio;
    int days, hours, minutes;
    int daysSpin, hoursSpin, minutesSpin;
    int labels;
};
ADMINCONSOLE_API const PurgeGroupIds& PurgeGroupIdsOf(int group);

class ADMINCONSOLE_API CPurgeProp : public CJobPage {
  public:
    CPurgeProp();

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void SetDistribution(JobPageDistribution* distribution) { m_distribution = distribution; }
    void SetRollback(JobPageRollback* rollback) { m_rollback = rollback; }
    void UpdateEnabledState();

    BOOL m_view_only = FALSE;
    PurgeValues m_values;

  private:
    conf_handle* Handle();
    BOOL HasDocument() const;

    JobPageDistribution* m_distribution = nullptr;
    JobPageRollback* m_rollback = nullptr;
};
