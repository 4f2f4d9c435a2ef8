/*
 * Builds the panes of the schedule dialog for running once, running on a schedule, continuous
 * update and the on-demand user and group lists. Each schedule bar swaps template placeholders for
 * real controls in OnInitDialog, then keeps its input in m_values and the chosen mode in
 * m_runOption. A radio click reads the controls, shows the ones for that option and updates
 * m_runOption. Validate reads the controls once more and refuses incomplete input with a message
 * and the focus on the field concerned. The two bars with daily times share CScheduleDailyList.
 */
#include "jobdef/schedule_bars.h"

#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <functional>

#include "baselib/debug.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "keytables.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

// The date and time entries are empty statics that only mark a place; OnInitDialog puts the real
// pickers there under the same ids.
constexpr ui::ControlSpec kRunOnceControls[] = {
    {IDC_BAR_GROUP, ControlKind::GroupBox, "Run Once", true, 0, {0, 0, 196, 136}},
    {IDC_RUN_IMMEDIATELY,
     ControlKind::AutoRadioButton,
     "Run &Immediately",
     true,
     1,
     {8, 14, 120, 11}},
    {IDC_RUN_ONCE_AT, ControlKind::AutoRadioButton, "Run &Once at:", false, 2, {8, 30, 60, 11}},
    {IDC_ONCE_DATE, ControlKind::Static, "", true, 3, {70, 28, 66, 14}},
    {IDC_ONCE_TIME, ControlKind::Static, "", true, 4, {140, 28, 50, 14}},
};

// Controls of different options share the same area: the days field, the daily time and the
// weekday box, for instance, all start at 86, 11. ApplyRadio shows one option's set at a time, so
// a control added here for one option also belongs among the ids it hides.
constexpr ui::ControlSpec kScheduledControls[] = {
    {IDC_BAR_GROUP, ControlKind::GroupBox, "Run Scheduled", true, 0, {0, 0, 196, 136}},
    {IDC_RUN_EVERY, ControlKind::AutoRadioButton, "Run &Every:", true, 1, {6, 13, 70, 11}},
    {IDC_RUN_DAILY, ControlKind::AutoRadioButton, "Run &Daily at:", false, 2, {6, 27, 70, 11}},
    {IDC_RUN_WEEKLY, ControlKind::AutoRadioButton, "Run &Weekly on:", false, 3, {6, 41, 70, 11}},
    {IDC_RUN_TRIGGER,
     ControlKind::AutoRadioButton,
     "Run on &Trigger File:",
     false,
     4,
     {6, 55, 80, 11}},
    {IDC_RUN_ON_DEMAND, ControlKind::AutoRadioButton, "Run &on Demand:", false, 5, {6, 69, 70, 11}},
    {IDC_INTERVAL_DAYS, ControlKind::NumberEdit, "", true, 6, {86, 11, 28, 12}},
    {IDC_INTERVAL_DAYS_LABEL, ControlKind::Static, "Days", true, 7, {117, 13, 40, 8}},
    {IDC_INTERVAL_HOURS, ControlKind::NumberEdit, "", true, 8, {86, 26, 28, 12}},
    {IDC_INTERVAL_HOURS_LABEL, ControlKind::Static, "Hours", true, 9, {117, 28, 40, 8}},
    {IDC_INTERVAL_MINUTES, ControlKind::NumberEdit, "", true, 10, {86, 41, 28, 12}},
    {IDC_INTERVAL_MINUTES_LABEL, ControlKind::Static, "Minutes", true, 11, {117, 43, 40, 8}},
    {IDC_DAILY_TIME, ControlKind::Static, "", true, 12, {86, 11, 50, 14}},
    {IDC_DAILY_LIST, ControlKind::List, "", true, 13, {86, 28, 84, 100}},
    {IDC_DAILY_ADD, ControlKind::OwnerDrawn, "", true, 14, {174, 28, 16, 16}},
    {IDC_DAILY_REMOVE, ControlKind::OwnerDrawn, "", true, 15, {174, 46, 16, 16}},
    {IDC_WEEKDAY, ControlKind::ComboBox, "", true, 16, {86, 11, 84, 14}},
    {IDC_WEEKLY_TIME, ControlKind::Static, "", true, 17, {86, 27, 50, 14}},
    {IDC_WEEKLY_LIST, ControlKind::List, "", true, 18, {86, 44, 84, 86}},
    {IDC_WEEKLY_ADD, ControlKind::OwnerDrawn, "", true, 19, {174, 44, 16, 16}},
    {IDC_WEEKLY_REMOVE, ControlKind::OwnerDrawn, "", true, 20, {174, 62, 16, 16}},
    {IDC_TRIGGER_CENTER_ONLY,
     ControlKind::AutoRadioButton,
     "Only on &Center",
     true,
     21,
     {86, 11, 106, 11}},
    {IDC_TRIGGER_EDGE_ONLY,
     ControlKind::AutoRadioButton,
     "Only on &Edge",
     false,
     22,
     {86, 22, 106, 11}},
    {IDC_TRIGGER_EDGE_AND_CENTER,
     ControlKind::AutoRadioButton,
     "On Edge &and Center",
     false,
     23,
     {86, 33, 106, 11}},
    {IDC_TRIGGER_EDGE_OR_CENTER,
     ControlKind::AutoRadioButton,
     "On Edge &or Center",
     false,
     24,
     {86, 44, 106, 11}},
    {IDC_CENTER_TRIGGER_LABEL,
     ControlKind::Static,
     "Center Trigger File:",
     true,
     25,
     {86, 57, 106, 8}},
    {IDC_CENTER_TRIGGER_FILE, ControlKind::Edit, "", true, 26, {86, 66, 106, 12}},
    {IDC_EDGE_TRIGGER_LABEL, ControlKind::Static, "Edge Trigger File:", true, 27, {86, 81, 106, 8}},
    {IDC_EDGE_TRIGGER_FILE, ControlKind::Edit, "", true, 28, {86, 90, 106, 12}},
    {IDC_EDGE_INTERVAL_LABEL,
     ControlKind::Static,
     "Edge Checks for Trigger File Every:",
     true,
     29,
     {86, 104, 106, 16}},  // two lines in the toolkit's font
    {IDC_EDGE_INTERVAL, ControlKind::NumberEdit, "", true, 30, {86, 121, 44, 12}},
    {IDC_EDGE_INTERVAL_UNIT, ControlKind::Static, "seconds", true, 31, {134, 123, 40, 8}},
    {IDC_RUN_AS_DEMANDING_USER,
     ControlKind::CheckBox,
     "R&un as Demanding User",
     true,
     32,
     {86, 11, 106, 11}},
};

