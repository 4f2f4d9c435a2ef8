/*
 * Writes lists through temporaries while hashing them, records their size, entry count and MD5 in
 * one seal file, and holds a list against that record before it is read. A WorkListWriter yields a
 * SealedList at close(), and seal_lists() takes those once the lists are in place;
 * seal_written_lists() measures lists from the disk instead. check_work_list() measures again and
 * compares, and work_list_readable() passes a mismatch to damaged_work_list(), which leaves the
 * name in one string shared by the process until it is forgotten.
 */
#include "worklists/list_seal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"

namespace jobengine {
namespace {

// A threshold, not a cap: line() appends first and tests afterwards, so the buffer can pass it by
// one line.
constexpr size_t kFlushAt = 64 * 1024;

std::string in_job_dir(const std::string& name) {
    return join_path(get_local_job_dir(), name);
}

// MD5Final ends the context, so this works once for each MD5Init. The high half of a byte comes
// first, 0x3a giving "3a", and parse_entry() takes only this lower-case form.
std::string hex_digest(md5_context* context) {
    MD5Final(context);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : context->digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

void hash(md5_context* context, std::string_view bytes) {
    MD5Update(context, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<unsigned int>(bytes.size()));
}

// The seal's text: one line a list, then the count, so that a seal cut
// short never reads as one that names fewer lists.
std::string seal_text(const std::vector<SealedList>& lists) {
    std::string text;
    for (const SealedList& list : lists)
        text += list.md5 + " " + std::to_string(list.size) + " " + std::to_string(list.entries) +
                " " + list.name + "\n";
    // Two lists end in "end 2"; no lists at all give just "end 0", which reads back as a sound
    // seal that names nothing.
    return text + "end " + std::to_string(lists.size()) + "\n";
}

bool parse_number(const std::string& text, uint64_t* value) {
    // Nineteen digits stay below 2^64 (about 1.8e19), so stoull cannot throw for range, and the
    // digit test keeps out signs, blanks and text it would throw on or half read.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::stoull(text);
    return true;
}

bool parse_entry(const std::string& line, SealedList* list) {
    // The name is the last field and runs to the end of the line, so blanks within it survive. A
    // blank not found is carried along as npos, and the one test below catches it for all three.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
    if (third == std::string::npos || third + 1 >= line.size()) return false;
    list->md5 = line.substr(0, first);
    list->name = line.substr(third + 1);
    return list->md5.size() == 32 &&
           list->md5.find_first_not_of("0123456789abcdef") == std::string::npos &&
           parse_number(line.substr(first + 1, second - first - 1), &list->size) &&
           parse_number(line.substr(second + 1, third - second - 1), &list->entries);
}

enum class SealRead { kRead, kMissing, kDamaged };

SealRead read_seal(std::vector<SealedList>* lists) {
    int fd = ::open(in_job_dir(kSealName).c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT means a directory without a seal. Any other failure, such as a refused open,
    // counts as damage, or its lists would be read unchecked.
    if (fd < 0) return errno == ENOENT ? SealRead::kMissing : SealRead::kDamaged;
    std::string text;
    char block[4096];
    ssize_t got = 0;
    // An interrupted read goes round again and appends nothing. The loop thus leaves got at 0 for
    // the end of the file or below 0 for a real error, which is tested next.
    while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(block, static_cast<size_t>(got));
    ::close(fd);
    // A cut inside the last line could turn "end 12" into "end 1"; the lost newline gives it away.
    if (got < 0 || text.empty() || text.back() != '\n') return SealRead::kDamaged;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // No valid entry starts like this, as its first 32 characters are hex digits. The count
        // line must also be the very last, so anything after it makes the seal damaged.
        if (line.rfind("end ", 0) == 0) {
            uint64_t count = 0;
            bool last = lines.peek() == std::char_traits<char>::eof();
            return last && parse_number(line.substr(4), &count) && count == lists->size()
                       ? SealRead::kRead
                       : SealRead::kDamaged;
        }
        SealedList list;
        if (!parse_entry(line, &list)) return SealRead::kDamaged;
        lists->push_back(std::move(list));
    }
    // The lines ran out before an "end" line, as after a cut between two lines. The entries read
    // so far are still in *lists, so callers must go by the result and not by the vector.
    return SealRead::kDamaged;
}

bool write_seal(const std::vector<SealedList>& lists) {
    std::string text = seal_text(lists);
    return vx::platform::rewrite_file(in_job_dir(kSealName), text.data(), text.size());
}

// The list as it is on the disk: its size and digest (and, when asked,
// its lines, and flushed to disk first); false when it cannot be read
// (errno, ENOENT when it is not there).
bool measure(const std::string& path, uint64_t* size, std::string* md5, uint64_t* lines = nullptr,
             bool flush = false) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (flush && ::fsync(fd) != 0) {
        // close() may change errno, and callers tell a missing list from an unreadable one by it.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    md5_context context{};
    MD5Init(&context);
    std::vector<char> block(1 << 20);
    *size = 0;
    if (lines) *lines = 0;
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        hash(&context, std::string_view(block.data(), static_cast<size_t>(got)));
        *size += static_cast<uint64_t>(got);
        // Newline bytes are counted, so a line split over two reads still counts once.
        if (lines)
            *lines += static_cast<uint64_t>(std::count(block.data(), block.data() + got, '\n'));
    }
    ::close(fd);
    *md5 = hex_digest(&context);
    return true;
}

std::string& damaged_name() {
    static std::string name;
    return name;
}

}  // namespace

// Every field of the previous list is reset, so one writer can serve several lists in turn. After
// a failed open, line() does nothing and close() returns false.
bool WorkListWriter::open(const std::string& name, int head_lines, int mode) {
    path_ = in_job_dir(name);
    sealed_ = SealedList{};
    sealed_.name = name;
    head_lines_ = head_lines;
    lines_ = 0;
    failed_ = false;
    buffer_.clear();
    MD5Init(&md5_);
    vx::platform::RewriteFacts facts;
    facts.mode = mode;
    open_ = file_.open(path_, facts);
    return open_;
}

// Reports no failure itself: once a write has failed, later lines are dropped and close() returns
// the error. Size and digest come from the text handed in, not from the disk, so they state what
// the file ought to hold.
void WorkListWriter::line(std::string_view text) {
    if (!open_ || failed_) return;
    buffer_.append(text);
    buffer_.push_back('\n');
    hash(&md5_, text);
    hash(&md5_, "\n");
    // The newline counts too: "ab" adds 3 bytes, the same as measure() will find in the file.
    sealed_.size += text.size() + 1;
    ++lines_;
    if (buffer_.size() >= kFlushAt) flush();
}

// The buffer is emptied even when the write fails. No write follows a failed one, so error_ keeps
// the errno of the first failure.
bool WorkListWriter::flush() {
    if (!failed_ && !buffer_.empty() && !file_.write(buffer_.data(), buffer_.size())) {
        failed_ = true;
        error_ = errno;
    }
    buffer_.clear();
    return !failed_;
}

bool WorkListWriter::close(SealedList* sealed) {
    if (!open_) return false;
    open_ = false;
    if (!flush()) {
        file_.abandon();
        // The write may have failed many lines ago, and errno may have changed since.
        errno = error_;
        return false;
    }
    // Five lines with one head line make 4 entries. With no more lines than the head has, the
    // result is 0, where the unsigned subtraction could wrap round.
    sealed_.entries = lines_ > static_cast<uint64_t>(head_lines_) ? lines_ - head_lines_ : 0;
    sealed_.md5 = hex_digest(&md5_);
    // A list without entries reads the same missing, empty or whole: it
    // needs no flush of its own, and the seal tells it from a damaged one.
    bool placed = false;
    if (sealed_.entries > 0) {
        placed = file_.commit();
    } else {
        // The temporary is taken over from file_ and renamed here. Both names are relative to the
        // job directory, so they are joined to it first.
        std::string temp, leaf;
        std::string dir = get_local_job_dir();
        placed = file_.detach(nullptr, &temp, &leaf) &&
                 ::rename(join_path(dir, temp).c_str(), join_path(dir, leaf).c_str()) == 0;
        if (!placed) {
            int saved = errno;
            ::unlink(join_path(dir, temp).c_str());
            errno = saved;
        }
    }
    if (placed && sealed) *sealed = sealed_;
    return placed;
}

// After close() open_ is already false, so a late call leaves the placed list alone.
void WorkListWriter::abandon() {
    if (open_) file_.abandon();
    open_ = false;
    buffer_.clear();
}

// Reads the old seal, drops the entries being replaced, appends the new ones and rewrites the
// whole file. With replace_all the old seal is not even read, which is how a damaged one gets
// replaced. Without it, true can also mean that nothing was recorded, because there was no sound
// seal to add to.
bool seal_lists(const std::vector<SealedList>& lists, bool replace_all,
                const std::string& drop_ending) {
    std::vector<SealedList> kept;
    // Lists of a directory without a seal (an earlier engine's) stay
    // unsealed, and a damaged seal stays damaged: neither is made good here.
    if (!replace_all && read_seal(&kept) != SealRead::kRead) return true;
    auto replaced = [&](const SealedList& entry) {
        const std::string& name = entry.name;
        // The length test comes first because the subtraction would wrap for a shorter name. For
        // the ending ".tmp", "a.tmp" is compared from position 1.
        if (!drop_ending.empty() && name.size() >= drop_ending.size() &&
            name.compare(name.size() - drop_ending.size(), drop_ending.size(), drop_ending) == 0)
            return true;
        return std::any_of(lists.begin(), lists.end(),
                           [&](const SealedList& list) { return list.name == name; });
    };
    // Old entries go before the new ones are added; otherwise check_work_list(), which takes the
    // first match, would compare a new list with its old record.
    kept.erase(std::remove_if(kept.begin(), kept.end(), replaced), kept.end());
    kept.insert(kept.end(), lists.begin(), lists.end());
    return write_seal(kept);
}

// Without replace_all, a list that is not there is skipped but keeps any older entry in the seal.
// A later check then calls it missing, unless that entry has no lines.
bool seal_written_lists(const std::vector<std::string>& names, bool replace_all) {
    std::vector<SealedList> lists;
    for (const std::string& name : names) {
        SealedList list;
        list.name = name;
        if (!measure(in_job_dir(name), &list.size, &list.md5, &list.entries, true)) {
            if (errno == ENOENT) continue;
            return false;
        }
        lists.push_back(std::move(list));
    }
    // The seal's rename flushes the directory, and with it the lists' names.
    return seal_lists(lists, replace_all);
}

// The result follows the order of the seal, not that of `names`.
std::vector<SealedList> sealed_entries(const std::vector<std::string>& names) {
    std::vector<SealedList> lists, found;
    if (read_seal(&lists) != SealRead::kRead) return found;
    for (SealedList& list : lists)
        if (std::find(names.begin(), names.end(), list.name) != names.end())
            found.push_back(std::move(list));
    return found;
}

// Names are gathered first and files removed after closedir(), because readdir() leaves open what
// it returns while entries of the directory are changing.
void remove_list_temporaries() {
    std::string dir = get_local_job_dir();
    DIR* stream = ::opendir(dir.c_str());
    if (!stream) return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(stream)) {
        std::string leaf = entry->d_name;
        // ".<name>.<eight hex digits>", as a rewrite names its temporary.
        if (leaf.size() < 11 || leaf[0] != '.' || leaf[leaf.size() - 9] != '.' ||
            leaf.find_first_not_of("0123456789abcdef", leaf.size() - 8) != std::string::npos)
            continue;
        // ".a.rpl.0123abcd" has 15 characters: the dot at position 6 ends the name, and the 5
        // characters from position 1 are "a.rpl". The least length of 11 is two dots, eight digits
        // and a name of one character.
        std::string name = leaf.substr(1, leaf.size() - 10);
        bool list = name.size() > 4 && name.compare(name.size() - 4, 4, ".rpl") == 0;
        if (name == kSealName || list) leftovers.push_back(leaf);
    }
    ::closedir(stream);
    for (const std::string& leaf : leftovers) {
        std::string path = join_path(dir, leaf);
        struct stat facts {};
        // lstat() does not follow a symbolic link, so links, like directories, are left where they
        // are.
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
        if (::unlink(path.c_str()) == 0)
            core_debug_printf("removed <%s>, left by an interrupted run\n", leaf.c_str());
    }
}

