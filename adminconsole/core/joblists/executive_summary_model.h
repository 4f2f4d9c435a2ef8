// The executive summary of a job as the Monitor window shows it: the
// summary file's fields (the job, "the father", and the jobs it fans out
// to, its edges), the tree's nodes built from them, and each node's label,
// image, looks and tooltip.
//
// The edge lists are read as independent lists: an edge whose name,
// number or message is missing shows an empty text or 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct conf_handle;

struct SummaryNode {
    CString name;  // the root's is empty: it shows its id
    CString id;
    int state = 0;
    int stage = 0;
    int transferredFiles = 0;
    int filesToTransfer = 0;
    int retries = 0;
    int possibleRetries = 0;
    CString message;
    int kind = 0;  // the root: the father's application type; an edge: 4
};

struct ExecutiveSummaryData {
    CString lastArchivedId;
    SummaryNode father;
    CStringArray edgeIds;
    CStringArray edgeNames;
    std::vector<int> edgeStates;
    std::vector<int> edgeStages;
    std::vector<int> edgeTransferredFiles;
    std::vector<int> edgeFilesToTransfer;
    std::vector<int> edgeRetries;
    std::vector<int> edgePossibleRetries;
    CStringArray edgeMessages;
};

// Reads the fields from a handle bound to the executive summary key table,
// in the file's key order; FALSE at the first field that cannot be read
// (those read so far keep their new values).
ADMINCONSOLE_API BOOL ReadExecutiveSummary(conf_handle* handle, ExecutiveSummaryData& data);

// The root, and one edge per edge id when the father is a distribution
// (kind 16).
struct SummaryTree {
    SummaryNode root;
    std::vector<SummaryNode> edges;
};
ADMINCONSOLE_API SummaryTree BuildSummaryTree(const ExecutiveSummaryData& data);

inline constexpr int kSummaryDistributionKind = 16;
inline constexpr int kSummaryEdgeKind = 4;

// The name, or the id for an empty name.
ADMINCONSOLE_API CString SummaryNodeLabel(const SummaryNode& node);
// Image of strip 177: 3 for the kinds with a bit of 0x04, 0x20 or 0x40, 2
// for a distribution; -1 for a kind the tree does not show.
ADMINCONSOLE_API int SummaryNodeImage(int kind);

// Failed (state 4 or 5) and retried nodes are bold on a colour of their own.
struct SummaryNodeLooks {
    bool bold = false;
    bool coloured = false;
    COLORREF background = 0;
};
inline constexpr COLORREF kSummaryFailedColour = RGB(255, 100, 51);
inline constexpr COLORREF kSummaryRetriedColour = RGB(255, 255, 153);
ADMINCONSOLE_API SummaryNodeLooks SummaryNodeLooksOf(const SummaryNode& node);

// The node's tooltip markup (names, ids and messages escaped).
ADMINCONSOLE_API CString SummaryNodeTooltip(const SummaryNode& node);
