// Printing what the controller knows of a job, at the basic, detailed and
// full levels (the tagged levels nest), and of a rollback job. The printers
// read a job's configuration and the scheduler's record of it, one field
// at a time; a field that cannot be read prints as empty or 0.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_jobs.h"
#include "jobctl_print.h"
#include "keytables.h"

namespace {

// "Real Time enabled" of a job: set for a continuous-update job.
constexpr int kRealTimeEnabledKey = 1051;

// Scheduler record fields.
enum {
    // The SF_ numbers are looked up in the scheduler's handle, never in the job's. The bare
    // numbers further down belong to the job, rollback or distribution handle, except in table
    // rows marked sched. A number means something only together with its record: 602 is read as
    // satellite_user from a job but as the name from a distribution.
    SF_STATE = 10103,
    SF_HOLD_MODE = 10109,
    SF_PRIORITY = 10202,
    SF_JOB_ID = 10203,
    SF_RUN_OPTION = 10401,
    SF_EVERY_MINUTES = 10403,
    SF_DAILY_HOUR = 10404,
    SF_DAILY_MINUTE = 10405,
    SF_WEEKLY = 10406,
    SF_FILENAME = 10409,
    SF_RUN_TYPE = 10411,
    SF_MULTIPLE_DAILY = 10417,
    SF_SUBMIT_TIME = 10501,
    SF_NEXT_SCHEDULE = 10503,
    SF_RETRIES_DONE = 10504,
    SF_END_TIME = 10507,
    SF_EXIT_MESSAGE = 10706,
    SF_APPLICATION_TYPE = 10708,
    SF_USER = 10801,
    SF_DOMAIN = 10802
};

// The one reading of a field every printer uses: empty or 0 when it fails.
std::string text_of(conf_handle* cf, int constant) {
    char* value = nullptr;
    // A successful read that leaves a null pointer also counts as empty, because building a
    // std::string from null is undefined behaviour. Returning a string gives the caller its own
    // copy of the text.
    if (!conf_get_string_field_by_const(cf, constant, &value) || value == nullptr) return {};
    return value;
}

// The caller cannot tell a stored 0 from a failed read. Where that difference matters, as with the
// filter version in print_filters, the getter is called directly instead.
int int_of(conf_handle* cf, int constant) {
    int32_t value = 0;
    return conf_get_int_field_by_const(cf, constant, &value) ? value : 0;
}

int bool_of(conf_handle* cf, int constant) {
    int32_t value = 0;
    return conf_get_bool_field_by_const(cf, constant, &value) ? value : 0;
}

std::vector<int> ints_of(conf_handle* cf, int constant) {
    int32_t* values = nullptr;
    int32_t count = 0;
    if (!conf_get_ml_int_field_by_const(cf, constant, &values, &count) || values == nullptr)
        return {};
    // Copies count values out of the array the getter handed back, so the printers can check an
    // index against the vector's size.
    return std::vector<int>(values, values + count);
}

std::vector<std::string> lines_of(conf_handle* cf, int constant) {
    char** list = nullptr;
    std::vector<std::string> lines;
    if (!conf_get_ml_string_field_by_const(cf, constant, &list) || list == nullptr) return lines;
    // The list ends at a null pointer, not at an empty string. An empty string inside it is kept
    // as a line, so positions still match the other per-stream lists in print_streams.
    for (char** line = list; *line != nullptr; ++line) lines.push_back(*line);
    return lines;
}

// Puts a newline between lines and none after the last: "08:00" and "12:00" give "08:00\n12:00".
// An empty list gives empty text, which callers test to decide whether to print the field at all.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

std::string big_of(conf_handle* cf, int constant) {
    cvbn* count = nullptr;
    // Starts as "0" so that a failed read still prints a number; cvbn_toasc overwrites it only
    // after a successful one.
    char text[CVBN_TEXT_SIZE] = "0";
    if (conf_get_big_int_field_by_const(cf, constant, &count)) cvbn_toasc(count, text);
    // The big number's handle is released whenever one was set, whatever the getter returned, so
    // only text leaves this function.
    if (count != nullptr) cvbn_free_handle(count);
    return text;
}

bool tagged() {
    return print_is_tagged_output() != 0;
}

// A value line whose name differs between the two forms.
void value_line(const char* plain, const char* tag, const std::string& value) {
    // The value is the same in both forms; only the label changes. Fields whose label is the same
    // in both call jobctl_print_formated_string directly.
    jobctl_print_formated_string(tagged() ? tag : plain, value.c_str());
}

std::string state_text(conf_handle* sched) {
    int state = int_of(sched, SF_STATE);
    // A held job is described by its hold mode, so this state is taken out before the general
    // lookup, which needs the run type instead.
    if (state == QMT_API_HOLD) return enum_to_hold_state(int_of(sched, SF_HOLD_MODE));
    return enum_to_state(state, int_of(sched, SF_RUN_TYPE));
}

// The id heading of a job's information.
void print_id_heading(conf_handle* sched, const char* plain_label) {
    std::string id = text_of(sched, SF_JOB_ID);
    if (tagged()) {
        // The tagged form has no use for plain_label: the element is called id for jobs, rollbacks
        // and distributions alike.
        print_to_output_stream("<id>%s</id>\n", id.c_str());
        return;
    }
    print_to_output_stream("%s : %s\n", plain_label, id.c_str());
    // The underline's width follows the id and not the label: an id of 4 characters gets 13
    // dashes.
    print_to_output_stream("%s\n", std::string(id.size() + 9, '-').c_str());
}

void print_scheduled_time(conf_handle* sched, const char* plain, const char* tag, int offset) {
    // A next time of 0 means there is none to convert. The state then picks the wording: a held
    // job is "Indefinitely", one in another state "Not Scheduled".
    int next = int_of(sched, SF_NEXT_SCHEDULE);
    if (next != 0)
        value_line(plain, tag, controller_time_text(next, offset));
    else
        value_line(plain, tag,
                   int_of(sched, SF_STATE) == QMT_API_HOLD ? "Indefinitely" : "Not Scheduled");
}

// The schedule text of a run option; false for an option without one.
bool schedule_text(conf_handle* sched, bool multiple_daily, std::string* text) {
    // Only numbers are formatted into this buffer. The longest case, two 11-character integers in
    // "Daily at %02d:%02d", needs 32 characters plus the terminator. Texts of unknown length, such
    // as the trigger file name, are appended to the std::string instead.
    char line[64];
    // An option that cannot be read arrives as 0 from int_of and so takes the first case.
    switch (int_of(sched, SF_RUN_OPTION)) {
        case 0:
            *text = "Immediate";
            return true;
        case 1:
            *text = "Once";
            return true;
        case 2:
            std::snprintf(line, sizeof line, "Every %d minutes", int_of(sched, SF_EVERY_MINUTES));
            *text = line;
            return true;
        case 3: {
            // A non-empty list of daily times wins over the single hour and minute. Without it,
            // hour 9 and minute 5 give "Daily at 09:05". The rollback printer passes false and so
            // goes straight to the hour and minute.
            std::string daily = multiple_daily ? joined(lines_of(sched, SF_MULTIPLE_DAILY)) : "";
            if (!daily.empty()) {
                *text = "Daily at " + daily;
                return true;
            }
            std::snprintf(line, sizeof line, "Daily at %02d:%02d", int_of(sched, SF_DAILY_HOUR),
                          int_of(sched, SF_DAILY_MINUTE));
            *text = line;
            return true;
        }
        case 4: {
            std::string weekly = text_of(sched, SF_WEEKLY);
            // The result may be null, and null must not be appended to a std::string, so it is
            // replaced by an empty text below.
            const char* words = parse_weekly(weekly.c_str());
            *text = std::string("Weekly on ") + (words != nullptr ? words : "");
            return true;
        }
        case 5:
            *text = "By Trigger file - " + text_of(sched, SF_FILENAME);
            return true;
    }
    // The caller's text is left untouched here. print_job_detailed_info then leaves out its
    // schedule line, while the rollback printer ignores the result and prints its still empty
    // string.
    return false;
}

// ---- Filters -------------------------------------------------------------------------

bool is_wildcard(const char* spec) {
    // One ? or * anywhere is enough. It decides the wording of a filter sentence: "*.log" is
    // "matching", "core" is "named".
    return spec != nullptr && std::strpbrk(spec, "?*") != nullptr;
}

bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// The filter lists of one kind, each entry described; false when a list
// cannot be read.
bool print_filter_lists(conf_handle* job, int non_recursive, int recursive, const char* group,
                        const char* entry_name, const std::string& source, char separator) {
    char** plain = nullptr;
    char** deep = nullptr;
    // The getter is called directly rather than through lines_of, which would turn a failure into
    // an empty list. Here the two differ: an empty list is fine, a failure stops the detailed
    // record. Both lists are read before a tag is printed, so a failure leaves no group open.
    if (!conf_get_ml_string_field_by_const(job, non_recursive, &plain) ||
        !conf_get_ml_string_field_by_const(job, recursive, &deep)) {
        api_trace_flow("get_string failed #1.1 <%s>\n", err_get_error_msg());
        return false;
    }
    // An empty list in the getter's own form, just the closing null pointer. It takes the place of
    // a null list, so the conversion gets a list it can walk in both positions.
    char* no_lines[] = {nullptr};
    api_filter_spec** entries = nullptr;
    if (!basic_filter_to_api_filter(plain != nullptr ? plain : no_lines,
                                    deep != nullptr ? deep : no_lines, &entries)) {
        api_trace_flow("error basic_filter_to_api_filter - <%s>\n", err_get_error_msg());
        return false;
    }
    // No entries is a success without output: the group's tags are skipped as well, and the caller
    // goes on.
    if (entries == nullptr) return true;
    jobctl_print_tag(group, 1);
    // Only there to fill the last parameter of add_new_filter_description, which leaves it unnamed
    // and never writes to it; one byte is therefore enough.
    char buffer[1] = {};
    for (api_filter_spec** entry = entries; *entry != nullptr; ++entry) {
        jobctl_print_tag(entry_name, 1);
        add_new_filter_description(*entry, source.c_str(), separator, buffer);
        jobctl_print_tag(entry_name, 0);
    }
    // Released only after the loop, because the descriptions read their strings straight out of
    // the entries.
    free_api_filter_list(&entries);
    jobctl_print_tag(group, 0);
    return true;
}

// The filters of the job; false when the detailed printer has to stop.
bool print_filters(conf_handle* job) {
    int32_t version = 0;
    // Read without int_of, because 0 is a real version that selects the branch below; a failed
    // read must end the record instead of looking like version 0.
    if (!conf_get_int_field_by_const(job, 175, &version)) {
        api_trace_flow("get_string_failed <%s>\n", err_get_error_msg());
        return false;
    }
    // Version 0 holds one file specification and two plain exclusion lists, printed as they stand.
    // Other versions hold recursive and non-recursive lists for both includes and excludes, which
    // are converted to entries and described one by one.
    if (version == 0) {
        jobctl_print_formated_string("file_specs", text_of(job, 53).c_str());
        std::string exclude = joined(lines_of(job, 62));
        if (!exclude.empty()) jobctl_print_formated_string("exclude", exclude.c_str());
        std::string deep = joined(lines_of(job, 63));
        if (!deep.empty()) value_line("Exclude (R)", "r_excluding", deep);
        return true;
    }
    // Only the word "unix", in any letter case, gives a slash. Another platform name, or an empty
    // or unreadable one, gives a backslash.
    char separator = strcasecmp(text_of(job, 76).c_str(), "unix") == 0 ? '/' : '\\';
    std::string source = text_of(job, 52);
    // Excludes come first, and && stops at the first failure: if they cannot be read, the includes
    // are not tried and the caller ends the filter-dependent part of the record.
    return print_filter_lists(job, 173, 174, "excludes", "exclude", source, separator) &&
           print_filter_lists(job, 171, 172, "includes", "include", source, separator);
}

// ---- Streams ---------------------------------------------------------------------------

int entry(const std::vector<int>& list, size_t i) {
    // The per-stream lists are read one by one and may be shorter than the list of states, or
    // empty after a failed read. A missing position counts as 0 instead of reading past the end.
    return i < list.size() ? list[i] : 0;
}

void print_stream(int number, int state, int copied, int to_copy, const std::string& file) {
    static const char* const kStates[] = {"IDLE", "RUNNING", "COMPLETE", "ERROR"};
    // Keeps state a valid index into kStates. A stream with another state is left out but still
    // uses up its number: states 1, 7, 2 print streams #1 and #3.
    if (state < 0 || state > 3) return;
    if (!tagged()) {
        switch (state) {
            case 0:
                print_to_output_stream("Transfer Stream #%d Idle \n", number);
                break;
            case 1:
                print_to_output_stream(
                    "Transfer Stream #%d copied %d files out of %d. Current file - %s\n", number,
                    copied, to_copy, file.c_str());
                break;
            case 2:
                print_to_output_stream(
                    "Transfer Stream #%d completed. Copied %d files out of %d.\n", number, copied,
                    to_copy);
                break;
            case 3:
                print_to_output_stream(
                    "Transfer Stream #%d failed. Copied %d files out of %d. Current file - %s\n",
                    number, copied, to_copy, file.c_str());
                break;
        }
        return;
    }
    print_to_output_stream("<stream>\n<stream_number>%d</stream_number>\n", number);
    print_to_output_stream("<stream_state>%s</stream_state>\n", kStates[state]);
    // An idle stream gets only its number and state, matching the short sentence of the plain
    // form.
    if (state != 0) {
        print_to_output_stream("<stream_files_copied>%d</stream_files_copied>\n", copied);
        print_to_output_stream("<stream_files_to_be_copied>%d</stream_files_to_be_copied>\n",
                               to_copy);
        // Only a running or failed stream has a current file worth naming; a completed one is past
        // its last file.
        if (state != 2) jobctl_print_formated_string("stream_current_file", file.c_str());
    }
    print_to_output_stream("</stream>\n");
}

// Adds up the counts of the streams, prints the totals and then one entry per stream. The list of
// states decides how many streams are walked; field 366 is only shown as the number of concurrent
// streams and does not limit the loops.
void print_streams(conf_handle* job) {
    std::vector<int> to_copy = ints_of(job, 367);
    std::vector<int> copied_list = ints_of(job, 368);
    std::vector<int> failed_list = ints_of(job, 369);
    std::vector<int> states = ints_of(job, 365);
    std::vector<std::string> files = lines_of(job, 652);
    int streams = int_of(job, 366);
    size_t n = states.size();
    int copied = 0;
    int total = 0;
    int failed = 0;
    for (size_t i = 0; i < n; ++i) {
        // Only positive counts are added, so a negative one does not lower the total: 3, -1 and 4
        // give 7.
        if (entry(copied_list, i) > 0) copied += entry(copied_list, i);
        if (entry(to_copy, i) > 0) total += entry(to_copy, i);
        if (entry(failed_list, i) > 0) failed += entry(failed_list, i);
    }
    // With no files to copy, the stage decides the wording: up to 8 the counts are not available
    // yet, above 8 they are reported as 0. Field 402 is the same value the basic level prints as
    // the stage; if unreadable it is 0 and gives "N.A.".
    if (total < 1) {
        if (int_of(job, 402) <= 8) {
            jobctl_print_formated_string("files_copied", "N.A.");
            jobctl_print_formated_string("bytes_transferred", "N.A.");
        } else {
            jobctl_print_formated_int("files_copied", 0);
            jobctl_print_formated_int("bytes_transferred", 0);
        }
    } else {
        if (tagged()) {
            jobctl_print_formated_int("files_copied", copied);
            jobctl_print_formated_int("files_to_be_copied", total);
            jobctl_print_formated_int("streams", streams);
        } else {
            // The plain form folds into one sentence what the tagged form gives as three separate
            // elements. This call takes a format, so the newline has to be part of it.
            jobctl_print_formated("files_copied", "%d out of %d, using %d concurrent stream(s)\n",
                                  copied, total, streams);
        }
        // The byte count is kept as a big number and printed as text, so it is not bound by the
        // range of an int.
        jobctl_print_formated_string("bytes_transferred", big_of(job, 704).c_str());
    }
    // Printed whatever the total was, since streams can report failures in both cases above.
    jobctl_print_formated_int("files_failed", failed);
    // Lists are indexed from 0 but streams are numbered from 1. The file list may be shorter than
    // the states, in which case an empty name is passed.
    for (size_t i = 0; i < n; ++i)
        print_stream(static_cast<int>(i) + 1, states[i], entry(copied_list, i), entry(to_copy, i),
                     i < files.size() ? files[i] : std::string());
}

// ---- The full record's lines --------------------------------------------------------

enum class Show { Text, Int, TrueFalse, ZeroOne, Big, ListingAbort };

// One row of the full record: the printed label, the way its value is read and shown, whether it
// comes from the scheduler's record or the job's, and its field number there. Rows are printed in
// table order, so moving a row moves the line in the output.
struct FullLine {
    const char* label;
    Show show;
    bool sched;
    int constant;
};

// The rows are split over several tables because lines that must be worked out stand between them.
// This group ends where print_job_full_info chooses between the transport flag and the engine
// name.
const FullLine kFirstFullLines[] = {
    {"satellite_user", Show::Text, false, 602},
    {"satellite_domain", Show::Text, false, 604},
    {"recursive", Show::TrueFalse, false, 56},
    {"create_target", Show::TrueFalse, false, 57},
    {"all_files", Show::TrueFalse, false, 58},
    {"confirm", Show::TrueFalse, false, 59},
    {"minimal_purge_age", Show::Int, false, 68},
    {"snapshotter_depth_limit", Show::Int, false, 70},
    {"use_snapshot_compression", Show::ZeroOne, false, 129},
    {"snapshot_bandwidth", Show::Text, false, 130},
    {"abort_snapshotter_on_missing_file", Show::TrueFalse, false, 73},
    {"controller_platform", Show::Text, false, 76},
    {"satellite_platform", Show::Text, false, 406},
    {"list_source", Show::Int, false, 79},
    {"list_name", Show::Text, false, 80},
    {"job_source_list", Show::Text, false, 81},
    {"use_udl_on_target", Show::TrueFalse, false, 113},
    {"cross_platform_case_sensitive", Show::TrueFalse, false, 89},
    {"abort_snapshotter_on_error", Show::ListingAbort, false, 102},
    {"abort_delete_on_error", Show::TrueFalse, false, 103},
    {"replicate_on_empty_source", Show::TrueFalse, false, 104},
    {"handling_duplicate_file_names", Show::Int, false, 105},
    {"transfer_multi_streams_number", Show::Int, false, 106},
};

// Printed between the engine line and purge_only_files. The buffer size is the one row shown as a
// big number.
const FullLine kMiddleFullLines[] = {
    {"lan_transport_buffer_size", Show::Big, false, 109},
    {"acl_detect", Show::TrueFalse, false, 66},
    {"copy_shares", Show::Int, false, 69},
    {"ads_detection_type", Show::Int, false, 134},
    {"maintain_prior_security_on_target", Show::ZeroOne, false, 1251},
    {"handling_unix_links_to_files", Show::Int, false, 82},
    {"handling_unix_links_to_directories", Show::Int, false, 83},
    {"follow_unix_links_to_directories", Show::TrueFalse, false, 84},
    {"preserve_unix_link_security", Show::TrueFalse, false, 85},
    {"preserve_unix_file_permission_change", Show::TrueFalse, false, 86},
    {"preserve_unix_file_ownership_change", Show::TrueFalse, false, 87},
    {"ignore_unix_hidden_files", Show::TrueFalse, false, 88},
    {"transfer_uid", Show::TrueFalse, false, 97},
    {"transfer_gid", Show::TrueFalse, false, 98},
    {"transfer_suid", Show::TrueFalse, false, 99},
    {"transfer_sgid", Show::TrueFalse, false, 100},
    {"replicate_linux_extended_attributes", Show::TrueFalse, false, 114},
    {"preserve_unix_file_permission_to_temp", Show::TrueFalse, false, 121},
    {"preserve_unix_file_ownership_to_temp", Show::TrueFalse, false, 122},
    {"delete_before_transfer", Show::TrueFalse, false, 137},
};

// Printed between purge_only_files and compare_files_after_transfer. TrueFalse and ZeroOne rows
// are read with the same getter and differ only in the output, TRUE or 1, so changing a row's kind
// changes what a reader of the output has to parse.
const FullLine kLateFullLines[] = {
    {"copy_dir_permissions_on_creation", Show::TrueFalse, false, 136},
    {"dir_hook", Show::Text, false, 135},
    {"rename_hook", Show::Text, false, 119},
    {"rename_hook_param", Show::Text, false, 120},
    {"trace", Show::TrueFalse, false, 141},
    {"snapshotter_trace", Show::TrueFalse, false, 142},
    {"cst_trace", Show::TrueFalse, false, 143},
    {"internal_trace_mask", Show::Text, false, 145},
    {"transfer_report_style", Show::Int, false, 151},
    {"preserve_intermediate_files", Show::TrueFalse, false, 152},
    {"pre_local_command", Show::Text, false, 201},
    {"pre_local_command_parameter", Show::Text, false, 202},
    {"pre_remote_command", Show::Text, false, 203},
    {"pre_remote_command_parameter", Show::Text, false, 204},
    {"post_local_command", Show::Text, false, 251},
    {"post_local_command_parameter", Show::Text, false, 252},
    {"post_remote_command", Show::Text, false, 253},
    {"post_remote_command_parameter", Show::Text, false, 254},
    {"post_command_timeout", Show::Int, false, 255},
    {"pre_command_timeout", Show::Int, false, 256},
    {"cst_time_tolerance", Show::Int, false, 301},
    {"pre_command_tolerance", Show::Int, false, 302},
    {"file_time_tolerance", Show::Int, false, 601},
    {"overwrite_after_completion", Show::ZeroOne, false, 608},
    {"cst_priority_on_controller", Show::ZeroOne, false, 123},
    {"cst_priority_on_satellite", Show::ZeroOne, false, 124},
    {"zephlane_local_trace", Show::Text, false, 605},
    {"zephlane_remote_trace", Show::Text, false, 606},
    {"compression", Show::Text, false, 609},
    {"do_not_compress", Show::Text, false, 610},
    {"bandwidth_style", Show::Int, false, 611},
    {"bandwidth", Show::Text, false, 612},
    {"bandwidth_extention", Show::Text, false, 613},
};

// The last three rows change over to the scheduler's record and lead into the daily lines that
// follow this table. run_option appears here as its bare number; the detailed level has already
// put it into words as schedule_type.
const FullLine kTransferFullLines[] = {
    {"differential_transfer", Show::TrueFalse, false, 614},
    {"differential_minimal_size", Show::Int, false, 615},
    {"additional_transfer_quals", Show::Text, false, 616},
    {"additional_replication_quals", Show::Text, false, 617},
    {"controller_temp_dir", Show::Text, false, 618},
    {"satellite_temp_dir", Show::Text, false, 619},
    {"abort_transfer_on_error", Show::TrueFalse, false, 620},
    {"success_exit_command", Show::Text, false, 851},
    {"success_exit_command_parameter", Show::Text, false, 852},
    {"error_exit_command", Show::Text, false, 853},
    {"error_exit_command_parameter", Show::Text, false, 854},
    {"abort_exit_command", Show::Text, false, 855},
    {"abort_exit_command_parameter", Show::Text, false, 856},
    {"success_report_kind", Show::Int, false, 803},
    {"error_report_kind", Show::Int, false, 804},
    {"abort_report_kind", Show::Int, false, 805},
    {"run_option", Show::Int, true, SF_RUN_OPTION},
    {"hold_until", Show::Int, true, 10402},
    {"every_minutes", Show::Int, true, SF_EVERY_MINUTES},
};

// Every row here reads the scheduler's record. The table closes the full level, after the daily
// and weekly lines.
const FullLine kScheduleFullLines[] = {
    {"terminate_after", Show::Int, true, 10408},
    {"controller_trigger_filename", Show::Text, true, SF_FILENAME},
    {"satellite_trigger_filename", Show::Text, true, 10410},
    {"max_retries", Show::Int, true, 10601},
    {"base_interval", Show::Int, true, 10602},
    {"retry_factor", Show::Int, true, 10603},
    {"max_interval", Show::Int, true, 10604},
    {"success_purge_policy", Show::Int, true, 11404},
    {"error_purge_policy", Show::Int, true, 11402},
    {"abort_purge_policy", Show::Int, true, 11401},
    {"satellite_check_interval", Show::Int, true, 10605},
};

// A continuous-update pass never stops at an item it cannot list (the job
// engine passes FALSE to the snapshots of a job with "Real Time enabled"):
// the record shows that value, and the plain one what the job holds, which
// is kept for the user to see and edit.
void print_listing_abort(const FullLine& line, conf_handle* job) {
    int set = bool_of(job, line.constant);
    // A stored 0 reads FALSE with or without continuous update, so only a stored nonzero value
    // needs the second check. With both set, the tagged form gives a bare "FALSE" that programs
    // can parse, and the plain form adds the stored setting.
    if (!set || !bool_of(job, kRealTimeEnabledKey)) {
        jobctl_print_formated_string(line.label, bool_to_text(set));
        return;
    }
    jobctl_print_formated_string(
        line.label, tagged() ? "FALSE"
                             : "FALSE in continuous update (set: TRUE): an item that cannot be "
                               "listed is left out and reported");
}

// N is deduced from the table passed in, so a row can be added without keeping a count anywhere.
template <size_t N>
void print_lines(const FullLine (&lines)[N], conf_handle* job, conf_handle* sched) {
    for (const FullLine& line : lines) {
        conf_handle* cf = line.sched ? sched : job;
        // There is no default case: a new Show kind needs its own case here, or its rows print
        // nothing.
        switch (line.show) {
            case Show::Text:
                jobctl_print_formated_string(line.label, text_of(cf, line.constant).c_str());
                break;
            case Show::Int:
                jobctl_print_formated_int(line.label, int_of(cf, line.constant));
                break;
            case Show::TrueFalse:
                jobctl_print_formated_string(line.label, bool_to_text(bool_of(cf, line.constant)));
                break;
            case Show::ZeroOne:
                jobctl_print_formated_int(line.label, bool_of(cf, line.constant));
                break;
            case Show::Big:
                jobctl_print_formated_string(line.label, big_of(cf, line.constant).c_str());
                break;
            case Show::ListingAbort:
                // The handle passed here must be the job's, since print_listing_abort also reads
                // kRealTimeEnabledKey from it. The one row of this kind has sched set to false.
                print_listing_abort(line, cf);
                break;
        }
    }
}

}  // namespace

