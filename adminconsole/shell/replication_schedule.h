// The schedule of a replication job document as the schedule dialog edits
// it, and the dialog run over a document (what the job definition windows
// install as their schedule runner).
#pragma once

#include "core/console_api.h"
#include "core/schedule_model.h"
#include "shell/replication_doc.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API ReplicationScheduleDocument : public ScheduleDocument {
  public:
    explicit ReplicationScheduleDocument(CReplicationDoc& document) : document_(document) {}

    ScheduleValues GetScheduleValues() const override;
    // The new record is built whole before the document's is freed: when
    // a copy cannot be made (error 4097, shown) the document is unchanged.
    BOOL SetScheduleValues(const ScheduleValues& values) override;
    BOOL IsDownloadReplication() const override { return !document_.m_is_upload; }

  private:
    CReplicationDoc& document_;
};

// Constructs, initialises and runs the schedule dialog over the document;
// OK has written it when the dialog ends.
ADMINCONSOLE_API void RunScheduleDialog(CReplicationDoc& document, BOOL viewOnly,
                                        BOOL isDistribution);
