// The controls library's TimeFramePicker as its hosts see it: a window in
// which the operator marks the hours of the week a job may run, with the
// stock properties Enabled, BorderVisible, Font and Text and the event
// OnChange.
//
// A host never links the library: it finds the library's path under the
// control's class id (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32, which
// is HKEY_LOCAL_MACHINE SOFTWARE\Classes here), loads it and calls the
// factory export by name. The factory gives the control's interface; its
// members are plain virtual calls, so nothing else of the library is bound.
#pragma once

#include <functional>
#include <string>

class wxFont;
class wxWindow;

namespace widgetpack {

// The control's class id, as registered.
inline constexpr const char* kTimeFramePickerClassId = "{F30A0924-2E36-4EEC-A7BA-010B2F6C8C1E}";

// The dispatch ids of the stock properties and of the event, for hosts that
// exchange the values as tagged values.
inline constexpr int DISPID_ENABLED = -514;
inline constexpr int DISPID_BORDERVISIBLE = -519;
inline constexpr int DISPID_FONT = -512;
inline constexpr int DISPID_TEXT = -517;
inline constexpr int DISPID_ONCHANGE = 1;

class ITimeFramePicker {
  public:
    virtual ~ITimeFramePicker() = default;

    // The control's window; it belongs to its parent and dies with it.
    virtual wxWindow* GetWindow() = 0;

    virtual void SetEnabled(bool value) = 0;
    virtual bool GetEnabled() const = 0;
    virtual void SetBorderVisible(bool value) = 0;
    virtual bool GetBorderVisible() const = 0;
    virtual void SetControlFont(const wxFont& font) = 0;
    virtual wxFont GetControlFont() const = 0;
    // The time frame as UTF-8 text. A text the control cannot show as
    // marked hours is kept and given back unchanged until the operator
    // marks hours.
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;

    // Called after every change the operator makes (OnChange).
    virtual void SetChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace widgetpack

// The factory export: a new control, child of parent, with the window id
// and position and size given; null when it cannot be made.
extern "C" {
typedef widgetpack::ITimeFramePicker* (*WidgetPackCreateControlFunction)(const char* class_id,
                                                                         wxWindow* parent, int id,
                                                                         int x, int y, int width,
                                                                         int height);
}
inline constexpr const char* kWidgetPackFactoryName = "WidgetPackCreateControl";