// The interval and daily-list ids are those of the scheduled template, which lets
// ExchangeInterval, ShowInterval and the daily list code serve both bars. The daily time has an id
// of its own, which is passed to CScheduleDailyList::Init.
constexpr ui::ControlSpec kRealTimeControls[] = {
    {IDC_BAR_GROUP, ControlKind::GroupBox, "Reinitialization", true, 0, {0, 0, 196, 136}},
    {IDC_REINITIALIZE_EVERY,
     ControlKind::AutoRadioButton,
     "Reinitialize &Every:",
     true,
     1,
     {6, 13, 84, 11}},
    {IDC_REINITIALIZE_DAILY,
     ControlKind::AutoRadioButton,
     "Reinitialize &Daily at:",
     false,
     2,
     {6, 27, 84, 11}},
    {IDC_INTERVAL_DAYS, ControlKind::NumberEdit, "", true, 3, {92, 11, 28, 12}},
    {IDC_INTERVAL_DAYS_LABEL, ControlKind::Static, "Days", true, 4, {123, 13, 40, 8}},
    {IDC_INTERVAL_HOURS, ControlKind::NumberEdit, "", true, 5, {92, 26, 28, 12}},
    {IDC_INTERVAL_HOURS_LABEL, ControlKind::Static, "Hours", true, 6, {123, 28, 40, 8}},
    {IDC_INTERVAL_MINUTES, ControlKind::NumberEdit, "", true, 7, {92, 41, 28, 12}},
    {IDC_INTERVAL_MINUTES_LABEL, ControlKind::Static, "Minutes", true, 8, {123, 43, 40, 8}},
    {IDC_RT_DAILY_TIME, ControlKind::Static, "", true, 9, {92, 11, 50, 14}},
    {IDC_DAILY_LIST, ControlKind::List, "", true, 10, {92, 28, 78, 70}},
    {IDC_DAILY_ADD, ControlKind::OwnerDrawn, "", true, 11, {174, 28, 16, 16}},
    {IDC_DAILY_REMOVE, ControlKind::OwnerDrawn, "", true, 12, {174, 46, 16, 16}},
    {IDC_ABORT_AFTER_LABEL,
     ControlKind::Static,
     "&Abort instance if fails to complete within",
     true,
     13,
     {6, 104, 184, 8}},
    {IDC_ABORT_AFTER, ControlKind::NumberEdit, "", true, 14, {6, 115, 44, 12}},
    {-1,
     ControlKind::Static,
     "seconds from reinitialization schedule.",
     true,
     15,
     {54, 117, 138, 8}},
};

// The groups half repeats the users half 96 units lower: the users list at y 11 corresponds to the
// groups list at y 107.
constexpr ui::ControlSpec kOnDemandControls[] = {
    {-1, ControlKind::GroupBox, "Authorized &Users", true, 0, {0, 0, 86, 92}},
    {IDC_USERS_LIST, ControlKind::List, "", true, 1, {5, 11, 58, 76}},
    {IDC_USERS_ADD, ControlKind::OwnerDrawn, "", true, 2, {66, 11, 16, 16}},
    {IDC_USERS_REMOVE, ControlKind::OwnerDrawn, "", true, 3, {66, 29, 16, 16}},
    {-1, ControlKind::GroupBox, "Authorized &Groups", true, 4, {0, 96, 86, 92}},
    {IDC_GROUPS_LIST, ControlKind::List, "", true, 5, {5, 107, 58, 76}},
    {IDC_GROUPS_ADD, ControlKind::OwnerDrawn, "", true, 6, {66, 107, 16, 16}},
    {IDC_GROUPS_REMOVE, ControlKind::OwnerDrawn, "", true, 7, {66, 125, 16, 16}},
};

constexpr ui::DialogTemplate kRunOnceTemplate{IDD_SCHEDULE_RUN_ONCE, "", 196, 136,
                                              kRunOnceControls};
constexpr ui::DialogTemplate kScheduledTemplate{IDD_SCHEDULE_RUN_SCHEDULED, "", 196, 136,
                                                kScheduledControls};
constexpr ui::DialogTemplate kRealTimeTemplate{IDD_SCHEDULE_REAL_TIME, "", 196, 136,
                                               kRealTimeControls};
constexpr ui::DialogTemplate kOnDemandTemplate{IDD_SCHEDULE_ON_DEMAND, "", 86, 188,
                                               kOnDemandControls};

constexpr const char* kRunOnceCaption = "Schedule Run Once";
constexpr const char* kScheduledCaption = "Run Scheduled";
constexpr const char* kRealTimeCaption = "Continuous Update";

// A picker in the place of the template's placeholder of that id.
template <typename Picker>
Picker* ReplaceWithPicker(wxWindow* host, int id, long style) {
    // The placeholder's position and its place in the tab order pass to the picker, so it stays
    // alive until both are taken. It gives up its id before the picker receives it, so a lookup by
    // id never meets two windows and afterwards finds the picker. Null comes back when the
    // template has no such item.
    wxWindow* placeholder = FindDialogItem(host, id);
    if (placeholder == nullptr) return nullptr;
    // The toolkit's own width: its spin buttons do not shrink to a
    // template's.
    auto* picker = new Picker(host, wxID_ANY, wxDefaultDateTime, placeholder->GetPosition(),
                              wxDefaultSize, style);
    picker->MoveAfterInTabOrder(placeholder);
    placeholder->SetId(wxID_ANY);
    delete placeholder;
    picker->SetId(id);
    return picker;
}

// A stored time of 0 or less counts as unset and shows the present moment.
wxDateTime ToDateTime(time_t value) {
    return wxDateTime(value > 0 ? value : std::time(nullptr));
}

// The hour and minute of a time picker on the day of `base`.
time_t WithTimeOfDay(time_t base, const wxTimePickerCtrl* picker) {
    // Only the day comes from base, and the seconds are set to zero. A base of 09:15:42 and a
    // picker at 18:30 give 18:30:00 on the same day. With no picker the result is midnight of that
    // day.
    SYSTEMTIME fields;
    ConvertTimeToSystemTime(&base, fields);
    int hour = 0, minute = 0, second = 0;
    if (picker != nullptr) picker->GetTime(&hour, &minute, &second);
    fields.wHour = static_cast<uint16_t>(hour);
    fields.wMinute = static_cast<uint16_t>(minute);
    fields.wSecond = 0;
    time_t result = 0;
    ConvertSystemTimeToTime(fields, result);
    return result;
}

// An id the window lacks is passed over, so callers can loop over ids without testing them.
void ShowItem(wxWindow* host, int id, bool show) {
    if (wxWindow* item = FindDialogItem(host, id)) item->Show(show);
}

void EnableItem(wxWindow* host, int id, bool enable) {
    if (wxWindow* item = FindDialogItem(host, id)) item->Enable(enable);
}

void SetReadOnly(wxWindow* host, int id, bool readOnly) {
    // Items that are not text controls are left alone, as are absent ones.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(host, id)))
        edit->SetEditable(!readOnly);
}

void FocusAndSelect(wxWindow* host, int id) {
    wxWindow* item = FindDialogItem(host, id);
    if (item == nullptr) return;
    item->SetFocus();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item)) edit->SelectAll();
}

// The list's own rule shows its buttons whenever it is writable; here they
// also go when the list is hidden (a bar shows one option at a time) or
// `hidden` says so. Run after the list's own rule: the buttons follow the
// list in the window order.
void ButtonsFollowList(CSortListCtrl* list, std::initializer_list<CButtonST*> buttons,
                       std::function<bool()> hidden = {}) {
    for (CButtonST* button : buttons) {
        // The check runs on each UI update, so a button disappears soon after its list is hidden,
        // without the code that hides the list having to know about it. Skip passes the event on
        // to the other handlers.
        button->Bind(wxEVT_UPDATE_UI, [list, button, hidden](wxUpdateUIEvent& event) {
            event.Skip();
            if (!list->IsShown() || (hidden && hidden())) button->Hide();
        });
    }
}

