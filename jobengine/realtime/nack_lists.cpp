// Failed-files lists of continuous update: the files a cycle's transfer
// could not copy (the transfer's nack files) are gathered into one sorted
// list, kept beside the previous cycle's list, and fed back into
// real_time_list.rpl at once when new failures appear, with a cycle that has
// changes anyway, or on a schedule whose interval grows up to a maximum.
#include <keytables.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "jobengine.h"
#include "platform/rewrite.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

constexpr const char* kTempList = "temp_curr_nacks_list.rpl";
constexpr const char* kCurrentList = "curr_nacks_list.rpl";
constexpr const char* kPreviousList = "prev_nacks_list.rpl";
constexpr size_t kLongestLine = 7999;
constexpr int kTransferStage = 12;
constexpr int kLastTransferSubStage = 3;

std::optional<bool> g_option;  // "Retry Nack Lists On Cu", read once

int fail(const std::string& text) {
    err_add_text_error(text.c_str());
    core_debug_printf("failed files : %s\n", text.c_str());
    return 0;
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool case_sensitive_job(conf_handle* job) {
    std::string mode;
    return read_text(job, jcf::kWorkingMode, &mode) && mode == "Unix";
}

// The separator of the side the files are copied from.
char source_separator(conf_handle* job) {
    bool source_unix = get_job_direction() == 1 ? is_local_unix(job) : is_remote_unix(job);
    return source_unix ? '/' : '\\';
}

// The transfer's nack file of one stream; empty when the engine keeps none.
std::string nack_file(int engine, int stream, int streams) {
    const char* name = engine == 1 ? "zlane_nack.rpl" : engine == 2 ? "express_nack.rpl" : nullptr;
    if (!name) return "";
    return in_job_dir(streams == 1 ? std::string(name) : std::to_string(stream) + "_" + name);
}

bool transfer_engine(conf_handle* job, int* engine) {
    *engine = 0;
    return ops().check_transfer_engine(job, engine) != 0;
}

bool empty_or_missing(const std::string& path) {
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (!file) {
        err_clear_error_stack();
        return true;
    }
    std::vector<std::string> lines;
    bool empty = nacks::read_lines(file, &lines) && lines.empty();
    fclose(file);
    return empty;
}

bool remove_file(const std::string& path) {
    if (!gf_file_exist_no_error(path.c_str())) return true;
    return gf_delete_plain_file(path.c_str()) != 0;
}

// A rename whose source is missing has nothing to do.
bool move_file(const std::string& from, const std::string& to) {
    if (!gf_file_exist_no_error(from.c_str())) return true;
    return gf_rename_plain_file(from.c_str(), to.c_str()) != 0;
}

// Whole or not at all: a later cycle, or a resumed run, retries what it names.
bool write_list(const std::string& path, const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    if (vx::platform::rewrite_file(path, text.data(), text.size())) return true;
    core_debug_printf("failed files : cannot write <%s>\n", path.c_str());
    return false;
}

bool append_lines(const char* path, const std::vector<std::string>& lines) {
    FILE* out = gf_noninheritfopen(path, "a");
    bool ok = out != nullptr;
    for (const std::string& line : lines)
        ok = ok && fputs(line.c_str(), out) >= 0 && fputc('\n', out) != EOF;
    if (out && fclose(out) != 0) ok = false;
    return ok;
}

class FailedFiles {
  public:
    explicit FailedFiles(conf_handle* job)
        : job_(job),
          case_sensitive_(case_sensitive_job(job)),
          temp_(in_job_dir(kTempList)),
          current_(in_job_dir(kCurrentList)),
          previous_(in_job_dir(kPreviousList)) {}

    // The interval steps on, then the lists are made again.
    bool prepare(int* current_in_previous) {
        return advance_schedule() && gather() && write_current() && rotate() &&
               is_sub_list(current_, previous_, current_in_previous);
    }

    bool retry_due(int current_in_previous, int have_update, bool* retry) {
        *retry = false;
        if (empty_or_missing(current_)) return true;
        if (!current_in_previous) {
            *retry = true;
            return write_int(job_, jcf::kRetryNackListsCurrentInterval, 0);
        }
        if (have_update) {
            *retry = true;
            return true;
        }
        int32_t next = 0;
        if (!read_int(job_, jcf::kRetryNackListsNextSchedule, &next)) return false;
        if (next == 0 || time(nullptr) <= next) return true;
        *retry = true;
        return write_int(job_, jcf::kRetryNackListsNextSchedule, 0);
    }

    // Appends the current list to what the scanner wrote in this cycle:
    // to the changed names, and to the written ones, since a failed copy
    // may have left the target's old contents under the source's size and
    // time.
    bool merge_into_real_time_list() {
        FILE* in = gf_noninheritfopen(current_.c_str(), "r");
        std::vector<std::string> lines;
        bool read = in && nacks::read_lines(in, &lines);
        if (in) fclose(in);
        std::string written = in_job_dir(kWrittenListName);
        for (const char* list : {get_real_time_list_file_name(), written.c_str()})
            if (!read || !append_lines(list, lines))
                return fail(std::string("cannot add the failed files to <") + list + ">");
        return true;
    }

    bool is_sub_list(const std::string& first, const std::string& second, int* result) {
        if (empty_or_missing(first)) {
            *result = 1;
            return true;
        }
        if (empty_or_missing(second)) {
            *result = 0;
            return true;
        }
        FILE* a = gf_noninheritfopen(first.c_str(), "r");
        FILE* b = gf_noninheritfopen(second.c_str(), "r");
        bool contained = false;
        bool ok = a && b && nacks::contained(a, b, case_sensitive_, &contained);
        if (a) fclose(a);
        if (b) fclose(b);
        *result = contained ? 1 : 0;
        return ok;
    }

  private:
    bool advance_schedule() {
        int32_t current = 0, base = 0, factor = 0, maximum = 0;
        if (!read_int(job_, jcf::kRetryNackListsCurrentInterval, &current) ||
            !read_int(job_, jcf::kRetryNackListsBaseInterval, &base) ||
            !read_int(job_, jcf::kRetryNackListsFactor, &factor) ||
            !read_int(job_, jcf::kRetryNackListsMaxInterval, &maximum))
            return false;
        double grown = std::trunc(static_cast<double>(current) * (100.0 + factor) / 100.0);
        int32_t interval = current != 0 && factor != 0
                               ? static_cast<int32_t>(std::min<double>(grown, INT32_MAX))
                               : base;
        if (interval > maximum) interval = maximum;
        core_debug_printf("RPL_RT_CURR_INTERVAL = %d\n", interval);
        return write_int(job_, jcf::kRetryNackListsCurrentInterval, interval) &&
               write_int(job_, jcf::kRetryNackListsNextSchedule,
                         static_cast<int32_t>(time(nullptr) + interval)) &&
               cf_access(job_);
    }

    bool gather() {
        bool preserve = is_preserve_intermediate_files(job_) != 0;
        for (const std::string* path : {&temp_, &current_, &previous_})
            if (!preserve) add_to_cleanup_list(path->c_str(), get_local_cleanup_file_name());
        int engine = 0;
        std::string source;
        if (!read_text(job_, jcf::kSourceDir, &source) || !transfer_engine(job_, &engine))
            return false;
        int streams = get_actual_streams_number(job_);
        char separator = source_separator(job_);
        for (int stream = 1; stream <= streams; ++stream) {
            std::string name = nack_file(engine, stream, streams);
            if (name.empty()) break;
            if (!read_nack_file(name, source, separator)) return false;
        }
        return true;
    }

    bool read_nack_file(const std::string& name, const std::string& source, char separator) {
        if (empty_or_missing(name)) return true;
        FILE* file = gf_noninheritfopen(name.c_str(), "r");
        if (!file) return fail("cannot open the failed files list <" + name + ">");
        std::vector<std::string> lines;
        bool ok = nacks::read_lines(file, &lines);
        fclose(file);
        if (!ok) return fail("cannot read the failed files list <" + name + ">");
        entries_.reserve(entries_.size() + lines.size());
        std::string entry;
        for (const std::string& line : lines) {
            if (line.size() > kLongestLine) {
                core_debug_printf("failed files : a line of %zu characters skipped\n", line.size());
                continue;
            }
            if (nacks::entry_of_line(line, source, separator, case_sensitive_, &entry))
                entries_.push_back(entry);
        }
        return true;
    }

    bool write_current() {
        if (entries_.empty()) return true;
        nacks::normalize(&entries_, case_sensitive_);
        if (write_list(temp_, entries_)) return true;
        int code = errno;
        remove_file(temp_);
        errno = code;
        err_add_system_error(0);
        return fail("cannot write <" + temp_ + ">");
    }

    bool rotate() {
        bool ok = remove_file(previous_) && move_file(current_, previous_) &&
                  remove_file(current_) && move_file(temp_, current_) && remove_file(temp_);
        if (ok) return true;
        remove_file(temp_);
        return fail("cannot rotate the failed files lists");
    }

    conf_handle* job_;
    bool case_sensitive_;
    std::string temp_, current_, previous_;
    std::vector<std::string> entries_;
};

bool option_set(conf_handle* job) {
    if (!g_option) {
        bool value = false;
        if (!read_bool(job, jcf::kRetryNackListsOnCu, &value)) return false;
        g_option = value;
    }
    return *g_option;
}

}  // namespace

