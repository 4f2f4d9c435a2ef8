// Handling one due erase file: what it names, where, and the retries of a
// root that is not there yet.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "eraser.h"

namespace scrubber {

namespace {

// The job's time as the report shows it ("Fri Dec 18 00:56:46 2026").
std::string shown_time(int32_t seconds) {
    time_t value = seconds;
    char text[32] = "";
    // ctime_r writes at most 26 bytes for a four-digit year, which the 32-byte buffer holds; a
    // null return gives an empty string.
    if (!ctime_r(&value, text)) return "";
    std::string shown = text;
    // ctime_r ends its text with a newline, which would break the report line the time is put
    // into.
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

bool read_facts(EraseFile* file, bool* download) {
    int32_t flag = 0, job_time = 0;
    // The first field that cannot be read ends the chain, so on false the later members of file
    // are still unset.
    if (!conf_get_bool_field_by_const(file->handle, kDownload, &flag) ||
        !read_text(file->handle, kPurgeListRoot, &file->root) ||
        !read_text(file->handle, kJobName, &file->job_name) ||
        !read_text(file->handle, kJobId, &file->job_id) ||
        !read_text(file->handle, kPurgedEntity, &file->entity) ||
        !conf_get_int_field_by_const(file->handle, kJobTime, &job_time))
        return false;
    *download = flag != 0;
    file->job_time = shown_time(job_time);
    return true;
}

// Splits a path into its steps; false for a "." or ".." step.
bool steps_of(const std::string& path, vx::names::Form form, std::vector<std::string_view>* steps) {
    // Empty steps are dropped, so "/a//b/" and "/a/b" both give "a", "b".
    for (std::string_view step : vx::names::elements(path, form)) {
        if (step == "." || step == "..") return false;
        if (!step.empty()) steps->push_back(step);
    }
    return true;
}

bool absolute(const std::string& path, vx::names::Form form) {
    // A single leading separator, as on Unix, counts on an NT node too.
    return vx::names::is_absolute(path, form) ||
           (!path.empty() && vx::names::is_separator(path[0], form));
}

}  // namespace

bool inside_root(const std::string& entry, const std::string& root, vx::names::Form form) {
    // Whole steps are compared, not characters: with root "/data/job", "/data/job/x" is inside and
    // so is the root itself, but "/data/job1" is not.
    std::vector<std::string_view> entry_steps, root_steps;
    if (!absolute(entry, form) || !absolute(root, form) || !steps_of(entry, form, &entry_steps) ||
        !steps_of(root, form, &root_steps) || entry_steps.size() < root_steps.size())
        return false;
    // std::equal reads as many entry steps as the root has; the size check above keeps that within
    // the entry.
    return std::equal(root_steps.begin(), root_steps.end(), entry_steps.begin());
}

bool erase_password(const EraseFile& file, std::string* password) {
    std::string stored, prefix;
    if (!read_text(file.handle, kPassword, &stored) ||
        !read_text(file.handle, kUniqueFileName, &prefix))
        return false;
    // With path "/e/a.erase" and no unique name, a stored "/e/a.erasexyz" yields "xyz".
    if (prefix.empty()) prefix = file.path;
    // A stored value shorter than the prefix compares unequal too, so the substr below starts
    // within the string.
    if (stored.compare(0, prefix.size(), prefix) != 0) {
        explicit_bzero(stored.data(), stored.size());
        err_set_error(ERR_GEN_GENERAL, "the erase file's password does not belong to it");
        return false;
    }
    *password = stored.substr(prefix.size());
    explicit_bzero(stored.data(), stored.size());
    return true;
}

bool count_retry(Eraser* eraser, EraseFile* file) {
    int32_t retries = 0;
    if (!conf_get_int_field_by_const(file->handle, kNumberOfRetries, &retries)) return false;
    ++retries;
    // With a limit of 10, a stored 9 becomes 10 and the file is kept; a stored 10 becomes 11, keep
    // is false and scan deletes the file.
    if (retries > eraser->deletion_retries) {
        file->keep = false;  // given up: deleted as handled
        return true;
    }
    file->keep = true;
    return conf_set_int_field_by_const(file->handle, kNumberOfRetries, retries) &&
           conf_write(file->handle, file->path.c_str());
}

bool handle_erase_file(Eraser* eraser, EraseFile* file) {
    bool download = false;
    if (!read_facts(file, &download)) return false;
    if (!(download ? erase_local(eraser, file) : erase_remote(eraser, file))) return false;
    // Success without erased means the root was missing; the callee has already reported that
    // retry, so no "Erased" lines follow.
    if (!file->erased) return true;
    eraser->report.line("Erased %s of job \"%s\" [%s], created on %s\n", file->entity.c_str(),
                        file->job_name.c_str(), file->job_id.c_str(), file->job_time.c_str());
    eraser->report.line("Erased %s from <%s>\n", file->entity.c_str(), file->root.c_str());
    eraser->report.space();
    return true;
}

}  // namespace scrubber