void ExchangeInterval(ui::DataExchange& dx, int& days, int& hours, int& minutes,
                      const CString& caption) {
    // The length and range checks work together: five characters would allow 99999 days but the
    // range stops at 10000, and 75 minutes passes the two-character check yet is refused by the 0
    // to 59 range.
    DDX_TextInt(&dx, IDC_INTERVAL_DAYS, days);
    DDV_MaxCharsInt(&dx, days, 5);
    DDV_MinMaxIntField(&dx, days, 0, 10000, caption, IDC_INTERVAL_DAYS_LABEL);
    DDX_TextInt(&dx, IDC_INTERVAL_HOURS, hours);
    DDV_MaxCharsInt(&dx, hours, 2);
    DDV_MinMaxIntField(&dx, hours, 0, 23, caption, IDC_INTERVAL_HOURS_LABEL);
    DDX_TextInt(&dx, IDC_INTERVAL_MINUTES, minutes);
    DDV_MaxCharsInt(&dx, minutes, 2);
    DDV_MinMaxIntField(&dx, minutes, 0, 59, caption, IDC_INTERVAL_MINUTES_LABEL);
}

void ShowInterval(wxWindow* host, bool show) {
    for (int id : {IDC_INTERVAL_DAYS, IDC_INTERVAL_DAYS_LABEL, IDC_INTERVAL_HOURS,
                   IDC_INTERVAL_HOURS_LABEL, IDC_INTERVAL_MINUTES, IDC_INTERVAL_MINUTES_LABEL})
        ShowItem(host, id, show);
}

// Loading shows the stored time, or the present for an unset one. Saving replaces the time of day
// alone, on the day already in value, or on today when value is 0 or less.
void ExchangeTime(ui::DataExchange& dx, wxTimePickerCtrl* picker, time_t& value) {
    if (picker == nullptr) return;
    if (!dx.m_bSaveAndValidate)
        picker->SetValue(ToDateTime(value));
    else
        value = WithTimeOfDay(value > 0 ? value : std::time(nullptr), picker);
}

}  // namespace

// ---- Run once ----

CSchedulerRunOnceDialogBar::CSchedulerRunOnceDialogBar() : CScheduleModeBar(kRunOnceTemplate) {}

BOOL CSchedulerRunOnceDialogBar::OnInitDialog() {
    FunctionTrace trace("CSchedulerRunOnceDialogBar::OnInitDialog()");
    date_ =
        ReplaceWithPicker<wxDatePickerCtrl>(this, IDC_ONCE_DATE, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    time_ = ReplaceWithPicker<wxTimePickerCtrl>(this, IDC_ONCE_TIME, wxTP_DEFAULT);
    // The earliest day is derived from the center's clock converted to console time, and ResetTime
    // takes it back to midnight so that the present day itself stays selectable. Without a center
    // time, or in view-only mode, no range is set.
    if (!m_context.viewOnly && date_ != nullptr && m_context.center.controllerTime > 0) {
        time_t earliest = controller_to_console_time(m_context.center.controllerTime,
                                                     m_context.center.minutesFromGmt);
        wxDateTime day(earliest);
        date_->SetRange(day.ResetTime(), wxDefaultDateTime);
    }
    // The generic picker reads typed text itself and says nothing of a
    // text that is no date: it is checked when the text loses the focus.
    if (date_ != nullptr) {
        // The text field may sit directly in the picker or one level down inside a child, so both
        // are searched; the first one found is bound and ends the search.
        for (wxWindow* part : date_->GetChildren()) {
            wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(part);
            for (wxWindow* inner : part->GetChildren())
                if (text == nullptr) text = dynamic_cast<wxTextCtrl*>(inner);
            if (text == nullptr) continue;
            text->Bind(wxEVT_KILL_FOCUS, [this, text](wxFocusEvent& event) {
                event.Skip();
                OnUserstringOnceDate(text->GetValue());
            });
            break;
        }
    }
    // Radio 0 is immediate and 1 is the chosen time; any other stored option opens as immediate.
    m_values.radio = m_runOption == kScheduleRunOnce ? 1 : 0;
    Bind(wxEVT_RADIOBUTTON, &CSchedulerRunOnceDialogBar::OnRadio, this, IDC_RUN_ONCE_AT);
    Bind(wxEVT_RADIOBUTTON, &CSchedulerRunOnceDialogBar::OnRadio, this, IDC_RUN_IMMEDIATELY);
    // ApplyRadio starts by reading the controls into m_values, so they have to be filled from it
    // first; in the other order the stored time and radio would be overwritten with the controls'
    // initial state.
    UpdateData(FALSE);
    ApplyRadio();
    HandleView();
    return TRUE;
}

void CSchedulerRunOnceDialogBar::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_RUN_IMMEDIATELY, m_values.radio);
    if (!dx.m_bSaveAndValidate) {
        if (date_ != nullptr) date_->SetValue(ToDateTime(m_values.time));
        if (time_ != nullptr) time_->SetValue(ToDateTime(m_values.time));
    } else {
        // GetChosenTime combines the date picker's day with the time picker's hour and minute and
        // drops the seconds.
        m_values.time = GetChosenTime();
    }
}

time_t CSchedulerRunOnceDialogBar::GetChosenTime() const {
    wxDateTime day = date_ != nullptr ? date_->GetValue() : wxDateTime(m_values.time);
    // A date picker without a valid date falls back to the day last stored in m_values.
    if (!day.IsValid()) day = wxDateTime(m_values.time);
    return WithTimeOfDay(day.GetTicks(), time_);
}

void CSchedulerRunOnceDialogBar::OnRadio(wxCommandEvent&) {
    ApplyRadio();
}

// Keeps three things in step: the radio value read from the controls, the visibility of the two
// pickers and m_runOption.
void CSchedulerRunOnceDialogBar::ApplyRadio() {
    UpdateData(TRUE);
    bool once = m_values.radio == 1;
    if (date_ != nullptr) date_->Show(once);
    if (time_ != nullptr) time_->Show(once);
    m_runOption = once ? kScheduleRunOnce : kScheduleRunImmediately;
}

void CSchedulerRunOnceDialogBar::HandleView() {
    if (!m_context.viewOnly) return;
    for (int id : {IDC_RUN_ONCE_AT, IDC_ONCE_DATE, IDC_ONCE_TIME, IDC_RUN_IMMEDIATELY})
        EnableItem(this, id, false);
}

bool CSchedulerRunOnceDialogBar::Validate() {
    FunctionTrace trace("CSchedulerRunOnceDialogBar::Validate()");
    if (!UpdateData(TRUE)) return FALSE;
    if (m_values.radio != 1) return TRUE;
    // The chosen console time is converted to the center's clock before the comparison. Its
    // seconds are zero, so with the center at 10:15:30 a choice that converts to 10:15 is refused
    // and one that converts to 10:16 is accepted.
    time_t atCenter = console_to_controller_time(GetChosenTime(), m_context.center.minutesFromGmt);
    if (atCenter < m_context.center.controllerTime) {
        CheckError(this, "Scheduled time cannot be in the past!", kRunOnceCaption, FALSE,
                   MB_OK | MB_ICONERROR, FALSE);
        FocusAndSelect(this, IDC_ONCE_TIME);
        return FALSE;
    }
    return TRUE;
}

