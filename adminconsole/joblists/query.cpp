// The job list views' side of the query thread and the QMT view's own
// update pass.
#include "joblists/query.h"

#include <wx/log.h>

#include <cerrno>
#include <chrono>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/query_thread.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"

namespace {

// Runs the steps on the list's window and keeps the time they took there
// (the GUI thread's share of the passes).
class TimedStepRunner : public ListStepRunner {
  public:
    // Shares ownership of the view's counter, so a runner that outlives the view still has a valid
    // place to add its time.
    TimedStepRunner(std::shared_ptr<ListStepRunner> inner, CJobListCtrl& view)
        : inner_(std::move(inner)), stepTime_(view.StepTimeCounter()) {}
    // The clock starts inside the step, after the change to the window's thread, so waiting for
    // that thread is not counted: a step that works for 2.5 ms adds 2500 whatever the queue before
    // it. A step that the inner runner does not run adds nothing, and its false is passed on.
    bool Run(const std::function<void()>& step) override {
        return inner_->Run([&] {
            auto start = std::chrono::steady_clock::now();
            step();
            stepTime_->fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
        });
    }

  private:
    std::shared_ptr<ListStepRunner> inner_;
    std::shared_ptr<std::atomic<int64_t>> stepTime_;
};

// The list as the passes see it.
class ViewSink : public JobListSink {
  public:
    // Borrows the view, so a sink must not be used after its view has gone; Terminate detaches it
    // from the thread for that reason.
    explicit ViewSink(CJobListCtrl& view) : view_(view) {}

    // Made on first use and then reused, so the threads started for this view send their steps
    // through one runner. They hold it by shared pointer and may keep it longer than the sink
    // does.
    std::shared_ptr<ListStepRunner> GetStepRunner() override {
        if (!runner_)
            runner_ = std::make_shared<TimedStepRunner>(MakeWindowStepRunner(&view_), view_);
        return runner_;
    }
    // A window that is being deleted counts as gone even while its handle still exists.
    bool HasWindow() override { return view_.GetHandle() != nullptr && !view_.IsBeingDeleted(); }
    BOOL InitializeListHeaders() override { return view_.InitializeListHeaders(); }
    // Either flag alone counts as a change, and ClearDisplayChanged resets both together. Without
    // a preferences document nothing counts as changed.
    bool IsDisplayChanged() override {
        CPreferencesDoc* preferences = GetPreferencesDoc();
        return preferences && (preferences->m_ColumnsChanged || preferences->m_DisplayChanged);
    }
    void ClearDisplayChanged() override {
        if (CPreferencesDoc* preferences = GetPreferencesDoc()) {
            preferences->m_ColumnsChanged = FALSE;
            preferences->m_DisplayChanged = FALSE;
        }
    }
    int GetItemCount() override { return view_.GetItemCount(); }
    CQueryDoc* GetItemRecord(int row) override { return view_.GetItemDataFromHash(row); }
    void SetJobItem(int row, CQueryDoc* job) override { view_.FillJobItem(row, job); }
    int AddJobItem(int row, CQueryDoc* job) override { return view_.AddJobItem(row, job); }
    void EnsureVisible(int row) override { view_.EnsureVisible(row); }
    void DeleteItem(int row) override { view_.ReleaseJobItem(row); }
    void SortItems() override { view_.SortJobs(); }
    // The search starts at -1 so that row 0 is included, and -1 comes back when no row is
    // selected.
    int GetFirstSelected() override {
        return static_cast<int>(view_.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    }
    void RemoveListItems() override { view_.RemoveListItems(); }
    void DoSessionDisconnectCleanUp() override { view_.DoSessionDisconnectCleanUp(); }
    void SetControllerClock(int time, int minutesFromGmt, int dst) override {
        view_.m_controllerTime = time;
        view_.m_controllerMinutesFromGmt = minutesFromGmt;
        view_.m_controllerDst = dst;
    }

  private:
    CJobListCtrl& view_;
    std::shared_ptr<ListStepRunner> runner_;
};

// The console's query thread, its refresh passes under the view's pass
// lock.
class ViewQueryThread : public CQueryThread {
  public:
    // Takes the lock and the runner from the view while it is being constructed and keeps them as
    // shared pointers, so the worker does not go back to the view for them. A null source is
    // passed to the base as it is.
    ViewQueryThread(CJobListCtrl& view, std::unique_ptr<JobQuerySource> source = nullptr)
        : CQueryThread(std::move(source)),
          passLock_(view.PassLock()),
          runner_(view.Sink().GetStepRunner()),
          list_(&view) {}

