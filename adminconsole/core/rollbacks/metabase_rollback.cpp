/*
 * Carries three restart switches between an edge rollback configuration and a values struct, with
 * the keys in one order both ways, and picks the configuration a rollback document edits.
 */
#include "core/rollbacks/metabase_rollback.h"

#include "core/shell/key_io.h"

bool MetabaseRollbackValues::Read(conf_handle* handle) {
    return KeyReader{handle}
        .Bool(kKeyRollbackStartWebSite, startWebSite)
        .Bool(kKeyRollbackStartAppPool, startAppPool)
        .Bool(kKeyRollbackRestartIis, restartIis)
        .ok;
}

bool MetabaseRollbackValues::Write(conf_handle* handle) const {
    return KeyWriter{handle}
        .Bool(kKeyRollbackStartWebSite, startWebSite)
        .Bool(kKeyRollbackStartAppPool, startAppPool)
        .Bool(kKeyRollbackRestartIis, restartIis)
        .ok;
}

// A replication job wins even while editingOverride is set; the result is null when the chosen
// handle is.
conf_handle* ChooseMetabaseRollbackConfiguration(const MetabaseRollbackSource& source) {
    if (source.replicationJob != nullptr) return source.replicationJob;
    return source.editingOverride ? source.selectedEdge : source.allEdges;
}
