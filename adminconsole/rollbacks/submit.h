// What the rollback submission dialog does beyond its controls, callable
// without a display: the initial overrides of a new distribution rollback,
// the carrying of the general settings' changes into the overrides, and
// the two submissions. Messages go through the console's message box under
// "Rollback Submit".
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CDistributionDoc;
class CRollBackDistributionDoc;
class CRollBackDoc;
class wxWindow;

inline constexpr const char* kRollbackSubmitCaption = "Rollback Submit";

// An override for every edge of `edges` (the original's RB hosts list,
// compared without case) whose own credentials or directories differ from
// the original's core job, which the general settings take first. Edges of
// the original outside the list get none.
ADMINCONSOLE_API BOOL AddNewOverrides(CRollBackDistributionDoc& rollback,
                                      CDistributionDoc& original, const CStringArray& edges);

// After the sheet of the general settings closed with OK: when they
// changed and overrides exist, asks whether every change goes to them (No
// still carries the rollback point).
ADMINCONSOLE_API void PropagateToOverrides(CRollBackDistributionDoc& rollback, wxWindow* parent);

// Writes the rollback with its overrides into a new directory and submits
// it. The client library removes the directory after a successful
// submission; after a failed one it is removed here, so no directory with
// the credentials stays behind.
ADMINCONSOLE_API BOOL SubmitDistributionRollback(CRollBackDistributionDoc& rollback,
                                                 wxWindow* parent);
// Submits the replication rollback's configuration buffer.
ADMINCONSOLE_API BOOL SubmitReplicationRollback(CRollBackDoc& rollback, wxWindow* parent);
