/*
 * Runs a details window that shows one job above and its edge jobs below, from opening to
 * clean-up. StartRefreshing makes a first OnRefresh and starts the timer that repeats it; a
 * refresh asks the query threads whose may-send flags are set, and their answers come back as
 * messages that OnConsoleMessage hands to OnDisplayFather or OnDisplayList. The job id has to be
 * set before the controls, the first query and the threads are set up. Once CleanUp has set
 * m_cleanedUp, timer ticks, refreshes and father answers are turned away.
 */
#include "distributions/details_base.h"

#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "baselib.h"
#include "controls/icon_wnd.h"
#include "controls/text_progress_ctrl.h"
#include "core/distributions/detail_distribution_texts.h"
#include "core/shell/edition_words.h"
#include "distributions/details_prefs.h"
#include "joblists/detail_panels.h"
#include "shell/help.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

namespace {

constexpr int kAllStates = 2015;
constexpr int kBusyStepMilliseconds = 300;

}  // namespace

// m_parts keeps a reference, so the parts must outlive the window. OnTimer tells the timers apart
// by their ids, and the reports box is bound by id because it does not exist until OpenWindow
// builds the template.
CDistributionDetailsBase::CDistributionDetailsBase(const DistributionDetailsParts& parts)
    : CScrollDialog(parts.templateId),
      m_parts(parts),
      m_busyTimer(this, parts.busyTimer),
      m_releaseTimer(this, parts.releaseTimer),
      m_refreshTimer(this, parts.refreshTimer) {
    m_threadList = std::make_unique<ThreadList>();
    Bind(wxEVT_TIMER, &CDistributionDetailsBase::OnTimer, this);
    Bind(wxEVT_COMBOBOX_DROPDOWN, &CDistributionDetailsBase::OnDropDown, this, parts.reports);
    Bind(wxEVT_COMBOBOX_CLOSEUP, &CDistributionDetailsBase::OnCloseUp, this, parts.reports);
    Bind(ui::EVT_CONSOLE_MESSAGE, &CDistributionDetailsBase::OnConsoleMessage, this);
    Bind(wxEVT_DESTROY, &CDistributionDetailsBase::OnDestroyWindow, this);
}

// Each window cleans up in its own destructor, while its part still exists.
CDistributionDetailsBase::~CDistributionDetailsBase() {
    // CleanUp cannot run from here: it calls DropFatherData and DropSonsData, which are pure
    // virtual once the derived part is gone. Stopping a timer that is already stopped does no
    // harm.
    StopWorkers();
}

BOOL CDistributionDetailsBase::OpenWindow() {
    if (!CreateFromTemplate()) return FALSE;
    Show();
    return TRUE;
}

void CDistributionDetailsBase::StopWorkers() {
    for (wxTimer* timer : {&m_busyTimer, &m_releaseTimer, &m_refreshTimer}) timer->Stop();
}

CTextProgressCtrl* CDistributionDetailsBase::GetBar(int id) const {
    return dynamic_cast<CTextProgressCtrl*>(GetDlgItem(id));
}

void CDistributionDetailsBase::Trace(const char* what) const {
    new_dbg_str(kConsoleTraceMask, "%s::%s\n", m_parts.traceName, what);
}

void CDistributionDetailsBase::InitCommonControls(const std::vector<int>& boldIds) {
    // The char hook sees a key before the focused control does, so F1 and F5 work wherever the
    // focus is.
    Bind(wxEVT_CHAR_HOOK, &CDistributionDetailsBase::OnKey, this);
    SetShownText(GetDlgItem(m_parts.message), CString());
    m_stateIcon =
        PlaceStateIcon(GetDlgItem(m_parts.iconFrame), m_parts.stateIcon, m_parts.stateStrip);
    SetShownText(GetDlgItem(m_parts.jobIdText), m_jobId);
    if (auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(m_parts.reports))) {
        reports->SetEditable(false);
        reports->Clear();
    }
    m_busyBar = ReplaceWithBusyBar(GetDlgItem(m_parts.busyBar));
    for (int id : boldIds) MakeBold(*this, {id});
}

