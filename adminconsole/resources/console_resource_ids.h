// Ids of the console's own resources, as its windows name them.
#pragma once

enum ConsoleIconId : int {
    IDI_LIST_TOOLTIP = 135,  // the sortable list's tooltip tool
    IDI_SSL = 299,           // the center pane's sign of an SSL session
    IDI_ROW_TOOLTIP = 315,   // the sortable list's row tooltip, at 32 by 32
};

enum ConsoleBitmapId : int {
    IDB_JOB_STATES = 185,  // the job state images, 16 by 16 side by side, magenta mask
};
