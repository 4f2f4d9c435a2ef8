#include "controls/time_frame_picker.h"

#include <wx/window.h>

#include "WidgetPack/time_frame_picker.h"
#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "ui/activex.h"

wxDEFINE_EVENT(EVT_TIMEFRAMEPICKER_CHANGE, wxCommandEvent);

const char* CTimeFramePicker::ClassId() {
    return widgetpack::kTimeFramePickerClassId;
}

BOOL CTimeFramePicker::Create(const CString& className, const CString& windowName, long style,
                              const wxRect& rect, wxWindow* parent, int id) {
    if (control_ != nullptr) return TRUE;
    createError_.clear();
    control_ = ui::CreateControlByClassId(ClassId(), parent, id, rect, &createError_);
    if (control_ == nullptr) return FALSE;
    wxWindow* window = control_->GetWindow();
    if (!windowName.empty()) window->SetName(windowName);
    // The picker's OnChange, as a command event of the control's id that
    // goes up to its dialog.
    control_->SetChangeHandler([window, this]() {
        wxCommandEvent event(EVT_TIMEFRAMEPICKER_CHANGE, window->GetId());
        event.SetEventObject(window);
        event.SetClientData(this);
        window->HandleWindowEvent(event);
    });
    return TRUE;
}

wxWindow* CTimeFramePicker::GetWindow() const {
    return control_ != nullptr ? control_->GetWindow() : nullptr;
}

void CTimeFramePicker::SetEnabled(BOOL value) {
    if (control_ != nullptr) control_->SetEnabled(value != FALSE);
}

BOOL CTimeFramePicker::GetEnabled() const {
    return control_ != nullptr && control_->GetEnabled();
}

void CTimeFramePicker::SetBorderVisible(BOOL value) {
    if (control_ != nullptr) control_->SetBorderVisible(value != FALSE);
}

BOOL CTimeFramePicker::GetBorderVisible() const {
    return control_ != nullptr && control_->GetBorderVisible();
}

void CTimeFramePicker::SetFont(const wxFont& font) {
    if (control_ != nullptr) control_->SetControlFont(font);
}

wxFont CTimeFramePicker::GetFont() const {
    return control_ != nullptr ? control_->GetControlFont() : wxFont();
}

void CTimeFramePicker::SetText(const CString& text) {
    if (control_ != nullptr) control_->SetText(text.utf8_string());
}

CString CTimeFramePicker::GetText() const {
    return control_ != nullptr ? CString::FromUTF8(control_->GetText()) : CString();
}

BOOL CTimeFramePicker::SetProperty(int dispatchId, const CVariantValue& value) {
    switch (dispatchId) {
        case widgetpack::DISPID_ENABLED:
            if (!value.IsBool(0)) return FALSE;
            SetEnabled(value.GetBool(0));
            return TRUE;
        case widgetpack::DISPID_BORDERVISIBLE:
            if (!value.IsBool(0)) return FALSE;
            SetBorderVisible(value.GetBool(0));
            return TRUE;
        case widgetpack::DISPID_TEXT:
            if (!value.IsString(0)) return FALSE;
            SetText(value.GetString(0));
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CTimeFramePicker::GetProperty(int dispatchId, CVariantValue& value) const {
    switch (dispatchId) {
        case widgetpack::DISPID_ENABLED:
            value.SetBool(GetEnabled());
            return TRUE;
        case widgetpack::DISPID_BORDERVISIBLE:
            value.SetBool(GetBorderVisible());
            return TRUE;
        case widgetpack::DISPID_TEXT:
            value.SetString(GetText());
            return TRUE;
        default:
            return FALSE;
    }
}
