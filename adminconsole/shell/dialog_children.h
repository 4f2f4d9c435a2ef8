// Switching a dialog's children on and off (view-only dialogs and pages),
// and the exchange of an unsigned number with an edit box.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "ui/data_exchange.h"
#include "ui/vocabulary.h"

class wxWindow;

// Enables or disables every direct child of the window but the excepted
// ones (by id, or the windows themselves). Unless `plain` is set, plain
// edit boxes become read-only (or writable) and stay enabled, so their
// text can still be selected and copied, and labels, pictures, lines and
// group boxes are left as they are. A null excepted window is an internal
// check failure, and then nothing changes.
ADMINCONSOLE_API void EnableWindowChildren(wxWindow* window, BOOL enable,
                                           const std::vector<int>* exceptedIds = nullptr,
                                           const std::vector<wxWindow*>* exceptedWindows = nullptr,
                                           BOOL plain = FALSE);

// An unsigned number in an edit box as "%u". Loading always writes it;
// saving skips a hidden, disabled or read-only box and refuses a text that
// is no whole number from 0 to 4294967295.
ADMINCONSOLE_API void DDX_TextUInt(ui::DataExchange* pDX, int id, unsigned& value);
