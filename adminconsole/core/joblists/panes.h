// What the job lists show in the console window's status panes and job
// stage bar, computed from the session's and the preferences' state so that
// the views only write the results. The QMT and NVO editions (QMT view) and
// the J5 edition have their own spacing and words.
#pragma once

#include <array>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum class JobListEdition { QMT, J5 };

// The frame drawn round a pane: none, red for a broken state, or the
// tooltip background colour (the satellite filter).
enum class PaneFrame { None, Red, Tooltip };

struct PaneText {
    CString text;
    PaneFrame frame = PaneFrame::None;
    bool sslIcon = false;  // the center pane shows the SSL picture (and is wider by it)
};

// The connection as the center pane sees it.
struct CenterPaneState {
    bool connected = false;
    bool useSsl = false;
    bool schedulerConnected = false;
    bool queryFailed = false;
    CString centerName;
    int centerTime = 0;  // 0: not known
    int minutesFromGmt = 781;
    int daylight = -1;
};

ADMINCONSOLE_API PaneText JobsPaneText(JobListEdition edition, int jobs);
ADMINCONSOLE_API PaneText SelectedPaneText(JobListEdition edition, int selected);
// hasSession: the console has a client session (the user name is shown).
ADMINCONSOLE_API PaneText UserPaneText(bool hasSession, const CString& user);
ADMINCONSOLE_API PaneText RefreshPaneText(JobListEdition edition, int autoRefresh,
                                          int refreshSeconds);
// QMT only: empty and unframed without a pattern.
ADMINCONSOLE_API PaneText SatelliteFilterPaneText(const CString& pattern);
ADMINCONSOLE_API PaneText CenterPaneText(JobListEdition edition, const CenterPaneState& state);

// The stage bar's pane values (0 to 100) for a job's display stage: 50 for
// the running stage, 100 for the stages done. transferShowsProgress says
// that the transfer pane's value is the job's transfer percent instead.
struct QMTStageValues {
    std::array<int, 6> values{};
    bool transferShowsProgress = false;
};
struct J5StageValues {
    std::array<int, 10> values{};
    bool transferShowsProgress = false;
};
inline constexpr int kQMTTransferPanePosition = 3;
inline constexpr int kJ5TransferPanePosition = 5;

// QMT: display stages 1, 2, 5, 6, 9, 10 and 11; the others give zeros.
ADMINCONSOLE_API QMTStageValues QMTStageValuesOf(int displayStage);
// J5: stage indexes 1 to 11; the others give zeros.
ADMINCONSOLE_API J5StageValues J5StageValuesOf(int stageIndex);
