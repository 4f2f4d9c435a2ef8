// The snapshot list reader.
#include "compare/list_reader.h"

#include <keytables.h>
#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "snapshot/ignore_lines.h"

namespace jobengine {

namespace {

constexpr int kScanFailure = 4119;     // ERRSSCANF
constexpr int kLengthMismatch = 4121;  // ERRCSTMSM

// substr() cuts its count to what is there, so a line shorter than the prefix compares unequal and
// does not throw.
bool starts_with(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

int hex_digit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

// Takes one to eight hex digits in either case, which is what 32 bits can hold; "1F" gives 31. On
// failure *value stays untouched.
bool hex32(std::string_view text, uint32_t* value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t result = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0) return false;
        result = result << 4 | static_cast<uint32_t>(digit);
    }
    *value = result;
    return true;
}

// The fixed fields of an item line, read in one pass: each field follows a
// run of blanks and ends at the next blank.
class FieldReader {
  public:
    explicit FieldReader(std::string_view line)
        : at_(line.data()), end_(line.data() + line.size()) {}

    // The field is a view into the line and not a copy, so it lives as long as the line's buffer
    // does. An empty field, at the end of the line, gives false.
    bool word(std::string_view* field) {
        const char* start = skip_blanks();
        while (at_ < end_ && *at_ != ' ') ++at_;
        *field = std::string_view(start, static_cast<size_t>(at_ - start));
        return at_ != start;
    }
    bool hex(uint32_t* value) {
        const char* start = skip_blanks();
        uint32_t result = 0;
        for (; at_ < end_ && *at_ != ' '; ++at_) {
            int digit = hex_digit(*at_);
            // The ninth digit is refused before it is shifted in, as it would push the first one
            // out of the 32 bits.
            if (digit < 0 || at_ - start >= 8) return false;
            result = result << 4 | static_cast<uint32_t>(digit);
        }
        *value = result;
        return at_ != start;
    }
    bool number(uint64_t* value) {
        const char* start = skip_blanks();
        uint64_t result = 0;
        for (; at_ < end_ && *at_ != ' '; ++at_) {
            // Digits alone are accepted: a sign, a letter or a twenty-first digit fails the field.
            if (*at_ < '0' || *at_ > '9' || at_ - start >= 20) return false;
            result = result * 10 + static_cast<uint64_t>(*at_ - '0');
        }
        *value = result;
        return at_ != start;
    }
    // The rest after the blank that ends the last field.
    bool rest(std::string_view* name) {
        // Exactly one blank is stepped over, so a name that begins with blanks keeps them: after a
        // length of 3, two blanks and "ab" give the name " ab". Being already at the end means
        // that the separating blank is missing.
        if (at_ >= end_) return false;
        *name = std::string_view(at_ + 1, static_cast<size_t>(end_ - at_ - 1));
        return true;
    }

  private:
    const char* skip_blanks() {
        while (at_ < end_ && *at_ == ' ') ++at_;
        return at_;
    }

    const char* at_;
    const char* end_;
};

bool scan_failure() {
    err_set_error(kScanFailure);
    return false;
}

}  // namespace

namespace {
// The buffer must stay larger than the longest raw line. next() throws away longer ones, so fill()
// has room left whenever it is called; with a full buffer fread() would return 0 and look like the
// end of the file.
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kLongestRawLine = kLongestListLine + 1;  // with a "\r"
}  // namespace

// The file held before is closed first, so a failed open leaves the list closed and not on its old
// file.
bool ListFile::open(const std::string& path) {
    close();
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (!file) return false;
    adopt(file);
    return true;
}

// Takes ownership of an open stream; close() will close it. The buffer is allocated at the first
// use and reused by later files, so the offsets are reset to drop the bytes of the previous one.
void ListFile::adopt(FILE* file) {
    close();
    file_ = file;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    begin_ = end_ = 0;
    at_end_ = false;
}

void ListFile::close() {
    if (file_) fclose(file_);
    file_ = nullptr;
}

// The buffered bytes belong to the old position and must go together with the end mark. Gives
// false if no file is open.
bool ListFile::rewind() {
    begin_ = end_ = 0;
    at_end_ = false;
    return file_ && fseek(file_, 0, SEEK_SET) == 0;
}

// Moves the unread rest to the front and reads more; false on a read error.
bool ListFile::fill() {
    size_t rest = end_ - begin_;
    // The ranges can overlap, hence memmove(). The move also overwrites the text that views from
    // earlier next() calls point to.
    if (begin_ > 0) memmove(buffer_.get(), buffer_.get() + begin_, rest);
    begin_ = 0;
    end_ = rest;
    size_t read = fread(buffer_.get() + end_, 1, kBufferSize - end_, file_);
    end_ += read;
    // A short read is normal and not yet the end. Only a read of nothing is looked into, to tell
    // an error from the end of the file.
    if (read == 0) {
        if (ferror(file_)) return false;
        at_end_ = true;
    }
    return true;
}