void CDistributionDetailsBase::ShowFirstFather() {
    RunFirstFatherQuery(
        {JobIdItem(m_jobId), StatesItem(kAllStates), AppTypeItem(m_applicationType)},
        m_parts.traceName, [this](query_context* context, const CenterZone& zone) {
            TakeFirstQueryZone(zone);
            OnDisplayFather(context);
        });
}

std::shared_ptr<CDetailsQueryThread> CDistributionDetailsBase::StartQueryThread(bool father) {
    std::shared_ptr<CDetailsQueryThread> thread = MakeQueryThread(father);
    // Set before Start, since the thread may need them as soon as it runs.
    thread->m_job_id = m_jobId;
    thread->m_reply_window = ui::WindowRef(this);
    if (!thread->Start()) return nullptr;
    return thread;
}

void CDistributionDetailsBase::MeasureSonsList() {
    const wxSize client = GetClientSize();
    if (wxWindow* list = GetDlgItem(m_parts.sonsList)) {
        const wxRect rect = list->GetRect();
        // GetRight is the last pixel inside the list: at x 10 and 580 wide it is 589, which in a
        // client 600 wide gives a margin of 11. OnSize measures the same way, so the figures
        // compare.
        m_listRightMargin = client.GetWidth() - rect.GetRight();
        m_listBottomMargin = client.GetHeight() - rect.GetBottom();
        m_listWidth = rect.GetWidth();
        m_listHeight = rect.GetHeight();
    }
    m_lastClientSize = client;
    m_initialised = TRUE;
}

void CDistributionDetailsBase::StartRefreshing(wxWindow* disabled) {
    if (disabled == this) {
        HoldInput();
    } else if (disabled != nullptr) {
        // Not entered in m_heldInput, so ReleaseInput leaves this control disabled.
        disabled->Disable();
    }
    m_busyTimer.Start(kBusyStepMilliseconds);
    OnRefresh();
    // The rate is read here and not at each tick, so a changed preference does not alter the
    // running timer.
    m_refreshTimer.Start(DistributionRefreshPeriodMs(distribution_details::RefreshRate()));
}

void CDistributionDetailsBase::HoldInput() {
    if (m_inputHeld) return;
    m_inputHeld = true;
    HoldInputOf(this);
}

void CDistributionDetailsBase::HoldInputOf(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        // A control that is already disabled is not recorded, so ReleaseInput does not enable what
        // was off before the hold. Top-level children, such as dialogs opened from this window,
        // are passed over.
        if (child->IsTopLevel() || child == m_busyBar || !child->IsEnabled()) continue;
        if (wxDynamicCast(child, wxStaticText) != nullptr ||
            wxDynamicCast(child, wxStaticBox) != nullptr ||
            wxDynamicCast(child, wxStaticBitmap) != nullptr)
            continue;
        // A plain container is entered: its controls are held, it is not.
        if (wxDynamicCast(child, wxControl) == nullptr && !child->GetChildren().empty()) {
            HoldInputOf(child);
            continue;
        }
        child->Disable();
        m_heldInput.push_back(child);
    }
}

void CDistributionDetailsBase::DisableControl(wxWindow* control) {
    if (control == nullptr) return;
    control->Disable();
    std::erase(m_heldInput, control);
}

void CDistributionDetailsBase::ReleaseInput() {
    for (wxWindow* child : m_heldInput) child->Enable();
    m_heldInput.clear();
    m_inputHeld = false;
}

// A thread whose flag is down is passed over and nothing is queued for it; the first refresh after
// the flag is up again asks it. The count rises either way.
void CDistributionDetailsBase::OnRefresh() {
    if (m_cleanedUp) return;
    ++m_refreshes;
    if (m_fatherMaySend) RefreshFatherQuery();
    if (m_sonsMaySend) RefreshSonsQuery();
    AfterRefresh();
}

