#include "jobdef/container_resources.h"

#include "jobdef/container_flows.h"
#include "ui/resources.h"
#include "ui/vocabulary.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kNewControls[] = {
    {-1, ControlKind::Static, "&Container Name:", true, 0, {7, 9, 60, 8}},
    {IDC_CONTAINER_NAME, ControlKind::Edit, "", true, 1, {70, 7, 150, 12}},
    {-1, ControlKind::Static, "&Description:", true, 2, {7, 27, 60, 8}},
    {IDC_CONTAINER_NEW_DESCRIPTION, ControlKind::Edit, "", true, 3, {70, 25, 150, 12}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 4, {116, 46, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 5, {170, 46, 50, 14}},
};

constexpr ui::ControlSpec kDoubleControls[] = {
    {-1, ControlKind::Static, "&Container Name:", true, 0, {7, 9, 60, 8}},
    {IDC_CONTAINER_NAME, ControlKind::Edit, "", true, 1, {70, 7, 150, 12}},
    {-1, ControlKind::GroupBox, "Container Location", true, 2, {7, 26, 213, 46}},
    {IDC_DOUBLE_LOCAL, ControlKind::AutoRadioButton, "&Local", true, 3, {15, 38, 60, 10}},
    {IDC_DOUBLE_CENTER, ControlKind::AutoRadioButton, "Cen&ter", false, 4, {15, 54, 60, 10}},
    {IDC_DOUBLE_USER_SPECIFIC,
     ControlKind::AutoRadioButton,
     "&User Specific",
     true,
     5,
     {90, 54, 60, 10}},
    {IDC_DOUBLE_COMMON, ControlKind::AutoRadioButton, "Com&mon", false, 6, {155, 54, 60, 10}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 7, {116, 80, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 8, {170, 80, 50, 14}},
};

constexpr ui::ControlSpec kMaintControls[] = {
    {-1, ControlKind::GroupBox, "Container Location", true, 0, {7, 3, 250, 32}},
    {IDC_CONT_LOCAL, ControlKind::AutoRadioButton, "&Local", true, 1, {15, 16, 45, 10}},
    {IDC_CONT_CENTER, ControlKind::AutoRadioButton, "&Center", false, 2, {62, 16, 50, 10}},
    {IDC_CONT_USER_SPECIFIC,
     ControlKind::AutoRadioButton,
     "User &Specific",
     true,
     3,
     {120, 16, 62, 10}},
    {IDC_CONT_COMMON, ControlKind::AutoRadioButton, "Co&mmon", false, 4, {190, 16, 55, 10}},
    {IDC_CONT_LIST, ControlKind::List, "", true, 5, {7, 40, 250, 140}},
    {-1, ControlKind::Static, "Number of Containers:", true, 6, {7, 186, 80, 8}},
    {IDC_CONT_COUNT, ControlKind::Static, "", false, 7, {90, 186, 40, 8}},
    {IDC_CONT_NEW, ControlKind::PushButton, "&New...", true, 8, {265, 40, 58, 14}},
    {IDC_CONT_UPDATE, ControlKind::PushButton, "&Update...", true, 9, {265, 57, 58, 14}},
    {IDC_CONT_REMOVE, ControlKind::PushButton, "&Remove", true, 10, {265, 74, 58, 14}},
    {IDC_CONT_RENAME, ControlKind::PushButton, "Re&name", true, 11, {265, 91, 58, 14}},
    {IDC_CONT_COPY, ControlKind::PushButton, "Co&py", true, 12, {265, 108, 58, 14}},
    {IDC_CONT_SUBMIT, ControlKind::PushButton, "Su&bmit", true, 13, {265, 130, 58, 14}},
    {IDCANCEL, ControlKind::PushButton, "C&lose", true, 14, {265, 147, 58, 14}},
    {IDC_CONT_HELP, ControlKind::PushButton, "&Help", true, 15, {265, 173, 58, 14}},
};

constexpr ui::ControlSpec kEditorControls[] = {
    {-1, ControlKind::Static, "&Description:", true, 0, {7, 9, 45, 8}},
    {IDC_CONTAINER_DESCRIPTION, ControlKind::Edit, "", true, 1, {55, 7, 230, 12}},
    {IDC_CONTAINER_JOBS, ControlKind::List, "", true, 2, {7, 26, 278, 172}},
    {IDC_CONTAINER_NEW_DOWNLOAD,
     ControlKind::PushButton,
     "New &Download...",
     true,
     3,
     {293, 26, 72, 14}},
    {IDC_CONTAINER_NEW_UPLOAD,
     ControlKind::PushButton,
     "New &Upload...",
     true,
     4,
     {293, 43, 72, 14}},
    {IDC_CONTAINER_TEMPLATE,
     ControlKind::PushButton,
     "&Load template...",
     true,
     5,
     {293, 60, 72, 14}},
    {IDOK, ControlKind::PushButton, "S&ubmit Jobs", true, 6, {293, 82, 72, 14}},
    {IDC_CONTAINER_SEND,
     ControlKind::PushButton,
     "&Open and Submit...",
     true,
     7,
     {293, 99, 72, 14}},
    {IDC_CONTAINER_CLONE, ControlKind::PushButton, "Clo&ne...", true, 8, {293, 121, 72, 14}},
    {IDC_CONTAINER_REMOVE, ControlKind::PushButton, "&Remove", true, 9, {293, 138, 72, 14}},
    {IDC_CONTAINER_UPDATE, ControlKind::PushButton, "&Update Job...", true, 10, {293, 155, 72, 14}},
    {IDC_CONTAINER_SELECT_ALL,
     ControlKind::PushButton,
     "Select &All",
     true,
     11,
     {293, 172, 72, 14}},
    {IDC_CONTAINER_STATUS, ControlKind::Static, "", true, 12, {7, 203, 200, 18}},
    {IDC_CONTAINER_SAVE, ControlKind::PushButton, "&Save and Close", true, 13, {239, 205, 64, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 14, {307, 205, 58, 14}},
};

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_CONTAINER_NEW, "New Container", 227, 67, kNewControls},
    {IDD_CONTAINER_DOUBLE, "Container", 227, 101, kDoubleControls},
    {IDD_CONTAINER_MAINT, "Containers", 330, 200, kMaintControls},
    {IDD_CONTAINER_DIALOG, "Container", 372, 226, kEditorControls},
};