namespace nacks {

int compare(std::string_view a, std::string_view b, bool case_sensitive) {
    size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = case_sensitive ? a[i] : fold(a[i]);
        unsigned char y = case_sensitive ? b[i] : fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool entry_of_line(std::string_view line, std::string_view source_dir, char separator,
                   bool case_sensitive, std::string* entry) {
    while (!source_dir.empty() && source_dir.back() == separator) source_dir.remove_suffix(1);
    if (line.size() <= source_dir.size() + 1 || line[source_dir.size()] != separator) return false;
    if (compare(line.substr(0, source_dir.size()), source_dir, case_sensitive) != 0) return false;
    entry->assign(line.substr(source_dir.size() + 1));
    return true;
}

void normalize(std::vector<std::string>* entries, bool case_sensitive) {
    std::stable_sort(entries->begin(), entries->end(),
                     [&](const std::string& a, const std::string& b) {
                         return compare(a, b, case_sensitive) < 0;
                     });
    auto last = std::unique(entries->begin(), entries->end(),
                            [&](const std::string& a, const std::string& b) {
                                return compare(a, b, case_sensitive) == 0;
                            });
    entries->erase(last, entries->end());
}

bool read_lines(FILE* file, std::vector<std::string>* lines) {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    errno = 0;
    while ((length = getline(&buffer, &capacity, file)) >= 0) {
        std::string line(buffer, static_cast<size_t>(length));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines->push_back(std::move(line));
    }
    free(buffer);
    if (ferror(file)) {
        err_add_system_error(0);
        return false;
    }
    return true;
}

// One pass over both sorted lists.
bool contained(FILE* first, FILE* second, bool case_sensitive, bool* result) {
    std::vector<std::string> a, b;
    if (!read_lines(first, &a) || !read_lines(second, &b)) return false;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int order = compare(a[i], b[j], case_sensitive);
        if (order == 0) {
            ++i;
            ++j;
        } else if (order > 0) {
            ++j;
        } else {
            break;
        }
    }
    *result = i == a.size();
    return true;
}

}  // namespace nacks

