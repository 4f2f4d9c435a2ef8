// The job store's files: locating, locking and removing a job's files,
// command files, ids and the signal-file scan.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "jobplanner_internal.h"

namespace jobplanner {

// Command file names, "<loc>/<id>/cv_sched_commands"; 0 for an unknown
// location or a missing directory.
int build_command_file_name(const char* location, const char* id, std::string* name);
// "<loc>/private/<id>", creating "<loc>/private" when missing.
int build_signal_file_name(const char* location, const char* id, std::string* name);

// The job file of an id (".submit" before ".active" before ".archive"), or
// NULL; a heap copy freed with cv_free.
char* get_private_file_name(const char* id);
int get_job_location(const char* id, char** location);
int get_job_directory(const char* id, char** directory);
int sched_job_exists(const char* id, int* flag);
// Locks (lock true) or unlocks the job file's ".lock" companion.
int set_lock_on_private_file(const char* id, bool lock, FILE** stream, char** directory);
int get_command(const char* command_file, char** type, char** parameters);
int get_owner_credentials(conf_handle* handle, char** user, char** password, char** domain);

// The job file's "Logon Proof": a logon proved the owner's password when
// the job was taken. It holds for the first start within
// kLogonProofSeconds of that logon, and for that job, owner and password
// alone, while the owner's account mark is what it was when the password
// was proved; an empty text when no proof can be made.
constexpr int32_t kLogonProofKey = 10807;
constexpr long long kLogonProofSeconds = 60;
std::string make_logon_proof(const std::string& id, const std::string& user,
                             const std::string& domain, const std::string& password,
                             const std::string& mark, long long at);
bool logon_proof_holds(const std::string& proof, const std::string& id, const std::string& user,
                       const std::string& domain, const std::string& password,
                       const std::string& mark, long long now);
// The owner's local account as a proof binds it (never stored): the shadow
// entry's password field and the dates that decide whether the account may
// log on, so that a password changed or an account locked (usermod -L),
// expired or aged since gives another mark. False, with no mark, for an
// account without a local shadow entry, without a password, or locked.
bool account_mark(const std::string& user, std::string* mark);
// Whether the password is the one the mark's password field was made of.
bool password_matches_mark(const std::string& password, const std::string& mark);
// Whether the account has a local shadow entry at all, a locked one too.
bool has_local_shadow_entry(const std::string& user);
// A digest of an account mark: tells later whether the owner's entry is
// still the one a password was proved against, without keeping the entry.
std::string account_mark_digest(const std::string& mark);
// Logs the user on (env_check_user_context) and gives the account mark
// the password was proved against: the one read before the logon when it
// is still the same after it, else none.
bool logon_against_mark(const char* domain, const char* user, const char* password,
                        std::string* mark);
std::string strip_file_suffix(const std::string& name);
std::string replace_file_suffix(const std::string& name, const std::string& suffix);
// Hands the job's eraser file "<job dir>/<name>" to the eraser: its
// "Purge Time" set to now (as the job directory's owner), a copy made under
// the plain name its "Unique File Name" gives, beneath the eraser directory
// only and never over an existing file. A missing file, one that is no
// regular file, or a name that leads elsewhere leaves nothing to do (1).
int put_eraser_file_in_eraser_dir(const std::string& eraser_file);
int sched_delete_job_files(const char* location, const char* id, conf_handle* handle);

// Job files that are there but cannot be read as a job: a crash, a full
// disk or a stray write can leave one empty or garbled. True when
// `job_file` is such a file (a file that is gone, or that root cannot
// open, is not); *reason tells what is wrong with it.
bool job_file_is_damaged(const std::string& job_file, std::string* reason);
// Writes the job file anew in place of a damaged one: job `id` of `where`,
// its directory's owner's, ended as failed with `message`. The damaged
// bytes are kept in the job's directory (*kept), root's alone. 0 when the
// job has no directory or the file cannot be written.
constexpr const char kDamagedJobFileName[] = "scheduler_record.damaged";
int rebuild_damaged_job_file(const std::string& job_file, const std::string& id, Location where,
                             const std::string& message, std::string* kept);
// What every daemon does with a job file it cannot read: a damaged one
// (empty, garbled, without its id) would never run, be listed or be
// deleted, so it is written anew as failed with the reason (its directory
// in `where`), logged in `log`; true then. False for a file that is not
// damaged or cannot be replaced (a job without a directory, logged once).
bool take_in_damaged_job_file(const std::string& job_file, Location where, FILE* log);

// Ids. The temporary file "<private>/<id>.tmp_submit" reserves the id.
int get_new_job_id(std::string* id, long* number, std::string* temp_name);
int get_unique_job_id(std::string* id, long* number, std::string* temp_name);
int release_job_id(long number);
// Opens the calling thread's id bitmap (once per thread).
int open_id_bitmap();
void close_id_bitmap();

// The job files "<private>/*<suffix>" of one part of the store; orphan
// ".lock" and ".temp" files are deleted on the way.
std::vector<std::string> scan_job_files(const char* suffix);

// What a daemon does with a job file its signal file names.
using JobFileHandler = int (*)(const char* job_file);
void set_scan_handler(int daemon_id, JobFileHandler handler);

// Start of the store for a daemon: names, the thread's bitmap, the network.
int sched_init();

}  // namespace jobplanner
