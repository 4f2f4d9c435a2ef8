#include "joblists/keys.h"

#include "core/joblists/command_rules.h"
#include "ui/menus.h"
#include "ui/resources.h"

namespace {

// Windows virtual-key codes of the table.
enum : int {
    kVkReturn = 0x0D,
    kVkSpace = 0x20,
    kVkEnd = 0x23,
    kVkLeft = 0x25,
    kVkRight = 0x27,
    kVkDelete = 0x2E,
};

constexpr unsigned kCtrl = ui::FVIRTKEY | ui::FCONTROL;

constexpr ui::Accelerator kJobListKeys[] = {
    {kCtrl, kVkEnd, ID_JOB_ABORT},
    {ui::FVIRTKEY, kVkDelete, ID_JOB_DELETE},
    {kCtrl, 'R', ID_JOB_RESUBMIT},
    {kCtrl, kVkLeft, ID_JOB_HOLD_INDEFINITELY},
    {kCtrl | ui::FSHIFT, kVkLeft, ID_JOB_HOLD_UNTIL},
    {kCtrl, kVkRight, ID_JOB_CONTINUE},
    {kCtrl, 'I', ID_JOB_IMMEDIATE_INSTANCE},
    {kCtrl, 'E', ID_JOB_REINITIALIZE},
    {kCtrl, 'B', ID_JOB_SUBMIT_NOW},
    {kCtrl | ui::FSHIFT, 'B', ID_JOB_SUBMIT_AND_HOLD_UNTIL},
    {kCtrl, kVkSpace, ID_JOB_PROPERTIES},
    {ui::FVIRTKEY, kVkSpace, ID_JOB_DETAILS},
    {ui::FVIRTKEY, kVkReturn, ID_JOB_DETAILS},
    {kCtrl, 'N', ID_JOB_NEW_DISTRIBUTION},
    {kCtrl, 'D', ID_JOB_NEW_DOWNLOAD},
    {kCtrl, 'U', ID_JOB_NEW_UPLOAD},
    {kCtrl, 'T', ID_JOB_TEMPLATE},
    {kCtrl, 'O', ID_JOB_CONTAINER},
    {kCtrl, 'W', ID_JOB_WIZARD},
    {kCtrl, 'A', ID_JOB_SELECT_ALL},
};

constexpr ui::AcceleratorResource kTables[] = {{IDR_JOB_LIST_KEYS, kJobListKeys}};
constexpr ui::ResourceTable kKeysTable{.accelerators = kTables};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kKeysTable); }
};
Registration g_registration;

}  // namespace

wxAcceleratorTable JobListAccelerators() {
    return ui::LoadAccelerators(IDR_JOB_LIST_KEYS);
}
