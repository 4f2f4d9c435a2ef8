// Snapshot lists as the comparison reads them: their headers, the item
// line formats (extraction types) and one item line as an element record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace jobengine {

// The longest item line the lists may hold, line end excluded.
inline constexpr size_t kLongestListLine = 7998;
inline constexpr size_t kLongestListName = 7802;
inline constexpr size_t kLongestSizeText = 63;

struct ListHeader {
    int version = 0;  // 1, 2, 3 for 0.1, 0.2, 0.3; 0 unknown
    std::string time_format;
    uint64_t start_time = 0;  // 100-ns file time (long) or seconds (short)
    bool ntfs = false;
    bool ovs = false;
    int extraction_type = 0;
    // "unix_security=": what the Unix permission values of the list carry
    // beyond the protection bits; empty for a list of the protection bits.
    std::string unix_security;
};

struct Element {
    char type = ' ';
    std::string name;
    int32_t name_length = 0;
    std::string size;
    uint32_t modified_high = 0, modified_low = 0, created_high = 0, created_low = 0;
    uint32_t acl_checksum = 0;
    int32_t unix_created = 0, unix_modified = 0;
    uint32_t unix_permissions = 0;

    // Empties the record, keeping the text buffers for the next line.
    void clear() {
        type = ' ';
        name.clear();
        size.clear();
        name_length = 0;
        modified_high = modified_low = created_high = created_low = 0;
        acl_checksum = 0;
        unix_created = unix_modified = 0;
        unix_permissions = 0;
    }
    uint64_t modified() const { return uint64_t{modified_high} << 32 | modified_low; }
    uint64_t created() const { return uint64_t{created_high} << 32 | created_low; }
};

enum class LineRead { kLine, kEnd, kError, kTooLong };

// A list file read line by line through a buffer of its own: each line is
// a view into the buffer, valid until the next read of the same file.
class ListFile {
  public:
    ListFile() = default;
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;
    ~ListFile() { close(); }

    // Opens a file for reading; false with errno set.
    bool open(const std::string& path);
    // Takes over an open file.
    void adopt(FILE* file);
    void close();
    explicit operator bool() const { return file_ != nullptr; }
    FILE* file() const { return file_; }
    bool rewind();

    // One line without its line end (and a "\r" before it). A line that does
    // not end within kLongestListLine + 1 characters is kTooLong (and passed
    // over).
    LineRead next(std::string_view* line);
    // Whether anything is left to read; false on a read error.
    bool has_more(bool* more);

  private:
    bool fill();

    FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
};

// Reads a list's header up to its "END" line. failure_prefix is "Master" or
// "Slave" for the report lines of a damaged header.
bool read_list_header(ListFile& file, const char* failure_prefix, ListHeader* header);

// The extraction type of a list under the working mode; 0 for none.
int extraction_type(const ListHeader& header, const std::string& working_mode);

// Parses an item line; false with the cause on the error stack. Names are
// refused unless safe (see safe_list_name).
bool extract_line_elements(std::string_view line, Element* element, int type, char separator);

// A file-system type name counts as NTFS (config/ntfs_types.rpl may name more).
bool match_ntfs(const std::string& fstype);

}  // namespace jobengine