  protected:
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        // Only the refresh request needs the lock and the freeze. Other messages, such as a
        // disconnect, go straight to the base and so do not wait for a display pass that holds the
        // lock.
        if (message.message != ID_THREAD_INIT_QUERY_REQUEST) {
            CQueryThread::OnThreadMessage(message);
            return;
        }
        // Keeps this pass and a DisplayPassThread from merging into the same list at once. The
        // lock comes before the freeze, so on the way out the list is thawed first and the next
        // pass starts on an unfrozen list.
        std::lock_guard lock(*passLock_);
        FrozenList frozen(*this);
        CQueryThread::OnThreadMessage(message);
    }

    // The list is not drawn while a pass changes it: one repaint at its
    // end instead of one per row.
    class FrozenList {
      public:
        explicit FrozenList(ViewQueryThread& thread) : thread_(thread) {
            // Records whether the runner ran the step; when it did not, the destructor asks for no
            // thaw.
            frozen_ = thread_.OnList([](wxWindow* list) { list->Freeze(); });
        }
        ~FrozenList() {
            if (frozen_)
                thread_.OnList([](wxWindow* list) {
                    // Thawing a window that is not frozen trips an assertion in wxWidgets, so the
                    // state is checked on the window's own thread first.
                    if (list->IsFrozen()) list->Thaw();
                });
        }
        // A copy would thaw a second time for a single freeze.
        FrozenList(const FrozenList&) = delete;
        FrozenList& operator=(const FrozenList&) = delete;

      private:
        ViewQueryThread& thread_;
        bool frozen_ = false;
    };

    // Runs `action` on the list's window on its thread; false once it has
    // gone.
    bool OnList(const std::function<void(wxWindow*)>& action) {
        if (!runner_) return false;
        // The reference is resolved inside the step, on the thread that also destroys the window,
        // so the list cannot go between the check and the action. When it has gone, the action is
        // skipped.
        return runner_->Run([&] {
            if (auto* list = dynamic_cast<wxWindow*>(list_.Get())) action(list);
        });
    }

    std::shared_ptr<std::mutex> passLock_;
    std::shared_ptr<ListStepRunner> runner_;
    ui::WindowRef list_;
};

// The view's hold on its query thread. Terminate empties thread_, so the other methods test it
// first: afterwards the questions and posts answer false, and ExitQuery and DisconnectSession do
// nothing.
class QueryThreadControl : public JobQueryControl {
  public:
    explicit QueryThreadControl(std::shared_ptr<ViewQueryThread> thread)
        : thread_(std::move(thread)) {}
    // Safe to reach after an explicit Terminate: the second call finds thread_ empty and returns.
    ~QueryThreadControl() override { Terminate(); }

