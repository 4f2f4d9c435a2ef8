// Fields of a job definition by their key names: the definition is one
// configuration handle bound to the job file's table and the scheduler API
// file's table, and the merge and checks name its fields as those tables do.
#pragma once

#include <stdint.h>

#include "baselib/conf.h"

struct job_field {
    int32_t constant;  // -1 when no row of that name exists
    int32_t type;
    bool sched;  // a field of the scheduler API file
};

// A field of the job file by key name (and section, where a name occurs in
// two sections).
job_field job_key(const char* name, const char* section = nullptr);
// A field of the edge rollback file by section and key name.
job_field rollback_key(const char* section, const char* name);
// A field of the scheduler API file by key name.
job_field sched_key(const char* name);

// A configuration handle bound to both tables, empty; NULL when it cannot
// be made.
conf_handle* new_job_definition();
