// User-defined lists (UDL): include specifications one a line, in the ANSI
// code page, UTF-8 or UTF-16LE, read in chunks and turned into UTF-8.
#include "utils/udl_reader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "keytables.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "udl_reader";

iconv_t invalid_descriptor() {
    return reinterpret_cast<iconv_t>(-1);
}

// A code page of one byte per character maps each byte to its UTF-8 text
// (or to nothing, when the byte is no character of the code page); found
// by asking iconv about every byte once.
struct ByteTable {
    bool single_byte = false;
    std::array<std::array<char, 4>, 256> text{};
    std::array<int8_t, 256> length{};  // -1: not a character
};

void build_byte_table(iconv_t descriptor, ByteTable* table) {
    table->single_byte = true;
    for (int byte = 0; byte < 256 && table->single_byte; ++byte) {
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char out[8];
        char* from = &in;
        char* to = out;
        size_t in_left = 1, out_left = sizeof out;
        if (iconv(descriptor, &from, &in_left, &to, &out_left) == static_cast<size_t>(-1)) {
            if (errno != EILSEQ) table->single_byte = false;  // the start of a longer character
            table->length[byte] = -1;
            continue;
        }
        size_t produced = sizeof out - out_left;
        if (produced > 4) {
            table->single_byte = false;
            continue;
        }
        std::memcpy(table->text[byte].data(), out, produced);
        table->length[byte] = static_cast<int8_t>(produced);
    }
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
}

// A thread's converter from one code page to UTF-8, kept while the code
// page stays the same.
class CodePageConverter {
  public:
    ~CodePageConverter() { close(); }
    iconv_t get(const std::string& code_page) {
        if (descriptor_ != invalid_descriptor() && code_page == code_page_) return descriptor_;
        close();
        descriptor_ = iconv_open("UTF-8", code_page.c_str());
        if (descriptor_ == invalid_descriptor()) return descriptor_;
        code_page_ = code_page;
        build_byte_table(descriptor_, &table_);
        return descriptor_;
    }
    const ByteTable& table() const { return table_; }

  private:
    void close() {
        if (descriptor_ != invalid_descriptor()) iconv_close(descriptor_);
        descriptor_ = invalid_descriptor();
        table_ = ByteTable{};
    }
    iconv_t descriptor_ = invalid_descriptor();
    std::string code_page_;
    ByteTable table_;
};

CodePageConverter& converter_for(int encoding) {
    thread_local CodePageConverter ansi, utf16;
    return encoding == 2 ? utf16 : ansi;
}

// ASCII bytes, the most of a list, are copied in runs.
bool by_table(const ByteTable& table, const char* bytes, size_t size, kt::Utf8Text* out) {
    char* start = out->room(size * 4);
    char* to = start;
    for (size_t i = 0; i < size;) {
        size_t run = i;
        while (run < size && static_cast<unsigned char>(bytes[run]) < 0x80 &&
               table.length[static_cast<unsigned char>(bytes[run])] == 1)
            ++run;
        std::memcpy(to, bytes + i, run - i);
        to += run - i;
        if (run == size) break;
        auto byte = static_cast<unsigned char>(bytes[run]);
        int length = table.length[byte];
        if (length < 0) {
            errno = EILSEQ;
            return false;
        }
        std::memcpy(to, table.text[byte].data(), 4);
        to += length;
        i = run + 1;
    }
    out->commit(static_cast<size_t>(to - start));
    return true;
}

// The entries of one string list, appended in one growth of its array (one
// at a time would copy the array for every entry).
class PendingEntries {
  public:
    PendingEntries() = default;
    PendingEntries(const PendingEntries&) = delete;
    PendingEntries& operator=(const PendingEntries&) = delete;
    ~PendingEntries() {
        for (char* entry : entries_) std::free(entry);
    }
    bool add(std::string_view text) {
        char* copy = strndup(text.empty() ? "" : text.data(), text.size());
        if (copy == nullptr) return false;
        entries_.push_back(copy);
        return true;
    }
    bool append_to(ml_list* list) {
        size_t count = static_cast<size_t>(ml_list_count(*list));
        auto** grown =
            static_cast<char**>(std::realloc(*list, (count + entries_.size() + 1) * sizeof(char*)));
        if (grown == nullptr) return false;
        *list = grown;
        for (char* entry : entries_) grown[count++] = entry;
        grown[count] = nullptr;
        entries_.clear();
        return true;
    }

  private:
    std::vector<char*> entries_;
};

// Hands each complete line of the text to on_line, without its line end,
// and drops it; an unfinished line stays unless the list is at its end.
bool emit_lines(kt::Utf8Text* text, bool at_end, const kt::UdlLineFn& on_line) {
    std::string_view rest = text->view();
    size_t start = 0;
    bool ok = true;
    while (ok && start < rest.size()) {
        size_t end = rest.find('\n', start);
        if (end == std::string_view::npos && !at_end) break;
        size_t next = end == std::string_view::npos ? rest.size() : end + 1;
        size_t stop = next;
        while (stop > start && (rest[stop - 1] == '\n' || rest[stop - 1] == '\r')) --stop;
        ok = on_line(rest.substr(start, stop - start));
        start = next;
    }
    text->drop_front(start);
    return ok;
}

}  // namespace

