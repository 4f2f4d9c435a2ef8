// A job's "Snapshot" tab: how a run obtains its list of files (by walking
// the file system, from a user defined list, or from a pre-sorted list),
// where the list comes from, how much processor time the snapshot
// programs may take on the center and on the edge, whether continuous
// update may skip a snapshot, and how snapshots travel.
#pragma once

#include "core/jobdef/job_option_pages.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/option_page_support.h"

class wxSlider;

enum SnapshotPageIds : int {
    IDD_SNAPSHOT_PROP = 8018,
    IDC_METHOD_FILE_SYSTEM = 1290,
    IDC_METHOD_USER_LIST = 1291,
    IDC_METHOD_PRE_SORTED = 1292,
    IDC_LIST_NAME = 1288,
    IDC_LIST_NAME_LABEL = 30120,
    IDC_ORIGIN_CONSOLE = 1283,
    IDC_ORIGIN_CENTER_SUBMIT = 1284,
    IDC_ORIGIN_CENTER_RUNTIME = 1285,
    IDC_ORIGIN_EDGE_RUNTIME = 1287,
    IDC_CENTER_PRIORITY = 1297,
    IDC_EDGE_PRIORITY = 1298,
    IDC_SNAPSHOT_COMPRESSION = 1409,
    IDC_SNAPSHOT_BANDWIDTH = 1410,
    IDC_ABORT_ON_MISSING = 28003,
    IDC_APPLY_TO_TARGET = 28002,
    IDC_SKIP_SNAPSHOT = 20503,
    IDC_SNAPSHOT_BROWSE = 30109,
    IDC_METHOD_GROUP = 30121,
    IDC_GENERATION_GROUP = 20506,
    IDC_PRIORITY_GROUP = 20504,
    IDC_SNAPSHOT_TRANSFER_GROUP = 1375,
    IDC_USER_LISTS_GROUP = 20505,
    IDC_ORIGIN_GROUP = 1371,
};

class ADMINCONSOLE_API CSnapshotProp : public CJobPage {
  public:
    CSnapshotProp();

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void SetDistribution(JobPageDistribution* distribution) { m_distribution = distribution; }
    void UpdateControls();
    void UpdateBrowseButton();
    void OnButtonUdlBrowse();
    // Whether the compact layout (no generation options) was applied.
    bool IsCompact() const { return m_compact; }

    BOOL m_view_only = FALSE;
    SnapshotKeys m_keys;
    SnapshotChoice m_choice;

  private:
    conf_handle* Handle();
    bool IsDownload() const;
    void CompactLayout();

    JobPageDistribution* m_distribution = nullptr;
    bool m_compact = false;
};
