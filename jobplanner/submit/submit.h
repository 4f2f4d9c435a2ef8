// Putting a new job into the store.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "jobplanner_internal.h"

namespace jobplanner {

constexpr int kSubmitModeReplace = 2;

// The account and password the caller's connection has already proved by a
// logon, for this request: a job of that owner with that password needs no
// second logon to be taken while the owner's shadow entry is the one the
// password was proved against.
struct ProvedLogon {
    std::string_view user;
    std::string_view domain;
    std::string_view password;
    // The digest of that entry (account_mark_digest), kept by the session;
    // empty when its logon could not see it (the connection server's): the
    // first submission then proves the password against the entry by its
    // hash and records the digest here.
    std::string* mark_digest = nullptr;
};

// An administrator who may act on every job, for whom the connection
// server vouched, replacing the job of `former_id` (an update, or a
// resubmit that names the job it replaces). A new job whose text names the
// former job's owner rather than the administrator stays the owner's: it
// runs on the owner's stored password, which nobody sent, and names the
// administrator as the user who demanded it. The connection server makes
// such a job only of the owner's own definition and in a folder of the
// owner's; nobody else can prepare one.
struct ReplacingAdministrator {
    std::string_view former_id;
    std::string_view user;
    std::string_view domain;
};

// Submits the job file text with its prepared directory. *id holds the
// former id in mode 2 and receives the new id. Mode 0 submits, 2 replaces
// the job of the former id, any other value submits the job held. The job
// replaced must belong to the new job's owner unless the caller has
// checked its own rights on it (replace_checked). The owner's password is
// proved by a logon unless `proved` holds that very owner and password and
// the owner's shadow entry is still the one it was proved against; a job
// kept its owner's for a replacing administrator proves the stored one.
int submit_intern(const char* job_buffer, const char* prepared_dir, std::string* id,
                  const char* father_id, int mode, int virtual_user, bool replace_checked = false,
                  const ProvedLogon* proved = nullptr,
                  const ReplacingAdministrator* replacing = nullptr);

// "Hold Until" from "Hold Until string".
int update_hold_until_filed(conf_handle* handle);
// "Hold Until" and "Hold Until string" from "<number> <time text>".
int set_hold_until_from_param(conf_handle* handle, const char* parameter);
// Deletes "<filter dir>/<id><suffix>" and, with create, makes it again.
int set_filter_file(const char* id, const char* suffix, bool create);

// Takes the scheduling off an instance's copy of its father's job file;
// a continuous-update instance joins its father's group.
bool remove_sched_info(conf_handle* copy, int32_t run_type, const std::string& father,
                       int32_t father_type);

// Stores the continuous-update colour (0 all well, 1 the running instance
// has retried or the instance before it did not succeed, 2 both) in the
// job's handle.
void calculate_cu_color(conf_handle* handle);

// The submit daemon (function 1) and its handler of one job file.
int submit_handle_job_file(const char* job_file);
int submit_to_active(int* stop);
int intakelauncher_main(GAhandle handle);

// The group every job directory belongs to: the administrators' group
// setting "AdminGroup" (default "vantorix-admins") when the group exists.
bool admin_group_id(gid_t* gid);

}  // namespace jobplanner
