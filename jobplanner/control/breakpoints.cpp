// Breakpoints: the command files of requests 19 to 22, their application
// by the active daemon, the two queries, and the checks of states 400 and
// 410.
#include "control/breakpoints.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "control/control.h"
#include "keytables.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

// Field numbers of the scheduler job file, used on handles that carry get_sched_file_table(0).
// Three pairs of lists run in step, entry i of one belonging to entry i of the other: reached
// names and times, set names and flags, awaited jobs and their breakpoints. Code that adds or
// drops an entry in one list must do the same in its partner.
constexpr int32_t kReachedNames = 11501;
constexpr int32_t kReachedTimes = 11502;
constexpr int32_t kSetNames = 11601;
constexpr int32_t kSetFlags = 11602;
constexpr int32_t kTermCount = 11701;
constexpr int32_t kTermJobs = 11702;
constexpr int32_t kTermBreakpoints = 11703;
constexpr int32_t kWakeOnAll = 11704;
constexpr int32_t kWakeTimeout = 11705;
constexpr int32_t kWakeRegistered = 11706;
constexpr int32_t kWakeReason = 11707;
// Seconds to wait when request 22 carries no element 4. A value of 0 or less that was sent is
// kept, and check_wakeup_job takes it as no timeout.
constexpr int kDefaultTimeout = 15;

