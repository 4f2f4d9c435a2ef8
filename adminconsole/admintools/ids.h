// Resource and control ids of the admin tools wizards: the shared welcome
// page and the change-password wizard with its pages.
#pragma once

enum : int {
    IDD_PASSWORD_UTIL_WIZARD = 5032,
    IDD_ADMIN_TOOLS_WELCOME = 5033,
    IDD_PSW_UTIL_CREDENTIALS = 5034,
    IDD_PSW_UTIL_REPORT = 5035,
    IDD_PSW_UTIL_MACHINES = 5039,
    IDB_ADMIN_TOOLS_SIDE = 5040,
    IDI_ADMIN_TOOLS_WARNING = 334,
    IDI_PASSWORD_UTIL_WIZARD = 8057,
};

// The change-password wizard's help topic.
inline constexpr int kPasswordUtilHelpId = 95;

enum : int {
    IDC_WIZARD_PLACEHOLDER = 1010,
    IDC_WIZ_TITLE = 1374,
    IDC_WIZ_INSTRUCTION = 1375,
    IDC_WELCOME_BODY = 21011,
    IDC_WELCOME_ICON = 21020,
    // The closing line is the Windows template's unnamed static (65535),
    // beyond the toolkit's ids: ours names it.
    IDC_WELCOME_CLOSING = 21030,
    IDC_PSW_USER = 21012,
    IDC_PSW_DOMAIN = 21013,
    IDC_PSW_OLD = 21014,
    IDC_PSW_NEW = 21015,
    IDC_PSW_CONFIRM = 21016,
    IDC_PSW_HOSTS_LIST = 21017,
    IDC_PSW_HOSTS_ADD = 21018,
    IDC_PSW_HOSTS_REMOVE = 21019,
    IDC_PSW_HOSTS_TEXT = 21021,
    IDC_PSW_REPORT_TEXT = 21017,
    IDC_PSW_PROGRESS = 21016,
    IDC_PSW_REPORT_BOX = 21029,
    IDC_PSW_KEEP_REPORT = 21023,
    IDC_PSW_REPORT_PATH = 21024,
    IDC_PSW_STOP = 21026,
};

// The report page's progress timer.
inline constexpr int kPasswordUtilProgressTimer = 9435;
