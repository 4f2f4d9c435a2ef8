// Ids of the console's own resources, as its windows name them.
#pragma once

enum ConsoleIconId : int {
    IDI_LIST_TOOLTIP = 135,  // the sortable list's tooltip tool
    IDI_SSL = 299,           // the center pane's sign of an SSL session
    IDI_ROW_TOOLTIP = 315,   // the sortable list's row tooltip, at 32 by 32
    // The editable lists' buttons: each picture and its pointer-over form.
    IDI_LIST_REMOVE = 8006,
    IDI_LIST_REMOVE_OVER = 8007,
    IDI_LIST_ADD = 8008,
    IDI_LIST_ADD_OVER = 8009,
    IDI_LIST_BROWSE_ADD_OVER = 8013,
    IDI_LIST_BROWSE_ADD = 8014,
    IDI_LIST_MOVE_UP_OVER = 8015,
    IDI_LIST_MOVE_UP = 8016,
    IDI_LIST_MOVE_DOWN_OVER = 8017,
    IDI_LIST_MOVE_DOWN = 8018,
};

enum ConsoleBitmapId : int {
    IDB_JOB_STATES = 185,  // the job state images, 16 by 16 side by side, magenta mask
};

// The common controls' resources: the progress dialog's template and
// caption, and the job commands' keys of the detail windows.
enum ConsoleControlsResourceId : int {
    IDD_PROGRESS = 148,
    IDS_PROGRESS_CAPTION = 162,
    IDR_JOB_COMMAND_KEYS = 304,
};

// The job commands those keys send.
enum JobCommandId : int {
    ID_REFRESH_DETAILS = 1143,
    ID_JOB_DETAILS = 32781,
    ID_REMOVE_JOB = 32782,
    ID_ABORT_JOB = 32783,
    ID_CONTINUE_JOB = 32784,
    ID_HOLD_UNTIL = 32786,
    ID_JOB_PROPERTIES = 32865,
    ID_SELECT_ALL_JOBS = 32884,
    ID_HOLD_JOB = 37009,
};
