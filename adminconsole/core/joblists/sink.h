// What the job-list query thread needs of the list it fills: the list
// view's operations, and the place where they run.
//
// The list belongs to its window's thread. The query thread runs every
// step that reads or changes the list or a listed record as a closure
// handed to the list's step runner, which runs it there and waits; once
// the list has gone the runner runs nothing and answers false. The sink's
// own operations are called only inside such steps, so a view needs no
// lock, and a test sink can run the steps on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CQueryDoc;

class ADMINCONSOLE_API ListStepRunner {
  public:
    virtual ~ListStepRunner() = default;
    // Runs the step where the list lives and waits for it; false, with
    // nothing run, once the list has gone. Any thread.
    virtual bool Run(const std::function<void()>& step) = 0;
};

class ADMINCONSOLE_API JobListSink {
  public:
    virtual ~JobListSink() = default;

    // Asked once, on the list's thread, when the sink is registered.
    virtual std::shared_ptr<ListStepRunner> GetStepRunner() = 0;

    // Whether the view still has its window.
    virtual bool HasWindow() = 0;
    // Rebuilds the columns from the preferences; FALSE on failure.
    virtual BOOL InitializeListHeaders() = 0;
    // The preferences' display-changed flag (the columns or display
    // preferences were changed), and its clearing after a pass.
    virtual bool IsDisplayChanged() = 0;
    virtual void ClearDisplayChanged() = 0;

    virtual int GetItemCount() = 0;
    // The record a row carries, or null.
    virtual CQueryDoc* GetItemRecord(int row) = 0;
    // Rewrites a row from its record.
    virtual void SetJobItem(int row, CQueryDoc* job) = 0;
    // Appends a row carrying the record; the new row, or -1 (the record
    // stays the caller's).
    virtual int AddJobItem(int row, CQueryDoc* job) = 0;
    // Scrolls the row into view (partly visible is enough).
    virtual void EnsureVisible(int row) = 0;
    // Deletes the row; its record stays the caller's.
    virtual void DeleteItem(int row) = 0;
    // Sorts the rows with the view's comparison.
    virtual void SortItems() = 0;
    // The first selected row, or -1.
    virtual int GetFirstSelected() = 0;
    // Deletes every row and its record.
    virtual void RemoveListItems() = 0;
    // The view's clean-up after a lost session.
    virtual void DoSessionDisconnectCleanUp() = 0;

    // The view's copy of the center's clock (controller time, minutes from
    // GMT, daylight-saving flag).
    virtual void SetControllerClock(int time, int minutesFromGmt, int dst) = 0;

    // The job-retrieval progress window, started and ended inside steps;
    // the query thread asks every 10 ms whether it runs, for at most 10 s.
    // By default there is none.
    virtual bool StartRetrievalProgress(const CString& server) { return false; }
    virtual bool IsRetrievalProgressRunning() { return false; }
    virtual void EndRetrievalProgress() {}

    // The view's map from job number to row, rebuilt by every pass, and
    // its needs-sort flag.
    std::unordered_map<int, int> m_jobRows;
    bool m_needsSort = false;
};