// Converts the controller's time with the given offset from GMT and formats it with ctime_r. A
// time that cannot be formatted gives empty text.
std::string controller_time_text(int controller_time, int minutes_from_gmt) {
    time_t local =
        controller_to_console_time(static_cast<time_t>(controller_time), minutes_from_gmt);
    char text[64] = {};
    if (ctime_r(&local, text) == nullptr) return {};
    // ctime_r ends its text with a newline, which would break the value line or element it is
    // placed in. If there were none, strcspn would return the full length and the write would land
    // on the existing terminator.
    text[std::strcspn(text, "\n")] = '\0';
    return text;
}

// A value other than 0 or 1 is shown as unknown rather than taken as TRUE.
const char* bool_to_text(int value) {
    return value == 0 ? "FALSE" : value == 1 ? "TRUE" : "????";
}

const char* direction_to_text(int value) {
    return value == 0 ? "Download" : value == 1 ? "Upload" : "????";
}

// The range is checked before the array is indexed, so a negative or too large value gives the
// question marks.
const char* logic_to_text(int value) {
    static const char* const kLogic[] = {"Mirror", "Backup", "Purge"};
    return value >= 0 && value <= 2 ? kLogic[value] : "???????";
}

// The value is an index into the names, checked first. print_job_full_info handles 0 itself and
// calls this only for a nonzero engine.
const char* unicast_engine_to_text(int value) {
    static const char* const kEngines[] = {
        "Vantorix - Unicast Engines - Old Version", "Vantorix - WAN Transfer Engine",
        "Vantorix - LAN Transfer Engine", "Vantorix - Fountain Transfer Engine"};
    return value >= 0 && value <= 3 ? kEngines[value] : "????";
}

