#include "shell/controller_platform.h"

#include "joblists/shared_dialogs.h"
#include "shell/window_text.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kPlatformControls[] = {
    {IDC_PLATFORM_PROMPT,
     ControlKind::Static,
     "The console works offline.\nWhich platform does the center run?",
     true,
     0,
     {7, 7, 168, 18}},
    {IDC_PLATFORM_WINDOWS, ControlKind::AutoRadioButton, "&Windows", true, 1, {14, 30, 80, 10}},
    {IDC_PLATFORM_UNIX, ControlKind::AutoRadioButton, "&Unix", false, 2, {14, 43, 80, 10}},
    {IDOK, ControlKind::DefPushButton, "OK", true, 3, {71, 61, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Cancel", true, 4, {125, 61, 50, 14}},
};

constexpr ui::DialogTemplate kPlatformTemplate{IDD_CONTROLLER_PLATFORM, "Center Platform", 182, 82,
                                               kPlatformControls};

const bool g_registered = RegisterSharedDialog(kPlatformTemplate);

}  // namespace

CControllerPlatform::CControllerPlatform() : ui::Dialog(IDD_CONTROLLER_PLATFORM) {
    (void)g_registered;
}

BOOL CControllerPlatform::OnInitDialog() {
    ReplaceWindowTextJ5ToQMT(this);
    ReplaceWindowChildrenTextJ5ToQMT(this);
    return ui::Dialog::OnInitDialog();
}

void CControllerPlatform::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_PLATFORM_WINDOWS, m_platform);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kPlatformTemplate};
}  // namespace
