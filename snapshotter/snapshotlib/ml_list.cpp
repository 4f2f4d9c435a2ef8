// The snapshot list's bytes: header, item lines, completion and the error
// form. Every line ends in CR LF, written here.
#include <baselib/printable_name.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "ml_context.h"

namespace ml {

namespace {

// Produces a snapshot list in stages: write_header puts the word INCOM and the header lines into
// each open list, write_item adds the lines of one item, and complete_lists closes the streams and
// overwrites INCOM with BEGIN in place. A run that stops midway thus leaves a list marked as
// unfinished. write_error_form instead replaces the whole content with an error message. The time
// and security formats in the context shape both header and item lines, so they must stay the same
// from header to completion. The remaining functions supply what the lines are made of: file
// facts, relative names, checks of names and permission values.
constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601 to 1970 in 100 ns

// Both formats carry times as seconds since 1970 in 32 bits, and both make the header say
// time_format=short.
bool short_times(const ml_context* context) {
    return context->time_format == TimeFormat::kUnix ||
           context->time_format == TimeFormat::kCrossPlatform;
}

// The digits are padded to a fixed width, 16 for the long form and 8 for the short one, so that
// complete_one can overwrite the placeholder without moving the bytes behind it. Other formats
// give an empty text.
std::string time_text(const ml_context* context) {
    char text[32] = "";
    if (context->time_format == TimeFormat::kNT) {
        uint64_t now = now_filetime();
        std::snprintf(text, sizeof text, "%08X%08X", static_cast<uint32_t>(now >> 32),
                      static_cast<uint32_t>(now));
    } else if (short_times(context)) {
        std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(time(nullptr)));
    }
    return text;
}

// Where the end time's value starts: after "INCOM", the version line, the
// time-format line (each with CR LF) and "snapshot_end_time=".
long end_time_offset(const ml_context* context) {
    // The long form adds up as 7 + 13 + 18 + 18 = 56 bytes, and "short" is one letter longer than
    // "long". The sum counts on a version of three characters such as "0.2" and on the order of
    // the lines in write_header; a change to either has to be matched here.
    return context->time_format == TimeFormat::kNT ? 56 : 57;
}

// A short write counts as a failure. The offset is given with the call, so the position of the
// descriptor plays no part.
bool write_at(int fd, long offset, const std::string& bytes) {
    ssize_t done = pwrite(fd, bytes.data(), bytes.size(), offset);
    return done == static_cast<ssize_t>(bytes.size());
}

// Completes one list in place: "BEGIN", and the end time after success.
bool complete_one(ml_context* context, const std::string& name, bool success) {
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        debug("unable to open output file <%s>\n", name.c_str());
        err_add_system_error(0);
        return false;
    }
    // The items reach the disk before the mark that says they are all
    // there, and the mark before the list is reported done: a list a
    // power loss cut short never reads as complete.
    bool ok = ::fsync(fd) == 0;
    if (!ok) debug("failed to flush the list\n");
    // BEGIN has the same five letters' length as INCOM, so the CR LF after it stays in place.
    ok = ok && write_at(fd, 0, "BEGIN");
    if (!ok) debug("failed to write BEGIN\n");
    // An empty start_time_text means the header has no time lines, so there is nothing to
    // overwrite. Without success the end time keeps the start time that the header put there.
    if (ok && success && !context->start_time_text.empty()) {
        ok = write_at(fd, end_time_offset(context), time_text(context));
        if (!ok) debug("failed to write end time\n");
    }
    if (ok && ::fsync(fd) != 0) {
        debug("failed to flush the list\n");
        ok = false;
    }
    if (!ok) err_add_system_error(0);
    return ::close(fd) == 0 && ok;
}

}  // namespace

// Counts 100 ns steps since 1601: one second after the start of 1970 gives 116444736010000000.
uint64_t now_filetime() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 10000000ull +
           static_cast<uint64_t>(now.tv_nsec) / 100 + kEpochDelta;
}

