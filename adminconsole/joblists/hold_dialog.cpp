/*
 * Asks for a hold date and time on the center's clock and refuses one that has passed.
 * Initialization reads the center's time and offset, derives the pickers' start from them and
 * notes a monotonic instant. OK joins the two pickers into one moment, converts it with the same
 * offset and compares it with the center's time plus the seconds elapsed.
 */
#include "joblists/hold_dialog.h"

#include <algorithm>

#include "baselib.h"
#include "core/joblists/dialog_rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/shared_dialogs.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kHoldControls[] = {
    {IDC_HOLD_NOTE, ControlKind::Static, "Note : set by center time.", true, 0, {7, 5, 255, 9}},
    {IDC_HOLD_LABEL, ControlKind::Static, "&Hold Until:", true, 1, {7, 21, 82, 8}},
    {IDC_HOLD_DATE, ControlKind::Static, "", true, 2, {90, 18, 72, 14}},
    {IDC_HOLD_TIME, ControlKind::Static, "", true, 3, {166, 18, 96, 14}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 4, {158, 34, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 5, {212, 34, 50, 14}},
};

constexpr ui::DialogTemplate kHoldTemplate{IDD_HOLD_DIALOG, "Hold Job", 269, 50, kHoldControls};

const bool g_registered = RegisterSharedDialog(kHoldTemplate);

const char* const kCaption = "Hold";

}  // namespace

// The template's style argument is ignored in favour of a drop-down calendar with four-digit
// years.
bool HoldDatePicker::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                            long) {
    return wxDatePickerCtrl::Create(parent, id, wxDefaultDateTime, at, size,
                                    wxDP_DROPDOWN | wxDP_SHOWCENTURY);
}

// Creation must succeed before the best size is asked for. The width is kept and the height only
// ever grows: a place 20 high with a best height of 34 becomes 34, while one 40 high stays 40.
bool HoldTimePicker::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                            long) {
    // The locale's time format: GTK's picker takes no format of its own.
    if (!wxTimePickerCtrl::Create(parent, id, wxDefaultDateTime, at, size, wxTP_DEFAULT)) {
        return false;
    }
    // Its text and spin buttons need their natural height to show both.
    SetSize(wxSize(size.GetWidth(), std::max(size.GetHeight(), GetBestSize().GetHeight())));
    return true;
}

CHoldDialog::CHoldDialog(wxWindow* parent) : ui::Dialog(IDD_HOLD_DIALOG, parent) {
    (void)g_registered;
}

void CHoldDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_HOLD_DATE, m_date);
    DDX_Control(&dx, IDC_HOLD_TIME, m_time);
    DDX_Text(&dx, IDC_HOLD_NOTE, m_note);
}

// Uses the connection given by the caller, else the console's own; with neither, the members keep
// their initial values. FALSE means no valid start time could be made, and the caller then closes
// the dialog.
BOOL CHoldDialog::InitDlg() {
    CCommunication* communication =
        m_pCommunication != nullptr ? m_pCommunication : GetCommunication();
    if (communication != nullptr) {
        m_centerTime = communication->GetControllerTime();
        m_centerMinutesFromGmt = communication->GetControllerMinutesFromGmt();
    }
    // Taken right after the center's clock is read, so that the elapsed seconds in OnOK count from
    // that reading.
    m_openedAt = std::chrono::steady_clock::now();
    m_note = HoldNoteText(m_centerMinutesFromGmt, m_centerDaylight);
    const wxDateTime start(HoldPickerStart(m_centerTime, m_centerMinutesFromGmt));
    if (!start.IsValid()) {
        CheckError(this, "System error: in setting time controls.\nCannot process command.",
                   kCaption, FALSE, MB_OK | MB_ICONINFORMATION, FALSE);
        return FALSE;
    }
    m_time.SetValue(start);
    m_date.SetValue(start);
    // ResetTime changes its object, hence the copy. With a start of 15:40 on the 3rd the lower
    // limit is 00:00 on the 3rd, so that day stays selectable; an hour already gone is caught in
    // OnOK.
    m_date.SetRange(wxDateTime(start).ResetTime(), wxDefaultDateTime);
    if (m_submitMode) {
        ReplaceWindowText("Hold Until:", "Submit And Hold Until:", IDC_HOLD_LABEL, this);
        SetTitle("Submit And Hold Job");
    }
    return TRUE;
}

BOOL CHoldDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (!InitDlg()) {
        new_dbg_str(kConsoleTraceMask, "CHoldDialog::OnInitDialog:: the time controls failed\n");
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // InitDlg has set m_note by now; this puts it into the note control.
    UpdateData(FALSE);
    m_time.SetFocus();
    // FALSE keeps the focus that was just set on the time picker.
    return FALSE;
}

void CHoldDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    wxDateTime chosen = m_date.GetValue();
    const wxDateTime time = m_time.GetValue();
    // The day comes from one picker and the clock time from the other: the 5th joined with
    // 14:30:00 gives the 5th at 14:30:00.
    if (chosen.IsValid() && time.IsValid()) {
        chosen.SetHour(time.GetHour());
        chosen.SetMinute(time.GetMinute());
        chosen.SetSecond(time.GetSecond());
    }
    const time_t hold =
        HoldTimeFromPickers(chosen.IsValid() ? chosen.GetTicks() : 0, m_centerMinutesFromGmt);
    const int64_t secondsOpen = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now() - m_openedAt)
                                    .count();
    // An invalid date was converted as 0 above, so it is tested first and never accepted. With a
    // center time of 1000 and 90 seconds open, a hold time of 1050 is already past.
    if (!chosen.IsValid() || HoldTimeHasPassed(hold, m_centerTime, secondsOpen)) {
        CheckError(this, "This time has already passed!\nCannot process command.", kCaption, FALSE,
                   MB_OK | MB_ICONINFORMATION, FALSE);
        m_time.SetFocus();
        return;
    }
    m_holdTime = static_cast<int>(hold);
    EndDialog(IDOK);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kHoldTemplate};
}  // namespace