bool CDistributionDetailsBase::PostQuery(const std::shared_ptr<CDetailsQueryThread>& thread,
                                         int states) {
    return thread && IsValidObject(thread.get()) &&
           thread->Post({ID_THREAD_INIT_QUERY_REQUEST, static_cast<uintptr_t>(states), 0});
}

// The flag goes down before the request goes out, and OnDisplayFather raises it again. When
// nothing could be posted no answer follows, and the flag stays down.
void CDistributionDetailsBase::RefreshFatherQuery() {
    m_fatherMaySend = FALSE;
    if (!PostQuery(m_fatherThread, kAllStates)) Trace("RefreshFatherQuery no father thread");
}

// Decides whether the father may be asked again: yes when NextAnswerJob gives no job, when the job
// is unchanged, and after a changed job has been read and shown; no when a changed job cannot be
// read.
void CDistributionDetailsBase::OnDisplayFather(query_context* context) {
    if (m_cleanedUp) return;  // an answer that outlived the window's data
    AnswerJob job;
    if (!NextAnswerJob(context, &job)) {
        m_fatherMaySend = TRUE;
        return;
    }
    if (!job.changed) {
        Trace("OnDisplayFather unchanged");
        m_fatherMaySend = TRUE;
        return;
    }
    if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr ||
        !ReadFather(job.jobBuffer, job.schedulerBuffer)) {
        Trace("OnDisplayFather unreadable answer");
        return;  // no further father refresh
    }
    DisplayFatherData();
    m_fatherMaySend = TRUE;
}

void CDistributionDetailsBase::FillReports(const std::vector<ReportRow>& rows) {
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(m_parts.reports));
    if (reports == nullptr) return;
    // Read before Clear, which drops the selection. It is kept by position, not by text: with
    // position 3 selected and two new rows it falls back to 0, as it does when nothing was
    // selected.
    int selected = reports->GetSelection();
    reports->Clear();
    for (const ReportRow& row : rows) {
        // The bit itself is stored in the pointer, so there is nothing to free, and a reader has
        // to cast it back instead of following it.
        reports->Append(row.text, reinterpret_cast<void*>(static_cast<uintptr_t>(row.bit)));
    }
    if (reports->GetCount() == 0) return;
    if (selected < 0 || selected >= static_cast<int>(reports->GetCount())) selected = 0;
    reports->SetSelection(selected);
}

// Messages are not held back here after the clean-up: OnDisplayFather checks m_cleanedUp itself,
// and OnDisplayList is called regardless.
void CDistributionDetailsBase::OnConsoleMessage(wxEvent& base) {
    auto& event = static_cast<ui::MessageEvent&>(base);
    switch (event.GetMessageNumber()) {
        case ID_THREAD_FATHER_QUERY_REPLY:
            BeforeAnswer(m_fatherThread.get());
            OnDisplayFather(reinterpret_cast<query_context*>(event.GetWParam()));
            break;
        case ID_THREAD_QUERY_REPLY:
            BeforeAnswer(m_sonsThread.get());
            OnDisplayList(reinterpret_cast<query_context*>(event.GetWParam()));
            break;
        case ID_THREAD_EXITED_REPLY:
            if (m_threadList) {
                RemoveFromThreadsList(m_threadList.get(), static_cast<int>(event.GetLParam()),
                                      static_cast<int>(event.GetWParam()));
            }
            break;
        default:
            event.Skip();
    }
}

void CDistributionDetailsBase::OnTimer(wxTimerEvent& event) {
    if (m_cleanedUp) return;
    // OnOwnTimer is asked last, so a window's own timers need ids other than the three in the
    // parts.
    const int id = event.GetId();
    if (id == m_parts.busyTimer) {
        StepBusyBar(m_busyBar, m_sonsArrived != FALSE, m_busyTimer, m_releaseTimer);
    } else if (id == m_parts.releaseTimer) {
        HideBusyBar(m_busyBar, GetDlgItem(m_parts.busyLabel));
        OnBusyReleased();
    } else if (id == m_parts.refreshTimer) {
        OnRefresh();
    } else if (!OnOwnTimer(id)) {
        event.Skip();
    }
}

