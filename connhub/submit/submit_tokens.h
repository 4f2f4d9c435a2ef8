// Submit identifiers. A client that loses the answer to a new submit (its
// connection broke after the scheduler took the job, as when the worker
// dies) sends the same submit again with the identifier it sent the first
// time; the job the first attempt made answers it, so a retry never runs a
// job twice. Each identifier's record is a private file of the runtime
// directory ("submit.<identifier>": the owner, then the job id once the
// scheduler took the job); records live a day.
#pragma once

#include <cstdint>
#include <string>

#include "connection/thread_data.h"

namespace connhub {

// 32 hexadecimal digits.
bool valid_submit_token(const std::string& token);

enum class EarlierSubmit {
    kNone,        // no attempt yet: submit
    kDone,        // the job id of the earlier attempt is known
    kUnfinished,  // an attempt reached the scheduler and never recorded its end
};

// What earlier attempts of the owner's submit left; the reason on the
// error stack for kUnfinished (an identifier of another owner reads so).
EarlierSubmit earlier_submit(const std::string& token, const std::string& owner,
                             std::string* job_id);

// Marks the submit as handed to the scheduler, just before it is; false
// with the reason on the error stack when another attempt holds it. When
// no record can be made the submit goes on unrecorded.
bool begin_submit(const std::string& token, const std::string& owner);

// Records the job the scheduler took. A record that cannot be written
// leaves the attempt unfinished: a retry is refused, never run twice.
void end_submit(const std::string& token, const std::string& owner, const std::string& job_id);

// What the handlers use. Whose identifiers these are: one user's identifier
// never answers another's submit.
std::string submit_owner(const thread_data& state);
// earlier_submit for the connection's user; an identifier that is not one
// (an empty one is none) is refused as kUnfinished.
EarlierSubmit repeated_submit(const thread_data& state, const std::string& token,
                              std::string* job_id);
// submit_to_scheduler between begin_submit and end_submit (with an
// identifier).
bool submit_once(thread_data* state, const std::string& token, const std::string& scheduler_file,
                 const std::string& directory, std::string* job_id, int32_t flag);

}  // namespace connhub
