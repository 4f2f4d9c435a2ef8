// The console's window of the controls library's TimeFramePicker, in which
// the operator marks the hours a job may run (its execution window). The
// control is made by its class id (ui/activex.h); the members call it
// directly. Each change the operator makes reaches the control's parent as
// an EVT_TIMEFRAMEPICKER_CHANGE command event with the control's id.
#pragma once

#include <wx/event.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include "core/controls/variant_value.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

namespace widgetpack {
class ITimeFramePicker;
}

wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, EVT_TIMEFRAMEPICKER_CHANGE, wxCommandEvent);

class ADMINCONSOLE_API CTimeFramePicker {
  public:
    // The control's class id.
    static const char* ClassId();

    // Makes the control; FALSE when its class is not registered or its
    // library cannot make it (the reason in GetCreateError).
    BOOL Create(const CString& className, const CString& windowName, long style, const wxRect& rect,
                wxWindow* parent, int id);
    CString GetCreateError() const { return createError_; }

    // The control's window (null before Create): enabling, showing and
    // placing go through it.
    wxWindow* GetWindow() const;

    void SetEnabled(BOOL value);
    BOOL GetEnabled() const;
    void SetBorderVisible(BOOL value);
    BOOL GetBorderVisible() const;
    void SetRefFont(const wxFont& font) { SetFont(font); }
    void SetFont(const wxFont& font);
    wxFont GetFont() const;
    void SetText(const CString& text);
    CString GetText() const;

    // The stock properties by dispatch id, as tagged values (Enabled and
    // BorderVisible booleans, Text a string); FALSE for another id or a
    // value of the wrong kind.
    BOOL SetProperty(int dispatchId, const CVariantValue& value);
    BOOL GetProperty(int dispatchId, CVariantValue& value) const;

  private:
    widgetpack::ITimeFramePicker* control_ = nullptr;
    CString createError_;
};
