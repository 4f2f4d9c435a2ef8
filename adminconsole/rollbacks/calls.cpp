/*
 * Keeps the one table of library calls that the rollback code goes through. SetRollbackCalls fills
 * the gaps, swaps the table and returns the old one, so a caller can put it back later. Four
 * entries are client library functions as they are; QueryApplicationType instead runs a job list
 * query for one job and reads the type from the scheduler fields of the match.
 */
#include "rollbacks/calls.h"

#include <string>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum QueryKey : int32_t {
    kQueryState = 10103,
    kQueryJobId = 10203,
    kQueryApplicationType = 10708,
};
constexpr char kEveryState[] = "(x|2047)";
// Every type a rollback can roll back: replications, edges and uploads.
constexpr char kRolledBackTypes[] = "(x|109)";
constexpr int kQueryLevel = 1;

// The Application Type in a job's scheduler fields, as the query gives them.
bool ApplicationTypeIn(const char* schedulerFields, int length, int* type) {
    // The fields come with a length, so they are copied into a string, whose c_str gives the
    // ending null that the reader needs.
    std::string text(schedulerFields, static_cast<size_t>(length));
    conf_handle* fields = nullptr;
    int32_t value = 0;
    // The steps stop at the first failure. The handle is freed whichever step failed, and *type is
    // written only when all of them succeeded.
    const bool read = conf_allocate_handle(&fields) &&
                      conf_set_table(fields, get_query_fields_table(), get_Num_QueryFields()) &&
                      conf_read_buffer_to_handle(fields, text.c_str()) &&
                      conf_get_int_field_by_const(fields, kQueryApplicationType, &value);
    if (fields != nullptr) conf_free_handle(&fields);
    if (read) *type = value;
    return read;
}

int QueryApplicationType(nodelink_session* session, const char* jobId, int* type) {
    query_definition* query = nodelink_init_qd();
    if (query == nullptr) return 0;
    // A job id of abc12 gives the item (x|abc12).
    const std::string idItem = std::string("(x|") + jobId + ")";
    query_context* context = nullptr;
    // The query starts only if every part was added. Otherwise context stays null, and the
    // definition is still freed before 0 is returned.
    if (nodelink_add_section_to_qd(query, "Query Section") &&
        nodelink_add_item_to_qd(query, kQueryJobId, idItem.c_str()) &&
        nodelink_add_item_to_qd(query, kQueryState, kEveryState) &&
        nodelink_add_item_to_qd(query, kQueryApplicationType, kRolledBackTypes))
        context = nodelink_init_query(session, kQueryLevel, query, nullptr, nullptr, nullptr);
    bool found = false;
    if (context != nullptr) {
        char* job = nullptr;
        char* sched = nullptr;
        int jobLength = 0;
        int schedLength = 0;
        int changed = 0;
        char listed[NODELINK_JOB_ID_SIZE] = {};
        while (!found && nodelink_query_next_job(context, &job, &jobLength, &sched, &schedLength,
                                                 &changed, listed)) {
            // The listed id is compared as well, so another job's record is never taken. A match
            // whose type cannot be read leaves found false, and the search goes on.
            if (sched != nullptr && std::string(listed) == jobId)
                found = ApplicationTypeIn(sched, schedLength, type);
        }
        nodelink_close_query(context);
        if (!found) {
            // Cleared first, so that the stack holds just the error that names this job.
            err_clear_error_stack();
            err_set_error(ERR_GEN_PARAMS, "QueryApplicationType", jobId);
        }
    }
    nodelink_free_qd(query);
    return found ? 1 : 0;
}

RollbackCalls LibraryCalls() {
    RollbackCalls calls;
    calls.retrieveContainer = nodelink_retrieve_container;
    calls.storeContainer = nodelink_store_container;
    calls.rollbackSubmit = nodelink_rollback_submit;
    calls.sprdRollbackSubmit = nodelink_submit_sprd_rollback;
    calls.applicationTypeOf = QueryApplicationType;
    return calls;
}

RollbackCalls& Installed() {
    static RollbackCalls calls = LibraryCalls();
    return calls;
}

template <typename Call>
void KeepOrDefault(Call& call, const Call& library) {
    if (!call) call = library;
}

}  // namespace

RollbackCalls SetRollbackCalls(RollbackCalls calls) {
    // The gaps are filled before the swap, so the table in place has no empty member and its users
    // can call without testing.
    const RollbackCalls library = LibraryCalls();
    KeepOrDefault(calls.retrieveContainer, library.retrieveContainer);
    KeepOrDefault(calls.storeContainer, library.storeContainer);
    KeepOrDefault(calls.rollbackSubmit, library.rollbackSubmit);
    KeepOrDefault(calls.sprdRollbackSubmit, library.sprdRollbackSubmit);
    KeepOrDefault(calls.applicationTypeOf, library.applicationTypeOf);
    RollbackCalls previous = Installed();
    Installed() = std::move(calls);
    return previous;
}

const RollbackCalls& RollbackLibraryCalls() {
    return Installed();
}