// Describes one filter entry: as separate type and pattern elements in the tagged form, as one
// English sentence in the plain form. When both patterns are set, the non-recursive one names a
// directory below the source and the recursive one what is looked for in it and beneath it. The
// result is 1 on both paths.
int add_new_filter_description(const api_filter_spec* spec, const char* source_dir, char separator,
                               char*) {
    api_trace_flow("->add_new_filter_description()\n");
    std::string source = empty(source_dir) ? "[Source Directory]" : source_dir;
    // With neither flag set the kind is empty, and the rest of the description is still printed.
    const char* kind = spec->files && spec->dirs ? "Files and Directories"
                       : spec->files             ? "Files"
                       : spec->dirs              ? "Directories"
                                                 : "";
    const char* plain = spec->non_recursive != nullptr ? spec->non_recursive : "";
    const char* deep = spec->recursive != nullptr ? spec->recursive : "";
    if (tagged()) {
        jobctl_print_formated_string("type", kind);
        if (*plain != '\0') jobctl_print_formated_string("non-recursive", plain);
        if (*deep != '\0') jobctl_print_formated_string("recursive", deep);
        api_trace_flow("<-add_new_filter_description()\n");
        return 1;
    }
    char* sentence = nullptr;
    int length = -1;
    // For files with recursive "*.log", non-recursive "logs", source "/data" and a slash, the
    // sentence reads: Files matching "*.log" in "/data/logs" and its subdirectories.
    if (*deep != '\0' && *plain != '\0') {
        const char* verb = is_wildcard(deep) ? "matching" : "named";
        // A wildcard in the directory part can stand for several directories, hence the separate
        // plural wording.
        length = is_wildcard(plain)
                     ? asprintf(&sentence,
                                "%s %s \"%s\" in directories matching \"%s%c%s\" and their "
                                "subdirectories.",
                                kind, verb, deep, source.c_str(), separator, plain)
                     : asprintf(&sentence, "%s %s \"%s\" in \"%s%c%s\" and its subdirectories.",
                                kind, verb, deep, source.c_str(), separator, plain);
    } else if (*deep != '\0') {
        // Without a directory part, the search covers the source directory and everything beneath
        // it.
        length = asprintf(&sentence, "%s %s \"%s\" in \"%s\" and its subdirectories.", kind,
                          is_wildcard(deep) ? "matching" : "named", deep, source.c_str());
    } else {
        // A non-recursive pattern alone applies to the source directory itself, which is why the
        // sentence ends in "only".
        length = asprintf(&sentence, "%s %s \"%s\" in \"%s\" only.", kind,
                          is_wildcard(plain) ? "matching" : "named", plain, source.c_str());
    }
    // asprintf returns a negative length when it fails and the pointer cannot then be relied on,
    // so it is neither printed nor freed. On success the sentence was allocated for this function,
    // which has to free it.
    if (length >= 0) {
        jobctl_print_val_no_tag(sentence);
        std::free(sentence);
    }
    api_trace_flow("<-add_new_filter_description()\n");
    return 1;
}