// The sons list takes what the window grows or shrinks by, down to its
// first size; the Close button follows its corner and the controls under
// it its bottom edge.
void CDistributionDetailsBase::OnSize() {
    CScrollDialog::OnSize();
    // Resizes that come while the window is being built have no measures to start from.
    if (!m_initialised) return;
    const wxSize client = GetClientSize();
    const int dx = client.GetWidth() - m_lastClientSize.GetWidth();
    const int dy = client.GetHeight() - m_lastClientSize.GetHeight();
    m_lastClientSize = client;
    wxWindow* list = GetDlgItem(m_parts.sonsList);
    if (list == nullptr || (dx == 0 && dy == 0)) return;
    const wxRect rect = list->GetRect();
    const ListMove move =
        ComputeListMove({m_listWidth, m_listHeight, m_listRightMargin, m_listBottomMargin},
                        rect.GetWidth(), rect.GetHeight(), client.GetWidth() - rect.GetRight(),
                        client.GetHeight() - rect.GetBottom(), dx, dy);
    // From here on move is used, not dx and dy, because the list may take only part of the change;
    // the controls around it then keep their distance to it.
    list->SetSize(rect.GetWidth() + move.dx, rect.GetHeight() + move.dy);
    if (wxWindow* close = GetDlgItem(IDCANCEL)) {
        close->Move(close->GetPosition() + wxPoint(move.dx, move.dy));
    }
    for (int id = m_parts.belowListFirst; id <= m_parts.belowListLast; ++id) {
        if (wxWindow* control = GetDlgItem(id)) {
            control->Move(control->GetPosition() + wxPoint(0, move.dy));
        }
    }
}

void CDistributionDetailsBase::OnDropDown(wxCommandEvent&) {
    m_comboClosed = FALSE;
}

void CDistributionDetailsBase::OnCloseUp(wxCommandEvent&) {
    m_comboClosed = TRUE;
    if (wxWindow* view = GetDlgItem(m_parts.view)) view->SetFocus();
}

void CDistributionDetailsBase::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
        ShowHelpTopic(m_parts.helpTopic, this);
        return;
    }
    if (m_parts.refreshKey && event.GetKeyCode() == WXK_F5 && !event.HasAnyModifiers()) {
        OnRefresh();
        return;
    }
    // Without Skip the focused control would not get the key.
    event.Skip();
}

void CDistributionDetailsBase::OnCancel() {
    // Called while the window is still shown and its data still there. The destroy event that
    // comes later finds m_cleanedUp set and does nothing more.
    BeforeClose();
    Hide();
    CleanUp();
    EndDetailsWindow(m_threadInfo, this);
}

void CDistributionDetailsBase::OnDestroyWindow(wxWindowDestroyEvent& event) {
    // Destroy events of child windows propagate up to this handler; cleaning up on one of those
    // would end the threads of a window still in use.
    if (event.GetEventObject() == this && !m_cleanedUp) CleanUp();
    event.Skip();
}

void CDistributionDetailsBase::CleanUp() {
    if (m_cleanedUp) {
        Trace("CleanUp was already done");
        return;
    }
    // Set before the steps below, so a refresh or father answer that reaches the window during
    // them returns at once.
    m_cleanedUp = TRUE;
    ++m_cleanUps;
    StopWorkers();
    DropFatherData();
    if (m_threadList) {
        RemoveAllThreadsAndProcesses(m_threadList.get());
        m_threadList.reset();
    }
    EndDetailsQueryThread(m_fatherThread);
    EndDetailsQueryThread(m_sonsThread);
    DropSonsData();
}