namespace kt {

Utf8Text::~Utf8Text() {
    std::free(data_);
}

char* Utf8Text::room(size_t count) {
    if (data_ == nullptr || capacity_ - size_ < count) {
        size_t capacity = std::max({capacity_ * 2, size_ + count, size_t{64}});
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (grown == nullptr) throw std::bad_alloc();
        data_ = grown;
        capacity_ = capacity;
    }
    return data_ + size_;
}

void Utf8Text::drop_front(size_t count) {
    if (count == 0) return;
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
}

std::string ansi_code_page() {
    return product_setting("AnsiCodePage", "");
}

UdlConverter::UdlConverter(int encoding) : encoding_(encoding) {
    if (encoding_ == 0) code_page_ = ansi_code_page();
    if (encoding_ == 2) code_page_ = "UTF-16LE";
}

bool UdlConverter::convert_some(const char* bytes, size_t size, Utf8Text* out, size_t* used) {
    *used = 0;
    if (!converts()) {
        std::memcpy(out->room(size), bytes, size);
        out->commit(size);
        *used = size;
        return true;
    }
    CodePageConverter& converter = converter_for(encoding_);
    iconv_t descriptor = converter.get(code_page_);
    if (descriptor == invalid_descriptor()) {
        err_set_system_error(1);
        return false;
    }
    if (converter.table().single_byte) {
        if (!by_table(converter.table(), bytes, size, out)) return failed();
        *used = size;
        return true;
    }
    char* in = const_cast<char*>(bytes);
    size_t in_left = size;
    while (in_left > 0) {
        size_t room = in_left * 4 + 16;
        char* to = out->room(room);
        size_t to_left = room;
        size_t result = iconv(descriptor, &in, &in_left, &to, &to_left);
        out->commit(room - to_left);
        if (result != static_cast<size_t>(-1)) continue;
        if (errno == EINVAL) break;  // a character goes on in the next piece
        if (errno != E2BIG) return failed();
    }
    *used = size - in_left;
    return true;
}

bool UdlConverter::convert(const char* bytes, size_t size, std::string* out) {
    Utf8Text text;
    size_t used = 0;
    if (!convert_some(bytes, size, &text, &used)) return false;
    reset();
    out->assign(text.view());
    if (used == size) return true;
    errno = EINVAL;  // the text ends inside a character
    return failed();
}

void UdlConverter::reset() {
    if (converts())
        iconv(converter_for(encoding_).get(code_page_), nullptr, nullptr, nullptr, nullptr);
}

bool UdlConverter::failed() {
    err_set_system_error(1);
    new_dbg_str(0x1,
                encoding_ == 2 ? "failed to handle unicode format format %s\n"
                               : "failed to handle non utf8 format %s\n",
                code_page_.c_str());
    return false;
}

bool read_udl(FILE* stream, int encoding, const UdlLineFn& on_line) {
    UdlConverter converter(encoding);
    converter.reset();
    std::vector<char> raw(65536);
    size_t have = 0;
    Utf8Text text;
    bool first = true;
    for (;;) {
        size_t got = std::fread(raw.data() + have, 1, raw.size() - have, stream);
        if (got == 0) break;
        have += got;
        size_t skip = 0;
        if (first) {
            if (encoding == 1 && have >= 3 && std::memcmp(raw.data(), "\xEF\xBB\xBF", 3) == 0)
                skip = 3;
            if (encoding == 2 && have >= 2 && std::memcmp(raw.data(), "\xFF\xFE", 2) == 0) skip = 2;
            first = false;
        }
        size_t used = 0;
        if (!converter.convert_some(raw.data() + skip, have - skip, &text, &used)) return false;
        used += skip;
        std::memmove(raw.data(), raw.data() + used, have - used);
        have -= used;
        if (!emit_lines(&text, false, on_line)) return false;
    }
    if (std::ferror(stream)) {
        err_set_system_error(1);
        return false;
    }
    // Half a UTF-16 unit at the very end is dropped; any other unfinished
    // character makes the list unreadable.
    if (have > 0 && !(encoding == 2 && have == 1)) {
        errno = EINVAL;
        return converter.failed();
    }
    return emit_lines(&text, true, on_line);
}

int add_udl_to_include_spec(ml_list* non_recursive, ml_list* recursive, const char* udl) {
    if (non_recursive == nullptr || recursive == nullptr || udl == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "add_udl_to_include_spec",
                      non_recursive == nullptr ? "include_non_rec"
                      : recursive == nullptr   ? "include_rec"
                                               : "udl");
        return 0;
    }
    int everything = 0;
    if (!include_spec_is_all(*non_recursive, *recursive, &everything)) return 0;
    if (everything) {
        // The list's entries replace the include-all specification.
        ml_free_list_items(*non_recursive);
        ml_free_list_items(*recursive);
    }
    int encoding = get_file_format(udl);
    FILE* stream = gf_noninheritfopen(udl, "r");
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, udl);
        return 0;
    }
    PendingEntries firsts, seconds;
    bool ok = false;
    bool memory = false;
    try {
        ok = read_udl(stream, encoding, [&](std::string_view line) {
            size_t comma = line.find(',');
            std::string_view second =
                comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
            memory = !firsts.add(line.substr(0, comma)) || !seconds.add(second);
            return !memory;
        });
    } catch (const std::bad_alloc&) {
        memory = true;
    }
    std::fclose(stream);
    // Both lists take the same entries, so they stay parallel.
    if (memory || (ok && (!firsts.append_to(non_recursive) || !seconds.append_to(recursive))))
        return memory_error("add_udl_to_include_spec", kModule, __LINE__);
    return ok ? 1 : 0;
}

}  // namespace kt
