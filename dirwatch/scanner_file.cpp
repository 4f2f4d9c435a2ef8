/*
 * Loads the parameter file into a handle, turns its fields into a Filter and answers from that
 * Filter whether a name is taken or entered. The name checks share one exclusion test and use no
 * handle, so a Filter outlives the handle it was read from. Exit fields go back into the same file
 * through the handle.
 */
#include "scanner_file.h"

#include <keytables.h>

namespace dirwatch {

namespace {

// An empty pattern list matches nothing, so no excludes means nothing is excluded; takes_file
// tests for empty specs itself.
bool matches_any(const std::vector<std::string>& patterns, const std::string& name,
                 bool case_sensitive) {
    for (const std::string& pattern : patterns) {
        if (match_wildcard(pattern.c_str(), name.c_str(), case_sensitive ? 1 : 0)) return true;
    }
    return false;
}

// The empty name is refused first, before its first character is looked at.
bool excluded(const Filter& filter, const std::string& name) {
    if (name.empty() || (filter.ignore_hidden && name[0] == '.')) return true;
    return matches_any(filter.excludes, name, filter.case_sensitive);
}

}  // namespace

// A field that cannot be read gives an empty list, the same as an empty field.
std::vector<std::string> list_of(conf_handle* handle, int32_t constant) {
    std::vector<std::string> items;
    char** list = nullptr;
    if (conf_get_ml_string_field_by_const(handle, constant, &list) && list != nullptr) {
        for (char** item = list; *item != nullptr; ++item) {
            if (**item != '\0') items.emplace_back(*item);
        }
    }
    return items;
}

// The filter is changed only after all four settings were read, so a failure leaves it as it was.
bool read_filter(conf_handle* handle, Filter* filter, std::string* error) {
    int32_t recurse = 1, hidden = 1, case_sensitive = 0, depth = 0;
    if (!conf_get_int_field_by_const(handle, kDepthLimit, &depth) ||
        !conf_get_bool_field_by_const(handle, kRecurse, &recurse) ||
        !conf_get_bool_field_by_const(handle, kIgnoreHidden, &hidden) ||
        !conf_get_bool_field_by_const(handle, kCaseSensitive, &case_sensitive)) {
        *error = err_get_error_msg();
        return false;
    }
    filter->depth_limit = depth;
    filter->recurse = recurse != 0;
    filter->ignore_hidden = hidden != 0;
    filter->case_sensitive = case_sensitive != 0;
    filter->specs = list_of(handle, kFileSpecs);
    filter->excludes = list_of(handle, kExclude);
    // Both exclusion lists end up in one and are applied alike at every depth.
    for (std::string& name : list_of(handle, kRecursiveExclude)) filter->excludes.push_back(name);
    return true;
}

// Recursion and depth play no part here: a directory can be reported and still not be entered.
bool takes_directory(const Filter& filter, const std::string& name) {
    return !excluded(filter, name);
}

// With a limit of 2, a directory at depth 1 is entered and one at depth 2 is not.
bool enters_directory(const Filter& filter, const std::string& name, int depth) {
    if (!filter.recurse || (filter.depth_limit > 0 && depth >= filter.depth_limit)) return false;
    return !excluded(filter, name);
}

// Exclusions win: a name that matches both lists is refused.
bool takes_file(const Filter& filter, const std::string& name) {
    if (excluded(filter, name)) return false;
    return filter.specs.empty() || matches_any(filter.specs, name, filter.case_sensitive);
}

conf_handle* read_scanner_file(const std::string& path) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    if (!conf_set_table(handle, GetScannerTable(), GetScannerNum()) ||
        !conf_read_file_to_handle(handle, path.c_str())) {
        // Freed here, so the caller gets either a fully read handle or null and has nothing to
        // clean up on failure.
        conf_free_handle(&handle);
        return nullptr;
    }
    return handle;
}

// The fields change only in the handle until conf_write puts them into the file.
void record_exit(conf_handle* handle, const std::string& path, int code, const std::string& text) {
    conf_set_int_field_by_const(handle, kExitCode, code);
    conf_set_string_field_by_const(handle, kExitMessage, text.c_str());
    conf_set_ml_string_field_by_const_as_string(handle, kMultiLineExitMessage, text.c_str(),
                                                nullptr);
    conf_write(handle, path.c_str());
}

}  // namespace dirwatch
