/*
 * Pairs a text field with a spin button as an hour-and-minute picker, and checks the text typed
 * into a date picker. m_hour and m_minute hold the last accepted time; typed text is parsed into
 * them when the field loses the focus and before a step, and ShowTime writes them back in the
 * current format. WatchTypedDate stands apart: it makes the picker rewrite its date and compares
 * that with what was typed.
 */
#include "controls/clock_picker.h"

#include <wx/combo.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "core/controls/clock_text.h"

bool CClockPicker::Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size,
                          long) {
    if (!wxPanel::Create(parent, id, at, size, wxTAB_TRAVERSAL | wxNO_BORDER)) return false;
    m_text = new wxTextCtrl(this, wxID_ANY);
    m_spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The button's own position is never read, just its up and down events; the wide range keeps
    // it far from an end where it could go no further.
    m_spin->SetRange(-1000000, 1000000);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_text, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_spin, 0, wxEXPAND);
    SetSizer(row);
    // The field and its button need their natural height to show: the
    // toolkit warns of a button squeezed below its own.
    const int height = std::max(
        {size.GetHeight(), m_text->GetBestSize().GetHeight(), m_spin->GetBestSize().GetHeight()});
    SetSize(wxSize(size.GetWidth(), height));
    Layout();
    const wxDateTime now = wxDateTime::Now();
    m_hour = now.GetHour();
    m_minute = now.GetMinute();
    ShowTime();
    m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP || event.GetKeyCode() == WXK_DOWN) {
            Step(event.GetKeyCode() == WXK_UP ? 1 : -1);
            // The arrow key ends here, so the text field does not also move its caret with it.
            return;
        }
        event.Skip();
    });
    m_text->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // The native text field needs the focus event too, so it is passed on before the text is
        // taken.
        event.Skip();
        TakeTypedText();
    });
    m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Step(1); });
    m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Step(-1); });
    return true;
}

void CClockPicker::SetFormat(const CString& format) {
    m_format = format;
    ShowTime();
}

wxDateTime CClockPicker::GetValue() const {
    // A time typed and not yet left counts, as it shows.
    int hour = m_hour, minute = m_minute;
    if (m_text != nullptr) ParseClock(m_text->GetValue(), &hour, &minute);
    // Today starts at midnight, so with hour 9 and minute 5 the value is today at 9:05:00.
    wxDateTime value = wxDateTime::Today();
    value.SetHour(static_cast<wxDateTime::wxDateTime_t>(hour));
    value.SetMinute(static_cast<wxDateTime::wxDateTime_t>(minute));
    return value;
}

void CClockPicker::SetValue(const wxDateTime& value) {
    if (!value.IsValid()) return;
    m_hour = value.GetHour();
    m_minute = value.GetMinute();
    ShowTime();
}

bool CClockPicker::Enable(bool enable) {
    return wxPanel::Enable(enable);
}

void CClockPicker::SetFocus() {
    if (m_text != nullptr) m_text->SetFocus();
}

void CClockPicker::TakeTypedText() {
    if (m_text == nullptr) return;
    // Parsing works on copies, so text that is no time leaves the members at the last good one,
    // which ShowTime then puts back.
    int hour = m_hour, minute = m_minute;
    if (ParseClock(m_text->GetValue(), &hour, &minute)) {
        m_hour = hour;
        m_minute = minute;
    }
    ShowTime();
}

void CClockPicker::Step(int step) {
    if (m_text == nullptr) return;
    // The field is read from the caret before TakeTypedText, which rewrites the text and may move
    // the caret.
    const ClockField field = ClockFieldAt(m_text->GetValue(), m_text->GetInsertionPoint());
    TakeTypedText();
    StepClock(field, step, &m_hour, &m_minute);
    ShowTime();
    // The caret stays in the field it stepped.
    const int colon = m_text->GetValue().Find(':');
    // The colon is looked up in the new text because the hour's length can vary: minutes start at
    // 2 in "9:05" but at 3 in "10:05".
    m_text->SetInsertionPoint(field == kClockMinutes ? colon + 1 : 0);
}

void CClockPicker::ShowTime() {
    // ChangeValue, unlike SetValue, sends no text event, so showing a time does not look like
    // typing.
    if (m_text != nullptr) m_text->ChangeValue(FormatClock(m_format, m_hour, m_minute));
}

namespace {

// The text field a date picker lets the operator type into, if any.
wxTextCtrl* TypedDateField(wxDatePickerCtrl& picker) {
    for (wxWindow* child : picker.GetChildren()) {
        if (auto* combo = dynamic_cast<wxComboCtrl*>(child)) return combo->GetTextCtrl();
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
    }
    return nullptr;
}

}  // namespace

void WatchTypedDate(wxDatePickerCtrl& picker, std::function<void()> warn) {
    wxTextCtrl* field = TypedDateField(picker);
    if (field == nullptr) return;
    // Shared by the handler and its deferred calls. It is set while `warn` runs, since a message
    // box there takes the focus again and would otherwise start a second check.
    auto warned = std::make_shared<bool>(false);
    field->Bind(wxEVT_KILL_FOCUS, [&picker, field, warn, warned](wxFocusEvent& event) {
        event.Skip();
        if (*warned) return;
        const wxString typed = field->GetValue();
        // After the picker's own handling of the focus change: its text of
        // its date is what it shows once given that date again.
        picker.CallAfter([&picker, field, typed, warn, warned] {
            // Setting the picker's own date again rewrites its field; if the text then differs
            // from what was typed, the typing was not taken as it stood.
            picker.SetValue(picker.GetValue());
            if (field->GetValue() == typed) return;
            *warned = true;
            picker.SetFocus();
            if (warn) warn();
            *warned = false;
        });
    });
}