namespace {

// The scheduler's exit message in one line (a distribution's holds a
// failed edge a line). It is the only place the reason of a job whose
// record the scheduler found damaged is kept.
void print_exit_message(conf_handle* sched) {
    std::string message;
    // The separator goes in only once there is some text, so two lines "a" and "b" become "a; b"
    // and leading empty lines add nothing.
    for (const std::string& line : lines_of(sched, SF_EXIT_MESSAGE))
        message += (message.empty() ? "" : "; ") + line;
    if (!message.empty()) value_line("exit message", "exit_message", message);
}

}  // namespace

void print_job_basic_info(conf_handle* job, conf_handle* sched) {
    // Set to 0 before the call, whose result is not checked; if the type is left alone, the
    // satellite label below applies.
    int application_type = 0;
    jobctl_get_application_type(&application_type);
    if (tagged()) print_to_output_stream("<job_basic_info>\n");
    print_id_heading(sched, "Replication");
    std::string name = text_of(job, 502);
    // The name is left out when empty, unlike the other fields here, which print even without a
    // value.
    if (!name.empty()) jobctl_print_formated_string("name", name.c_str());
    const char* direction = direction_to_text(bool_of(job, 51));
    if (tagged())
        print_to_output_stream("<direction>%s</direction>\n", direction);
    else
        jobctl_print_formated_string("type", direction);
    jobctl_print_formated_string("logic", logic_to_text(int_of(job, 60)));
    // The state comes from the scheduler's record, while the stage on the next line comes from the
    // job's own.
    jobctl_print_formated_string("state", state_text(sched).c_str());
    jobctl_print_formated_string("stage", enum_to_core_stage(int_of(job, 402)));
    jobctl_print_formated_string("source_dir", text_of(job, 52).c_str());
    value_line("target_dir", "destination_dir", text_of(job, 55));
    // Only the label depends on the application type; the value is field 54 either way.
    jobctl_print_formated_string((application_type & 0x2) ? "edge" : "satellite",
                                 text_of(job, 54).c_str());
    if (tagged()) print_to_output_stream("</job_basic_info>\n");
}