void debug(const char* format, ...) {
    char text[ML_LINE_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a file name is not taken as a
    // format. Text longer than the buffer is cut.
    new_dbg_str(0xFFFFFFFFu, "%s", text);
}

void memory_error(const char* operation, const char* module, int line) {
    err_add_error(ERR_GEN_MEMORY, operation, module, line);
}

// The bytes go into the stream's buffer, so true does not yet mean they are on disk; a full disk
// may show only at a later flush or at the close.
bool put_text(ListFile& list, const std::string& text) {
    if (list.file == nullptr) return false;
    return std::fwrite(text.data(), 1, text.size(), list.file) == text.size();
}

namespace {

// Reports a list line that could not be written.
bool put_line_failed(ml_context* context, ListFile& list) {
    // The list is recognised by its address, so callers must pass the context's own ListFile and
    // not a copy.
    const char* which = &list == &context->list     ? "output file"
                        : &list == &context->second ? "second output file"
                                                    : "ignored_output file";
    debug("can not print to %s - check disk status and available space\n", which);
    err_add_system_error(0);
    err_add_error(ML_ERR_FPRINTF, list.name.c_str());
    return false;
}

}  // namespace

bool put_line(ml_context* context, ListFile& list, const std::string& line) {
    if (put_text(list, line) && put_text(list, "\r\n")) return true;
    return put_line_failed(context, list);
}

bool write_header(ml_context* context) {
    // Kept in the context because the same text serves as placeholder for the end time and later
    // tells complete_one whether there is a time to fill in.
    context->start_time_text = time_text(context);
    // These lines come first and in this order, because end_time_offset counts their bytes.
    std::vector<std::string> lines = {"INCOM", "version=" + context->version};
    if (context->time_format == TimeFormat::kNT || short_times(context)) {
        lines.push_back(context->time_format == TimeFormat::kNT ? "time_format=long"
                                                                : "time_format=short");
        lines.push_back("snapshot_end_time=" + context->start_time_text);
        lines.push_back("snapshot_start_time=" + context->start_time_text);
    } else {
        context->start_time_text.clear();
    }
    lines.push_back("fstype=" + context->fstype);
    if (full_unix_security(context)) lines.push_back(unix_security_header(context));
    lines.push_back("END");
    // Both lists get the same header; a list that is not open is passed over.
    for (ListFile* list : {&context->list, &context->second}) {
        if (list->file == nullptr) continue;
        for (const std::string& line : lines) {
            if (!put_line(context, *list, line)) return false;
        }
        // On disk at once, so that a producer killed during the walk leaves
        // a list that says it is incomplete.
        if (std::fflush(list->file) != 0) return put_line_failed(context, *list);
    }
    return true;
}

bool complete_lists(ml_context* context, bool success) {
    bool ok = true;
    for (ListFile* list : {&context->list, &context->second}) {
        if (list->file == nullptr) continue;
        // The stream is closed first so that its buffered bytes reach the file before complete_one
        // syncs it through a descriptor of its own. The pointer is cleared whatever fclose
        // returns, since the stream is gone either way and ML_cleanup would otherwise close it
        // again.
        if (std::fclose(list->file) != 0) ok = false;
        list->file = nullptr;
        if (!complete_one(context, list->name, success)) ok = false;
    }
    return ok;
}

// Lists are chosen by name and not by open stream, so the form can also be written after
// complete_lists has closed them. It starts with BEGIN at once, as it is written whole and not
// completed later; status=ERROR tells it from a list of items.
void write_error_form(ml_context* context) {
    std::string text = err_get_error_msg();
    std::string body;
    for (char c : text) body += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string form =
        "BEGIN\r\nversion=" + context->version + "\r\nstatus=ERROR\r\n" + body + "\r\nEND\r\n";
    for (ListFile* list : {&context->list, &context->second}) {
        if (list->name.empty()) continue;
        // Closing comes before the truncation: bytes still in the stream's buffer would otherwise
        // be written over the form afterwards.
        if (list->file != nullptr) std::fclose(list->file);
        list->file = nullptr;
        int fd = ::open(list->name.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            debug("unable to open second output file <%s>\n", list->name.c_str());
            continue;
        }
        if (!write_at(fd, 0, form)) debug("ML_put_list_error_header : failed to print to file\n");
        ::close(fd);
    }
}

namespace {

// Upper-case hexadecimal without leading zeros, as "%X" writes it.
void append_hex(std::string* out, uint32_t value) {
    char digits[8];
    int count = 0;
    // The digits come out lowest first and are pushed in reverse: 0x1A3 yields 3, A, 1 and is
    // written as 1A3. The loop runs at least once, so zero gives "0"; eight digits hold any 32-bit
    // value.
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0) out->push_back(digits[--count]);
}

// Decimal right-aligned in `width` columns, as "%*u" writes it.
void append_decimal(std::string* out, uint64_t value, size_t width) {
    // Twenty digits hold the largest 64-bit value. A number wider than `width` is written in full,
    // never cut.
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    size_t length = static_cast<size_t>(end - digits);
    if (length < width) out->append(width - length, ' ');
    out->append(digits, length);
}

// A list line is formatted into one buffer that lives as long as the
// thread: the walk writes one per item, and neither the formatting nor the
// buffer may cost an allocation each.
thread_local std::string t_line;

// With short times and a permission, a main list line for a 5-byte file reads "f 5 65000000
// 65000000", nine blanks, "420", then "  7 a/b.txt". The trailing blank makes it ten blanks before
// 420. The number before the name is its length in bytes, not in characters.
void append_item_line(const ml_context* context, const LineFields& fields, bool trailing_blank,
                      std::string* line) {
    line->push_back(fields.type);
    line->push_back(' ');
    line->append(fields.size);
    line->push_back(' ');
    if (context->time_format == TimeFormat::kNT) {
        // Each time is split into two 32-bit halves, written without leading zeros, so a low half
        // of 10 appears as just "A" and the blank between the halves is needed to read them.
        for (uint64_t time : {fields.mtime, fields.ctime}) {
            append_hex(line, static_cast<uint32_t>(time >> 32));
            line->push_back(' ');
            append_hex(line, static_cast<uint32_t>(time));
            line->push_back(' ');
        }
    } else if (short_times(context)) {
        append_hex(line, static_cast<uint32_t>(fields.mtime));
        line->push_back(' ');
        append_hex(line, static_cast<uint32_t>(fields.ctime));
        // The main list's permission field follows the times directly, its
        // leading blanks separating them; without that field the length
        // field needs its blank.
        if (trailing_blank || context->security_format == SecurityFormat::kOther)
            line->push_back(' ');
    }
    if (context->security_format != SecurityFormat::kOther) {
        append_decimal(line, fields.permission, 12);
        line->push_back(' ');
    }
    append_decimal(line, fields.name.size(), 3);
    line->push_back(' ');
    line->append(fields.name);
}

bool put_buffered_line(ml_context* context, ListFile& list, std::string* line) {
    // The line end joins the buffer so that an item goes out in a single write call.
    line->append("\r\n");
    if (put_text(list, *line)) return true;
    return put_line_failed(context, list);
}

}  // namespace