void CSchedulerRunOnceDialogBar::OnUserstringOnceDate(const CString& typed) {
    if (date_ == nullptr) return;
    wxDateTime parsed;
    wxString::const_iterator end;
    CString shown = date_->GetValue().IsValid() ? date_->GetValue().FormatDate() : CString();
    // Text equal to the date already shown needs no parsing. Otherwise ParseDate must consume the
    // whole text: a valid date followed by stray characters is refused too.
    if (typed == shown) return;
    if (parsed.ParseDate(typed, &end) && end == typed.end()) return;
    DisplayString(this, "Please enter a valid date", kRunOnceCaption, MB_OK | MB_ICONWARNING);
    // The typed text leaves the date as it was.
    date_->SetValue(date_->GetValue());
    date_->SetFocus();
}

// ---- Daily lists ----

void CScheduleDailyList::Init(wxWindow* bar, const ScheduleBarContext& context, int pickerId) {
    // m_list and both buttons must be set before this runs, and the picker must already have
    // replaced its placeholder, since it is looked up by id. m_gate decides whether the bar offers
    // a list of daily times or just one time.
    m_gate = context.center.IsDailyConvertVersion();
    m_picker = FindDialogItem(bar, pickerId);
    m_list->AttachButton(m_add, kSortListAdd, "start time");
    m_list->AttachButton(m_remove, kSortListRemove, "start time");
    ButtonsFollowList(m_list, {m_add, m_remove});
    if (m_gate) {
        m_list->SetListStyle(seLabelEdit | seToolTips);
        if (m_list->GetColumnCount() == 0) m_list->InsertColumn(0, "Start Time");
        m_list->SetColumnWidth(0, m_list->GetClientSize().x);
        m_list->DeleteAllItems();
        // Existing times can still be read in view-only mode, but beside a list the picker only
        // serves to add new ones, so it goes.
        if (context.viewOnly) {
            m_list->SetReadOnly();
            if (m_picker != nullptr) m_picker->Hide();
        }
    } else {
        m_list->ShowControl(FALSE);
        // One daily time remains, where the list was.
        if (m_picker != nullptr)
            MoveWindows(m_list->GetPosition().x - m_picker->GetPosition().x, 0, m_picker, bar);
    }
}

// Converts stored texts to the form the list shows; GetDailyList is the way back. The rows are
// emptied first, so stored and rows must not be the same array.
void CScheduleDailyList::SetDailyList(const CStringArray& stored, CStringArray& rows) {
    rows.Clear();
    for (const CString& text : stored) rows.Add(DailyStringToRow(text));
}

CStringArray CScheduleDailyList::GetDailyList(const CStringArray& rows) {
    CStringArray stored;
    for (const CString& row : rows) stored.Add(DailyRowToString(row));
    return stored;
}

void CScheduleDailyList::Add(const CString& row) {
    // The list is sorted again only when the row went in.
    if (m_list->Add(row)) m_list->Resort();
}

void CScheduleDailyList::RemoveSelected() {
    m_list->RemoveSelected();
}

// Reads the rows back from the control, so the result is in the order the list displays and
// includes edits made in place.
CStringArray CScheduleDailyList::Rows() const {
    CStringArray rows;
    for (long row = 0; row < m_list->GetItemCount(); ++row) rows.Add(m_list->GetItemText(row));
    return rows;
}

// The list needs both show and m_gate, so without the gate it stays hidden whatever the caller
// asks. The picker is controlled separately because it can be left out in view-only mode while the
// list remains.
void CScheduleDailyList::Show(BOOL show, BOOL showPicker) {
    if (m_picker != nullptr) m_picker->Show(showPicker != FALSE);
    m_list->ShowControl(show && m_gate);
}

namespace {

void FillDailyRows(CSortListCtrl& list, const CStringArray& rows) {
    list.DeleteAllItems();
    for (const CString& row : rows) {
        long item = list.InsertItem(list.GetItemCount(), row);
        (void)item;
    }
    list.Resort();
}

CString TimeText(const wxTimePickerCtrl* picker) {
    int hour = 0, minute = 0, second = 0;
    if (picker != nullptr) picker->GetTime(&hour, &minute, &second);
    // The zero padding, as in 07:05, makes alphabetical order the same as order by time; unpadded,
    // 9:30 would sort after 10:00.
    return CString::Format("%02d:%02d", hour, minute);
}

}  // namespace

// ---- Scheduled ----

// The weekly list shows the bar's entries: its rows are added and removed
// by the bar, never edited in place.
class CWeeklyListCtrl : public CSortListCtrl {
  protected:
    bool RowsEditable() const override { return false; }
};

CSchedulerRunScheduledDialogBar::CSchedulerRunScheduledDialogBar()
    : CScheduleModeBar(kScheduledTemplate) {}

