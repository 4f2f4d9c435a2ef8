// CTabEraser: the "Eraser" tab of a host's "Internal Processes" page. It
// shows the host's internal eraser job (state, exit message, report),
// holds it (until a time when the host's clock can be read) and lets it
// continue, polls its state every 10 seconds, and edits the eraser's two
// settings in the host's server.conf.
#pragma once

#include "organizer/internal_job_tab.h"

enum EraserTabControlId : int {
    IDC_ERASER_DETAILS_GROUP = 1351,
    IDC_ERASER_STATE_FRAME,
    IDC_ERASER_STATE,
    IDC_ERASER_HOLD,
    IDC_ERASER_CONTINUE,
    IDC_ERASER_REFRESH,
    IDC_ERASER_MESSAGE_LABEL,
    IDC_ERASER_MESSAGE,
    IDC_ERASER_REPORT_LABEL,
    IDC_ERASER_REPORT,
    IDC_ERASER_PROPERTIES_GROUP,
    IDC_ERASER_SCAN_LABEL,
    IDC_ERASER_SCAN,
    IDC_ERASER_CLEANUP_LABEL,
    IDC_ERASER_CLEANUP,
    IDC_ERASER_SAVE,
};

inline constexpr int ID_REFRESH_ERASER = 3434;

class ADMINCONSOLE_API CTabEraser : public CInternalJobTab {
  public:
    explicit CTabEraser(wxWindow* parent = nullptr);

    int GetServerConfFile();
    int SetServerConfOnServer();
    int GetValues();
    int SetValuesInConf();
    // One control request for the running eraser and the eraser job.
    void CommonCommand(const CString& command, int controlType, int holdUntil);
    void OnButtonHold();
    void OnButtonContinue();
    void OnButtonRefresh();
    void OnButtonSave();

    const EraserSettings& GetSettings() const { return m_settings; }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

  protected:
    BOOL SaveSettings() override { return SetServerConfOnServer(); }
    const char* SavePromptText() const override;

  private:
    void OnSettingChanged();

    EraserSettings m_settings;
    CButtonST m_hold;
    CButtonST m_continue;
    CButtonST m_refresh;
};