// The second list differs in its permission value and in having the trailing blank in every case;
// in the main list ul_form decides on that blank. When the main list fails, the second is not
// tried.
bool write_item(ml_context* context, const LineFields& fields, uint32_t second_permission,
                bool ul_form) {
    std::string& line = t_line;
    line.clear();
    append_item_line(context, fields, ul_form, &line);
    if (!put_buffered_line(context, context->list, &line)) return false;
    if (context->second.file == nullptr) return true;
    LineFields second = fields;
    second.permission = second_permission;
    // The buffer can be used again here because the main list's line has already been handed to
    // its stream. The name must not be a view into this buffer.
    line.clear();
    append_item_line(context, second, true, &line);
    return put_buffered_line(context, context->second, &line);
}

// With the base "/data" the path "/data/a" gives "a", and the base itself gives an empty name. The
// base must not be empty, since its last character is read. The result points into path and is
// valid only as long as path is.
std::string_view relative_name(const ml_context* context, std::string_view path) {
    const std::string& base = context->base;
    if (path.compare(0, base.size(), base) != 0) return path;
    size_t cut = base.size();
    // The slash after the base is dropped only when the base does not end in one itself: with the
    // base "/" the cut already stands behind it.
    if (base.back() != '/' && cut < path.size() && path[cut] == '/') ++cut;
    return path.substr(cut);
}

