#include "controls/remote_dir_dialog.h"

#include <utility>

namespace {

// Installed on the user-interface thread before any list browses.
RemoteDirDialogFactory& Factory() {
    static RemoteDirDialogFactory factory;
    return factory;
}

}  // namespace

CRemoteDirDialog::~CRemoteDirDialog() = default;

RemoteDirDialogFactory SetRemoteDirDialogFactory(RemoteDirDialogFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<CRemoteDirDialog> NewRemoteDirDialog() {
    return Factory() ? Factory()() : nullptr;
}