    bool IsValid() const override {
        return thread_ && IsValidObject(thread_.get()) && IsThreadActive(thread_);
    }
    bool IsDoingQuery() const override { return thread_ && thread_->IsDoingQuery(); }
    bool IsFirstLoad() const override { return thread_ && thread_->IsFirstLoad(); }
    // The thread does not tell; Reconnect then follows the main session.
    bool IsSessionConnected() const override { return false; }
    void ExitQuery() override {
        if (thread_) thread_->ExitQuery();
    }
    void DisconnectSession() override {
        if (thread_) thread_->DisconnectSession();
    }
    bool PostInitQuery(std::unique_ptr<CRepMask> filter, wxWindow* view) override {
        if (!thread_) return false;
        // The filter travels as a raw pointer in wParam. Until Post succeeds the unique_ptr still
        // owns it, so a refused message frees it here. After that release() only lets go of the
        // pointer without touching the object, so it does not matter if the thread is already
        // using it.
        if (!thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(filter.get()),
                            reinterpret_cast<intptr_t>(view)}))
            return false;
        filter.release();  // the thread's from now on
        return true;
    }
    bool PostDisconnect(bool withoutProgress, wxWindow* view) override {
        // wParam is 1 for a disconnect without progress and 0 for one with it.
        return thread_ && thread_->Post({ID_THREAD_DISCONNECT_REQUEST, withoutProgress ? 1u : 0u,
                                         reinterpret_cast<intptr_t>(view)});
    }
    // The view is closing: its steps run no more, and the thread is given
    // a bounded wait (serving the sends it may be waiting in) to end, so no
    // worker is left waiting on a GUI that has stopped serving it when the
    // console ends.
    void Terminate() override {
        if (!thread_) return;
        // The order matters: detaching the sink first keeps the thread away from a view that is
        // closing, the wait follows, and the pointer is dropped last so that the thread object
        // exists throughout the wait.
        thread_->SetListView(nullptr);
        TerminateWorkingThreadGui(thread_, TRUE, __FILE__, __LINE__);
        thread_.reset();
    }

  private:
    std::shared_ptr<ViewQueryThread> thread_;
};

// The copied answer, handed out as the client library's query would.
class CopiedAnswerSource : public JobQuerySource {
  public:
    CopiedAnswerSource(std::vector<CopiedQueryJob> jobs, std::shared_ptr<std::atomic<bool>> stop)
        : jobs_(std::move(jobs)), stop_(std::move(stop)) {}

    // The answer is already in memory, so the connection, session and definition calls below just
    // report success. That lets the inherited merge run unchanged until it reaches NextJob, which
    // does the real work here.
    bool IsMainConnected() override { return true; }
    void DisconnectMain() override {}
    void CopyCredentialsFromMain() override {}
    void SetQueryFailed(bool) override {}
    void SetSchedulerRunning() override {}
    void CheckSchedulerConnected() override {}
    void StoreControllerClock(int, int, int) override {}
    // The pass takes the clock from the communication object (list's
    // thread).
    void GetControllerClock(int* time, int* minutesFromGmt, int* dst) override {
        // The three outputs get values even without a communication object, so the pass does not
        // read them unset.
        CCommunication* communication = GetCommunication();
        *time = communication ? communication->GetControllerTime() : 0;
        *minutesFromGmt = communication ? communication->GetControllerMinutesFromGmt() : 781;
        *dst = communication ? communication->GetControllerDst() : -1;
    }
    CString GetServerName() override { return {}; }
    bool IsQueryConnected() override { return true; }
    bool StartQuerySession() override { return true; }
    void DisconnectQuery() override {}
    bool InitDefinition() override { return true; }
    bool AddSection(const char*) override { return true; }
    bool AddItem(int, const char*) override { return true; }
    bool HasDefinition() override { return true; }
    void FreeDefinition() override {}
    bool OpenQuery(int*, int*, int*) override { return true; }
    bool HasQuery() override { return true; }
    void CloseQuery() override {}
    // Between two jobs the view's stop request ends the reading.
    bool NextJob(QueryAnswerJob* job) override {
        // With two copied jobs, next_ goes from 0 to 2 and the third call returns false, leaving
        // *job untouched. A stop request gives the same false, so the reader sees it as the end of
        // the answer.
        if (next_ >= jobs_.size() || stop_->load()) return false;
        const CopiedQueryJob& copied = jobs_[next_++];
        job->id = copied.id;
        // These pointers lead into jobs_, which does not change after construction, so they stay
        // valid as long as the source. A missing buffer is handed out as null and not as empty
        // text, so the two can be told apart.
        job->jobBuffer = copied.hasJobBuffer ? copied.jobBuffer.c_str() : nullptr;
        job->schedulerBuffer = copied.hasSchedulerBuffer ? copied.schedulerBuffer.c_str() : nullptr;
        job->changed = copied.changed;
        return true;
    }
    CCommunication* GetQuerySession() override { return GetCommunication(); }