namespace {

bool valid_utf8(std::string_view name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t n = name.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t follow = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        // C0 and C1 are left out because they could only start overlong forms. A stray
        // continuation byte such as 0x80 falls through to the final refusal.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            // F0 needs a second byte from 0x90 up, or the form would be overlong; F4 allows it up
            // to 0x8F, which ends the range at U+10FFFF.
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so a sequence cut off at the end is refused without reading
        // past it: a lone C3 as last byte has i + 1 equal to n. For E2 82 AC the second byte is
        // checked here, the third in the loop below, and i moves on by 3.
        if (i + follow >= n || p[i + 1] < low || p[i + 1] > high) return false;
        for (size_t k = 2; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace

// A name must be valid UTF-8 (unless "Support Unicode" is on) and hold no
// control character: the comparison refuses every list that holds one.
bool valid_name(const ml_context* context, const std::string& name) {
    return vx::list_can_carry(name) && (context->support_unicode || valid_utf8(name));
}

std::string printable_name(const std::string& name, bool escape_high) {
    return vx::printable_name(name, escape_high ? vx::HighBytes::kEscaped : vx::HighBytes::kKept);
}

// Call this only after valid_name has refused the path: when no control character is found, the
// reason is taken to be invalid UTF-8.
void refuse_name(const std::string& path) {
    const char* why = path.find_first_of("\r\n") != std::string::npos ? "a line break"
                      : !vx::list_can_carry(path)                     ? "a control character"
                                                                      : nullptr;
    if (why == nullptr) {
        err_add_error(ML_ERR_NOUNICOD, printable_name(path, true).c_str());
        return;
    }
    // Bytes from 0x80 are escaped only when the path is not valid UTF-8, so that a readable name
    // with a control character in it stays readable.
    std::string text = "file name <" + printable_name(path, !valid_utf8(path)) + "> holds " + why +
                       ", which a file list cannot carry";
    err_add_text_error(text.c_str());
}

std::string unlistable_name(const std::string& path) {
    return printable_name(path, !valid_utf8(path));
}

// The ignored-files list has to be open: without a stream the line cannot be written and the
// result is false, whereas print_special accepts a run without that list.
bool print_unlistable(ml_context* context, const std::string& path) {
    return ML_print_ignored_file(context, unlistable_name(path).c_str(), 'u', kReasonUnlistable) !=
           0;
}

bool print_special(ml_context* context, const std::string& path) {
    debug("special file <%s> skipped\n", path.c_str());
    return context->ignored.file == nullptr ||
           ML_print_ignored_file(context, path.c_str(), 'u', kReasonSpecial) != 0;
}

bool hidden_path(const ml_context* context, std::string_view path) {
    if (!context->ignore_hidden) return false;
    std::string_view below = relative_name(context, path);
    for (size_t at = 0; at < below.size(); ++at) {
        // A dot counts only at the start of a name: "a/.git/x" is hidden by the dot after the
        // slash, "a/b.txt" is not. Only the part below the base is searched, so a base directory
        // that is itself hidden does not hide its content.
        if (below[at] == '.' && (at == 0 || below[at - 1] == '/')) return true;
    }
    return false;
}

// An mtime equal to the cut-off is not newer. The value must come in the unit of age_cutoff,
// FILETIME or seconds.
bool newer_than_cutoff(const ml_context* context, uint64_t mtime) {
    return context->age_cutoff_on && mtime > context->age_cutoff;
}

// Zero stands for no permission kept: without bit 1, or for a link whose setting is not 1.
uint32_t unix_permission(const ml_context* context, const Facts& facts, int type) {
    if (!(context->write_unix_security & 1)) return 0;
    if (type == GF_TYPE_LINK_FILE && context->link_files != 1) return 0;
    if (type == GF_TYPE_LINK_DIR && context->link_dirs != 1) return 0;
    // Keeps the nine rwx bits and drops setuid, setgid and sticky: 04755 becomes 0755, which the
    // list shows as decimal 493.
    return facts.mode & 0x1FF;
}

bool read_facts(const std::string& path, Facts* facts) {
    // AT_FDCWD makes a relative path count from the working directory; an absolute one is taken as
    // it is.
    return read_facts_at(AT_FDCWD, path.c_str(), facts);
}

namespace {
uint64_t filetime_of(const statx_timestamp& t) {
    // A time before 1970 has negative seconds; the cast and the product wrap around, and adding
    // the delta brings the sum back to the right value for dates from 1601 on.
    return static_cast<uint64_t>(t.tv_sec) * 10000000ull + t.tv_nsec / 100 + kEpochDelta;
}
}  // namespace

// A link is looked at twice, first itself and then what it leads to. The followed_ fields are
// written only when that second look succeeds, so callers should pass fresh Facts or old values
// remain in them.
bool read_facts_at(int directory, const char* name, Facts* facts) {
    struct statx status {};
    unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if (statx(directory, name, AT_SYMLINK_NOFOLLOW, mask, &status) != 0) return false;
    mode_t mode = status.stx_mode;
    if (S_ISLNK(mode)) {
        struct statx target {};
        if (statx(directory, name, 0, mask, &target) != 0) {
            // Every failure of the second call ends here, also a loop of links or a denied folder
            // on the way. The link itself was read, so the function still returns true.
            facts->type = GF_TYPE_LINK_OTHER;  // a dangling link
        } else {
            facts->type = S_ISDIR(target.stx_mode)   ? GF_TYPE_LINK_DIR
                          : S_ISREG(target.stx_mode) ? GF_TYPE_LINK_FILE
                                                     : GF_TYPE_LINK_OTHER;
            // The mask says whether the file system supplied a birth time; only then does
            // stx_btime hold a usable value.
            const statx_timestamp& born =
                (target.stx_mask & STATX_BTIME) ? target.stx_btime : target.stx_mtime;
            facts->followed_size = target.stx_size;
            facts->followed_mtime = target.stx_mtime.tv_sec;
            facts->followed_mtime_ft = filetime_of(target.stx_mtime);
            facts->followed_ctime = born.tv_sec;
            facts->followed_ctime_ft = filetime_of(born);
        }
    } else if (S_ISREG(mode)) {
        facts->type = GF_TYPE_FILE;
    } else if (S_ISDIR(mode)) {
        facts->type = GF_TYPE_DIR;
    } else if (S_ISFIFO(mode)) {
        facts->type = GF_TYPE_FIFO;
    } else {
        facts->type = GF_TYPE_LINK_OTHER;  // sockets and devices
    }
    // Sockets and devices share their type with links that lead to no file or directory, and this
    // flag is what tells them apart. It must be set after the type.
    facts->special = !S_ISLNK(mode) && facts->type == GF_TYPE_LINK_OTHER;
    // From here on the values are those of the item itself: for a link its own size, owner and
    // times, not those of its target.
    facts->size = status.stx_size;
    // Setuid, setgid and sticky are kept here, while unix_permission narrows the value to the rwx
    // bits.
    facts->mode = mode & 07777;
    facts->uid = status.stx_uid;
    facts->gid = status.stx_gid;
    facts->mtime = status.stx_mtime.tv_sec;
    facts->mtime_ft = static_cast<uint64_t>(status.stx_mtime.tv_sec) * 10000000ull +
                      status.stx_mtime.tv_nsec / 100 + kEpochDelta;
    // Without a birth time the creation time is the modification time.
    const statx_timestamp& born =
        (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    facts->ctime = born.tv_sec;
    facts->ctime_ft =
        static_cast<uint64_t>(born.tv_sec) * 10000000ull + born.tv_nsec / 100 + kEpochDelta;
    return true;
}

}  // namespace ml
