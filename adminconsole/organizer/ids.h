// Resources and commands of the Organizer's window, its view and its host
// defaults dialog.
#pragma once

enum OrganizerResourceId : int {
    IDR_ADMIN_TEMPLATE = 128,      // the template, its tool bar
    IDD_ADMIN_FORM = 101,          // the view's form
    IDC_HOSTS_TREE = 1000,         // the hosts tree on it
    IDD_HOST_DEFAULTS = 1001,      // the host defaults dialog
    IDB_HOSTS_TREE_IMAGES = 1002,  // group, host, root
    IDR_HOST_MENU = 1005,          // context menu of a host
    IDR_GROUP_MENU = 1006,         // context menu of a group
    IDR_ADMIN_VIEW_KEYS = 1032,    // the view's keys
    IDR_CONSOLE_DROPDOWN = 5002,   // the Open Console button's drop-down
    IDR_ADMIN_MENU = 5003,         // the frame's menu
    IDI_ORGANIZER_TRAY = 5005,     // the tray icon
    ID_ORGANIZER_PANE = 143,       // status bar: the organizer
    ID_USER_PANE = 144,            // status bar: the user
    kOrganizerHelpContext = 80,    // the frame's help topic
};

enum OrganizerCommandId : int {
    ID_ADMIN_MENU_ADD_GROUP = 33101,
    ID_ADMIN_MENU_ADD_NODE = 33102,
    ID_ADMIN_MENU_RENAME = 33103,
    ID_ADMIN_MENU_REMOVE = 33104,
    ID_ADMIN_MENU_CONNECT = 33105,
    ID_ADMIN_MENU_DISCONNECT = 33106,
    ID_ADMIN_MENU_PROPERTIES = 33107,
    ID_ADMIN_MENU_PROPAGATE_TO = 33108,
    ID_ADMIN_MENU_REFRESH = 33109,
    ID_ADMIN_MENU_CONNECT_ORGANIZER = 33110,
    ID_ADMIN_MENU_DEFAULTS = 33111,
    ID_ADMIN_MENU_CONSOLE = 33112,
    ID_ADMIN_VIEW_TOOLBAR = 59392,
    ID_ADMIN_VIEW_STATUS_BAR = 59393,
    ID_ADMIN_APP_ABOUT = 57664,
    ID_ADMIN_APP_EXIT = 57665,
};

// The host defaults dialog's controls.
enum HostDefaultsControlId : int {
    IDC_HOST_PREFIX = 1101,
    IDC_HOST_USER = 1102,
    IDC_HOST_PASSWORD = 1103,
    IDC_HOST_DOMAIN = 1104,
    IDC_HOST_SETTINGS = 1105,
    IDC_HOST_USE_SSL = 1106,
    IDC_HOST_USE_ALTERNATE_PORT = 1107,
    IDC_HOST_ALTERNATE_PORT = 1108,
    IDC_HOST_PREFIX_LABEL = 1109,
    IDC_HOST_OPTIONS_GROUP = 1110,
};