void print_job_detailed_info(conf_handle* job, conf_handle* sched, int offset) {
    if (tagged()) print_to_output_stream("<job_detailed_info>\n");
    // Called after the opening tag, so the basic element ends up inside the detailed one. Each
    // level closes its own tag.
    print_job_basic_info(job, sched);
    jobctl_print_formated_string("description", text_of(job, 503).c_str());
    // A filter that cannot be read ends the record here, still closed, so
    // the tagged form stays well-formed.
    if (print_filters(job)) {
        jobctl_print_formated_int("recovery_attempts", int_of(sched, SF_RETRIES_DONE));
        print_streams(job);
        jobctl_print_formated_int("files_deleted", int_of(job, 556));
        // The full level prints field 614 again under the same label, there as TRUE or FALSE
        // instead of yes or no.
        jobctl_print_formated_string("differential_transfer", bool_of(job, 614) ? "yes" : "no");
        std::string bandwidth = text_of(job, 612);
        // A limit is mentioned here only if one is set. The full level lists the field in any
        // case, from kLateFullLines.
        if (!bandwidth.empty()) value_line("bandwidth_limit", "bandwidth", bandwidth);
        jobctl_print_formated_int("priority", int_of(sched, SF_PRIORITY));
        value_line("Issuer user", "user", text_of(sched, SF_USER));
        value_line("Issuer domain", "domain", text_of(sched, SF_DOMAIN));
        value_line("submitted", "submit_time",
                   controller_time_text(int_of(sched, SF_SUBMIT_TIME), offset));
        int end = int_of(sched, SF_END_TIME);
        // An end time of 0 or less means no end is recorded, and the line is dropped instead of
        // converting that value into a date.
        if (end > 0) value_line("ended", "end_time", controller_time_text(end, offset));
        print_scheduled_time(sched, "scheduled", "schedule_time", offset);
        std::string schedule;
        // Passing true lets a list of several daily times show here; an option without a text
        // leaves the line out.
        if (schedule_text(sched, true, &schedule))
            jobctl_print_formated_string("schedule_type", schedule.c_str());
    }
    // Stands outside the filter check on purpose of order: a record cut short by unreadable
    // filters still shows its exit message before the closing tag.
    print_exit_message(sched);
    if (tagged()) print_to_output_stream("</job_detailed_info>\n");
}

