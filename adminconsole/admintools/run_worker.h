// The worker of one run of an administration wizard (change password,
// edition migration): a trace log of its own, appended to under the
// wizard's name for it, around the run.
#pragma once

#include <functional>
#include <utility>

#include "shell/debug_class.h"
#include "ui/worker_thread.h"

class CToolsRunWorker : public ui::WorkerThread {
  public:
    CToolsRunWorker(const char* traceName, std::function<int()> run)
        : traceName_(traceName), run_(std::move(run)) {}

  protected:
    BOOL InitInstance() override {
        debug_.Open(traceName_, "a");
        return TRUE;
    }
    int Run() override { return run_(); }
    int ExitInstance() override {
        debug_.Close();
        return 1;
    }

  private:
    const char* traceName_;
    std::function<int()> run_;
    CDebugClass debug_;
};
