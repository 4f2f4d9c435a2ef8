#include "jobdef/job_stand_ins.h"

#include "joblists/shared_dialogs.h"
#include "ui/dialog.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kStandInControls[] = {
    {IDC_JOB_STAND_IN_TEXT,
     ControlKind::Static,
     "This window is not available in this version.",
     true,
     0,
     {7, 7, 186, 20}},
    {IDCANCEL, ControlKind::DefPushButton, "&Close", true, 1, {143, 32, 50, 14}},
};
constexpr ui::DialogTemplate kStandInTemplate{IDD_JOB_STAND_IN, "", 200, 53, kStandInControls};

const bool g_registered = RegisterSharedDialog(kStandInTemplate);

class StandInDialog : public ui::Dialog {
  public:
    StandInDialog(wxWindow* parent, const CString& caption)
        : ui::Dialog(IDD_JOB_STAND_IN, parent), caption_(caption) {
        (void)g_registered;
    }
    BOOL OnInitDialog() override {
        SetTitle(caption_);
        return ui::Dialog::OnInitDialog();
    }

  private:
    CString caption_;
};

}  // namespace

int RunJobStandIn(wxWindow* parent, const CString& caption) {
    StandInDialog dialog(parent, caption);
    dialog.DoModal();
    return IDCANCEL;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kStandInTemplate};
}  // namespace