// Looks ahead without taking a line. The answer is in *more; a false return means a read error.
bool ListFile::has_more(bool* more) {
    if (begin_ == end_ && !at_end_ && !fill()) return false;
    *more = begin_ != end_;
    return true;
}

// Returns the next line without its line end, as a view into the buffer that holds until the next
// read from this list. A caller that needs the text longer must copy it. An overlong line is
// passed over whole and reported once, and the call after it starts at the following line.
LineRead ListFile::next(std::string_view* line) {
    *line = {};
    bool passing_over = false;
    for (;;) {
        char* start = buffer_.get() + begin_;
        size_t available = end_ - begin_;
        auto* newline = static_cast<char*>(memchr(start, '\n', available));
        if (newline) {
            size_t length = static_cast<size_t>(newline - start);
            begin_ += length + 1;
            if (passing_over || length > kLongestRawLine) return LineRead::kTooLong;
            // A "\r" before the newline is dropped: "abc\r\n" has length 4 up to the newline and
            // becomes 3.
            if (length > 0 && start[length - 1] == '\r') --length;
            *line = std::string_view(start, length);
            return LineRead::kLine;
        }
        if (passing_over || available > kLongestRawLine) {
            // No line end within the limit: the rest of the line goes.
            passing_over = true;
            // Emptying the buffer gives fill() its full size again, so a line of any length can be
            // passed over without more memory.
            begin_ = end_;
            available = 0;
        }
        // The file ended without a newline. What is left counts as a last line, and kEnd comes
        // when nothing is left. After a line that was too long the buffer is empty, so the next
        // call returns kEnd.
        if (at_end_) {
            if (passing_over) return LineRead::kTooLong;
            if (available == 0) return LineRead::kEnd;
            begin_ = end_;
            if (start[available - 1] == '\r') --available;
            *line = std::string_view(start, available);
            return LineRead::kLine;
        }
        // fill() may move the bytes, which is why the loop works out start and available anew on
        // each pass.
        if (!fill()) return LineRead::kError;
    }
}

// Compares beginnings without regard to case, so "ntfs-3g" matches "NTFS". Further types can be
// named in ntfs_types.rpl, one beginning to a line.
bool match_ntfs(const std::string& fstype) {
    if (strncasecmp(fstype.c_str(), "NTFS", 4) == 0) return true;
    const char* config = keytables_get_config_dir();
    if (!config) return false;
    std::string path = join_path(config, "ntfs_types.rpl");
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (!file) {
        // The file is optional, so its absence means no match and must not stay behind as an
        // error.
        err_clear_error_stack();
        core_debug_printf("match_ntfs : ntfs types list file <%s> does not exist\n", path.c_str());
        return false;
    }
    char buffer[100];
    bool found = false;
    while (!found && fgets(buffer, sizeof buffer, file)) {
        buffer[strcspn(buffer, "\r\n")] = '\0';
        // An empty line has to be skipped: a comparison over 0 characters is equal for any type
        // and would make each file system NTFS.
        if (*buffer && strncasecmp(fstype.c_str(), buffer, strlen(buffer)) == 0) found = true;
    }
    fclose(file);
    return found;
}

// Reads up to the line that starts with "END" and leaves the file behind it, at the first item.
// The fields may come in any order, and for a repeated field the first one counts. failure_prefix
// names the side in the report.
bool read_list_header(ListFile& file, const char* failure_prefix, ListHeader* header) {
    *header = ListHeader{};
    bool have_version = false, have_format = false, have_start = false, have_time = false,
         have_fstype = false;
    std::string start_text;
    std::string_view view;
    LineRead read;
    while ((read = file.next(&view)) == LineRead::kLine) {
        if (!have_version && starts_with(view, "version=")) {
            std::string_view value = view.substr(8);
            // An unknown version becomes 0 and still counts as present. extraction_type() then
            // finds no layout for it, unless the file system is OVS, and the stage stops there.
            header->version = value == "0.1" ? 1 : value == "0.2" ? 2 : value == "0.3" ? 3 : 0;
            have_version = true;
        } else if (!have_format && starts_with(view, "time_format=")) {
            std::string_view value = view.substr(12);
            header->time_format = std::string(value.substr(0, value.find(' ')));
            have_format = true;
        } else if (!have_start && starts_with(view, "snapshot_start_time=")) {
            start_text = std::string(view.substr(20));
            have_start = true;
        } else if (header->unix_security.empty() && starts_with(view, "unix_security=")) {
            header->unix_security = std::string(view.substr(14));
        } else if (!have_fstype && starts_with(view, "fstype=")) {
            std::string fstype(view.substr(7));
            header->ntfs = match_ntfs(fstype);
            header->ovs = strncasecmp(fstype.c_str(), "OVS", 3) == 0;
            have_fstype = true;
        }
        // The start time can be read only when its format is known, and either line may come
        // first, so this is tried after each line until it succeeds.
        if (have_format && have_start && !have_time) {
            uint32_t high = 0, low = 0;
            if (header->time_format == "long") {
                if (start_text.size() < 16 ||
                    !hex32(std::string_view(start_text).substr(0, 8), &high) ||
                    !hex32(std::string_view(start_text).substr(8, 8), &low)) {
                    err_set_error(kScanFailure);
                    core_report_line("Master/Slave file corrupted <%s>\n", error_text().c_str());
                    return false;
                }
                // The long form is two halves of eight hex digits, the high one first:
                // "0000000100000002" gives 4294967298. The short form below is a single number of
                // at most eight digits.
                header->start_time = uint64_t{high} << 32 | low;
                have_time = true;
            } else if (header->time_format == "short") {
                if (!hex32(std::string_view(start_text).substr(0, 8), &low)) {
                    err_set_error(kScanFailure);
                    core_report_line("Master/Slave file corrupted <%s>\n", error_text().c_str());
                    return false;
                }
                header->start_time = low;
                have_time = true;
            }
        }
        if (starts_with(view, "END")) break;
    }
    if (read == LineRead::kError || read == LineRead::kTooLong) {
        core_report_line("%s file corrupted - Unable to read next line\n", failure_prefix);
        return false;
    }
    // A time format other than "long" and "short" leaves have_time false and ends here as well.
    // unix_security is not among the required fields.
    if (!have_version || !have_format || !have_start || !have_time || !have_fstype) {
        core_report_line("%s file corrupted\n", failure_prefix);
        return false;
    }
    return true;
}