void print_job_full_info(conf_handle* job, conf_handle* sched, int offset) {
    if (tagged()) print_to_output_stream("<job_full_info>\n");
    // Brings in the detailed and, through it, the basic level. If the filters stop the detailed
    // part, the lines below are still printed, as nothing is reported back.
    print_job_detailed_info(job, sched, offset);
    print_lines(kFirstFullLines, job, sched);
    // Engine 0, also the result of a failed read, falls back to the older-style TRUE or FALSE
    // transport line; another value prints the engine's name. The record thus has exactly one of
    // the two lines.
    int engine = int_of(job, 108);
    if (engine == 0)
        jobctl_print_formated_string("use_lan_transport", bool_to_text(bool_of(job, 107)));
    else
        jobctl_print_formated_string("unicast_engine", unicast_engine_to_text(engine));
    print_lines(kMiddleFullLines, job, sched);
    // The field is stored in the opposite sense to its label: a nonzero value prints FALSE, and 0
    // or an unreadable field prints TRUE.
    jobctl_print_formated_string("purge_only_files", bool_of(job, 65) ? "FALSE" : "TRUE");
    print_lines(kLateFullLines, job, sched);
    // "COMPARE" as the merge of job qualifiers writes it, in any case.
    jobctl_print_formated_string(
        "compare_files_after_transfer",
        strcasecmp(text_of(job, 607).c_str(), "compare") == 0 ? "TRUE" : "FALSE");
    print_lines(kTransferFullLines, job, sched);
    std::string daily = joined(lines_of(sched, SF_MULTIPLE_DAILY));
    // Either the list of times or the hour and minute pair is printed, never both, with the list
    // taking precedence as in schedule_text.
    if (!daily.empty()) {
        jobctl_print_formated_string("daily", daily.c_str());
    } else {
        jobctl_print_formated_int("daily_hour", int_of(sched, SF_DAILY_HOUR));
        jobctl_print_formated_int("daily_minute", int_of(sched, SF_DAILY_MINUTE));
    }
    // Held in a named string so that the characters given to parse_weekly stay alive while its
    // result is used.
    std::string weekly = text_of(sched, SF_WEEKLY);
    const char* words = parse_weekly(weekly.c_str());
    jobctl_print_formated_string("weekly", words != nullptr ? words : "");
    print_lines(kScheduleFullLines, job, sched);
    if (tagged()) print_to_output_stream("</job_full_info>\n");
}