  private:
    std::vector<CopiedQueryJob> jobs_;
    size_t next_ = 0;
    // Shared with the view and atomic, because the stop request may be set on one thread while the
    // worker reads it on another.
    std::shared_ptr<std::atomic<bool>> stop_;
};

// The pass of message 0x8200: one run of the query thread's merge over the
// copied answer, then the worker ends.
class DisplayPassThread : public ViewQueryThread {
  public:
    // The source and the thread get the same stop flag: Run clears it through stop_, and the
    // source reads it between jobs.
    DisplayPassThread(CJobListCtrl& view, std::vector<CopiedQueryJob> jobs)
        : ViewQueryThread(
              view, std::make_unique<CopiedAnswerSource>(std::move(jobs), view.StopPassFlag())),
          stop_(view.StopPassFlag()) {}

  protected:
    int Run() override {
        // Waits here until a refresh of the query thread has finished, since both take the view's
        // pass lock.
        std::lock_guard lock(*passLock_);
        FrozenList frozen(*this);
        new_dbg_str(kConsoleTraceMask, "ThreadFunctionQMTListDisplay : start\n");
        *stop_ = false;
        GetQueryData();
        new_dbg_str(kConsoleTraceMask, "ThreadFunctionQMTListDisplay : end\n");
        return 0;
    }

  private:
    std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace

std::unique_ptr<JobListSink> MakeJobListSink(CJobListCtrl& view) {
    return std::make_unique<ViewSink>(view);
}

std::shared_ptr<JobQueryControl> MakeQueryThreadControl(CJobListCtrl& view) {
    auto thread = std::make_shared<ViewQueryThread>(view);
    // The sink is attached before Start because the new thread may need it at once. If the start
    // fails it is detached again and the caller gets null.
    thread->SetListView(&view.Sink());
    if (!thread->Start()) {
        thread->SetListView(nullptr);
        return nullptr;
    }
    return std::make_shared<QueryThreadControl>(std::move(thread));
}

// Copies the whole answer out of the client library, so a later pass can work without the query's
// own buffers. A null query gives an empty list.
std::vector<CopiedQueryJob> CopyQueryAnswer(query_context* query) {
    std::vector<CopiedQueryJob> jobs;
    if (query == nullptr) return jobs;
    for (;;) {
        char* jobBuffer = nullptr;
        char* schedulerBuffer = nullptr;
        int jobSize = 0;
        int schedulerSize = 0;
        int changed = 0;
        // One byte longer than an id and filled with zeros, so an id of full length still ends
        // with a null.
        char id[NODELINK_JOB_ID_SIZE + 1] = {};
        // Any result other than 1 ends the loop, and the jobs read up to then are returned.
        if (nodelink_query_next_job(query, &jobBuffer, &jobSize, &schedulerBuffer, &schedulerSize,
                                    &changed, id) != 1)
            break;
        CopiedQueryJob job;
        job.id = wxString::FromUTF8(id);
        // A null pointer or a size of zero or less marks the buffer as absent, which NextJob later
        // hands out as null.
        job.hasJobBuffer = jobBuffer != nullptr && jobSize > 0;
        job.hasSchedulerBuffer = schedulerBuffer != nullptr && schedulerSize > 0;
        // Copies up to the first null but not past the given size: 10 bytes that hold "abc" and a
        // null give 3 characters, and 10 bytes without a null give all 10.
        if (job.hasJobBuffer) job.jobBuffer.assign(jobBuffer, strnlen(jobBuffer, jobSize));
        if (job.hasSchedulerBuffer)
            job.schedulerBuffer.assign(schedulerBuffer, strnlen(schedulerBuffer, schedulerSize));
        job.changed = changed != 0;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The caller gets the pass as something to wait on, or null when it could not start. The jobs have
// been moved into the pass by then, so they go with it and the caller must copy the answer again
// for another try.
std::shared_ptr<ui::Waitable> StartDisplayPass(CJobListCtrl& view,
                                               std::vector<CopiedQueryJob> jobs) {
    auto pass = std::make_shared<DisplayPassThread>(view, std::move(jobs));
    pass->SetListView(&view.Sink());
    if (!pass->Start()) {
        pass->SetListView(nullptr);
        return nullptr;
    }
    return pass;
}