// Layout of the command file. The request handler writes with this table and handle_bp_commands
// reads with it. Both sides use the row numbers as bare literals, such as 14 for names and 15 for
// flags, so a renumbered row must be changed in read_bp_request and handle_bp_commands together.
const cf_key_def kBpCommandTable[] = {
    {10, "BP Command", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {11, "Command Type", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {12, "BP job id", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {13, "BP Number of bps", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {14, "BP Names", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {15, "BP Flags", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {16, "BP Num Of Terms", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {17, "BP Wakeup on all", CF_TYPE_BOOL, nullptr, 0, 1, nullptr},
    {18, "BP timeout", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {19, "BP wakeup jobs", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {20, "BP wakeup terms", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
};

// Returns a copy, so the values stay usable after the handle is released. A field that cannot be
// read gives an empty vector, which callers treat like an empty list.
std::vector<int32_t> ints_of(conf_handle* handle, int32_t key) {
    int32_t* array = nullptr;
    int32_t count = 0;
    std::vector<int32_t> values;
    if (conf_get_ml_int_field_by_const(handle, key, &array, &count) && array != nullptr)
        values.assign(array, array + count);  // the array belongs to the handle
    return values;
}

// Takes the items by value because the library wants an array of writable char pointers ending in
// a null pointer. The pointers lead into the items, which therefore must not be changed between
// collecting them and the call. No items gives an array holding just the null.
bool set_strings(conf_handle* handle, int32_t key, std::vector<std::string> items) {
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return conf_set_ml_string_field_by_const(handle, key, pointers.data(), nullptr) != 0;
}

// Unlike the string lists, integers are passed with a count and have no end marker.
bool set_ints(conf_handle* handle, int32_t key, const std::vector<int32_t>& values) {
    return conf_set_ml_int_field_by_const(handle, key, values.data(),
                                          static_cast<int32_t>(values.size()), nullptr) != 0;
}

// Returns int, like the cvm calls, so that it can share a conditional expression with
// cvm_skip_element. On failure the value keeps what it held, which preserves the callers'
// defaults. A sent 0xFFFFFFFF becomes -1, and a count of -1 makes the reading loops run zero
// times.
int read_int(cvm_message* message, int32_t* value) {
    uint32_t number = 0;
    if (!cvm_get_int(message, &number)) return 0;
    *value = static_cast<int32_t>(number);
    return 1;
}

// The text received is owned here: it is copied and then released with cv_free. A null text
// becomes an empty string.
int read_text(cvm_message* message, std::string* value) {
    char* text = nullptr;
    if (!cvm_get_string(message, &text)) return 0;
    *value = text != nullptr ? text : "";
    cv_free(&text);
    return 1;
}

// Reads the request into a command handle; returns the job id.
bool read_bp_request(cvm_message* message, int16_t code, conf_handle* command, std::string* id) {
    conf_set_int_field_by_const(command, 11, code);
    int16_t element = 0;
    if (code == 19 || code == 20 || code == 21) {
        int32_t count = 0;
        // Reads the job id and the count. The loop must stop right at the count, since names and
        // flags follow in the same run of elements. The id therefore has to come before the count;
        // an element 1 arriving later is skipped.
        while (cvm_get_code(message, &element) && element != CVM_END_CODE) {
            if (element == 1   ? !read_text(message, id)
                : element == 2 ? !read_int(message, &count)
                               : !cvm_skip_element(message))
                return false;
            if (element == 2) break;
        }
        std::vector<std::string> names;
        std::vector<int32_t> flags;
        // Pairs each name with the flag that follows it. With count 3 and the elements A, B, 5, C
        // the result is names {A, B, C} and flags {0, 5, 0}: A gets its 0 when B arrives, and C
        // gets its 0 from the padding after the loop. The loop watches the flags, not the names,
        // so that the flag of the last name is still read.
        while (static_cast<int32_t>(flags.size()) < count && cvm_get_code(message, &element) &&
               element != CVM_END_CODE) {
            if (element == 3 && static_cast<int32_t>(names.size()) < count) {
                std::string name;
                if (!read_text(message, &name)) return false;
                if (names.size() > flags.size()) flags.push_back(0);
                names.push_back(name);
            } else if (element == 4 && !names.empty()) {
                int32_t value = 0;
                if (!read_int(message, &value)) return false;
                // A second flag for the same name is read, to move past it, and then dropped.
                if (flags.size() < names.size()) flags.push_back(value);
            } else if (!cvm_skip_element(message)) {
                return false;
            }
        }
        while (flags.size() < names.size()) flags.push_back(0);
        conf_set_string_field_by_const(command, 12, id->c_str());
        conf_set_int_field_by_const(command, 13, count);
        // With a count below 1 the two lists are left out of the command file. The stored count is
        // the one claimed by the request; handle_bp_commands works from the lists themselves.
        if (count >= 1) {
            set_strings(command, 14, names);
            set_ints(command, 15, flags);
        }
        return true;
    }
    // Refusing other codes here also keeps code - 19 within the four signal texts of
    // sas_handle_bp_command.
    if (code != 22) return false;
    int32_t terms = 0, all = 0, timeout = kDefaultTimeout;
    while (cvm_get_code(message, &element) && element != CVM_END_CODE) {
        bool ok = element == 1   ? read_text(message, id)
                  : element == 2 ? read_int(message, &terms)
                  : element == 3 ? read_int(message, &all)
                  : element == 4 ? read_int(message, &timeout)
                                 : cvm_skip_element(message);
        if (!ok) return false;
    }
    std::vector<std::string> jobs, joined;
    // A count can claim more terms than the message holds: the terms end
    // with the message.
    for (int32_t term = 0; term < terms; ++term) {
        std::string job;
        int32_t count = 0;
        if (!cvm_get_code(message, &element)) break;
        // Each term has a head, closed by its own end code, with the job id and the number of
        // names; the names follow after that end code.
        for (; element != CVM_END_CODE;) {
            bool ok = element == 5   ? read_text(message, &job)
                      : element == 6 ? read_int(message, &count)
                                     : cvm_skip_element(message);
            if (!ok) return false;
            if (!cvm_get_code(message, &element)) break;
        }
        std::string names;
        // Only element 7 advances n, so skipped elements do not use up the number of names
        // announced in the head.
        for (int32_t n = 0; n < count && cvm_get_code(message, &element);) {
            if (element == CVM_END_CODE) break;
            if (element != 7) {
                if (!cvm_skip_element(message)) return false;
                continue;
            }
            std::string name;
            if (!read_text(message, &name)) return false;
            // Names of one term are joined as "A,B", because the command file has one string per
            // term. check_wakeup_job splits at the same comma.
            names += (n == 0 ? "" : ",") + name;
            ++n;
        }
        // Both lists grow together, even when a term has no names, so that index i means the same
        // term in each.
        jobs.push_back(job);
        joined.push_back(names);
    }
    conf_set_string_field_by_const(command, 12, id->c_str());
    conf_set_int_field_by_const(command, 16, terms);
    conf_set_bool_field_by_const(command, 17, all != 0);
    conf_set_int_field_by_const(command, 18, timeout);
    set_strings(command, 19, jobs);
    set_strings(command, 20, joined);
    return true;
}

// The "_bp" suffix gives breakpoint commands a file of their own beside the job's ordinary command
// file. An empty result means that no name could be built.
std::string bp_command_file(const std::string& id) {
    std::string name;
    if (!build_command_file_name("ACTIVE_DIR", id.c_str(), &name)) return std::string();
    return name + "_bp";
}

// The failure answer of the queries: a status answer that tells whether
// the job has gone to the archive.
int bp_failure_answer(Session* session, const std::string& id) {
    // The error text is copied first, before the request message is reused for the answer and
    // before the file check.
    std::string text = err_get_error_msg();
    cvm_message* message = session->message;
    cvm_init_handle(message);
    cvm_insert_code(message, SA_ANS_STATUS);
    cvm_set_bool(message, 0, 0);
    cvm_set_string(message, 1, text.c_str());
    // The id comes from the request, so it is tested before it becomes part of a path.
    bool archived =
        is_plain_job_id(id.c_str()) && file_exists(join(sched_get_private_dir(), id + ".archive"));
    cvm_set_int(message, 2, archived ? 1 : 0);
    return sas_send(session);
}

// Opens the job's active file through the cache.
bool open_active(const std::string& id, conf_handle** handle, std::string* path) {
    // On success the caller gets the path as well as the handle, because cconf_free_handle
    // releases by path. On failure nothing is left to release and the error stack holds the text
    // for bp_failure_answer.
    if (!is_plain_job_id(id.c_str())) {
        err_add_error(kErrNoJob, id.c_str());
        return false;
    }
    *path = join(sched_get_private_dir(), id + ".active");
    if (cconf_allocate_handle(handle, path->c_str(), get_sched_file_table(0), get_Num_SchedFile()))
        return true;
    // Whatever made the cache fail is replaced by a plain ENOENT, so clients see the same message
    // for each failed open.
    err_clear_error_stack();
    errno = ENOENT;
    system_error();
    err_add_text_error("cannot access job file");
    return false;
}

// Reads both queries: element 1 is the id, and name_code tells which element holds the name. A
// false result makes the handlers return 0 without sending an answer.
bool read_ids_and_name(cvm_message* message, std::string* id, std::string* name,
                       int16_t name_code) {
    int16_t element = 0;
    while (cvm_get_code(message, &element) && element != CVM_END_CODE) {
        bool ok = element == 1           ? read_text(message, id)
                  : element == name_code ? read_text(message, name)
                                         : cvm_skip_element(message);
        if (!ok) return false;
    }
    // The loop may have ended because the message ran out. Errors from that are dropped here, or
    // they would turn up in the text of a later failure answer.
    err_clear_error_stack();
    return true;
}

}  // namespace

// Does not touch the job file. It leaves the request as a command file in the job's directory, and
// handle_bp_commands applies it later, so an ok status means accepted and not yet in effect.
int sas_handle_bp_command(ServerState*, Session* session, int16_t code) {
    conf_handle* command = nullptr;
    std::string id;
    bool ok =
        conf_allocate_handle(&command) &&
        conf_set_table(command, kBpCommandTable, static_cast<int>(std::size(kBpCommandTable))) &&
        read_bp_request(session->message, code, command, &id);
    err_clear_error_stack();
    if (ok && is_plain_job_id(id.c_str()) &&
        file_exists(join(sched_get_private_dir(), id + ".active"))) {
        char* text = nullptr;
        int length = 0;
        std::string file = bp_command_file(id);
        ok = !file.empty() && conf_write_buffer(command, &text, &length) &&
             write_job_dir_file(file, std::string(text, static_cast<size_t>(length)));
        conf_free_buffer(&text);
        std::string signal;
        const char* names[] = {"set bp", "add bp", "delete bp", "set wakeup"};
        // The signal comes after the command file and only if that was written, so a reader woken
        // by it finds the command complete.
        if (ok && build_signal_file_name("ACTIVE_DIR", id.c_str(), &signal))
            write_job_dir_file(signal, std::string("command ") + names[code - 19] + "\n");
    } else if (ok && !is_plain_job_id(id.c_str())) {
        err_add_error(kErrNoJob, id.c_str());
        ok = false;
    }
    conf_free_handle(&command);
    return ok ? sas_send_ok_status(session) : sas_send_error_status(session);
}

// Answers from the set names in the job file, so a command still waiting in its file does not show
// yet. The name must match exactly, including case.
int sas_handle_is_bp_set(ServerState*, Session* session) {
    std::string id, name;
    if (!read_ids_and_name(session->message, &id, &name, 2)) return 0;
    conf_handle* handle = nullptr;
    std::string path;
    if (!open_active(id, &handle, &path)) return bp_failure_answer(session, id);
    // The names are copied out before the cached handle is released, and the answer is built from
    // the copy.
    std::vector<std::string> names = ml_strings(handle, kSetNames);
    cconf_free_handle(path.c_str());
    bool set = std::find(names.begin(), names.end(), name) != names.end();
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, SA_ANS_IS_BP_SET);
    cvm_set_int(session->message, 1, set ? 1 : 0);
    return sas_send(session);
}

int sas_handle_get_last_reported_bp(ServerState*, Session* session) {
    std::string id, unused;
    // The request has no name, so -100 is passed as a code meant to match no element; anything but
    // the id is skipped.
    if (!read_ids_and_name(session->message, &id, &unused, -100)) return 0;
    conf_handle* handle = nullptr;
    std::string path;
    if (!open_active(id, &handle, &path)) return bp_failure_answer(session, id);
    std::vector<std::string> names = ml_strings(handle, kReachedNames);
    std::vector<int32_t> times = ints_of(handle, kReachedTimes);
    cconf_free_handle(path.c_str());
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, SA_ANS_LAST_BP);
    // acs_report_bp appends, so the last entry is the newest. A job that has reached no breakpoint
    // is answered with a null name and time 0.
    cvm_set_string(session->message, 1, names.empty() ? nullptr : names.back().c_str());
    cvm_set_int(session->message, 2, times.empty() ? 0u : static_cast<uint32_t>(times.back()));
    return sas_send(session);
}

// Applies a waiting command to the job's handle. Returns 1 when there was none or it was applied,
// and 0 when it failed, in which case the command file stays for another attempt. The handle must
// be the cached one of job_file, as the changes reach the disk through
// cconf_write_handle(job_file).
int handle_bp_commands(const char* job_file, conf_handle* handle, const char* id) {
    std::string file = bp_command_file(id);
    if (file.empty() || !file_exists(file)) return 1;
    std::string dir = file.substr(0, file.rfind('/'));
    std::string content;
    // Read as a file of the job directory: no link is followed.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The fixed name must equal the last part of the path from bp_command_file; otherwise the
    // existence check above and this open would look at different files.
    int fd = dir_fd >= 0 ? openat(dir_fd, "cv_sched_commands_bp", O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                         : -1;
    if (dir_fd >= 0) close(dir_fd);
    if (fd < 0) return 0;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        content.append(chunk, static_cast<size_t>(got));
    close(fd);
    conf_handle* command = nullptr;
    int32_t type = 0;
    bool ok =
        conf_allocate_handle(&command) &&
        conf_set_table(command, kBpCommandTable, static_cast<int>(std::size(kBpCommandTable))) &&
        conf_read_buffer_to_handle(command, content.c_str()) &&
        conf_get_int_field_by_const(command, 11, &type);
    if (ok) {
        std::vector<std::string> names = ml_strings(command, 14);
        std::vector<int32_t> flags = ints_of(command, 15);
        switch (type) {
            case 19:
                // Setting replaces the whole list, so names set before and not repeated in the
                // command are gone.
                ok = set_strings(handle, kSetNames, names) && set_ints(handle, kSetFlags, flags);
                break;
            case 20: {
                std::vector<std::string> all = ml_strings(handle, kSetNames);
                std::vector<int32_t> all_flags = ints_of(handle, kSetFlags);
                // Adding does not look for duplicates: {A} with {A, B} added becomes {A, A, B}.
                // Names and flags are appended in the same order to stay in step.
                all.insert(all.end(), names.begin(), names.end());
                all_flags.insert(all_flags.end(), flags.begin(), flags.end());
                ok = set_strings(handle, kSetNames, all) && set_ints(handle, kSetFlags, all_flags);
                break;
            }
            case 21: {
                std::vector<std::string> set = ml_strings(handle, kSetNames);
                std::vector<int32_t> set_flags = ints_of(handle, kSetFlags);
                // Nothing to delete, or nothing set. Leaving with ok still true lets the command
                // file be removed as done.
                if (flags.empty() || set_flags.empty()) break;
                std::vector<std::string> kept;
                std::vector<int32_t> kept_flags;
                // Drops each entry whose name is in the command, duplicates included; the flags
                // sent along are not compared. From names {A, B, C} with flags {0, 1, 0}, deleting
                // B leaves {A, C} with {0, 0}.
                for (size_t i = 0; i < set.size(); ++i) {
                    if (std::find(names.begin(), names.end(), set[i]) != names.end()) continue;
                    kept.push_back(set[i]);
                    // The flag list in the job file may be shorter than the names; missing flags
                    // count as 0.
                    kept_flags.push_back(i < set_flags.size() ? set_flags[i] : 0);
                }
                ok =
                    set_strings(handle, kSetNames, kept) && set_ints(handle, kSetFlags, kept_flags);
                break;
            }
            case 22: {
                // A wakeup command replaces the earlier terms, mode and timeout as a whole. The
                // moment the wait began, kWakeRegistered, is not set here, though check_wakeup_job
                // counts the timeout from it.
                int32_t terms = 0, all = 0, timeout = 0;
                conf_get_int_field_by_const(command, 16, &terms);
                conf_get_bool_field_by_const(command, 17, &all);
                conf_get_int_field_by_const(command, 18, &timeout);
                ok = conf_set_int_field_by_const(handle, kTermCount, terms) &&
                     conf_set_bool_field_by_const(handle, kWakeOnAll, all) &&
                     conf_set_int_field_by_const(handle, kWakeTimeout, timeout) &&
                     set_strings(handle, kTermJobs, ml_strings(command, 19)) &&
                     set_strings(handle, kTermBreakpoints, ml_strings(command, 20));
                break;
            }
            default:
                ok = false;
        }
    }
    conf_free_handle(&command);
    if (!ok) return 0;
    // The job file is written before the command file is removed. In the other order, a stop
    // between the two would lose the command.
    cconf_write_handle(job_file);
    unlink(file.c_str());
    return 1;
}

// Appends to both lists of the handle, keeping the newest breakpoint last, where the query and
// both checks look for it. It changes the handle only; writing the job file is left to the caller.
int acs_report_bp(conf_handle* handle, const std::string& name, int32_t when) {
    std::vector<std::string> names = ml_strings(handle, kReachedNames);
    std::vector<int32_t> times = ints_of(handle, kReachedTimes);
    names.push_back(name);
    times.push_back(when);
    return set_strings(handle, kReachedNames, names) && set_ints(handle, kReachedTimes, times);
}

// Decides whether a job halted at a breakpoint may go on. Returning 1 with the state set to ready
// lets it continue, returning 1 with the state untouched keeps it waiting, and 0 reports an error.
int check_bp_job(conf_handle* handle, const char* id, int32_t* state) {
    std::vector<std::string> reached = ml_strings(handle, kReachedNames);
    char* group = nullptr;
    conf_get_string_field_by_const(handle, SCHED_JOB_GROUP, &group);
    std::string father = group != nullptr ? group : "";
    // The coordinator writes core_bp.cf into the job's directory: it is
    // read as the job's owner, never through a link.
    std::string core;
    if (!read_job_dir_file(job_dir_of(Location::kActive, id), "core_bp.cf", job_owner(handle),
                           &core)) {
        // Only a missing core_bp.cf means that there are no breakpoints. Any other read failure is
        // an error, so that the job is not released by mistake.
        if (errno != ENOENT) return system_error();
        new_dbg_str(kTrace, "no bp config file - meaning no bp");
        *state = SCHED_STATE_READY;
        return 1;
    }
    conf_handle* bp = nullptr;
    char** set = nullptr;
    bool read = conf_allocate_handle(&bp) &&
                conf_set_table(bp, keytables_get_sprd_core_bp_cf_table(),
                               keytables_get_sprd_core_bp_cf_keys_number()) &&
                conf_read_buffer_to_handle(bp, core.c_str());
    if (!read) {
        conf_free_handle(&bp);
        return 0;
    }
    bool listed = conf_get_ml_string_field_by_const(bp, 2, &set) != 0;
    // The array belongs to the bp handle, so the names are copied before that handle is freed.
    std::vector<std::string> still_set;
    for (char** item = set; listed && item != nullptr && *item != nullptr; ++item)
        still_set.emplace_back(*item);
    conf_free_handle(&bp);
    if (!listed) {
        *state = SCHED_STATE_READY;
        return 1;
    }
    if (reached.empty()) {
        new_dbg_str(
            kTrace,
            "inconsistency detected ! - job is breakpoint state but no breakpoint are reported");
        return 0;
    }
    bool still = std::find(still_set.begin(), still_set.end(), reached.back()) != still_set.end();
    // The job stays halted while its newest reached breakpoint is still listed. If its group is a
    // plain job id, that job must also still be active: with group "12" and no 12.active, the job
    // is released even though the breakpoint is listed.
    if (still && (father.empty() || !is_plain_job_id(father.c_str()) ||
                  file_exists(join(sched_get_private_dir(), father + ".active"))))
        return 1;
    *state = SCHED_STATE_READY;
    return 1;
}

// Decides whether a job waiting for others may go on. It sets the state to ready when enough terms
// are met or the timeout has passed, and otherwise leaves it alone for the next check.
int check_wakeup_job(conf_handle* handle, int32_t* state) {
    int32_t registered = 0, timeout = 0, count = 0, all = 0;
    conf_get_int_field_by_const(handle, kWakeRegistered, &registered);
    conf_get_int_field_by_const(handle, kWakeTimeout, &timeout);
    conf_get_int_field_by_const(handle, kTermCount, &count);
    conf_get_bool_field_by_const(handle, kWakeOnAll, &all);
    std::vector<std::string> jobs = ml_strings(handle, kTermJobs);
    std::vector<std::string> breakpoints = ml_strings(handle, kTermBreakpoints);
    // With registered 1000 and timeout 15 the wait is over from 1016 on, as the comparison is
    // strict. A registration time of 0 counts as long past, so any timeout of 1 or more then
    // expires at once.
    bool expired = timeout >= 1 && static_cast<long>(registered) + timeout < std::time(nullptr);
    int met = 0;
    for (size_t term = 0; term < jobs.size(); ++term) {
        const std::string& job = jobs[term];
        char* file = is_plain_job_id(job.c_str()) ? get_private_file_name(job.c_str()) : nullptr;
        // A term whose job has no usable id or no file is not met, yet it still counts in
        // jobs.size(). When all terms are required, it holds the job until the timeout.
        if (file == nullptr) continue;
        std::string path = file;
        cv_free(&file);
        // An archived job has ended, so its term is met whatever breakpoints it names. The file
        // need not be opened.
        if (path.size() > 8 && path.compare(path.size() - 8, 8, ".archive") == 0) {
            ++met;
            continue;
        }
        conf_handle* other = nullptr;
        if (!cconf_allocate_handle(&other, path.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            err_clear_error_stack();
            continue;
        }
        int32_t other_state = 0;
        conf_get_int_field_by_const(other, SCHED_STATE, &other_state);
        std::vector<std::string> reached = ml_strings(other, kReachedNames);
        cconf_free_handle(path.c_str());
        // An active job in this state or a higher one also meets the term without a look at its
        // breakpoints.
        if (other_state >= SCHED_STATE_ABORTED) {
            ++met;
        } else if (other_state == SCHED_STATE_BREAKPOINT && !reached.empty() &&
                   term < breakpoints.size()) {
            // Only the newest breakpoint of the other job counts, and only while that job is
            // halted there. For the term "A,B" a job that reached A and then C does not match. A
            // term with no names can be met only by the job ending.
            std::stringstream names(breakpoints[term]);
            std::string name;
            while (std::getline(names, name, ','))
                if (name == reached.back()) {
                    ++met;
                    break;
                }
        }
    }
    // With three terms and one met, the job wakes if any term is enough and waits if all are
    // required. With no terms met is 0, so only the timeout can end the wait.
    bool wake = met > 0 && (met == static_cast<int>(jobs.size()) || !all);
    if (wake || expired) {
        // When both hold at once, the met terms win and the reason stays empty; "TIMEOUT" is
        // stored only if the terms were not enough.
        conf_set_string_field_by_const(handle, kWakeReason, wake ? "" : "TIMEOUT");
        *state = SCHED_STATE_READY;
    }
    (void)count;
    return 1;
}

}  // namespace jobplanner