extern "C" void jobctl_print_rollback_basic(conf_handle* rollback, conf_handle* sched,
                                            int job_type) {
    if (tagged()) print_to_output_stream("<job_basic_info>\n");
    print_id_heading(sched, "Rollback ID");
    // Bit 0x200 alone brings the original job's id, while the label further down tests 0x600. A
    // type of 0x400 therefore says "Edge" but has no Rollback_of_Job_ID line.
    if (job_type & 0x200)
        jobctl_print_formated_string("Rollback_of_Job_ID", text_of(rollback, 551).c_str());
    jobctl_print_formated_string("Name", text_of(rollback, 2).c_str());
    jobctl_print_formated_string("State", state_text(sched).c_str());
    jobctl_print_formated_string("Stage", enum_to_rollback_stage(int_of(rollback, 201)));
    jobctl_print_formated_string("Recording_Directory", text_of(rollback, 608).c_str());
    jobctl_print_formated_string("Target_Directory", text_of(rollback, 611).c_str());
    jobctl_print_formated_string((job_type & 0x600) ? "Edge" : "Satellite",
                                 text_of(rollback, 601).c_str());
    if (tagged()) print_to_output_stream("</job_basic_info>\n");
}

extern "C" void jobctl_print_rollback_detailed(conf_handle* rollback, conf_handle* sched,
                                               int offset, int job_type) {
    if (tagged()) print_to_output_stream("<job_detailed_info>\n");
    // The basic element is nested in the detailed one, as for a job. job_type is passed on because
    // only the basic part depends on it.
    jobctl_print_rollback_basic(rollback, sched, job_type);
    jobctl_print_formated_string("description", text_of(rollback, 3).c_str());
    jobctl_print_formated_int("Recovery_Attempts", int_of(sched, SF_RETRIES_DONE));
    jobctl_print_formated_int("Priority", int_of(sched, SF_PRIORITY));
    jobctl_print_formated_string("Issuer_User", text_of(sched, SF_USER).c_str());
    jobctl_print_formated_string("Issuer_Domain", text_of(sched, SF_DOMAIN).c_str());
    jobctl_print_formated_string(
        "Submit_Time", controller_time_text(int_of(sched, SF_SUBMIT_TIME), offset).c_str());
    jobctl_print_formated_string("End_Time",
                                 controller_time_text(int_of(sched, SF_END_TIME), offset).c_str());
    print_scheduled_time(sched, "Scheduled_Time", "Scheduled_Time", offset);
    std::string schedule;
    // The result can be ignored because the string starts empty: an option without a text prints
    // an empty Schedule_Type. Passing false keeps to the single daily hour and minute.
    schedule_text(sched, false, &schedule);
    jobctl_print_formated_string("Schedule_Type", schedule.c_str());
    if (tagged()) print_to_output_stream("</job_detailed_info>\n");
}

