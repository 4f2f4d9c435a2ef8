// CAdminTreeNodeThread: the user-interface thread that shows one host's
// property sheet. It has its own trace log and alternate roots. The node
// records the thread and the sheet's window; the thread tells the node
// when it ends (the sheet window and thread id are cleared then, and the
// host is disconnected when the node asked for it).
#pragma once

#include <memory>

#include "core/shell/console_api.h"
#include "ui/window_thread.h"

class CTreeNode;
class CDebugClass;
class CTreeNodePropSheet;

class ADMINCONSOLE_API CAdminTreeNodeThread : public ui::WindowThread {
  public:
    explicit CAdminTreeNodeThread(CTreeNode* node);
    ~CAdminTreeNodeThread() override;
    // The node goes first: the thread no longer reaches it.
    void DetachNode(CTreeNode* node);
    CTreeNode* GetNode() const { return node_; }
    CTreeNodePropSheet* GetSheet() const;

  protected:
    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;

  private:
    CTreeNode* node_;
    std::unique_ptr<CDebugClass> trace_;
    CTreeNodePropSheet* sheet_ = nullptr;  // a window: the toolkit deletes it
};
