// Builds any registered dialog from its template without showing it, so a
// test can look at its controls (ids, kinds, texts, keyboard order) without
// the dialog's own class.
#pragma once

#include <memory>

#include "core/shell/console_api.h"
#include "ui/dialog.h"

namespace ui::testing {

// Null when no module registered a template of that id.
ADMINCONSOLE_API std::unique_ptr<Dialog> BuildDialog(int templateId, wxWindow* parent = nullptr);

}  // namespace ui::testing
