// The containers dialogs' templates, control and command ids, context
// menus and strings, registered with the console library's resources.
#pragma once

// Templates.
enum ContainerTemplateId : int {
    IDD_CONTAINER_DIALOG = 171,  // the container editor
    IDD_CONTAINER_MAINT = 173,   // the containers list
    IDD_CONTAINER_NEW = 203,     // "New Container"
    IDD_CONTAINER_DOUBLE = 233,  // copy or rename
};

// Context menus.
enum ContainerMenuId : int {
    IDR_CONTAINER_MAINT_MENU = 176,
    IDR_CONTAINER_DIALOG_MENU = 178,
};

// The help topic of both dialogs.
inline constexpr int kContainersHelpTopic = 20;

// Controls of the name dialogs.
enum ContainerNameControlId : int {
    IDC_CONTAINER_NAME = 1098,
    IDC_CONTAINER_NEW_DESCRIPTION = 1243,
    IDC_DOUBLE_COMMON = 1306,
    IDC_DOUBLE_USER_SPECIFIC = 1307,
    IDC_DOUBLE_CENTER = 1308,
    IDC_DOUBLE_LOCAL = 1309,
};

// Controls of the containers list.
enum ContainerMaintControlId : int {
    IDC_CONT_LIST = 1105,
    IDC_CONT_COUNT = 1106,
    IDC_CONT_NEW = 1108,
    IDC_CONT_UPDATE = 1109,
    IDC_CONT_REMOVE = 1110,
    IDC_CONT_SUBMIT = 1124,
    IDC_CONT_RENAME = 1132,
    IDC_CONT_COPY = 1133,
    IDC_CONT_LOCAL = 1236,
    IDC_CONT_CENTER = 1237,
    IDC_CONT_USER_SPECIFIC = 1238,
    IDC_CONT_COMMON = 1239,
    IDC_CONT_HELP = 1312,
};

// Commands of the containers list's menu.
enum ContainerMaintCommandId : int {
    ID_CONT_MENU_UPDATE = 32826,
    ID_CONT_MENU_REMOVE = 32827,
    ID_CONT_MENU_SUBMIT = 32831,
    ID_CONT_MENU_RENAME = 32843,
    ID_CONT_MENU_COPY = 32844,
};

// Controls of the container editor.
enum ContainerDialogControlId : int {
    IDC_CONTAINER_DESCRIPTION = 1099,
    IDC_CONTAINER_NEW_DOWNLOAD = 1100,
    IDC_CONTAINER_CLONE = 1101,
    IDC_CONTAINER_REMOVE = 1102,
    IDC_CONTAINER_NEW_UPLOAD = 1111,
    IDC_CONTAINER_JOBS = 1113,
    IDC_CONTAINER_UPDATE = 1114,
    IDC_CONTAINER_SELECT_ALL = 1115,
    IDC_CONTAINER_TEMPLATE = 1120,
    IDC_CONTAINER_STATUS = 1129,
    IDC_CONTAINER_SEND = 1152,
    IDC_CONTAINER_SAVE = 3,
};

// Commands of the container editor's menu, and the one its job windows
// post when a job dialog ended with OK.
enum ContainerDialogCommandId : int {
    ID_CONTAINER_MENU_UPDATE = 32828,
    ID_CONTAINER_MENU_CLONE = 32829,
    ID_CONTAINER_MENU_REMOVE = 32830,
    ID_CONTAINER_REFRESH = 1000,
};

// Registers the tables once; always true.
bool RegisterContainerResources();