// Gives the number of the field layout that extract_line_elements() reads, or 0 if there is none.
// OVS is tested first and wins over the version. In version 0.3 the layout depends on the working
// mode as well.
int extraction_type(const ListHeader& header, const std::string& working_mode) {
    if (header.ovs) return 6;
    switch (header.version) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            if (working_mode == "Windows NT") return 3;
            if (working_mode == "Unix") return 4;
            if (working_mode == "Cross") return 5;
            return 0;
        default:
            return 0;
    }
}

// Splits an item line into type letter, size, times, fields that depend on the layout, name length
// and name. The element can be partly filled when this returns false, so it is to be used only
// after true. The name is stored last, once it has passed its checks.
bool extract_line_elements(std::string_view line, Element* element, int type, char separator) {
    element->clear();
    if (type < 1 || type > 6) {
        core_report_line("Invalid extraction type\n");
        err_set_error(ERR_GEN_GENERAL, "Invalid extraction type");
        return false;
    }
    FieldReader fields(line);
    std::string_view letter, size, word, name;
    if (!fields.word(&letter) || letter.size() != 1 || !fields.word(&size) ||
        size.size() > kLongestSizeText)
        return scan_failure();
    element->type = letter[0];
    element->size.assign(size);
    uint64_t number = 0, length = 0;
    bool ok = true;
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 6:
            ok = fields.hex(&element->modified_high) && fields.hex(&element->modified_low) &&
                 fields.hex(&element->created_high) && fields.hex(&element->created_low);
            if (type == 2 || type == 3) {
                ok = ok && fields.number(&number);
                element->acl_checksum = static_cast<uint32_t>(number);
            }
            // Type 6 has a number and a word before the name length. They are read to get past
            // them and are not kept.
            if (type == 6) ok = ok && fields.number(&number) && fields.word(&word);
            ok = ok && fields.number(&length);
            break;
        case 4:
        case 5: {
            uint32_t modified = 0, created = 0;
            ok = fields.hex(&modified) && fields.hex(&created) && fields.number(&number) &&
                 fields.number(&length);
            element->unix_modified = static_cast<int32_t>(modified);
            element->unix_created = static_cast<int32_t>(created);
            // Type 5 has a number in this place too, but it is not taken as permissions.
            element->unix_permissions = type == 4 ? static_cast<uint32_t>(number) : 0;
            break;
        }
    }
    ok = ok && fields.rest(&name);
    // The limit is tested before the length is narrowed to 32 bits, so a huge number cannot turn
    // into a small or negative one.
    if (!ok || length > kLongestListName) return scan_failure();
    element->name_length = static_cast<int32_t>(length);
    // The length in the line must agree with the name found. A line cut short shows up here:
    // length 5 with the name "a.tx" fails, as 4 characters are left. The name is copied for the
    // message because a view has no terminating null.
    if (name.size() != length || name.size() > kLongestListName) {
        std::string copy(name);
        err_set_error(kLengthMismatch, copy.c_str(), static_cast<int>(length));
        return false;
    }
    // The name becomes a path on the target later: only a safe one passes.
    if (!safe_list_name_or_error(name, separator, "a snapshot list")) return false;
    element->name.assign(name);
    return true;
}

}  // namespace jobengine
