// The console's time-of-day picker and its check of a date picker's typed
// text.
//
// CClockPicker shows a time in the format its window names ("H:mm" or
// "HH:mm", a 24-hour clock), whatever the locale's own: a text field with a
// spin button. Up and Down (in the field or on the button) step the field
// the caret is in; a typed time is taken when the field loses the focus,
// and one that is no time gives way to the last time it showed.
//
// A date picker lets the operator type a date: WatchTypedDate calls `warn`
// when the text typed there is not the picker's own text of a date (it
// then shows its date again and takes the focus back).
#pragma once

#include <wx/datectrl.h>
#include <wx/datetime.h>
#include <wx/panel.h>

#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

class ADMINCONSOLE_API CClockPicker : public wxPanel {
  public:
    CClockPicker() = default;
    // As the dialog templates create their controls; the time is the
    // current one until SetValue.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size, long style);

    void SetFormat(const CString& format);
    const CString& GetFormat() const { return m_format; }
    // Today's date with the picked hour and minute (seconds 0; a time typed
    // and not yet left counts); the time of day of `value` is shown.
    wxDateTime GetValue() const;
    void SetValue(const wxDateTime& value);

    bool Enable(bool enable = true) override;
    void SetFocus() override;
    wxTextCtrl* GetTextCtrl() const { return m_text; }
    // Takes what the field holds now (as leaving it does).
    void TakeTypedText();
    // One step of the field the caret is in.
    void Step(int step);

  private:
    void ShowTime();

    CString m_format = "H:mm";
    int m_hour = 0;
    int m_minute = 0;
    wxTextCtrl* m_text = nullptr;
    wxSpinButton* m_spin = nullptr;
};

// Watches the text typed into the date picker (a picker that takes none
// is left alone); `warn` runs after the picker took its own text back and
// the focus.
ADMINCONSOLE_API void WatchTypedDate(wxDatePickerCtrl& picker, std::function<void()> warn);
