// What a rollback does on the target after it restored IIS metabase
// settings, as the edge rollback configuration stores it, and which
// configuration a rollback document edits.
#pragma once

#include <cstdint>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

enum MetabaseRollbackKey : int32_t {
    kKeyRollbackStartWebSite = 951,
    kKeyRollbackStartAppPool = 952,
    kKeyRollbackRestartIis = 953,
};

struct ADMINCONSOLE_API MetabaseRollbackValues {
    int startWebSite = TRUE;
    int startAppPool = TRUE;
    int restartIis = FALSE;  // no control shows it, but it is read and written
    // In that order, stopping at the first key that fails.
    bool Read(conf_handle* handle);
    bool Write(conf_handle* handle) const;
};

// A replication rollback edits its job configuration; a distribution
// rollback the selected edge's while it edits an edge's overrides, else the
// settings for all edges.
struct MetabaseRollbackSource {
    conf_handle* replicationJob = nullptr;  // set for a replication rollback only
    BOOL editingOverride = FALSE;
    conf_handle* selectedEdge = nullptr;
    conf_handle* allEdges = nullptr;
};
ADMINCONSOLE_API conf_handle* ChooseMetabaseRollbackConfiguration(
    const MetabaseRollbackSource& source);
