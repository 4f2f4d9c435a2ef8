// The state of one comparative snapshot: the options it runs under, its
// files and the two current elements of the merge.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

#include "compare/list_reader.h"
#include "transfer/security/pending_attributes.h"

namespace jobengine {

struct CompareOptions {
    int32_t logic = 0;
    int32_t tolerance = 0;
    int32_t replace_option = 0;
    bool use_max_age = false;
    int32_t max_age = 0;
    int32_t links_to_files = 0;
    int32_t links_to_dirs = 0;
    bool acl = false;  // ACL checksums compared (decided by the stage)
    bool purge_folders = true;
    int32_t min_purge_age = 0;
    int32_t remote_version = 0;
    bool delete_before = false;
    bool trace = false;
    bool case_sensitive = false;
    char separator = '\\';
    std::string working_mode;
    std::string source_dir, target_dir;
    std::string partial_tag;  // the tag of the job's own partial copies
};

struct ListSide {
    ListFile list;              // the snapshot list
    ListFile ignore;            // its own ignore list
    FILE* cleaned = nullptr;    // master_list.rpl or slave_list.rpl, written
    ListFile cleaned_input;     // the same, read by the merge
    ListFile* input = nullptr;  // what the merge reads: cleaned_input or list
    std::string list_path, ignore_path, cleaned_path;
    bool list_belongs_to_run = false;
    ListHeader header;
    // Merge state.
    std::string_view line;
    Element element;
    bool ended = false;
    bool too_long = false;  // the current line did not end within the limit
    int64_t lines_read = 0;
};

struct Comparison {
    conf_handle* job = nullptr;
    CompareOptions options;
    ListSide source, target;
    FILE* report = nullptr;  // ignore_files_report.log
    FILE* source_actions = nullptr;
    FILE* target_actions = nullptr;
    bool ignore_lists = false;
    bool preserve = false;
    bool success = true;
    bool list_fault = false;  // a malformed list line: the snapshots are made again
    uint64_t total_bytes = 0;
    // Names an earlier run wrote and did not give their permissions to.
    PendingNames pending_files, pending_dirs;
    // In a continuous-update cycle, the files the scanner saw written: their
    // contents go whatever their size and time say, since a rewrite within
    // the second (or the tolerance) leaves both as they were.
    std::unordered_set<std::string> written_files;

    Comparison() = default;
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;
    ~Comparison() { close_all(); }
    void close_all();
};

// Cleaning (the lists against the other side's ignore list) and the report.
bool create_cleaned_lists(Comparison& c);
bool write_report_head(Comparison& c);
bool write_report_separator_and_target_head(Comparison& c);
bool clean_list(Comparison& c, ListSide& own, ListSide& other);

// The merge: true when the picture lists are complete; false with
// stage_value set to 6 (a list fault) or left at 7 (a read error).
bool merge_lists(Comparison& c, int* stage_value);

// Name tests under the comparison's case rule and separator.
int compare_names(const Comparison& c, std::string_view a, std::string_view b);
bool lies_under(const Comparison& c, std::string_view parent, std::string_view path);

}  // namespace jobengine
