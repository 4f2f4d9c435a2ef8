// CAdminTreeNodeThread: the user-interface thread that shows one host's
// property sheet. The node records the thread and the sheet's window; the
// thread tells the node when it ends (the sheet window and thread id are
// cleared then, and the host is disconnected when the node asked for it).
// Until the host's pages exist, the sheet is a small window that names the
// host and its components.
#pragma once

#include "core/console_api.h"
#include "ui/window_thread.h"

class CTreeNode;

class ADMINCONSOLE_API CAdminTreeNodeThread : public ui::WindowThread {
  public:
    explicit CAdminTreeNodeThread(CTreeNode* node) : node_(node) {}
    // The node goes first: the thread no longer reaches it.
    void DetachNode(CTreeNode* node);
    CTreeNode* GetNode() const { return node_; }

  protected:
    BOOL InitInstance() override;
    int ExitInstance() override;

  private:
    CTreeNode* node_;
};