BOOL CSchedulerRunScheduledDialogBar::OnInitDialog() {
    FunctionTrace trace("CSchedulerRunScheduledDialogBar::OnInitDialog()");
    // The pickers come first because daily_.Init finds the daily one by its id.
    dailyTime_ = ReplaceWithPicker<wxTimePickerCtrl>(this, IDC_DAILY_TIME, wxTP_DEFAULT);
    weeklyTime_ = ReplaceWithPicker<wxTimePickerCtrl>(this, IDC_WEEKLY_TIME, wxTP_DEFAULT);
    auto bindList = [this](int listId, int addId, int removeId, CSortListCtrl*& list,
                           CButtonST*& add, CButtonST*& remove) {
        // A list that is already set is kept, which is how the weekly list gets its own
        // CWeeklyListCtrl; a null one is given a plain CSortListCtrl.
        if (list == nullptr) list = new CSortListCtrl;
        add = new CButtonST;
        remove = new CButtonST;
        ui::DataExchange dx(this, FALSE);
        DDX_Control(&dx, listId, *list);
        DDX_Control(&dx, addId, *add);
        DDX_Control(&dx, removeId, *remove);
    };
    CButtonST* weeklyAdd = nullptr;
    CButtonST* weeklyRemove = nullptr;
    bindList(IDC_DAILY_LIST, IDC_DAILY_ADD, IDC_DAILY_REMOVE, daily_.m_list, daily_.m_add,
             daily_.m_remove);
    weekly_ = new CWeeklyListCtrl;
    bindList(IDC_WEEKLY_LIST, IDC_WEEKLY_ADD, IDC_WEEKLY_REMOVE, weekly_, weeklyAdd, weeklyRemove);
    weekday_ = dynamic_cast<wxComboBox*>(FindDialogItem(this, IDC_WEEKDAY));
    if (weekday_ != nullptr) {
        weekday_->SetWindowStyleFlag(weekday_->GetWindowStyleFlag() | wxCB_READONLY);
        // The names are appended in day order, so a position in the box equals the day number that
        // CScheduleList uses.
        for (int day = 0; day < 7; ++day) weekday_->Append(CScheduleList(day, 0, 0).GetDayName());
    }

    // The weekly list.
    weekly_->SetListStyle(seToolTips);
    weekly_->InsertColumn(0, "Day");
    weekly_->InsertColumn(1, "Hour");
    int half = weekly_->GetClientSize().x / 2;
    weekly_->SetColumnWidth(0, half);
    weekly_->SetColumnWidth(1, half);
    weekly_->AttachButton(weeklyAdd, kSortListAdd, "day and start time");
    weekly_->AttachButton(weeklyRemove, kSortListRemove, "day and start time");
    // Nothing here makes the weekly list read-only in view-only mode, so the extra condition is
    // what hides its two buttons then.
    ButtonsFollowList(weekly_, {weeklyAdd, weeklyRemove},
                      [this] { return m_context.viewOnly != FALSE; });
    FillWeeklyRows();
    if (m_context.viewOnly)
        for (int id : {IDC_WEEKLY_TIME, IDC_WEEKDAY, IDC_WEEKLY_ADD, IDC_WEEKLY_REMOVE})
            ShowItem(this, id, false);
    if (weekly_->GetItemCount() > 0) {
        weekly_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        weekly_->SetFocus();
    }

    daily_.Init(this, m_context, IDC_DAILY_TIME);
    // The list must hold the stored rows before ApplyRadio runs below: its UpdateData(TRUE)
    // replaces m_values.dailyRows with whatever the list contains, so an unfilled list would lose
    // them.
    FillDailyRows(*daily_.m_list, m_values.dailyRows);

    // The weekday box starts at the center's present day, or the console's when the center's time
    // is not set.
    time_t center =
        m_context.center.controllerTime > 0 ? m_context.center.controllerTime : std::time(nullptr);
    SYSTEMTIME today;
    ConvertTimeToSystemTime(&center, today);
    // wDayOfWeek counts from Sunday as 0, so this picks the right entry as long as CScheduleList
    // numbers its days the same way.
    if (weekday_ != nullptr) weekday_->SetSelection(today.wDayOfWeek);

    // A distribution has just the center's trigger file, so its trigger options between the two
    // bounds open as kScheduleRunTriggerCenter; the comparison relies on the numeric order of
    // these options. For example, kScheduleRunTriggerBoth becomes kScheduleRunTriggerCenter for a
    // distribution and stays as it is otherwise.
    int option = m_context.isDistribution && m_runOption >= kScheduleRunTriggerCenter &&
                         m_runOption <= kScheduleRunTriggerBoth
                     ? kScheduleRunTriggerCenter
                     : m_runOption;
    m_values.radio = ScheduledRadioForOption(m_runOption, m_qmtConsole);
    m_values.triggerRadio = TriggerRadioForOption(option);
    if (m_qmtConsole) ShowItem(this, IDC_RUN_ON_DEMAND, false);

    // This form of Bind covers a whole range of ids, ends included, so the numbers of the ids
    // decide which radio buttons reach the handler. Renumbering one out of the range would
    // disconnect it.
    Bind(wxEVT_RADIOBUTTON, &CSchedulerRunScheduledDialogBar::OnRadio, this, IDC_RUN_DAILY,
         IDC_RUN_ON_DEMAND);
    Bind(wxEVT_RADIOBUTTON, &CSchedulerRunScheduledDialogBar::OnTrigger, this,
         IDC_TRIGGER_CENTER_ONLY, IDC_TRIGGER_EDGE_OR_CENTER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSchedIn(); }, IDC_WEEKLY_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnWeeklyRemove(); }, IDC_WEEKLY_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonDailyAdd(); }, IDC_DAILY_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonDailyRemove(); }, IDC_DAILY_REMOVE);
    // Delete removes the selected weekly rows, as the remove button does
    // (the rows are the bar's entries, so the list's own Delete does not).
    // Bound after the list's own key handler, so it comes first.
    weekly_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers() && !m_context.viewOnly)
            OnWeeklyRemove();
        else
            event.Skip();
    });

    UpdateData(FALSE);
    ApplyRadio();
    HandleView();
    ReplaceWindowChildrenTextJ5ToQMT(this);
    if (m_context.isDistribution) {
        wxWindow* level = FindDialogItem(this, IDC_TRIGGER_EDGE_AND_CENTER);
        wxWindow* label = FindDialogItem(this, IDC_CENTER_TRIGGER_LABEL);
        if (level != nullptr && label != nullptr) {
            // Moves the center's file label and field up to the row of a radio button that
            // ApplyTrigger hides for a distribution. In template units the shift is 33 - 57 = -24,
            // so the label goes from 57 to 33 and the field from 66 to 42.
            int dy = level->GetPosition().y - label->GetPosition().y;
            MoveWindows(0, dy, std::vector<int>{IDC_CENTER_TRIGGER_LABEL, IDC_CENTER_TRIGGER_FILE},
                        this);
        }
    }
    if (!m_context.center.Is2015()) {
        m_values.runAsDemandingUser = 1;
        ShowItem(this, IDC_RUN_AS_DEMANDING_USER, false);
    }
    return TRUE;
}

void CSchedulerRunScheduledDialogBar::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_RUN_EVERY, m_values.radio);
    ExchangeInterval(dx, m_values.days, m_values.hours, m_values.minutes, kScheduledCaption);
    DDX_Radio(&dx, IDC_TRIGGER_CENTER_ONLY, m_values.triggerRadio);
    DDX_Text(&dx, IDC_CENTER_TRIGGER_FILE, m_values.triggerFile);
    DDX_Text(&dx, IDC_EDGE_TRIGGER_FILE, m_values.satelliteTriggerFile);
    DDX_TextInt(&dx, IDC_EDGE_INTERVAL, m_values.satelliteCheckInterval);
    // Nine digits allow at most 999999999, which still fits in an int.
    DDV_MaxCharsInt(&dx, m_values.satelliteCheckInterval, 9);
    DDV_MinMaxIntField(&dx, m_values.satelliteCheckInterval, 0, 2147483646, kScheduledCaption,
                       IDC_EDGE_INTERVAL_LABEL);
    DDX_Check(&dx, IDC_RUN_AS_DEMANDING_USER, m_values.runAsDemandingUser);
    ExchangeTime(dx, dailyTime_, m_values.dailyTime);
    ExchangeTime(dx, weeklyTime_, m_values.weeklyTime);
    // Rows travel here only when saving; loading them into the list is left to FillDailyRows in
    // OnInitDialog. The null test covers an exchange before the list is created.
    if (dx.m_bSaveAndValidate && daily_.m_list != nullptr) m_values.dailyRows = daily_.Rows();
}

// Row n shows entry n, and OnWeeklyRemove relies on it when it uses the row number as an index
// into the entries. The list is rebuilt whole after a change, which keeps the two in step but
// clears the selection.
void CSchedulerRunScheduledDialogBar::FillWeeklyRows() {
    weekly_->DeleteAllItems();
    for (const CScheduleList& entry : m_values.weekly.Entries()) {
        long row = weekly_->InsertItem(weekly_->GetItemCount(), entry.GetDayName());
        weekly_->SetItem(row, 1, entry.GetTimeText());
    }
}

void CSchedulerRunScheduledDialogBar::OnRadio(wxCommandEvent&) {
    ApplyRadio();
}

