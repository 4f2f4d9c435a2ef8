// The small dialogs the job commands share register their templates with
// the console library's resources, under the library's own module.
#pragma once

#include "ui/dialog_template.h"

// Registers one template (static data of the library); always true, so a
// file can keep the registration in a constant it names.
bool RegisterSharedDialog(const ui::DialogTemplate& dialogTemplate);
