// What the editable lists need of the remote directory browser: a dialog
// that lets the operator pick paths on the center or, through a satellite
// session, on an edge. The browser itself belongs to the security-rule and
// remote-browsing windows, which install a factory for it; until one is
// installed a list has nothing to browse with.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CConfHandleObject;

// Dialog flags the lists look at.
enum RemoteDirFlags : unsigned {
    kRemoteDirNeedsRoot = 0x10,    // a root directory is required
    kRemoteDirSatellite = 0x8000,  // browse an edge through a satellite session
};

// A chosen item's kind.
inline constexpr int kRemoteItemFile = 1;

class ADMINCONSOLE_API CRemoteDirDialog {
  public:
    virtual ~CRemoteDirDialog();

    CString m_rootDirectory;
    CString m_title;
    unsigned m_flags = 0;

    // Opens the session to the edge the job configuration names, asking for
    // credentials when needed; FALSE when none could be opened.
    virtual BOOL SetSatelliteSession(CConfHandleObject* jobConfig) = 0;
    // IDOK when the operator chose paths.
    virtual int DoModal() = 0;
    virtual void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) = 0;
    // The dialog's own browsing root: a chosen path equal to it is the root.
    virtual CString GetBrowseRootPath() const = 0;
};

using RemoteDirDialogFactory = std::function<std::unique_ptr<CRemoteDirDialog>()>;

// Installs the factory (an empty one removes it); the previous one.
ADMINCONSOLE_API RemoteDirDialogFactory SetRemoteDirDialogFactory(RemoteDirDialogFactory factory);
// A new dialog; null while no factory is installed.
ADMINCONSOLE_API std::unique_ptr<CRemoteDirDialog> NewRemoteDirDialog();