// Everything belonging to a single option is hidden first, then the switch shows the set for the
// chosen one, so no branch needs to know what was shown before. The branches also settle
// m_runOption; for the trigger option that is left to ApplyTrigger.
void CSchedulerRunScheduledDialogBar::ApplyRadio() {
    FunctionTrace trace("CSchedulerRunScheduledDialogBar::OnRadio()");
    UpdateData(TRUE);
    ShowInterval(this, false);
    daily_.Show(FALSE, FALSE);
    for (int id : {IDC_WEEKDAY, IDC_WEEKLY_TIME, IDC_WEEKLY_LIST, IDC_WEEKLY_ADD, IDC_WEEKLY_REMOVE,
                   IDC_TRIGGER_CENTER_ONLY, IDC_TRIGGER_EDGE_ONLY, IDC_TRIGGER_EDGE_AND_CENTER,
                   IDC_TRIGGER_EDGE_OR_CENTER, IDC_CENTER_TRIGGER_LABEL, IDC_CENTER_TRIGGER_FILE,
                   IDC_EDGE_TRIGGER_LABEL, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL_LABEL,
                   IDC_EDGE_INTERVAL, IDC_EDGE_INTERVAL_UNIT, IDC_RUN_AS_DEMANDING_USER})
        ShowItem(this, id, false);
    const ScheduleCenter& center = m_context.center;
    // Under this condition the authorized lists are switched off on each pass and come back on
    // only in the on-demand branch below. The callback may be unset, so it is tested before each
    // call.
    if (!center.Is2015() && !m_qmtConsole && m_onAuthorizedLists) m_onAuthorizedLists(FALSE);
    switch (m_values.radio) {
        case 1:
            // The picker is left out only beside a list in view-only mode. Where a single daily
            // time is used, the picker is the sole display of that time and stays visible.
            daily_.Show(TRUE, !(daily_.m_gate && m_context.viewOnly));
            m_runOption = kScheduleRunDaily;
            break;
        case 2:
            // View-only mode shows the list without the controls that add to it or remove from it.
            for (int id :
                 {IDC_WEEKLY_LIST, IDC_WEEKLY_ADD, IDC_WEEKLY_REMOVE, IDC_WEEKDAY, IDC_WEEKLY_TIME})
                ShowItem(this, id, !(m_context.viewOnly && id != IDC_WEEKLY_LIST));
            m_runOption = kScheduleRunWeekly;
            break;
        case 3:
            for (int id :
                 {IDC_TRIGGER_CENTER_ONLY, IDC_TRIGGER_EDGE_ONLY, IDC_TRIGGER_EDGE_AND_CENTER,
                  IDC_TRIGGER_EDGE_OR_CENTER, IDC_CENTER_TRIGGER_LABEL, IDC_CENTER_TRIGGER_FILE,
                  IDC_EDGE_TRIGGER_LABEL, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL_LABEL,
                  IDC_EDGE_INTERVAL, IDC_EDGE_INTERVAL_UNIT})
                ShowItem(this, id, true);
            // UpdateData(FALSE) has to put the new trigger radio on screen before ApplyTrigger,
            // which begins by reading the controls and would otherwise bring back the old choice.
            m_values.triggerRadio = TriggerRadioForOption(
                m_context.isDistribution ? kScheduleRunTriggerCenter : m_runOption);
            UpdateData(FALSE);
            ApplyTrigger();
            break;
        case 4:
            m_runOption = kScheduleRunOnDemand;
            ShowItem(this, IDC_RUN_AS_DEMANDING_USER, true);
            if (!center.Is2015()) {
                m_values.runAsDemandingUser = 1;
                ShowItem(this, IDC_RUN_AS_DEMANDING_USER, false);
                if (!m_qmtConsole && center.Is2008() && m_onAuthorizedLists)
                    m_onAuthorizedLists(TRUE);
            }
            break;
        default:
            ShowInterval(this, true);
            m_runOption = kScheduleRunEvery;
            break;
    }
    Layout();
}

void CSchedulerRunScheduledDialogBar::OnTrigger(wxCommandEvent&) {
    ApplyTrigger();
}

void CSchedulerRunScheduledDialogBar::ApplyTrigger() {
    UpdateData(TRUE);
    // All three fields are locked first and then the needed ones released, so no field stays
    // writable from the previous choice. In view-only mode the release does nothing.
    for (int id : {IDC_CENTER_TRIGGER_FILE, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL})
        SetReadOnly(this, id, true);
    auto writable = [this](std::initializer_list<int> ids) {
        if (m_context.viewOnly) return;
        for (int id : ids) SetReadOnly(this, id, false);
    };
    // The trigger radios run 0 center, 1 edge, 2 both and 3 either; the last two need the same
    // fields and differ only in the option stored.
    switch (m_values.triggerRadio) {
        case 1:
            writable({IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL});
            m_runOption = kScheduleRunTriggerEdge;
            break;
        case 2:
            writable({IDC_CENTER_TRIGGER_FILE, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL});
            m_runOption = kScheduleRunTriggerBoth;
            break;
        case 3:
            writable({IDC_CENTER_TRIGGER_FILE, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL});
            m_runOption = kScheduleRunTriggerEither;
            break;
        default:
            writable({IDC_CENTER_TRIGGER_FILE});
            m_runOption = kScheduleRunTriggerCenter;
            // A distribution has only the trigger file on the center.
            if (m_context.isDistribution)
                for (int id :
                     {IDC_EDGE_TRIGGER_LABEL, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL_LABEL,
                      IDC_EDGE_INTERVAL, IDC_EDGE_INTERVAL_UNIT, IDC_TRIGGER_EDGE_ONLY,
                      IDC_TRIGGER_EDGE_AND_CENTER, IDC_TRIGGER_EDGE_OR_CENTER})
                    ShowItem(this, id, false);
            break;
    }
}

void CSchedulerRunScheduledDialogBar::HandleView() {
    if (!m_context.viewOnly) return;
    // Text fields are made read-only and not disabled, so their contents can still be selected and
    // copied; the radio buttons and labels are disabled. The weekly list is in neither group and
    // stays usable for scrolling.
    for (int id : {IDC_INTERVAL_DAYS, IDC_INTERVAL_HOURS, IDC_INTERVAL_MINUTES,
                   IDC_CENTER_TRIGGER_FILE, IDC_EDGE_TRIGGER_FILE, IDC_EDGE_INTERVAL})
        SetReadOnly(this, id, true);
    daily_.m_list->SetReadOnly();
    for (int id : {IDC_INTERVAL_DAYS_LABEL,
                   IDC_INTERVAL_HOURS_LABEL,
                   IDC_INTERVAL_MINUTES_LABEL,
                   IDC_DAILY_TIME,
                   IDC_WEEKLY_TIME,
                   IDC_WEEKDAY,
                   IDC_WEEKLY_ADD,
                   IDC_WEEKLY_REMOVE,
                   IDC_RUN_EVERY,
                   IDC_RUN_DAILY,
                   IDC_RUN_WEEKLY,
                   IDC_RUN_TRIGGER,
                   IDC_RUN_ON_DEMAND,
                   IDC_TRIGGER_CENTER_ONLY,
                   IDC_TRIGGER_EDGE_ONLY,
                   IDC_TRIGGER_EDGE_AND_CENTER,
                   IDC_TRIGGER_EDGE_OR_CENTER,
                   IDC_CENTER_TRIGGER_LABEL,
                   IDC_EDGE_TRIGGER_LABEL,
                   IDC_EDGE_INTERVAL_LABEL,
                   IDC_RUN_AS_DEMANDING_USER})
        EnableItem(this, id, false);
}