// A distribution (its own job file, types 2 and 16) or a distribution
// rollback (type 128): what it is, how it stands and its edges; the
// detailed level adds who submitted it and when, and how it ended.
void print_distribution(conf_handle* distribution, conf_handle* sched, int level, int offset,
                        int job_type) {
    // This flag picks the field number for nearly every value below, as the two kinds of record
    // number their fields differently. 603, for example, is the description of a distribution but
    // the edge list of a rollback, so a number from the wrong side reads another field without an
    // error.
    bool rollback = (job_type & 0x80) != 0;
    if (tagged()) print_to_output_stream("<job_basic_info>\n");
    print_id_heading(sched, rollback ? "Distribution Rollback" : "Distribution");
    jobctl_print_formated_string("name", text_of(distribution, rollback ? 1 : 602).c_str());
    jobctl_print_formated_string("state", state_text(sched).c_str());
    jobctl_print_formated_string("stage",
                                 rollback ? enum_to_rollback_sprd_stage(int_of(distribution, 217))
                                          : enum_to_sprd_stage(int_of(distribution, 53)));
    if (rollback) {
        jobctl_print_formated_string("rollback_of_job_id", text_of(distribution, 601).c_str());
    } else {
        jobctl_print_formated_string("source_dir", text_of(distribution, 101).c_str());
    }
    std::vector<std::string> edges = lines_of(distribution, rollback ? 603 : 104);
    std::string list;
    // Edges are joined by commas without spaces, such as "a,b", on one line in both forms.
    for (const std::string& edge : edges) list += (list.empty() ? "" : ",") + edge;
    jobctl_print_formated_string("edges", list.c_str());
    // The edges' counts as the coordinator keeps them.
    const int counts[][2] = {{652, 212}, {653, 211}, {654, 213}, {655, 214}};
    // The names must stay in the order of the rows above, as one index serves both. The first
    // column holds the distribution's fields and the second the rollback's: completed_edges is 653
    // or 211.
    const char* names[] = {"running_edges", "completed_edges", "failed_edges", "aborted_edges"};
    for (size_t i = 0; i < 4; ++i)
        jobctl_print_formated_int(names[i], int_of(distribution, counts[i][rollback ? 1 : 0]));
    // Closed before the detailed element opens, so the two stand side by side here, whereas a
    // job's detailed element encloses its basic one.
    if (tagged()) print_to_output_stream("</job_basic_info>\n");
    // Only the basic level stops here. Both the detailed and the full level print the part below;
    // a distribution has no further lines of its own for full.
    if (level == QMT_QUERY_BASIC) return;
    if (tagged()) print_to_output_stream("<job_detailed_info>\n");
    jobctl_print_formated_string("description", text_of(distribution, rollback ? 2 : 603).c_str());
    jobctl_print_formated_int("recovery_attempts", int_of(sched, SF_RETRIES_DONE));
    jobctl_print_formated_int("priority", int_of(sched, SF_PRIORITY));
    value_line("Issuer user", "user", text_of(sched, SF_USER));
    value_line("Issuer domain", "domain", text_of(sched, SF_DOMAIN));
    value_line("submitted", "submit_time",
               controller_time_text(int_of(sched, SF_SUBMIT_TIME), offset));
    int end = int_of(sched, SF_END_TIME);
    if (end > 0) value_line("ended", "end_time", controller_time_text(end, offset));
    print_scheduled_time(sched, "scheduled", "schedule_time", offset);
    print_exit_message(sched);
    if (tagged()) print_to_output_stream("</job_detailed_info>\n");
}

// One call is enough for each level, since the full printer calls the detailed one and that calls
// the basic one. An unknown level falls back to the basic printer, which takes no offset because
// it prints no times.
extern "C" void jobctl_print_job(conf_handle* job, conf_handle* sched, int level, int offset) {
    switch (level) {
        case QMT_QUERY_DETAILED:
            print_job_detailed_info(job, sched, offset);
            break;
        case QMT_QUERY_FULL:
            print_job_full_info(job, sched, offset);
            break;
        default:
            print_job_basic_info(job, sched);
    }
}
