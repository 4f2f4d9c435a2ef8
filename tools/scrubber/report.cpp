// The eraser's report, emptied once it is older than the cleanup time.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "eraser.h"
#include "text.h"

namespace scrubber {

namespace {

constexpr const char kCreatedAttribute[] = "user.vx.created";

// A new empty report, put in place by a rename.
bool replace_with_empty(const std::string& working_dir, const std::string& report) {
    char temporary[4096];
    // The temporary file is made in the working directory itself, so the rename stays within one
    // file system and swaps the report in one step.
    if (!gf_create_temp(working_dir.c_str(), "tmp", temporary, sizeof temporary)) return false;
    int fd = open(temporary, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || close(fd) != 0 || !gf_rename_plain_file(temporary, report.c_str())) {
        unlink(temporary);
        err_add_system_error(0);
        return false;
    }
    // Recorded after the rename, on the final name; without it the next open would not know the
    // new report's age where birth times are missing.
    record_creation_time(report);
    return true;
}

}  // namespace

bool creation_time(const std::string& path, time_t* seconds) {
    struct statx facts {};
    // statx can succeed without supplying a birth time, so the mask is checked as well as the
    // result.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &facts) == 0 &&
        (facts.stx_mask & STATX_BTIME)) {
        *seconds = static_cast<time_t>(facts.stx_btime.tv_sec);
        return true;
    }
    char text[32] = "";
    // One byte is held back for the terminator, since the attribute is stored without one.
    ssize_t length = lgetxattr(path.c_str(), kCreatedAttribute, text, sizeof text - 1);
    if (length <= 0) return false;
    text[length] = '\0';
    char* end = nullptr;
    long long value = strtoll(text, &end, 10);
    // No digits were found, so the time counts as unknown rather than as 0.
    if (end == text) return false;
    *seconds = static_cast<time_t>(value);
    return true;
}

void record_creation_time(const std::string& path) {
    struct statx facts {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &facts) == 0 &&
        (facts.stx_mask & STATX_BTIME))
        return;
    std::string now = std::to_string(static_cast<long long>(time(nullptr)));
    // The result is not checked: if this fails, the next Report::open finds no time and tries
    // again.
    lsetxattr(path.c_str(), kCreatedAttribute, now.data(), now.size(), 0);
}

bool Report::open(const std::string& working_dir, int cleanup_minutes) {
    std::string path = vxtools::join_path(working_dir, "report.log");
    time_t created = 0;
    bool exists = gf_file_exist_no_error(path.c_str()) != 0;
    if (exists && creation_time(path, &created)) {
        // With 60 minutes, a report 3600 seconds old is emptied and one of 3599 is kept. The cast
        // comes before the multiplication, so that is done in time_t.
        if (time(nullptr) - created >= static_cast<time_t>(cleanup_minutes) * 60 &&
            !replace_with_empty(working_dir, path))
            return false;
    } else if (exists) {
        record_creation_time(path);  // the age counts from now
    }
    if (!rpt_report_init(&stream_, path.c_str())) return false;
    // A new report exists only after rpt_report_init, so its time cannot be recorded earlier.
    if (!exists) record_creation_time(path);
    return true;
}

void Report::line(const char* format, ...) {
    if (!stream_) return;
    char* text = nullptr;
    va_list arguments;
    va_start(arguments, format);
    int length = vasprintf(&text, format, arguments);
    va_end(arguments);
    // On failure vasprintf leaves text undefined, so it must not be freed.
    if (length < 0) return;
    // Passed through "%s" so that a percent sign in a path is not read as a format.
    rpt_report_line(stream_, "%s", text);
    free(text);
}

void Report::space() {
    if (stream_) rpt_report_space_line(stream_);
}

void Report::close() {
    if (stream_) fclose(stream_);
    stream_ = nullptr;
}

}  // namespace scrubber