bool CSchedulerRunScheduledDialogBar::Validate() {
    FunctionTrace trace("CSchedulerRunScheduledDialogBar::Validate()");
    if (!UpdateData(TRUE)) return FALSE;
    // Shows the message, moves the focus to the control concerned and returns FALSE, so a check
    // can refuse in one statement.
    auto refuse = [this](const CString& text, const CString& caption, int focusId) {
        CheckError(this, text, caption, FALSE, MB_OK | MB_ICONERROR, FALSE);
        FocusAndSelect(this, focusId);
        return FALSE;
    };
    auto missingFile = [this](int editId) {
        CheckError(this, IDS_TRIGGER_FILE_NEEDED, kScheduledCaption, FALSE, MB_OK | MB_ICONERROR,
                   FALSE);
        FocusAndSelect(this, editId);
        return FALSE;
    };
    switch (m_values.radio) {
        case 1:
            // Without m_gate no list is offered, so an empty one is no reason to refuse.
            if (daily_.m_gate && m_values.dailyRows.empty())
                return refuse("Daily schedule start time list is empty!", CString(), IDC_DAILY_ADD);
            return TRUE;
        case 2:
            if (m_values.weekly.Entries().empty())
                return refuse("Weekly schedule list is empty!", CString(), IDC_WEEKLY_ADD);
            return TRUE;
        case 3: {
            // Radio 0 needs the center's file, 1 the edge's, and 2 and 3 both: with 1, centerFile
            // is false and edgeFile is true, so an empty center file is accepted.
            bool centerFile = m_values.triggerRadio != 1;
            bool edgeFile = m_values.triggerRadio != 0;
            if (centerFile && m_values.triggerFile.empty())
                return missingFile(IDC_CENTER_TRIGGER_FILE);
            if (edgeFile && m_values.satelliteTriggerFile.empty())
                return missingFile(IDC_EDGE_TRIGGER_FILE);
            if (edgeFile && m_values.satelliteCheckInterval < 0)
                return refuse("Illegal intervals string", kScheduledCaption, IDC_EDGE_INTERVAL);
            return TRUE;
        }
        default:
            return TRUE;
    }
}

void CSchedulerRunScheduledDialogBar::OnSchedIn() {
    FunctionTrace trace("CSchedulerRunScheduledDialogBar::OnSchedIn()");
    UpdateData(TRUE);
    int hour = 0, minute = 0, second = 0;
    if (weeklyTime_ != nullptr) weeklyTime_->GetTime(&hour, &minute, &second);
    // The day is found by matching the displayed name and not the position in the box. A negative
    // index, as when there is no box, becomes day 0 below.
    int day = weekday_ != nullptr
                  ? CScheduleList::GetDayIndex(weekday_->GetStringSelection().utf8_str().data())
                  : -1;
    if (day < 0) day = 0;
    CScheduleList entry(day, hour, minute);
    // When the entry is refused, the warning names its day and time, and the displayed list is
    // left as it is.
    if (!m_values.weekly.Add(entry)) {
        CheckError(this, GuiFormat(36, entry.GetDayName() + ", " + entry.GetTimeText()),
                   kScheduledCaption, FALSE, MB_OK | MB_ICONWARNING, FALSE);
        return;
    }
    FillWeeklyRows();
}

void CSchedulerRunScheduledDialogBar::OnWeeklyRemove() {
    // Goes from the last row to the first because RemoveAt shifts the entries behind it: with rows
    // 1 and 3 selected, removing 3 first leaves 1 valid, while the other way round entry 3 would
    // have become 2.
    for (long row = weekly_->GetItemCount() - 1; row >= 0; --row)
        if (weekly_->GetItemState(row, wxLIST_STATE_SELECTED)) m_values.weekly.RemoveAt(row);
    FillWeeklyRows();
}

void CSchedulerRunScheduledDialogBar::OnButtonDailyAdd() {
    UpdateData(TRUE);
    daily_.Add(TimeText(dailyTime_));
    // Adding changes only the control, so the rows are read back at once to keep m_values in step
    // with it.
    m_values.dailyRows = daily_.Rows();
}

void CSchedulerRunScheduledDialogBar::OnButtonDailyRemove() {
    daily_.RemoveSelected();
    m_values.dailyRows = daily_.Rows();
}

// ---- Continuous update ----

CSchedulerRealTimeDialogBar::CSchedulerRealTimeDialogBar() : CScheduleModeBar(kRealTimeTemplate) {}

BOOL CSchedulerRealTimeDialogBar::OnInitDialog() {
    FunctionTrace trace("CSchedulerRealTimeDialogBar::OnInitDialog()");
    dailyTime_ = ReplaceWithPicker<wxTimePickerCtrl>(this, IDC_RT_DAILY_TIME, wxTP_DEFAULT);
    daily_.m_list = new CSortListCtrl;
    daily_.m_add = new CButtonST;
    daily_.m_remove = new CButtonST;
    {
        ui::DataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_DAILY_LIST, *daily_.m_list);
        DDX_Control(&dx, IDC_DAILY_ADD, *daily_.m_add);
        DDX_Control(&dx, IDC_DAILY_REMOVE, *daily_.m_remove);
    }
    daily_.Init(this, m_context, IDC_RT_DAILY_TIME);
    // Filled before ApplyRadio, whose read-back would otherwise replace the stored rows with an
    // empty list.
    FillDailyRows(*daily_.m_list, m_values.dailyRows);
    // This bar knows two modes; any stored option but daily opens as an interval, and ApplyRadio
    // then writes kScheduleRunEvery into m_runOption.
    m_values.radio = m_runOption == kScheduleRunDaily ? 1 : 0;
    Bind(wxEVT_RADIOBUTTON, &CSchedulerRealTimeDialogBar::OnRadioSync, this, IDC_REINITIALIZE_EVERY,
         IDC_REINITIALIZE_DAILY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonDailyAdd(); }, IDC_DAILY_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonDailyRemove(); }, IDC_DAILY_REMOVE);
    UpdateData(FALSE);
    ApplyRadio();
    HandleView();
    return TRUE;
}

void CSchedulerRealTimeDialogBar::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_REINITIALIZE_EVERY, m_values.radio);
    ExchangeInterval(dx, m_values.days, m_values.hours, m_values.minutes, kRealTimeCaption);
    // The abort limit is exchanged whichever radio is chosen, since ApplyRadio never hides its
    // field.
    DDX_TextInt(&dx, IDC_ABORT_AFTER, m_values.abortAfterSeconds);
    DDV_MaxCharsInt(&dx, m_values.abortAfterSeconds, 9);
    DDV_MinMaxIntField(&dx, m_values.abortAfterSeconds, 0, 2147483646, kRealTimeCaption,
                       IDC_ABORT_AFTER_LABEL);
    ExchangeTime(dx, dailyTime_, m_values.dailyTime);
    if (dx.m_bSaveAndValidate && daily_.m_list != nullptr) m_values.dailyRows = daily_.Rows();
}

void CSchedulerRealTimeDialogBar::OnRadioSync(wxCommandEvent&) {
    ApplyRadio();
}

void CSchedulerRealTimeDialogBar::ApplyRadio() {
    UpdateData(TRUE);
    // Both sets are hidden before one is shown, because the interval and daily controls occupy the
    // same area of the template.
    ShowInterval(this, false);
    daily_.Show(FALSE, FALSE);
    if (m_values.radio == 1) {
        m_runOption = kScheduleRunDaily;
        daily_.Show(TRUE, !(daily_.m_gate && m_context.viewOnly));
    } else {
        ShowInterval(this, true);
        m_runOption = kScheduleRunEvery;
    }
}

