#include "ui/testing/build_dialog.h"

namespace ui::testing {

std::unique_ptr<Dialog> BuildDialog(int templateId, wxWindow* parent) {
    auto dialog = std::make_unique<Dialog>(templateId, parent);
    if (!dialog->CreateFromTemplate()) return nullptr;
    return dialog;
}

}  // namespace ui::testing
