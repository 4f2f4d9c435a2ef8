// The rules of a distribution details window's edge list, apart from its
// widgets: how a sons answer is merged into the rows, the cell texts and
// sort order of the columns, and the six stage bars of the one selected
// edge.
//
// The list is the truth of which record lies in which row (sorting moves
// rows): the merge reaches it through EdgeListRows and keeps only the map
// from job number to row for the length of one pass.
#pragma once

#include <array>
#include <functional>
#include <unordered_map>

#include "core/joblists/query_doc.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The data columns of the edge list, in data order.
enum EdgeColumn : int {
    kEdgeState,
    kEdgeName,
    kEdgeDescription,
    kEdgeType,
    kEdgeHost,
    kEdgeSourceDirectory,
    kEdgeTargetDirectory,
    kEdgeStage,
    kEdgeSubmitTime,
    kEdgeFilesToTransfer,
    kEdgeFilesCopied,
    kEdgeError,
    kEdgeScheduledTime,
    kEdgeRepId,
    kEdgePriority,
    kEdgeListColumnCount,
};

// One job of a sons answer; the buffers are valid while the reply is
// handled.
struct EdgeAnswerJob {
    CString id;
    const char* jobBuffer = nullptr;
    const char* schedulerBuffer = nullptr;
    bool changed = false;
};
// The next job of the answer; false after the last.
using EdgeAnswer = std::function<bool(EdgeAnswerJob* job)>;

// The rows as the list holds them. Every row carries its record as item
// data; the list owns the records and deletes one with its row.
class ADMINCONSOLE_API EdgeListRows {
  public:
    virtual ~EdgeListRows() = default;
    virtual int GetRowCount() = 0;
    virtual CQueryDoc* GetRecord(int row) = 0;
    // Rewrites the row's cells from its record; FALSE when a cell could not
    // be set (the row keeps what it had).
    virtual BOOL ChangeRow(int row) = 0;
    // Appends a row for the record (taken over also on failure); its index,
    // or -1.
    virtual int AppendRow(CQueryDoc* record) = 0;
    // Deletes the row and its record.
    virtual void DeleteRow(int row) = 0;
    virtual void Sort() = 0;
};

struct EdgeMergeResult {
    int added = 0;
    int changed = 0;
    int removed = 0;
    bool sorted = false;
    bool completed = true;  // false when a row had no record
};

// Merges one sons answer into the rows: rows whose job came back changed
// re-read their buffers, new jobs are appended (and the list sorted), rows
// whose job did not come back are deleted. A missing answer (no query
// context) empties the list. With `columnsChanged` every listed row is
// rewritten. New records are bound to `session`.
ADMINCONSOLE_API EdgeMergeResult MergeEdgeAnswer(EdgeListRows& rows, const EdgeAnswer& answer,
                                                 bool columnsChanged, CCommunication* session);

// A cell's text (the State column has none, only its icon).
ADMINCONSOLE_API CString EdgeCellText(const CQueryDoc& edge, int column, int minutesFromGmt);
// <0, 0, >0 as `a` sorts before, with or after `b` by the column.
ADMINCONSOLE_API int CompareEdges(const CQueryDoc& a, const CQueryDoc& b, int column,
                                  bool ascending);

// The stage bars Init, Pre-Command, Planning, Transfer, Post-Command and
// Cleanup.
struct EdgeStageBars {
    std::array<int, 6> percent{};
    CString transferText = "Transfer";
};
// The bars for the selected edge; null (none or several selected) gives
// every bar at 0.
ADMINCONSOLE_API EdgeStageBars ComputeEdgeStageBars(const CQueryDoc* selected);
// The widest text of the transfer bar (all sent, both sizes at their
// widest), which the bar is given room for.
ADMINCONSOLE_API CString WidestEdgeTransferText();
