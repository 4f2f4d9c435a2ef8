// A job list without a window for the query thread's tests and benchmark:
// its steps run on a thread of its own, as a view's run on the GUI thread,
// and a scripted center answers the job query.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cf_text.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/sink.h"
#include "joblists/query_thread.h"
#include "keytables.h"
#include "plantables.h"

namespace actest {

// Runs steps on its own thread; Close makes it refuse steps, as a window
// that has gone.
class ThreadStepRunner : public ListStepRunner {
  public:
    // The thread starts inside the constructor, so id() already names the list's thread when the
    // first step is queued.
    ThreadStepRunner() : thread_([this] { Loop(); }) {}
    ~ThreadStepRunner() override {
        {
            std::lock_guard lock(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Queues the step and blocks the caller until the loop has run it, so the step may use the
    // caller's locals by reference. Returns false without running it once Close was called. Must
    // not be called from inside a step: the loop's thread would then wait for itself.
    bool Run(const std::function<void()>& step) override {
        auto done = std::make_shared<bool>(false);
        std::unique_lock lock(lock_);
        if (closed_ || ending_) return false;
        steps_.push_back([&step, done] {
            step();
            *done = true;
        });
        // The loop and the callers of Run wait on the same condition variable. Waking just one
        // waiter could pick another caller and leave the loop asleep.
        changed_.notify_all();
        changed_.wait(lock, [&] { return *done || ending_; });
        return *done;
    }
    // Sets the flag and leaves the thread running: steps queued earlier still run, and id() stays
    // valid for thread checks.
    void Close() {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    std::thread::id id() const { return thread_.get_id(); }

  private:
    void Loop() {
        std::unique_lock lock(lock_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || !steps_.empty(); });
            if (steps_.empty()) return;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            // The lock is released while the step runs, so that other threads can queue steps
            // meanwhile and a step may itself call Close.
            lock.unlock();
            step();
            lock.lock();
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> steps_;
    bool closed_ = false;
    bool ending_ = false;
    // Declared last because members are built in this order: the loop starts at once and uses the
    // lock, the condition variable, the queue and ending_, which must exist by then.
    std::thread thread_;
};

// The list's rows and what the pass asked of it.
class FakeJobList : public JobListSink {
  public:
    FakeJobList() : runner_(std::make_shared<ThreadStepRunner>()) {}
    // The list owns the records in `rows`, whether they came through AddJobItem or were put there
    // by a test, so they must come from new.
    ~FakeJobList() override {
        for (CQueryDoc* record : rows) delete record;
    }

    std::shared_ptr<ListStepRunner> GetStepRunner() override { return runner_; }
    bool HasWindow() override { return true; }
    BOOL InitializeListHeaders() override {
        Note("headers");
        return TRUE;
    }
    bool IsDisplayChanged() override { return displayChanged; }
    void ClearDisplayChanged() override { displayChanged = false; }
    int GetItemCount() override { return static_cast<int>(rows.size()); }
    // Any row outside the list gives null, including the -1 that GetFirstSelected returns when
    // nothing is selected.
    CQueryDoc* GetItemRecord(int row) override {
        return row >= 0 && row < GetItemCount() ? rows[row] : nullptr;
    }
    // Notes the job's id but leaves `rows` as it is: a different record passed here does not
    // replace the one at `row`.
    void SetJobItem(int row, CQueryDoc* job) override {
        Note("set " + std::string(job->m_jobId.utf8_str()));
    }
    // Ignores `row` and appends, so with two rows present the new one gets index 2. A refused add
    // returns -1, notes nothing and does not take the record, which stays with the caller.
    int AddJobItem(int row, CQueryDoc* job) override {
        if (refuseAdds) return -1;
        rows.push_back(job);
        Note("add " + std::string(job->m_jobId.utf8_str()));
        return GetItemCount() - 1;
    }
    void EnsureVisible(int row) override { Note("visible " + std::to_string(row)); }
    // Takes the row out without deleting its record, unlike RemoveListItems. The note comes first
    // because it reads the id through the row. The selection is an index and does not follow its
    // record: of three rows with 1 selected, deleting row 0 leaves 1, now the former row 2; with 2
    // selected it becomes -1.
    void DeleteItem(int row) override {
        Note("delete " + std::string(rows[row]->m_jobId.utf8_str()));
        rows.erase(rows.begin() + row);
        if (selected >= GetItemCount()) selected = -1;
    }
    void SortItems() override { Note("sort"); }
    int GetFirstSelected() override { return selected; }
    void RemoveListItems() override {
        Note("remove all");
        for (CQueryDoc* record : rows) delete record;
        rows.clear();
    }
    void DoSessionDisconnectCleanUp() override { Note("cleanup"); }
    // Leaves no note, so it is not part of the thread check either; tests see the call through
    // `clock`.
    void SetControllerClock(int time, int minutesFromGmt, int dst) override {
        clock = {time, minutesFromGmt, dst};
    }
    bool StartRetrievalProgress(const CString& server) override {
        Note("progress " + std::string(server.utf8_str()));
        return withProgress;
    }
    bool IsRetrievalProgressRunning() override { return progressRuns; }
    void EndRetrievalProgress() override { Note("progress ends"); }

    // Records a call and checks its thread. wrongThread stays set once a call came from elsewhere,
    // so one look at the end of a test covers all noted calls.
    void Note(const std::string& call) {
        wrongThread = wrongThread || std::this_thread::get_id() != runner_->id();
        calls.push_back(call);
    }
    ThreadStepRunner& runner() { return *runner_; }

    // Read and set by the test between requests.
    std::vector<CQueryDoc*> rows;
    std::vector<std::string> calls;
    std::vector<int> clock;
    bool displayChanged = false;
    bool refuseAdds = false;
    bool withProgress = true;
    bool progressRuns = true;
    bool wrongThread = false;
    int selected = -1;

  private:
    std::shared_ptr<ThreadStepRunner> runner_;
};

// One job of a scripted answer.
struct ScriptedJob {
    std::string id;
    std::string jobText;
    std::string schedulerText;
    bool changed = true;
    // When false, NextJob hands out a null job buffer instead of jobText.
    bool withJobText = true;
};

// Builds both texts of a job, each with its own key table: the name goes into the job text, while
// the id and the state go into the scheduler text. The id is also kept apart, for NextJob to hand
// out.
inline ScriptedJob ReplicationJob(const std::string& id, const std::string& name, int state = 2) {
    CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    job.text(502, name).number(402, 9);
    CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
    scheduler.text(10203, id).number(10708, 1).number(10103, state);
    return {id, job.str(), scheduler.str()};
}

// A center that answers the job query with `answer`. The main session's
// operations note whether they ran on the list's thread.
class ScriptedCenter : public JobQuerySource {
  public:
    // The list is borrowed and must outlive the center, since each thread check reads its runner.
    explicit ScriptedCenter(FakeJobList* list) : list_(list) {}

    bool IsMainConnected() override {
        CheckListThread();
        return mainConnected;
    }
    void DisconnectMain() override {
        CheckListThread();
        mainConnected = false;
        ++mainDisconnects;
    }
    void CopyCredentialsFromMain() override { CheckListThread(); }
    void SetQueryFailed(bool failed) override {
        CheckListThread();
        queryFailed = failed;
    }
    void SetSchedulerRunning() override { CheckListThread(); }
    void CheckSchedulerConnected() override { CheckListThread(); }
    void StoreControllerClock(int time, int minutesFromGmt, int dst) override {
        CheckListThread();
        clock = {time, minutesFromGmt, dst};
    }
    void GetControllerClock(int* time, int* minutesFromGmt, int* dst) override {
        *time = clock[0];
        *minutesFromGmt = clock[1];
        *dst = clock[2];
    }
    CString GetServerName() override { return "center1"; }

    bool IsQueryConnected() override { return queryConnected; }
    // Counts the attempt even when it is refused, so tests can count retries.
    bool StartQuerySession() override {
        ++connectAttempts;
        if (connects) queryConnected = true;
        return connects;
    }
    void DisconnectQuery() override { queryConnected = false; }
    // Starts a new definition: `items` then holds what was added since the last call, not what
    // earlier requests added.
    bool InitDefinition() override {
        ++definitions;
        items.clear();
        hasDefinition = true;
        return true;
    }
    bool AddSection(const char* name) override {
        section = name;
        return true;
    }
    bool AddItem(int code, const char* value) override {
        items.emplace_back(code, value);
        return true;
    }
    bool HasDefinition() override { return hasDefinition; }
    void FreeDefinition() override { hasDefinition = false; }
    bool OpenQuery(int* time, int* minutesFromGmt, int* dst) override {
        // The hook runs before `opens` and `answer` are used, so it can still change the outcome
        // of this very query.
        if (beforeOpen) beforeOpen();
        *time = 1700000000;
        *minutesFromGmt = -120;
        *dst = 0;
        // Each query replays the answer from its first job.
        next_ = 0;
        hasQuery = opens;
        ++queries;
        return opens;
    }
    bool HasQuery() override { return hasQuery; }
    void CloseQuery() override { hasQuery = false; }
    // Hands out the jobs in order: an answer of two jobs gives true, true, false. The buffers
    // point into `answer`, so it must not change while the caller still reads them.
    bool NextJob(QueryAnswerJob* job) override {
        if (!hasQuery || next_ >= answer.size()) return false;
        // Called after the bounds check and before the job is read: the hook may alter the job at
        // this index but must not shorten `answer`.
        if (beforeJob) beforeJob(next_);
        const ScriptedJob& scripted = answer[next_++];
        job->id = scripted.id;
        job->jobBuffer = scripted.withJobText ? scripted.jobText.c_str() : nullptr;
        job->schedulerBuffer = scripted.schedulerText.c_str();
        job->changed = scripted.changed;
        return true;
    }

    // offListThread is never reset here, so a single call from another thread marks the whole run.
    void CheckListThread() {
        if (std::this_thread::get_id() != list_->runner().id()) offListThread = true;
    }

    // Set by the test while no request runs, or from the hooks.
    std::atomic<bool> mainConnected{true};
    std::atomic<bool> queryConnected{false};
    bool connects = true;
    bool opens = true;
    std::vector<ScriptedJob> answer;
    std::function<void(size_t)> beforeJob;
    std::function<void()> beforeOpen;

    // What the thread did.
    int connectAttempts = 0;
    int definitions = 0;
    int queries = 0;
    int mainDisconnects = 0;
    bool queryFailed = false;
    bool hasDefinition = false;
    bool hasQuery = false;
    bool offListThread = false;
    std::string section;
    std::vector<std::pair<int, std::string>> items;
    // Must hold three values from the start, because GetControllerClock may read them before any
    // StoreControllerClock.
    std::vector<int> clock{0, 781, 0};

  private:
    FakeJobList* list_;
    size_t next_ = 0;
};

// The query thread with a count of the requests it has handled.
class CountingQueryThread : public CQueryThread {
  public:
    // `realStart`: the thread's own start (alternative roots, trace log).
    explicit CountingQueryThread(std::unique_ptr<JobQuerySource> source, bool realStart = false)
        : CQueryThread(std::move(source)), realStart_(realStart) {}

    void SetProgressStartWait(std::chrono::milliseconds wait) { m_progressStartWait = wait; }
    // Waits until `count` requests have been handled (at most `longest`).
    bool WaitHandled(int count, std::chrono::seconds longest = std::chrono::seconds(20)) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, longest, [&] { return handled_ >= count; });
    }
    int Handled() {
        std::lock_guard lock(lock_);
        return handled_;
    }

  protected:
    BOOL InitInstance() override { return realStart_ ? CQueryThread::InitInstance() : TRUE; }
    // Counts after the base class has finished, so WaitHandled returning true means that the
    // effects of that many messages are complete. Messages of every kind count.
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        CQueryThread::OnThreadMessage(message);
        std::lock_guard lock(lock_);
        ++handled_;
        changed_.notify_all();
    }

  private:
    bool realStart_;
    std::mutex lock_;
    std::condition_variable changed_;
    int handled_ = 0;
};

}  // namespace actest
