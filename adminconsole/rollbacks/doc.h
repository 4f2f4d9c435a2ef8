// The rollback of one replication job while the console defines, views or
// submits it: one configuration in the form of an edge rollback job, and
// the operator's defaults for new rollbacks, kept as a stored object on
// this console or on the center.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "jobdef/conf_handle_object.h"
#include "ui/vocabulary.h"

class CReplicationDoc;

// Stored-object kinds of the rollback defaults (objects and containers).
inline constexpr uint32_t kRollbackDefaultsLocal = 0x10000;   // this console
inline constexpr uint32_t kRollbackDefaultsCommon = 0x20000;  // the center

// Keys of the edge rollback table the rollback windows use.
enum EdgeRollbackKey : int32_t {
    kRbName = 2,
    kRbDescription = 3,
    kRbOriginalUniqueId = 551,
    kRbRollBackToTime = 552,
    kRbPassword = 553,
    kRbSatellite = 601,
    kRbUser = 602,
    kRbDomain = 603,
    kRbRecordingDir = 608,
    kRbTargetDir = 611,
    kRbWasUpload = 612,
};

// Keys of the distribution rollback table.
enum DistributionRollbackKey : int32_t {
    kDrbName = 1,
    kDrbDescription = 2,
    kDrbOriginalJob = 601,
    kDrbDistributionList = 603,
};

// Where the rollback defaults go or come from: the center when connected
// and the preferences keep them there, else this console. Offline with
// remote preferences the operator is told (saving: asked, and *cancelled
// is set on Cancel). `caption` names the calling window.
ADMINCONSOLE_API uint32_t RollbackDefaultsKind(bool saving, const CString& caption,
                                               bool* cancelled);

class ADMINCONSOLE_API CRollBackDoc {
  public:
    // Creates the configuration with the table defaults and reads the
    // stored defaults over them. When the configuration cannot be made the
    // error is shown and the calling user-interface thread ends.
    CRollBackDoc();
    ~CRollBackDoc();
    CRollBackDoc(const CRollBackDoc&) = delete;
    CRollBackDoc& operator=(const CRollBackDoc&) = delete;

    // 1 stored, 0 not stored or cancelled (the failure shown).
    BOOL SaveDefaults();
    // 1 when the stored defaults were read; 0 leaves the table defaults.
    BOOL ReadDefaults();

    CReplicationDoc* m_orig_job_doc = nullptr;  // not owned
    CConfHandleObject* m_rollback_context = nullptr;
    int m_last_page = 0;
};
