// CAdminNodePropPage_Sched: the "Scheduler" page of a host's property
// sheet. It edits the scheduler fields of the host's server.conf through
// the remote settings round trip, and GroupAdminPriv on the host.
#pragma once

#include "core/organizer/node_pages_rules.h"
#include "organizer/node_page.h"
#include "organizer/remote_settings.h"

enum SchedPageControlId : int {
    IDC_SCHED_SUBMIT_SCAN = 1201,
    IDC_SCHED_SUBMIT_SCAN_LABEL,
    IDC_SCHED_ACTIVE_SCAN,
    IDC_SCHED_ACTIVE_SCAN_LABEL,
    IDC_SCHED_MAX_JOBS,
    IDC_SCHED_MAX_JOBS_LABEL,
    IDC_SCHED_ARCHIVE_SCAN,
    IDC_SCHED_ARCHIVE_SCAN_LABEL,
    IDC_SCHED_HOLD_ALL,
    IDC_SCHED_PREVENT_NEW,
    IDC_SCHED_LOCAL_ADMIN,
    IDC_SCHED_SAVE,
    IDC_SCHED_UNDO,
    // Per purge row (success, error, abort), 10 ids apart: the hidden
    // radios, the three edits and their labels.
    IDC_SCHED_ROW_FIRST = 1220,
};
inline constexpr int kSchedRowStride = 10;
enum SchedRowOffset : int {
    kRowPurgeAfter = 0,
    kRowNeverPurge,
    kRowDays,
    kRowDaysLabel,
    kRowHours,
    kRowHoursLabel,
    kRowMinutes,
    kRowMinutesLabel,
};
constexpr int SchedRowId(int row, int offset) {
    return IDC_SCHED_ROW_FIRST + row * kSchedRowStride + offset;
}
// The up-down control of a row's days (0), hours (1) or minutes (2) edit.
inline constexpr int kSchedSpinFirst = 1260;
constexpr int SchedSpinId(int row, int field) {
    return kSchedSpinFirst + row * 3 + field;
}
// Their ranges: days, hours and minutes.
inline constexpr int kSchedSpinMax[3] = {365, 23, 59};

inline constexpr const char* kSchedCaption = "Scheduler Tab";

class ADMINCONSOLE_API CAdminNodePropPage_Sched : public CAdminNodePage {
  public:
    CAdminNodePropPage_Sched();

    BOOL GetServerConfFile();
    int GetValues();
    int SetValuesInConf();
    int GetValuesInRegistry();
    int SetValuesInRegistry();
    int SetServerConfOnServer();
    int ChangeDefaultCF(conf_handle* source);
    int OnSavePrompt(unsigned style) override;

    conf_handle* GetConfHandle() const { return m_file.Handle(); }
    const CRemoteSettingsFile& GetFile() const { return m_file; }
    BOOL IsModified() const { return m_modified; }
    const SchedulerSettings& GetSettings() const { return m_settings; }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }
    void DoDataExchange(ui::DataExchange& dx) override;

  private:
    // The nine up-down controls of the purge rows, bound to their edits.
    void AddSpins();
    double Version() const;
    void ExchangeRow(ui::DataExchange& dx, int row, PurgeRow& values);
    void ApplyEnabling();
    void SetActionTexts();
    void OnValueChanged();
    void OnSave();
    void OnUndoAll();

    CRemoteSettingsFile m_file;
    SchedulerSettings m_settings;
    int m_localAdmin = 0;
    // GroupAdminPriv is written only when it was read or the box changed:
    // a save never clears a privilege nobody touched.
    bool m_localAdminKnown = false;
    BOOL m_modified = FALSE;
    bool m_loading = false;
};