void reset_nack_lists_for_tests() {
    g_option.reset();
}

}  // namespace jobengine

using namespace jobengine;

extern "C" {

int check_tools_for_retry_nack_lists_on_cu(conf_handle* job, int report_warning, int stage) {
    if (!option_set(job) || !is_real_time_enabled(job) || stage <= 2 ||
        is_abort_transfer_on_error(job))
        return 0;
    if (get_filter_version(job) >= 1) return 1;
    if (report_warning) {
        core_report_text(
            "Warning: \"Retry failed files\" option is selected. The current Edge version does "
            "not support this option.\n");
        core_report_text("         This job will run with this option turned-off.\n\n");
    }
    return 0;
}

int prepare_nacks_list_and_update_retry_time(conf_handle* job, int stage,
                                             int* curr_is_sub_list_of_prev) {
    if (!curr_is_sub_list_of_prev) {
        err_set_error(ERR_GEN_PARAMS, "prepare_nacks_list_and_update_retry_time",
                      "curr_is_sub_list_of_prev");
        return 0;
    }
    *curr_is_sub_list_of_prev = 0;
    if (!check_tools_for_retry_nack_lists_on_cu(job, 0, stage)) return 1;
    return FailedFiles(job).prepare(curr_is_sub_list_of_prev) ? 1 : 0;
}

int handle_retry_of_nacks_list(conf_handle* job, int stage, int curr_is_sub_list_of_prev,
                               int* have_update) {
    if (!have_update) {
        err_set_error(ERR_GEN_PARAMS, "handle_retry_of_nacks_list", "have_update");
        return 0;
    }
    if (!check_tools_for_retry_nack_lists_on_cu(job, 0, stage)) return 1;
    FailedFiles lists(job);
    bool retry = false;
    if (!lists.retry_due(curr_is_sub_list_of_prev, *have_update, &retry)) return 0;
    if (!retry) return 1;
    if (!lists.merge_into_real_time_list()) return 0;
    *have_update = 1;
    return 1;
}

int delete_nack_lists(conf_handle* job, int stage) {
    if (!check_tools_for_retry_nack_lists_on_cu(job, 0, stage) || stage != kTransferStage) return 1;
    int32_t sub_stage = 0;
    int engine = 0;
    if (!read_int(job, jcf::kTransfer2TargetSubState, &sub_stage)) return 0;
    if (sub_stage > kLastTransferSubStage) return 1;
    if (!transfer_engine(job, &engine)) return 0;
    int streams = get_actual_streams_number(job);
    for (int stream = 1; stream <= streams; ++stream) {
        std::string name = nack_file(engine, stream, streams);
        if (name.empty()) break;
        if (!remove_file(name)) return 0;
    }
    return 1;
}

int init_before_retry_nacks_lists(conf_handle* job, int stage) {
    if (!check_tools_for_retry_nack_lists_on_cu(job, 0, stage)) return 1;
    if (!write_int(job, jcf::kRetryNackListsCurrentInterval, 0) ||
        !write_int(job, jcf::kRetryNackListsNextSchedule, 0))
        return 0;
    for (const char* name : {kTempList, kCurrentList})
        if (!remove_file(in_job_dir(name))) {
            core_debug_printf("failed files : cannot delete <%s>\n", name);
            err_clear_error_stack();
        }
    return remove_file(in_job_dir(kPreviousList)) ? 1 : 0;
}

}  // extern "C"
