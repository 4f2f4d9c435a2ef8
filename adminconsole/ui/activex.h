// Controls made by class id, as the console's dialogs host the controls
// library's: the class id's InprocServer32 path under HKEY_CLASSES_ROOT
// (HKEY_LOCAL_MACHINE "SOFTWARE\Classes"), the library loaded from it and
// its factory export called. A library stays loaded for the life of the
// process once one of its controls was made.
#pragma once

#include <wx/gdicmn.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class wxWindow;

namespace widgetpack {
class ITimeFramePicker;
}

namespace ui {

// The library registered for the class id; empty when none is.
ADMINCONSOLE_API CString RegisteredServerPath(const char* classId);

// A new control of that class, child of parent; null with the reason (the
// path tried and what failed) in *reason, which is also traced.
ADMINCONSOLE_API widgetpack::ITimeFramePicker* CreateControlByClassId(const char* classId,
                                                                      wxWindow* parent, int id,
                                                                      const wxRect& rect,
                                                                      CString* reason);

}  // namespace ui
