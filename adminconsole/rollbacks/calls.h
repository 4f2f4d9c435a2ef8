// The client library calls of the rollback documents and of the rollback
// submission: the defaults containers, the two rollback submissions and the
// job list query that tells a job's Application Type. A
// member left null keeps the library's own; tests put recording stand-ins
// in place.
#pragma once

#include <functional>

#include "core/shell/console_api.h"

struct nodelink_session;
struct nodelink_object_request;

struct RollbackCalls {
    // localDir holds NODELINK_CONTAINER_DIR_SIZE bytes.
    std::function<int(nodelink_session*, const nodelink_object_request*, char* localDir)>
        retrieveContainer;
    std::function<int(nodelink_session*, const nodelink_object_request*, const char* sourceDir)>
        storeContainer;
    std::function<int(nodelink_session*, const void* buffer, int size, char* jobId,
                      const char* userListFile)>
        rollbackSubmit;
    std::function<int(nodelink_session*, const char* directory, char* jobId,
                      const char* userListFile)>
        sprdRollbackSubmit;
    // 1 with the Application Type the center's scheduler keeps for the job.
    std::function<int(nodelink_session*, const char* jobId, int* applicationType)>
        applicationTypeOf;
};

// Puts `calls` in place (null members: the library's own) and returns the
// table that was in place before.
ADMINCONSOLE_API RollbackCalls SetRollbackCalls(RollbackCalls calls);
// The table in use, every member set.
ADMINCONSOLE_API const RollbackCalls& RollbackLibraryCalls();