ListState check_work_list(const std::string& name, std::string* why) {
    std::vector<SealedList> lists;
    switch (read_seal(&lists)) {
        case SealRead::kMissing:
            return ListState::kUnsealed;
        case SealRead::kDamaged:
            *why = std::string("its record <") + kSealName + "> is damaged";
            return ListState::kDamaged;
        case SealRead::kRead:
            break;
    }
    auto found = std::find_if(lists.begin(), lists.end(),
                              [&](const SealedList& list) { return list.name == name; });
    // A sound seal speaks for the whole directory: a list written but never sealed is refused, not
    // read as unsealed.
    if (found == lists.end()) {
        *why = std::string("its record <") + kSealName + "> does not name it";
        return ListState::kDamaged;
    }
    uint64_t size = 0;
    std::string md5;
    if (!measure(in_job_dir(name), &size, &md5)) {
        // A list without entries was renamed without a flush, so a power loss may take it away
        // without losing any work.
        if (errno == ENOENT && found->entries == 0) return ListState::kWhole;
        *why = errno == ENOENT ? "it is missing"
                               : std::string("it cannot be read: ") + strerror(errno);
        return ListState::kDamaged;
    }
    if (size == found->size && md5 == found->md5) return ListState::kWhole;
    // The same for a list cut to nothing: one sealed with only its head line has a size above 0
    // but no entries, and passes when found empty.
    if (size == 0 && found->entries == 0) return ListState::kWhole;
    if (size != found->size)
        *why = "it holds " + std::to_string(size) + " of the " + std::to_string(found->size) +
               " bytes written";
    else
        *why = "its contents are not those written";
    return ListState::kDamaged;
}

bool damaged_work_list(const std::string& name, const std::string& why) {
    core_report_line("The work list <%s> is damaged: %s\n", name.c_str(), why.c_str());
    std::string text = "the work list <" + name + "> is damaged: " + why;
    core_debug_printf("%s\n", text.c_str());
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    // Only the latest name is kept; a second damaged list replaces the first.
    damaged_name() = name;
    return false;
}

bool work_list_readable(const std::string& name) {
    std::string why;
    switch (check_work_list(name, &why)) {
        case ListState::kDamaged:
            return damaged_work_list(name, why);
        case ListState::kUnsealed:
            core_debug_printf("work list <%s> has no seal: read as it is\n", name.c_str());
            return true;
        case ListState::kWhole:
            return true;
    }
    return true;
}

const std::string& last_damaged_work_list() {
    return damaged_name();
}

void forget_damaged_work_list() {
    damaged_name().clear();
}

}  // namespace jobengine
