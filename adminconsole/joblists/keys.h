// The job lists' command keys: the accelerator table both editions' list
// views put on their window. Keys of commands an edition lacks (the QMT
// list has no Reinitialize, Submit And Hold Until or New Distribution)
// reach no handler there.
#pragma once

#include <wx/accel.h>

#include "core/shell/console_api.h"

enum : int {
    IDR_JOB_LIST_KEYS = 306,
};

ADMINCONSOLE_API wxAcceleratorTable JobListAccelerators();
