// The job lists' status pane texts and frames, and the stage bar's values.
#include "core/joblists/panes.h"

#include "core/shell/display_formats.h"

namespace {

bool IsQMT(JobListEdition edition) {
    return edition == JobListEdition::QMT;
}

// The stage bar rows by how far the run came: positions before `running`
// are done (100), `running` itself is at 50.
template <size_t N>
std::array<int, N> RunningAt(int running) {
    std::array<int, N> values{};
    for (int i = 0; i < static_cast<int>(N); ++i)
        values[i] = i < running ? 100 : (i == running ? 50 : 0);
    return values;
}

}  // namespace

PaneText JobsPaneText(JobListEdition edition, int jobs) {
    const char* noun = jobs == 1 ? "Job" : "Jobs";
    return {wxString::Format(IsQMT(edition) ? "      %d %s      " : " %d %s ", jobs, noun)};
}

PaneText SelectedPaneText(JobListEdition edition, int selected) {
    const char* noun = selected == 1 ? "Job" : "Jobs";
    return {wxString::Format(IsQMT(edition) ? "   %d Selected %s   " : " %d Selected %s ", selected,
                             noun)};
}

PaneText UserPaneText(bool hasSession, const CString& user) {
    if (!hasSession) return {" User: N.A. ", PaneFrame::Red};
    return {" User: " + user + " "};
}

PaneText RefreshPaneText(JobListEdition edition, int autoRefresh, int refreshSeconds) {
    if (IsQMT(edition)) {
        if (autoRefresh)
            return {wxString::Format("    Refresh Interval: %d seconds    ", refreshSeconds)};
        return {"    Refresh Interval: Paused    ", PaneFrame::Red};
    }
    if (autoRefresh > 0)
        return {wxString::Format(" Refresh Interval: %d seconds ", refreshSeconds)};
    return {" Refresh Interval: Paused ", autoRefresh == 0 ? PaneFrame::Red : PaneFrame::None};
}

PaneText SatelliteFilterPaneText(const CString& pattern) {
    if (pattern.empty()) return {};
    return {"    Satellite Filter: " + pattern + "    ", PaneFrame::Tooltip};
}

PaneText CenterPaneText(JobListEdition edition, const CenterPaneState& state) {
    PaneText pane;
    if (!state.connected) {
        pane.text = IsQMT(edition) ? "          Offline          " : "    Offline    ";
        pane.frame = PaneFrame::Red;
        return pane;
    }
    const CString prefix = state.useSsl ? "SSL -" : "";
    const CString& name = state.centerName;
    const bool qmt = IsQMT(edition);
    if (state.centerTime != 0) {
        CString time = TimeToCString(state.centerTime, state.minutesFromGmt, TRUE);
        CString zone = FormatTimeZoneBias(state.minutesFromGmt, state.daylight);
        pane.text =
            wxString::Format(qmt ? "%s Controller: %s - %s  %s   " : " %s Center: %s - %s  %s   ",
                             prefix, name, time, zone);
    } else {
        pane.text =
            wxString::Format(qmt ? "%s Controller: %s   " : " %s Center: %s ", prefix, name);
    }
    if (!state.schedulerConnected) {
        pane.text = wxString::Format(
            qmt ? "%s Controller: %s - Scheduler off    " : " %s Center: %s - Scheduler Off ",
            prefix, name);
        pane.frame = PaneFrame::Red;
    } else if (state.queryFailed) {
        pane.text = wxString::Format(
            qmt ? " %s Controller: %s - Query Failure " : " %s Center: %s - Query Failure ", prefix,
            name);
    }
    pane.sslIcon = state.useSsl;
    return pane;
}

QMTStageValues QMTStageValuesOf(int displayStage) {
    // Display stage -> the bar's running position (Init, Pre-Cmd, Planning,
    // Transfer, Post-Cmd, Cleanup; 6: all done).
    int running = -1;
    switch (displayStage) {
        case 1:
            running = 0;
            break;
        case 2:
            running = 1;
            break;
        case 5:
            running = 2;
            break;
        case 6:
            running = 3;
            break;
        case 9:
            running = 4;
            break;
        case 10:
            running = 5;
            break;
        case 11:
            running = 6;
            break;
        default:
            return {};
    }
    QMTStageValues result{RunningAt<6>(running), running >= kQMTTransferPanePosition};
    if (result.transferShowsProgress) result.values[kQMTTransferPanePosition] = 0;
    return result;
}

J5StageValues J5StageValuesOf(int stageIndex) {
    if (stageIndex < 1 || stageIndex > 11) return {};
    // Index 1 runs Init, each following index one pane further; 11 is the
    // end of the run, every pane done.
    J5StageValues result{RunningAt<10>(stageIndex - 1), stageIndex >= 6};
    if (result.transferShowsProgress) result.values[kJ5TransferPanePosition] = 0;
    return result;
}
