/*
 * Keeps one table of nodelink calls for the whole process, filled with the library's functions at
 * first use. SetRollbackCalls puts another table in place and hands back the former one, so a
 * caller can restore it later.
 */
#include "shell/rollback_calls.h"

#include "nodelink.h"

namespace {

RollbackCalls LibraryCalls() {
    RollbackCalls calls;
    calls.retrieveContainer = nodelink_retrieve_container;
    calls.storeContainer = nodelink_store_container;
    calls.rollbackSubmit = nodelink_rollback_submit;
    calls.sprdRollbackSubmit = nodelink_submit_sprd_rollback;
    return calls;
}

RollbackCalls& Installed() {
    static RollbackCalls calls = LibraryCalls();
    return calls;
}

template <typename Call>
void KeepOrDefault(Call& call, const Call& library) {
    // An empty call takes the library's, so a caller may replace one call and leave the rest
    // unset.
    if (!call) call = library;
}

}  // namespace

RollbackCalls SetRollbackCalls(RollbackCalls calls) {
    const RollbackCalls library = LibraryCalls();
    KeepOrDefault(calls.retrieveContainer, library.retrieveContainer);
    KeepOrDefault(calls.storeContainer, library.storeContainer);
    KeepOrDefault(calls.rollbackSubmit, library.rollbackSubmit);
    KeepOrDefault(calls.sprdRollbackSubmit, library.sprdRollbackSubmit);
    RollbackCalls previous = Installed();
    Installed() = std::move(calls);
    return previous;
}

// The reference is to the table in place: a later swap shows through it.
const RollbackCalls& RollbackLibraryCalls() {
    return Installed();
}
