// Small modal dialogs that several console screens open: a name for a new,
// renamed or copied object, a rule's new position, and the recovery
// intervals of a job. The caller builds one on the stack, fills its public
// fields, runs DoModal and reads the fields back after IDOK.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class wxCommandEvent;
class wxKeyEvent;

enum SmallDialogId : int {
    IDD_NEW_EDGE = 289,
    IDC_NEW_EDGE_NAME = 1419,
    IDC_NEW_EDGE_PROMPT = 1420,
    IDC_NEW_EDGE_RECURSIVE = 1472,

    IDD_MOVE_RULE = 1013,
    IDC_MOVE_POSITION = 1014,
    IDC_MOVE_BEFORE = 1015,
    IDC_MOVE_AFTER = 1016,

    IDD_RECOVERY_OPTIONS = 3001,
    IDC_RECOVERY_BASE_INTERVAL = 1047,
    IDC_RECOVERY_MAX_INTERVAL = 1051,
    IDC_RECOVERY_RETRY_FACTOR = 1052,
    IDC_RECOVERY_MAX_LABEL = 30046,
    IDC_RECOVERY_RETRY_LABEL = 30048,
    IDC_RECOVERY_BASE_LABEL = 30049,
    IDC_RECOVERY_HELP = 23003,
};

// Asks for a name; the mode (1-8) chooses the wording:
//   1 new exclude file specification    2 rename one
//   3 new edge of a distribution        4 rename one
//   5 new pre distribution download     6 rename one
//   7 copy a template (caption names the old one)   8 rename a template
// Modes 3-8 take only valid file names; 1 and 2 take wildcards and offer
// "&Recursive". OK is enabled while the name holds more than blanks.
class ADMINCONSOLE_API CNewEdgeDlg : public ui::Dialog {
  public:
    explicit CNewEdgeDlg(wxWindow* parent = nullptr);

    CString m_strCaption;
    CString m_strName;
    CString m_strOldName;
    BOOL m_bRecursive = FALSE;
    CString m_strPrompt;
    int m_nMode = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

  private:
    void OnChangeName(wxCommandEvent& event);
    // The caption, the prompt and whether "&Recursive" shows, by mode;
    // false for a mode outside 1..8.
    bool ApplyMode();

    bool initialised_ = false;

    wxDECLARE_EVENT_TABLE();
};

// Asks where a rule moves: before or after the rule at a position 1..count.
class ADMINCONSOLE_API CMoveDlg : public ui::Dialog {
  public:
    explicit CMoveDlg(wxWindow* parent = nullptr);

    int m_nCount = 0;
    int m_nBeforeAfter = 0;  // 0 before, 1 after
    CString m_strPosition;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Refuses an empty position too: the caller needs a number.
    void OnOK() override;

  private:
    void OnPositionChange(wxCommandEvent& event);

    bool initialised_ = false;

    wxDECLARE_EVENT_TABLE();
};

// "More Recovery Options": the retry factor in percent and the base and
// maximum retry intervals in seconds. View only shows them with Cancel as
// the only way out; Help stays.
class ADMINCONSOLE_API CRecoveryOptionsDlg : public ui::Dialog {
  public:
    explicit CRecoveryOptionsDlg(wxWindow* parent = nullptr);

    int m_nRetryFactor = 0;
    int m_nBaseInterval = 0;
    int m_nMaxInterval = 0;
    BOOL m_bViewOnly = FALSE;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // In view only nothing is taken: Enter ends as Cancel does.
    void OnOK() override;

  private:
    void OnHelpButton(wxCommandEvent& event);
    void OnHelpKey(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Help topic of the recovery options.
inline constexpr int kRecoveryOptionsHelpTopic = 23;
// The retry factor's bounds: six digits, up to 100000 percent.
inline constexpr int kRetryFactorDigits = 6;
inline constexpr int kRetryFactorMaximum = 100000;