constexpr ui::MenuItem kMaintMenuItems[] = {
    {ID_CONT_MENU_UPDATE, "Update", {}}, {ID_CONT_MENU_REMOVE, "Remove", {}},
    {ID_CONT_MENU_SUBMIT, "Submit", {}}, {ID_CONT_MENU_RENAME, "Rename", {}},
    {ID_CONT_MENU_COPY, "Copy", {}},
};
constexpr ui::MenuItem kMaintMenu[] = {{0, "Containers", kMaintMenuItems}};

constexpr ui::MenuItem kEditorMenuItems[] = {
    {ID_CONTAINER_MENU_UPDATE, "Update", {}},
    {ID_CONTAINER_MENU_CLONE, "Clone", {}},
    {ID_CONTAINER_MENU_REMOVE, "Remove", {}},
};
constexpr ui::MenuItem kEditorMenu[] = {{0, "Jobs", kEditorMenuItems}};

constexpr ui::MenuResource kMenus[] = {
    {IDR_CONTAINER_MAINT_MENU, kMaintMenu},
    {IDR_CONTAINER_DIALOG_MENU, kEditorMenu},
};

constexpr ui::StringResource kStrings[] = {
    {IDS_CONTAINER_STORE_FAILED, "Container store failed"},
    {IDS_CONTAINER_RETRIEVAL_FAILED, "Container retrieval failed"},
    {IDS_CONTAINER_UPDATE_FAILED, "Container update failed"},
    {IDS_CONTAINER_DELETION_FAILED, "Container deletion failed"},
    {IDS_CONTAINER_COPY_FAILED, "Container copy failed"},
    {IDS_CONTAINER_RENAME_FAILED, "Container rename failed"},
    {IDS_CONTAINER_SAME_TARGET, "Source and target are the same"},
    {IDS_CONTAINER_JOB_DELETION_FAILED, "Container job deletion failed"},
    {IDS_CONTAINER_OFFLINE_REMOTE,
     "You are currently in \"Offline\" mode and your preferred containers location is "
     "remote.\nOnly local containers are available.\n"},
    {IDS_CONTAINER_SUBMIT_SOME, "Submitting %1 jobs out of %2"},
    {IDS_CONTAINER_EXISTS, "Container \"%1\" already exists."},
    {IDS_CONTAINER_NAMED, "container named \"%1\""},
    {IDS_CONTAINERS_SELECTED, "%1 selected containers"},
    {IDS_CONTAINER_JOB_QUESTION, "Are you sure you want to %1 container job [%2]?"},
    {IDS_CONTAINER_JOBS_SELECTED, "%1 selected container jobs"},
};

}  // namespace

bool RegisterContainerResources() {
    // The library's own registration withdraws every table of its module
    // when the library is unloaded, these with them.
    static const bool registered = [] {
        static int anchor;
        ui::Resources::Register(
            ui::ModuleOf(&anchor),
            ui::ResourceTable{.strings = kStrings, .dialogs = kDialogs, .menus = kMenus});
        return true;
    }();
    return registered;
}

namespace {
// Registered when the library loads, so the strings are there before the
// first dialog.
const bool g_registered = RegisterContainerResources();
}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_dialogs{kDialogs};
}  // namespace
