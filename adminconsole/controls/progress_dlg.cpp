/*
 * Shows the progress of work that runs on the user-interface thread. Create disables the owner and
 * shows the dialog, and DestroyWindow, which the destructor also calls, undoes both. OffsetPos and
 * StepIt go through SetPos, which serves waiting events before it moves the bar; a Cancel press
 * handled there stays in m_bCancel until CheckCancelButton collects it. position_ is kept as
 * given, and only the gauge gets a clamped value.
 */
#include "controls/progress_dlg.h"

#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "core/controls/progress_models.h"
#include "shell/thread_list.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"
#include "ui/stacking.h"

namespace {

// The gauge counts from 0: the range's positions are shifted by lower.
int GaugeValue(int position, int lower, int upper) {
    // For a range of 10 to 60, position 35 gives 25, 5 gives 0 and 99 gives 50. The inner max
    // keeps the bounds in order, as std::clamp requires, when upper is below lower.
    return std::clamp(position, lower, std::max(lower, upper)) - lower;
}

}  // namespace

bool CProgressBar::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                          long) {
    return wxGauge::Create(parent, id, 100, at, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
}

CProgressDlg::CProgressDlg(int captionId)
    : ui::Dialog(IDD), m_nCaptionID(captionId != 0 ? captionId : 162) {}

CProgressDlg::~CProgressDlg() {
    DestroyWindow();
}

BOOL CProgressDlg::Create(wxWindow* window) {
    // Without a window of the caller's, the window the work was started from
    // (never a window apart such as the help window); it is not made the
    // dialog's parent, since it may go while the dialog is up and would take
    // the dialog with it.
    wxWindow* parent = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
    if (parent != nullptr && parent->IsBeingDeleted()) parent = nullptr;
    wxWindow* owner = parent != nullptr ? parent : ui::OpeningWindow();
    // The parent is chosen only while no window exists yet; a later Create keeps the first one.
    if (GetHandle() == nullptr) SetParentWindow(parent);
    if (!CreateFromTemplate()) return FALSE;
    if (GetParent() == nullptr) ui::SetTransientFor(*this, owner);
    owner_ = owner;
    if (owner != nullptr) {
        // The work serves events while it runs, so an enabled owner could start the same work a
        // second time.
        owner->Disable();
        ui::CentreOverOwner(*this);
    }
    Show();
    return TRUE;
}

BOOL CProgressDlg::DestroyWindow() {
    // Enabled before the dialog hides, so that the owner can take the activation back; while it is
    // disabled the system would pick another window.
    if (wxWindow* owner = owner_.get()) owner->Enable();
    owner_ = nullptr;
    if (GetHandle() != nullptr && IsShown()) Hide();
    return TRUE;
}

BOOL CProgressDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The span is at least 1, so that an empty or reversed range still gives the gauge a valid
    // one.
    m_Progress.SetRange(std::max(m_nUpper - m_nLower, 1));
    m_Progress.SetValue(0);
    position_ = m_nLower;
    const char* caption = ui::Resources::FindString(m_nCaptionID);
    SetTitle(wxString::FromUTF8(caption != nullptr ? caption : ""));
    return TRUE;
}

void CProgressDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_PROGRESS, m_Progress);
}

void CProgressDlg::SetStatus(const CString& text) {
    if (wxWindow* status = GetDlgItem(IDC_STATUS)) status->SetLabel(text);
}

void CProgressDlg::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    // Before the dialog is made only the numbers are kept, and OnInitDialog applies them.
    if (m_Progress.GetHandle() != nullptr) {
        m_Progress.SetRange(std::max(upper - lower, 1));
        m_Progress.SetValue(GaugeValue(position_, lower, upper));
    }
}

int CProgressDlg::SetStep(int step) {
    int old = m_nStep;
    m_nStep = step;
    return old;
}

int CProgressDlg::SetPos(int position) {
    PumpWaitingMessages();
    // Read after the events are served, since a handler may have moved the position itself.
    int old = position_;
    position_ = position;
    if (m_Progress.GetHandle() != nullptr) {
        m_Progress.SetValue(GaugeValue(position, m_nLower, m_nUpper));
    }
    UpdatePercent(position);
    return old;
}

int CProgressDlg::OffsetPos(int delta) {
    return SetPos(position_ + delta);
}

// Does not stop at the upper end: eleven steps of 10 from 0 leave position_ at 110 while the gauge
// stays at 100.
int CProgressDlg::StepIt() {
    return SetPos(position_ + m_nStep);
}

// Reading clears the mark, so a press is reported once and the caller must act on that answer.
BOOL CProgressDlg::CheckCancelButton() {
    PumpWaitingMessages();
    BOOL pressed = m_bCancel;
    m_bCancel = FALSE;
    return pressed;
}

CString CProgressDlg::GetPercentText() const {
    wxWindow* percent = GetDlgItem(IDC_PERCENT);
    return percent != nullptr ? percent->GetLabel() : CString();
}

void CProgressDlg::UpdatePercent(int position) {
    wxWindow* percent = GetDlgItem(IDC_PERCENT);
    if (percent == nullptr) return;
    CString text = CString::Format("%d%c", ProgressPercent(position, m_nLower, m_nUpper), '%');
    // Set only when it changes, so that the label does not flicker.
    if (percent->GetLabel() != text) percent->SetLabel(text);
}