void CSchedulerRealTimeDialogBar::HandleView() {
    if (!m_context.viewOnly) return;
    for (int id : {IDC_INTERVAL_DAYS, IDC_INTERVAL_HOURS, IDC_INTERVAL_MINUTES, IDC_ABORT_AFTER})
        SetReadOnly(this, id, true);
    for (int id : {IDC_INTERVAL_DAYS_LABEL, IDC_INTERVAL_HOURS_LABEL, IDC_INTERVAL_MINUTES_LABEL,
                   IDC_RT_DAILY_TIME, IDC_REINITIALIZE_DAILY, IDC_REINITIALIZE_EVERY})
        EnableItem(this, id, false);
    daily_.m_list->SetReadOnly();
}

bool CSchedulerRealTimeDialogBar::Validate() {
    FunctionTrace trace("CSchedulerRealTimeDialogBar::Validate()");
    if (!UpdateData(TRUE)) return FALSE;
    // The daily list is checked only where m_gate offers it; the number fields have already been
    // checked by UpdateData.
    if (m_values.radio == 1 && daily_.m_gate && m_values.dailyRows.empty()) {
        CheckError(this, "Daily schedule start time list is empty!", CString(), FALSE,
                   MB_OK | MB_ICONERROR, FALSE);
        FocusAndSelect(this, IDC_DAILY_ADD);
        return FALSE;
    }
    return TRUE;
}

void CSchedulerRealTimeDialogBar::OnButtonDailyAdd() {
    UpdateData(TRUE);
    daily_.Add(TimeText(dailyTime_));
    m_values.dailyRows = daily_.Rows();
}

void CSchedulerRealTimeDialogBar::OnButtonDailyRemove() {
    // The rows left in the control replace the stored ones, so a removed time is gone from
    // m_values at once.
    daily_.RemoveSelected();
    m_values.dailyRows = daily_.Rows();
}

// ---- On demand ----

CSchedulerOnDemandBar::CSchedulerOnDemandBar() : CTabPageES(kOnDemandTemplate) {}

BOOL CSchedulerOnDemandBar::OnInitDialog() {
    FunctionTrace trace("CSchedulerOnDemandBar::OnInitDialog()");
    users_ = new CSortListCtrl;
    groups_ = new CSortListCtrl;
    auto* usersAdd = new CButtonST;
    auto* usersRemove = new CButtonST;
    auto* groupsAdd = new CButtonST;
    auto* groupsRemove = new CButtonST;
    {
        ui::DataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_USERS_LIST, *users_);
        DDX_Control(&dx, IDC_USERS_ADD, *usersAdd);
        DDX_Control(&dx, IDC_USERS_REMOVE, *usersRemove);
        DDX_Control(&dx, IDC_GROUPS_LIST, *groups_);
        DDX_Control(&dx, IDC_GROUPS_ADD, *groupsAdd);
        DDX_Control(&dx, IDC_GROUPS_REMOVE, *groupsRemove);
    }
    struct Side {
        CSortListCtrl* list;
        const char* column;
        const CStringArray* names;
        CButtonST* add;
        CButtonST* remove;
        const char* noun;
    };
    // Both halves of the page go through the same setup; the table holds what differs between
    // users and groups, down to the noun handed to the buttons.
    for (const Side& side : {Side{users_, "Users List", &m_users, usersAdd, usersRemove,
                                  "a user from the authorized users list"},
                             Side{groups_, "Groups List", &m_groups, groupsAdd, groupsRemove,
                                  "a group from the authorized groups list"}}) {
        side.list->SetListStyle(seLabelEdit);
        side.list->InsertColumn(0, side.column);
        side.list->SetColumnWidth(0, side.list->GetClientSize().x);
        for (const CString& name : *side.names) {
            long row = side.list->InsertItem(side.list->GetItemCount(), name);
            GUI_ASSERT_RET(row >= 0, FALSE);
        }
        side.list->AttachButton(side.remove, kSortListRemove, side.noun);
        side.list->AttachButton(side.add, kSortListAdd, side.noun);
    }
    // Enter inside a list is the list's: neither the next control's (as in
    // other pages) nor the OK button's. Bound after the page's own key
    // handler, so it comes first.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
            HoldsFocus()) {
            // Without Skip the event counts as handled, so neither the page nor the dialog acts on
            // Enter. DoAllowNextEvent tells wxWidgets to produce the ordinary key event all the
            // same, which is how the list still receives it.
            event.DoAllowNextEvent();
            return;
        }
        event.Skip();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(users_); }, IDC_USERS_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { users_->RemoveSelected(); }, IDC_USERS_REMOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(groups_); }, IDC_GROUPS_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { groups_->RemoveSelected(); }, IDC_GROUPS_REMOVE);
    if (m_viewOnly) {
        users_->SetReadOnly();
        groups_->SetReadOnly();
        std::vector<wxWindow*> lists{users_, groups_};
        EnableWindowChildren(this, FALSE, nullptr, &lists);
    }
    return TRUE;
}

BOOL CSchedulerOnDemandBar::HoldsFocus() const {
    // Walks up from the focused window, so focus on a child of a list, such as its label editor,
    // counts as the list's. The walk ends at this page; focus elsewhere or nowhere gives FALSE.
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent()) {
        if (focus == users_ || focus == groups_) return TRUE;
        if (focus == this) break;
    }
    return FALSE;
}

void CSchedulerOnDemandBar::OnAdd(CSortListCtrl* list) {
    list->SetFocus();
    // The new row starts out empty; GetOnDemandLists leaves out rows that stay empty.
    list->Add(CString());
}

void CSchedulerOnDemandBar::AllowEditing(BOOL allow) {
    // A call that comes before the lists or the window exist is logged and has no effect, so a
    // caller has to repeat it once the page is created.
    if (users_ == nullptr || groups_ == nullptr || GetHandle() == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CSchedulerOnDemandBar::AllowEditing() - no lists yet\n");
        return;
    }
    if (allow) {
        // A view-only page can be locked here but never unlocked.
        if (m_viewOnly) return;
        users_->EnableControl(TRUE);
        groups_->EnableControl(TRUE);
        users_->RemoveListStyle(seReadOnly);
        groups_->RemoveListStyle(seReadOnly);
        EnableWindowChildren(this, TRUE);
    } else {
        users_->SetReadOnly();
        groups_->SetReadOnly();
        EnableWindowChildren(this, FALSE);
    }
}

void CSchedulerOnDemandBar::GetOnDemandLists() {
    auto names = [](CSortListCtrl* list) {
        CStringArray rows;
        if (list == nullptr) return rows;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            CString text = list->GetItemText(row);
            if (!text.empty()) rows.Add(text);
        }
        return rows;
    };
    // Before the page is created, m_users and m_groups keep the names they were given instead of
    // being emptied; afterwards they are replaced by what the lists hold.
    if (users_ == nullptr) return;
    m_users = names(users_);
    m_groups = names(groups_);
}

// The templates above, for the checks that go over every window.
namespace {
// A template added to this file has to be named here as well to be covered by those checks.
const ui::CataloguedTemplates g_catalogued_templates{&kRunOnceTemplate, &kScheduledTemplate, &kRealTimeTemplate, &kOnDemandTemplate};
}  // namespace
