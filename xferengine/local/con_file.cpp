// The context file.
#include "local/con_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "images/zlw.h"
#include "local/zl_interactive.h"
#include "wire/messages.h"
#include "xferengine.h"

namespace {

using namespace zl;

// Offsets of the recover record, version 0.46.
enum Offset : int {
    // Holds up to 20 bytes of text. The offsets are a file format: the record is copied to and
    // from the file byte for byte, so a field that moves makes contexts already on disk
    // unreadable.
    kUniqueId = 0,
    // This and the next three are decimal texts of 64 bytes rather than numbers, so a size is not
    // bound to 32 bits: 20 + 64 = 84, then 148, 212 and 276.
    kFileSize = 20,
    kTotalSize = 84,
    kCompFile = 148,
    kCompAll = 212,
    kOpStart = 276,
    // Two 32-bit words, the seconds and the offset of a zltime, hence the step of 8 to the next
    // field at 284.
    kFileStart = 284,
    kAttribute = 292,
    kParseMode = 294,
    kJobId = 296,
    kRemoteJobId = 300,
    kBlockSizeField = 304,
    kPosition = 308,
    // Carried through files and messages unchanged; nothing here gives it a value of its own.
    kReserved = 312,
    kShould = 316,
    kCopied = 320,
    kFiltered = 324,
    kRecoverStatus = 328,
    kApplication = 330,
    kInput = 380,
    kOutput = 8572,
    kTemporary = 16764,
    // The last field: it takes 8192 bytes like the three names before it, so the record runs to
    // 24956 + 8192 = 33148.
    kReport = 24956
};

constexpr int kSizeText = 64;
// The size includes the ending zero that put_text keeps, so the longest name stored is 8191 bytes.
constexpr int kNameText = 8192;
constexpr int kBlock = 64512;

// The packed update of UPDATE_CONTEXT.
enum PackedOffset : int {
    // The first four offsets equal those of the record. From the attribute on they part, because
    // the update leaves out the times, the job ids, the block size and the application. The fields
    // must therefore be copied one by one, not as a block. Bytes 0 to 19 stay zero.
    kPkFileSize = 20,
    kPkTotal = 84,
    kPkCompFile = 148,
    kPkCompAll = 212,
    kPkAttribute = 276,
    kPkPosition = 280,
    kPkShould = 284,
    kPkCopied = 288,
    kPkFiltered = 292,
    kPkStatus = 296,
    // Follows the 16-bit status at 296 directly, so the offsets from here on are not aligned. That
    // is harmless because fields are reached byte by byte or with memcpy.
    kPkInput = 298,
    kPkOutput = 8490,
    kPkTemporary = 16682,
    kPkReport = 24874,
    // The one field that has no place in the record: it comes from source_link, and so reaches a
    // partner but not the context file.
    kPkLink = 33066,
    kPackedSize = 33066 + kNameText
};

// The two files the context alternates between: the one at its name and a
// spare beside it. Each rewrite goes to the spare and the two names are
// then swapped in one step, so the name always holds a whole image; the
// swap spares ext4 the data flush that a rename over an existing file
// costs at every acknowledgement.
struct ContextTwin {
    std::string name;  // the context file the descriptors belong to
    int live = -1;     // the file at the name, once this process knows it
    int spare = -1;    // the file at the spare's name
    off_t live_size = 0;
    off_t spare_size = 0;
    bool exchange = true;  // the file system swaps two names atomically
    // Must match the file byte for byte after each successful write, since patch_record compares
    // against this copy and does not read the file again.
    std::string image;     // what the file at the name holds, once written here
};

// A command line and its scrambled form, kept so that the rewrites of a run
// scramble it once rather than at every acknowledgement.
struct ScrambledText {
    std::string plain;
    std::string result;
    // Needed beside the two texts because an empty command is a legal value: without the flag, an
    // empty `plain` could not be told from one not yet scrambled.
    bool valid = false;
    void wipe() {
        wipe_string(plain);
        wipe_string(result);
        valid = false;
    }
};

// The state behind all the con_ functions, reached through st(). The setters change `record` and
// the texts in memory; write_context_file turns them into an image for the file, or for `buffer`
// in buffer mode.
struct ContextState {
    std::string name;
    ContextTwin twin;
    // The scrambling keys, read from the registry once a run.
    std::string command_key;
    std::string over_key;
    bool keys_loaded = false;
    bool open = false;
    // Kept in the packed little-endian form of the file at all times and read through get16, get32
    // and get_text, so writing it out needs no conversion.
    unsigned char record[kRecoverRecordSize] = {};
    // A record taken from a message is built here, apart from `record`, so a message that breaks
    // off half way leaves the current state alone. The caller fetches it with con_received_record.
    unsigned char staged[kRecoverRecordSize] = {};
    // The same for an update message, in the PackedOffset layout that con_unpack_recover_record
    // reads.
    unsigned char received_update[kPackedSize] = {};
    // Plain text in memory; it is scrambled when an image is built and unscrambled when one is
    // parsed.
    std::string command;
    std::string over_command;
    bool has_over = false;
    // The last image built or accepted in buffer mode, where it takes the place of the file.
    std::vector<unsigned char> buffer;
    std::string cwd;
    int version_major = 0;
    int version_minor = 46;
    int name_given = 0;
    // Set while no name has been settled; get_context_file_name then looks at the qualifiers and
    // the environment.
    int name_pending = 1;
    int buffer_mode = 0;
    int modified = 0;
    // Says that source_cache still matches the kInput field. Code that writes that field by
    // another way than con_set_source_filename must clear it, or con_source_name returns the name
    // of an earlier file.
    bool source_cached = false;
    std::string source_cache;
    std::string source_link;
    // The number of copied files at which tracing starts; a negative value means it is off or has
    // already started.
    int trace_after = -1;
    ScrambledText command_scrambled, over_scrambled;
    // The value -1 means that nothing has been synced in this run, which makes the first image a
    // recovery point.
    int16_t last_synced_status = -1;  // the status at the last fsync'ed write
    bool unsynced = false;            // the image at the name may not be on disk yet
    std::chrono::steady_clock::time_point last_sync;
    ~ContextState() {
        if (twin.live >= 0) ::close(twin.live);
        if (twin.spare >= 0) ::close(twin.spare);
        wipe_string(command);
        wipe_string(over_command);
        wipe_string(twin.image);
        command_scrambled.wipe();
        over_scrambled.wipe();
    }
};

ZL_MODULE_FRAME(con, ContextState)

ContextState& st() {
    // Serves when con_local_vars gives no state. It is one per thread, and what is stored in it is
    // not carried over to a frame state that con_local_vars may return later.
    static thread_local ContextState fallback;
    ContextState* s = con_local_vars();
    return s != nullptr ? *s : fallback;
}

// ---- Rewriting the file ------------------------------------------------------------

std::string spare_name(const std::string& name) {
    // The spare lies in the same directory as the context file, because a rename or a swap of
    // names works only within one file system.
    return name + ".swap";
}

// Closes both files; the spare goes too unless the run may still need it.
void release_twin(ContextTwin& twin, bool remove_spare) {
    if (twin.live >= 0) ::close(twin.live);
    if (twin.spare >= 0) ::close(twin.spare);
    // Must come before the reset below, which clears the name that the spare's path is made from.
    if (remove_spare && !twin.name.empty()) ::unlink(spare_name(twin.name).c_str());
    wipe_string(twin.image);
    // What was learned about the file system outlives the reset, so a swap that has proved
    // impossible is not tried again for the next context.
    bool exchange = twin.exchange;
    twin = ContextTwin{};
    twin.exchange = exchange;
}

// The spare: the file already at its name when it is this user's own plain
// file (an earlier image), else a new one. Never truncated before that
// check, so a link planted at the name harms nothing.
bool open_spare(ContextTwin& twin) {
    std::string path = spare_name(twin.name);
    // O_NOFOLLOW makes the open fail on a symbolic link. O_TRUNC is left out on purpose: the
    // contents may be cut only once the checks below have shown whose file it is.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat facts {};
    // A link count other than 1 means the same file also has another name, and writing here would
    // change it there too.
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != geteuid() ||
        facts.st_nlink != 1) {
        ::close(fd);
        // Set after the close, which could change errno; write_context_file records the system
        // error when this fails.
        errno = EPERM;
        return false;
    }
    // The mode given to open applies only to a file it creates, so an existing spare may have
    // wider rights. It must be narrowed here, before the swap makes it the context file.
    if ((facts.st_mode & 07777) != 0600) fchmod(fd, 0600);
    twin.spare = fd;
    // An earlier image may be longer than the next one; replace_image uses this size to decide
    // whether an old end has to be cut off.
    twin.spare_size = facts.st_size;
    return true;
}

// Writes at explicit offsets from 0, because the descriptor stays open and is used for many
// rewrites, so its own position must not matter. A short write is continued where it stopped. On
// failure the spare holds a partial image, which does no harm as it has not been swapped in.
bool write_whole(int fd, const std::string& image) {
    size_t done = 0;
    while (done < image.size()) {
        ssize_t n =
            ::pwrite(fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The unit within which patch_record may write in place.
constexpr size_t kPage = 4096;

constexpr size_t kImageHead = 4;  // the two version words before the record

// The first and one past the last byte where the two ranges differ; equal
// ranges give first == last. Compared a run at a time: the record is 33 KB
// and usually differs in a few bytes near its start.
std::pair<size_t, size_t> differing_span(const unsigned char* a, const unsigned char* b,
                                         size_t size) {
    // Whole runs are compared first, then single bytes within the run that differs. With a size of
    // 33148 and a difference at byte 310 only, the forward search stops at run 256 and steps on to
    // 310. The backward search goes down 128 runs to 380 and steps back to 311, which gives {310,
    // 311}.
    constexpr size_t kRun = 256;
    size_t first = 0;
    while (first < size) {
        size_t run = std::min(kRun, size - first);
        if (std::memcmp(a + first, b + first, run) != 0) break;
        first += run;
    }
    // Equal ranges must leave here, since the byte search that follows has no bound of its own and
    // relies on a difference in the run at `first`.
    if (first >= size) return {size, size};
    while (a[first] == b[first]) ++first;
    size_t last = size;
    while (last > first) {
        size_t run = std::min(kRun, last - first);
        if (std::memcmp(a + last - run, b + last - run, run) != 0) break;
        last -= run;
    }
    while (last > first && a[last - 1] == b[last - 1]) --last;
    return {first, last};
}

// Most rewrites change a few fields near the start of the record (the
// position and the compressed sizes at each acknowledgement, the recover
// status): those are written over the file at the name, in place, when
// every changed byte lies in one page. A write within one page is whole or
// absent for a process killed during it (the kernel copies a page at a
// time and stops only between pages), so the file still holds one whole
// image; everything else goes through the spare. The record is compared
// with the image the file holds, so that no image is built for a rewrite
// that changes a field or two. `tail` is the part after the record as it
// would be written now. Returns false when the change needs the spare;
// *written when the file took it.
bool patch_record(ContextTwin& twin, const unsigned char* record, const std::string& tail,
                  bool* written) {
    *written = false;
    // A tail of another length moves the end of the file, which cannot be done in place. The size
    // test also ensures that the comparisons below stay within the held image; an empty one,
    // before the first write, fails it.
    if (twin.live < 0 || twin.image.size() != kImageHead + kRecoverRecordSize + tail.size())
        return false;
    const auto* held = reinterpret_cast<const unsigned char*>(twin.image.data());
    // A changed command line or directory goes through the spare even when its length is the same.
    if (std::memcmp(held + kImageHead + kRecoverRecordSize, tail.data(), tail.size()) != 0)
        return false;
    auto [from, to] = differing_span(record, held + kImageHead, kRecoverRecordSize);
    // Equal images need no write, and the caller must still see success, hence *written.
    if (from == to) {
        *written = true;  // nothing changed
        return true;
    }
    size_t file_from = kImageHead + from;
    size_t file_to = kImageHead + to;
    // The span is half open, so the last changed byte is file_to - 1. Record bytes 4090 to 4091
    // lie at file offsets 4094 to 4095, both in page 0, and may be patched. If byte 4092 changes
    // too, it lies at 4096 in page 1 and the spare is used.
    if (file_from / kPage != (file_to - 1) / kPage) return false;
    size_t count = to - from;
    // Nothing is flushed here, which is why write_context_file does not come this way when the
    // image has to reach the disk.
    if (::pwrite(twin.live, record + from, count, static_cast<off_t>(file_from)) !=
        static_cast<ssize_t>(count))
        return true;  // a failed write is the caller's error, as a failed swap would be
    // The held copy follows only after the write has succeeded. If it were left behind, the next
    // comparison would run against bytes the file no longer holds and could miss a field that
    // changed back.
    std::memcpy(twin.image.data() + file_from, record + from, count);
    *written = true;
    return true;
}

// Writes the image to the spare and swaps it in; `sync` flushes it to disk
// first. A process killed at any point leaves a whole image at the name.
bool replace_image(ContextState& s, const std::string& image, bool sync) {
    ContextTwin& twin = s.twin;
    // The descriptors belong to the old name. Without this the new context would be written into a
    // spare beside the old file, and that spare would then be swapped with the wrong name.
    if (twin.name != s.name) {
        release_twin(twin, true);
        twin.name = s.name;
    }
    // The spare is opened on the first rewrite, and again whenever the last one used it up (see
    // the rename below).
    if (twin.spare < 0 && !open_spare(twin)) return false;
    off_t size = static_cast<off_t>(image.size());
    if (!write_whole(twin.spare, image)) return false;
    // The cut follows the write because the spare may hold a longer, earlier image: with 33300 old
    // bytes and 33281 new ones, the last 19 would otherwise stay behind the padding.
    if (twin.spare_size > size && ftruncate(twin.spare, size) != 0) return false;
    twin.spare_size = size;
    // Flushed before the names change, so that the name does not come to stand for an image whose
    // data is not on disk yet.
    if (sync && fsync(twin.spare) != 0) return false;
    std::string spare = spare_name(twin.name);
    if (twin.exchange) {
        // Both names must exist for a swap. create_recovery_file leaves a file at the name, so
        // usually even the first image can be swapped in.
        if (renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, twin.name.c_str(), RENAME_EXCHANGE) == 0) {
            // The descriptors follow their files, which have changed names. On the first swap
            // `live` is still -1, so `spare` becomes -1, and the next rewrite opens the file now
            // at the spare's name through open_spare and its checks.
            std::swap(twin.live, twin.spare);
            std::swap(twin.live_size, twin.spare_size);
            twin.image = image;
            return true;
        }
        // These three errors mean that the kernel or the file system does not know the swap, so it
        // is given up for good. ENOENT means only that a name is missing: this time the rename
        // does the work and the swap is tried again later. Other errors fail the rewrite.
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            twin.exchange = false;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    // No file at the name yet, or a file system that cannot swap: the spare
    // is renamed over the name and a new spare is made next time.
    if (::rename(spare.c_str(), twin.name.c_str()) != 0) return false;
    // The rename has taken the old file's name away, so its descriptor is of no more use. The
    // spare's descriptor now belongs to the file at the name, and `spare` goes to -1 so that
    // open_spare makes a new one.
    if (twin.live >= 0) ::close(twin.live);
    twin.live = twin.spare;
    twin.live_size = twin.spare_size;
    twin.spare = -1;
    twin.image = image;
    return true;
}

// How long a run's newer images may stay in the page cache only.
constexpr std::chrono::milliseconds kSyncInterval{1000};

// Whether this rewrite must reach the disk before it replaces the image.
// A killed process loses nothing the kernel holds, so only a crash of the
// machine can bring back an older image, and recovery copes with one: a
// file recorded as chosen or in transfer is checked against the partial
// copy (CRC) before it is resumed, and one sent again replaces itself.
// Syncing at every change of the recover status cost several fsyncs per
// file; the images reach the disk at recovery points instead: the run's
// first image, the end of the files (all sent and after), and the first
// change once the interval has passed since the last synced image.
bool at_recovery_point(const ContextState& s, int16_t status) {
    // An unchanged status is not a recovery point, however long ago the last sync was; a rewrite
    // that moves only the position stays in the page cache.
    if (status == s.last_synced_status) return false;
    // A negative last status means the first image of the run. From kRsAllSent on, each change of
    // status is synced without regard to the interval.
    if (s.last_synced_status < 0 || status >= kRsAllSent) return true;
    // A change 400 ms after the last synced image is not flushed, one after 1200 ms is. The steady
    // clock keeps a change of the system time from stretching or cutting the interval.
    return std::chrono::steady_clock::now() - s.last_sync >= kSyncInterval;
}

// Must run before either key is used, that is before image_tail scrambles and before
// con_parse_image unscrambles. con_init clears the flag, so a new run reads the keys again.
void load_keys(ContextState& s) {
    if (s.keys_loaded) return;
    s.command_key = context_command_key();
    s.over_key = context_over_command_key();
    s.keys_loaded = true;
}

// ---- Little-endian fields ---------------------------------------------------------

int32_t get32(const unsigned char* base, int offset) {
    // Built from single bytes, so neither the alignment of the field nor the byte order of the
    // machine matters. The shifts are done unsigned because the top byte may reach the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(base[offset]) |
                                (static_cast<uint32_t>(base[offset + 1]) << 8) |
                                (static_cast<uint32_t>(base[offset + 2]) << 16) |
                                (static_cast<uint32_t>(base[offset + 3]) << 24));
}

// The low byte goes first: 64512, which is 0xFC00, is stored as 00 FC 00 00.
void put32(unsigned char* base, int offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    base[offset] = static_cast<unsigned char>(v);
    base[offset + 1] = static_cast<unsigned char>(v >> 8);
    base[offset + 2] = static_cast<unsigned char>(v >> 16);
    base[offset + 3] = static_cast<unsigned char>(v >> 24);
}

// The result is signed: bytes FF FF give -1. Where a field is a length, the caller has to cast it
// to uint16_t first, as con_parse_image does.
int16_t get16(const unsigned char* base, int offset) {
    return static_cast<int16_t>(base[offset] | (base[offset + 1] << 8));
}

void put16(unsigned char* base, int offset, int16_t value) {
    auto v = static_cast<uint16_t>(value);
    base[offset] = static_cast<unsigned char>(v);
    base[offset + 1] = static_cast<unsigned char>(v >> 8);
}

// Stops at the first zero byte or at the end of the field, so a field filled to its last byte is
// read without running into the next one.
std::string get_text(const unsigned char* base, int offset, int size) {
    const char* start = reinterpret_cast<const char*>(base + offset);
    return std::string(start, strnlen(start, static_cast<size_t>(size)));
}

void put_text(unsigned char* base, int offset, int size, const char* text) {
    // The whole field is cleared first, so nothing of a longer old text remains and equal texts
    // give equal bytes, which keeps the span small that patch_record sees. It also means that
    // `text` must not point into the same field.
    std::memset(base + offset, 0, static_cast<size_t>(size));
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    // A text that is too long is cut so that one zero remains at the end: a field of 64 takes at
    // most 63 characters. A null text leaves the field empty.
    if (length >= static_cast<size_t>(size)) length = static_cast<size_t>(size) - 1;
    std::memcpy(base + offset, text, length);
}

zltime get_time(const unsigned char* base, int offset) {
    return zltime{get32(base, offset), get32(base, offset + 4)};
}

void put_time(unsigned char* base, int offset, const zltime& value) {
    put32(base, offset, value.seconds);
    put32(base, offset + 4, value.offset);
}

zltime from_old_time(const unsigned char* base, int offset) {
    zltime_old old{};
    // The nine numbers of the old time are filled as an array from tm_sec on, so zltime_old must
    // hold them as nine 32-bit values in a row. In the file they take 36 bytes, as from op_start
    // 24 to file_start 60 in the first old layout.
    int32_t* fields = &old.tm_sec;
    for (int i = 0; i < 9; ++i) fields[i] = get32(base, offset + 4 * i);
    zltime value{};
    conv_zephlane_old_to_new(&value, &old);
    return value;
}

// Adds two decimal counts.
std::string add_counts(const std::string& a, const char* b) {
    // An empty or missing count is taken as 0, so a cleared field can be added to: "1500" and "64"
    // give "1564", and "" and "64" give "64". A sum beyond 64 bits wraps around.
    unsigned long long x = std::strtoull(a.c_str(), nullptr, 10);
    unsigned long long y = b != nullptr ? std::strtoull(b, nullptr, 10) : 0;
    return std::to_string(x + y);
}

// ---- Names in the standard form -------------------------------------------------

std::string to_record_form(const char* name) {
    if (name == nullptr || *name == '\0') return {};
    // The name table is a setting shared with other code, so it is switched to 0 for this one
    // conversion and put back at once. Nothing may return between the two calls. A name that
    // cannot be converted gives an empty text.
    int table = std_get_table();
    std_set_table(0);
    auto standard = to_standard_name(name);
    std_set_table(table);
    return standard ? *standard : std::string();
}

// The way back from to_record_form under the same table 0. Here a failed conversion is also
// reported on the error stack, while an empty field is just an empty name.
std::string from_record_form(const std::string& text) {
    if (text.empty()) return {};
    int table = std_get_table();
    std_set_table(0);
    auto local = to_local_name(text.c_str(), 0);
    std_set_table(table);
    if (!local) {
        err_add_error(kZlUnexp, "con_file", __LINE__);
        err_add_error(kZlMalloc);
        check_error(kEventControl, 0, 0);
        return {};
    }
    return *local;
}

// ---- The file image ------------------------------------------------------------

std::string scrambled(const std::string& text, const std::string& key) {
    // Works on a copy of the same length, since the caller still needs the plain text. Texts of
    // fewer than two characters are left as they are; unscrambled has the same limit, and the two
    // must stay alike or such a text would not read back.
    std::string copy = text;
    if (copy.size() >= 2)
        my_encrypt(copy.data(), static_cast<int>(copy.size()), key.data(),
                   static_cast<int>(key.size()));
    return copy;
}

// The keys are read once a run (load_keys), so the plain text alone tells
// whether the kept form is still right.
const std::string& scrambled_once(ScrambledText& kept, const std::string& text,
                                  const std::string& key) {
    // The text returned lives in `kept` and holds until the next call with the same `kept` and
    // another text. The two command lines therefore need one ScrambledText each.
    if (!kept.valid || kept.plain != text) {
        kept.wipe();
        kept.plain = text;
        kept.result = scrambled(text, key);
        kept.valid = true;
    }
    return kept.result;
}

std::string unscrambled(const unsigned char* data, size_t length, const std::string& key) {
    std::string copy(reinterpret_cast<const char*>(data), length);
    if (copy.size() >= 2)
        my_decrypt(copy.data(), static_cast<int>(copy.size()), key.data(),
                   static_cast<int>(key.size()));
    // The text ends at its first zero byte, even when the stored length counts more.
    size_t end = copy.find('\0');
    if (end != std::string::npos) copy.resize(end);
    return copy;
}

// Where the fields of a record of versions minor_low to minor_high lie; `size` is the length of
// that whole record and tells con_parse_image where the tail begins.
struct OldLayout {
    int minor_low, minor_high, size;
    int file_size, comp_file, op_start, file_start;
    bool old_times;
    int parse_mode, job, remote_job, block, position, reserved, should, copied;
    int status, application, input, output, temporary, report;
    int unique_id, total, comp_all;  // -1 when absent
};

// The values are matched to the members by position alone, so a row must keep all 25 in order. As
// a check, the report name takes 8192 bytes at the end of each record: 24756 + 8192 = 32948 in the
// first row. Minors 35 to 45 have no row, and con_parse_image refuses them.
constexpr OldLayout kOldLayouts[] = {
    {0,   6,   32948, 4,   16,  24,  60,   true,  98,    100, 104, 108, 112,
     116, 120, 124,   128, 130, 180, 8372, 16564, 24756, -1,  -1,  -1},
    {7,   15,  32952, 4,   16,  24,  60,   true,  98,    100, 104, 108, 112,
     116, 120, 124,   132, 134, 184, 8376, 16568, 24760, -1,  -1,  -1},
    {16,  16,  32996, 24,  48,  68,  104,  true,  142,   144, 148, 152, 156,
     160, 164, 168,   176, 178, 228, 8420, 16612, 24804, 0,   36,  60},
    {17,  34,  32940, 24,  48,  68,  76,   false, 86,    88, 92, 96, 100,
     104, 108, 112,   120, 122, 172, 8364, 16556, 24748, 0,  36, 60},
};

// A null result means "not an old layout"; it covers the current version as well as unknown ones,
// and the caller has to tell these apart.
const OldLayout* old_layout(int major, int minor) {
    if (major != 0) return nullptr;
    for (const OldLayout& layout : kOldLayouts)
        if (minor >= layout.minor_low && minor <= layout.minor_high) return &layout;
    return nullptr;
}

// Converts an older record into the current one.
void convert_old(const OldLayout& l, const unsigned char* old, unsigned char* record) {
    // Fields that the old layout lacks must read as zero or empty.
    std::memset(record, 0, kRecoverRecordSize);
    // Old sizes are 32-bit numbers and become decimal text. The unsigned cast matters from 2 GB
    // on: 3000000000 would otherwise be written as a negative number.
    auto size32 = [&](int offset, int target) {
        std::string text = std::to_string(static_cast<uint32_t>(get32(old, offset)));
        put_text(record, target, kSizeText, text.c_str());
    };
    size32(l.file_size, kFileSize);
    size32(l.comp_file, kCompFile);
    if (l.total >= 0) {
        size32(l.total, kTotalSize);
        size32(l.comp_all, kCompAll);
    } else {
        // The totals start as "0" rather than as empty text, as con_init_recovery leaves them.
        put_text(record, kTotalSize, kSizeText, "0");
        put_text(record, kCompAll, kSizeText, "0");
    }
    if (l.unique_id >= 0) {
        put_text(record, kUniqueId, 20, get_text(old, l.unique_id, 20).c_str());
    }
    // Layouts up to minor 16 hold nine numbers per time, later ones the two words used now. Both
    // end up in the present form.
    zltime op = l.old_times ? from_old_time(old, l.op_start) : get_time(old, l.op_start);
    zltime file = l.old_times ? from_old_time(old, l.file_start) : get_time(old, l.file_start);
    put_time(record, kOpStart, op);
    put_time(record, kFileStart, file);
    put16(record, kAttribute, 4);
    put16(record, kParseMode, get16(old, l.parse_mode));
    put32(record, kJobId, get32(old, l.job));
    put32(record, kRemoteJobId, get32(old, l.remote_job));
    put32(record, kBlockSizeField, get32(old, l.block));
    put32(record, kPosition, get32(old, l.position));
    put32(record, kReserved, get32(old, l.reserved));
    put32(record, kShould, get32(old, l.should));
    put32(record, kCopied, get32(old, l.copied));
    put32(record, kFiltered, 0);
    // Still the old number; con_parse_image renumbers it afterwards for old and current records
    // alike.
    put16(record, kRecoverStatus, get16(old, l.status));
    put_text(record, kApplication, 50, get_text(old, l.application, 50).c_str());
    put_text(record, kInput, kNameText, get_text(old, l.input, 512).c_str());
    put_text(record, kOutput, kNameText, get_text(old, l.output, 512).c_str());
    put_text(record, kTemporary, kNameText, get_text(old, l.temporary, 512).c_str());
    put_text(record, kReport, kNameText, get_text(old, l.report, 512).c_str());
}

// The steps build on each other, so their order counts. Status 9 of minor 10 becomes 12, which is
// above 11 and becomes 13; the last step leaves it there. Status 14 of minor 5 goes to 17, 18 and
// 19. From minor 15 on nothing changes.
int16_t renumber_status(int16_t status, int minor) {
    if (minor < 14 && status > 1) status += 3;
    if (minor < 11 && status > 11) status += 1;
    if (minor < 15 && status > 17) status += 1;
    return status;
}

// `command` is the number that context_file_handler reads back to choose its message. Callers go
// straight on after this call as if it did not come back, so code added behind it must not count
// on being reached.
void fail(int command) {
    check_error(kContextError, 2, command);
}

// The run ends on a context it cannot open, or that does not read whole,
// with the message that says so. A recovery reads its context before the
// context file's handler (which names the failure otherwise) is on the
// event stack; without the message the run ended with none of its own
// ("no files were copied"), and the job engine could not tell a context
// to drop from any other failure.
constexpr int kUnreadableReported = 15;

void fail_unreadable(const ContextState& s, bool opened) {
    // The message is put on the stack here, before the error is raised. The number 15 has no case
    // in context_file_handler, so the handler does not add a second message for the same failure.
    if (opened)
        err_add_error(kZlReadCon);
    else
        err_add_error(kZlOpenCon, s.name.c_str());
    fail(kUnreadableReported);
}

void trace_after_check(ContextState& s) {
    // With trace_after at 3, the calls with 1 or 2 files copied leave here and the one with 3 goes
    // on. The test is "at least", so a count that jumps past the number, as an update may make it
    // do, still starts the trace.
    if (s.trace_after < 0 || s.trace_after > get32(s.record, kCopied)) return;
    if (const char* trace = qual_text(kQualTrace); trace != nullptr) {
        dbg_set_debug_mask_string(trace);
        if (qual_present(kQualTraceWithHold) && !zli_prompts_off()) {
            std::printf("\n\nPress <SPACE>, then <ENTER> to continue operation with trace.\n");
            std::fflush(stdout);
            int c;
            // Characters other than a space are skipped; the end of the input also ends the wait,
            // so a closed stdin does not hang the run.
            while ((c = std::getchar()) != EOF && c != ' ') {
            }
        }
    }
    // Disarmed even when no trace text was given, so this runs once per con_set_trace_after.
    s.trace_after = -1;
}

// The directory part of a path ("" when there is none).
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string home_directory() {
    char buffer[ENV_HOME_DIR_SIZE + 8] = {};
    // Falling back to the current directory is not an error of the run, so what the failed lookup
    // put on the error stack is taken back.
    ErrorStackSaver keep;
    if (!env_get_home_dir(buffer) || buffer[0] == '\0') {
        keep.restore();
        return ".";
    }
    return buffer;
}

}  // namespace

namespace zl {

// ---- Life --------------------------------------------------------------------

void con_init(const char* name) {
    ContextState& s = st();
    // Starts a run from a clean state. The texts are wiped rather than just cleared, because
    // clear() would leave their characters in memory.
    wipe_string(s.command);
    wipe_string(s.over_command);
    s.has_over = false;
    s.buffer.clear();
    s.open = false;
    s.modified = 0;
    s.source_cached = false;
    // Makes the first image of the new run a recovery point again; without it the run would go on
    // with the sync state of the last one.
    s.last_synced_status = -1;
    s.unsynced = false;
    s.keys_loaded = false;
    s.command_scrambled.wipe();
    s.over_scrambled.wipe();
    // Works with the name kept in the twin, so it must not matter whether s.name has changed
    // meanwhile; the old spare is removed either way.
    release_twin(s.twin, true);
    // Without a file there is no name to settle, and the name state stays as it was.
    if (s.buffer_mode) return;
    if (name != nullptr) {
        s.name = name;
        s.name_given = 1;
        s.name_pending = 0;
        new_dbg_str(ZLCF, "con_init() - cf name is %s\n", s.name.c_str());
    } else {
        s.name.clear();
        // With no name given, the choice is put off until get_context_file_name is first asked.
        s.name_pending = 1;
        s.name_given = 0;
        new_dbg_str(ZLCF, "con_init() - no context file determined yet\n");
    }
}

void con_clean() {
    ContextState& s = st();
    release_twin(s.twin, true);
    wipe_string(s.command);
    wipe_string(s.over_command);
    s.has_over = false;
    s.buffer.clear();
    s.buffer.shrink_to_fit();
    s.open = false;
    s.source_cached = false;
}

int get_context_file_name(int* name_type) {
    ContextState& s = st();
    // Leaves *name_type as the caller set it, so callers must initialise it.
    if (s.buffer_mode) return 1;
    // The name type tells make_context_file_name how to treat s.name. Type 1 is used exactly as
    // given, 2 is a file name that gets a version, 3 is a directory for the default name, 4 is a
    // prefix with a directory part, and 0 means no name was found.
    if (!s.name_pending) {
        *name_type = 1;
        return s.name_given;
    }
    s.name_pending = 0;
    // The order of the tests is the order of precedence: a batch run, the prefix qualifier, the
    // file qualifier, then the environment variable.
    if (qual_present(kQualBatch)) {
        std::string dir = binaries_directory();
        if (dir.empty()) {
            err_add_error(kZlNtBatch, "failed to get Zephlane dir registry entry");
            err_add_error(kZlSubmFailed);
            check_error(kEventControl, 0, 0);
        }
        if (dir.back() != '/') dir += '/';
        char text[600];
        // The process id and the time give each batch job a directory of its own;
        // create_recovery_file makes that directory before it creates the file.
        std::snprintf(text, sizeof text, "%sbatch_tmp/zlane_%d_job_%ld/job.cf", dir.c_str(),
                      static_cast<int>(getpid()), static_cast<long>(std::time(nullptr)));
        s.name = text;
        *name_type = 1;
        return 1;
    }
    if (const char* prefix = qual_text(kQualContextFilePrefix);
        prefix != nullptr && *prefix != '\0') {
        // Returns 0 although s.name is set: it is a directory, and the caller must still supply
        // the file name that goes into it.
        if (gf_is_dir(prefix) == 1) {
            s.name = prefix;
            *name_type = 3;
            return 0;
        }
        s.name = prefix;
        *name_type = std::strchr(prefix, '/') != nullptr ? 4 : 2;
        return 1;
    }
    if (qual_present(kQualContextFile)) {
        const char* value = qual_text(kQualContextFile);
        if (value != nullptr && *value != '\0') {
            s.name = value;
            *name_type = 1;
            return 1;
        }
        *name_type = 0;
        return 0;
    }
    if (const char* env = std::getenv("ZLANE_CONTEXT_FILE"); env != nullptr && *env != '\0') {
        s.name = env;
        *name_type = 2;
        return 1;
    }
    *name_type = 0;
    return 0;
}

int make_context_file_name(int* name_type, int* mode) {
    ContextState& s = st();
    new_dbg_str(ZLCF, "con_file() - ENTRY - make_context_file_name()\n");
    int type = 0;
    std::string prefix_dir;
    int named = get_context_file_name(&type);
    // Saved before the next line, which replaces s.name with the default file name.
    if (type == 3) prefix_dir = s.name;
    if (!named) s.name = "zlane_context.dat";
    *name_type = type;
    std::string directory;
    std::string file = s.name;
    switch (type) {
        case 0:
        case 2:
            directory = directory_of(s.name);
            // A bare file name goes to the home directory. One with a directory is split, because
            // the version functions take the two parts apart: "a/b.dat" becomes "a" and "b.dat".
            if (directory.empty()) {
                directory = home_directory();
            } else {
                file = s.name.substr(directory.size() + 1);
            }
            break;
        case 3:
            directory = prefix_dir;
            break;
        case 4:
            // A type 4 name contains a slash, so there is no home directory case here.
            directory = directory_of(s.name);
            file = s.name.substr(directory.size() + 1);
            break;
        case 1:
            *mode |= GF_OPEN_CREATE;
            new_dbg_str(ZLCF,
                        "con_file() - make_context_file_name() - EXIT Success con file name is "
                        "<%s>\n",
                        s.name.c_str());
            return 1;
        default:
            new_dbg_str(
                ZLCF, "con_file() - make_context_file_name() - got unknown name_type <%d>\n", type);
            return 0;
    }
    // Mode 1 reads, and so looks for the newest version that exists; other modes ask for a new
    // one. s.name is replaced only after this has succeeded.
    const char* versioned = *mode == 1
                                ? gf_get_last_version(file.c_str(), directory.c_str())
                                : gf_create_new_version(file.c_str(), directory.c_str(), 0600);
    if (versioned == nullptr) return 0;
    s.name = versioned;
    new_dbg_str(ZLCF,
                "con_file() - make_context_file_name() - EXIT Success con file name is <%s>\n",
                s.name.c_str());
    return 1;
}

void create_recovery_file() {
    ContextState& s = st();
    if (s.buffer_mode) return;
    int type = 0;
    // Not 1, so a new version is asked for. The variable also brings back GF_OPEN_CREATE when the
    // name is to be used as it stands.
    int mode = 0x8c;
    if (!make_context_file_name(&type, &mode)) fail(2);
    // The batch directory is new for this job and would not exist otherwise; it is open to the
    // owner only.
    if (qual_present(kQualBatch)) {
        std::string dir = directory_of(s.name);
        if (!dir.empty() && !gf_make_path(dir.c_str(), 0700)) fail(2);
        mode |= GF_OPEN_CREATE;
    }
    // With the flag set the file is created here. Otherwise it should already stand at the
    // versioned name, and only its presence is checked. It stays empty until write_context_file
    // puts the first image in place.
    if (mode & GF_OPEN_CREATE) {
        int fd =
            ::open(s.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            err_add_system_error(0);
            new_dbg_str(ZLCF, "con_file() - create of %s failed \n", s.name.c_str());
            fail(2);
        }
        // An existing file keeps its old mode through the open, so the rights are set explicitly.
        fchmod(fd, 0600);
        ::close(fd);
    } else if (::access(s.name.c_str(), F_OK) != 0) {
        err_add_system_error(0);
        new_dbg_str(ZLCF, "con_file() - create of %s failed \n", s.name.c_str());
        fail(2);
    }
    s.open = true;
}

void open_recovery_file() {
    ContextState& s = st();
    if (s.buffer_mode) return;
    // Only tests that the file can be opened, so that a missing context is reported as such;
    // read_context_file opens it again for its contents.
    int fd = ::open(s.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        fail_unreadable(s, false);
    }
    ::close(fd);
    s.open = true;
}

void close_context_file() {
    ContextState& s = st();
    // The stream's end is a recovery point: the last image reaches the disk.
    if (s.unsynced && s.twin.live >= 0) fsync(s.twin.live);
    s.unsynced = false;
    // Comes after the flush, since it closes the descriptor the flush needs. The spare is removed
    // and the context file itself stays.
    release_twin(s.twin, true);
    s.open = false;
}

// The part of the image after the record: the three lengths, the
// scrambled command lines, the working directory and the padding.
static std::string image_tail(ContextState& s) {
    load_keys(s);
    const std::string& cmd = scrambled_once(s.command_scrambled, s.command, s.command_key);
    // Without an overriding command the reference is bound to an empty temporary, which lives as
    // long as the reference does.
    const std::string& over_scrambled =
        s.has_over ? scrambled_once(s.over_scrambled, s.over_command, s.over_key) : std::string();
    std::string tail;
    tail.reserve(6 + cmd.size() + over_scrambled.size() + s.cwd.size() + 3);
    // The lengths are 16 bits wide, so each text must stay below 65536 bytes. One of 40000 is
    // stored as the bit pattern of -25536, and con_parse_image reads it back as 40000 through
    // uint16_t.
    unsigned char lengths[6];
    put16(lengths, 0, static_cast<int16_t>(cmd.size()));
    put16(lengths, 2, static_cast<int16_t>(over_scrambled.size()));
    put16(lengths, 4, static_cast<int16_t>(s.cwd.size()));
    tail.append(reinterpret_cast<char*>(lengths), 6);
    tail += cmd;
    tail += over_scrambled;
    tail += s.cwd;
    // The current layout is recognised by these three bytes as well: con_parse_image counts them
    // in the length it requires.
    tail.append(3, '\0');
    return tail;
}

static std::string whole_image(const unsigned char* record, const std::string& tail) {
    std::string image;
    image.reserve(kImageHead + kRecoverRecordSize + tail.size());
    unsigned char head[kImageHead];
    // The version, 0 and 46, as the four bytes 00 00 2E 00. con_parse_image chooses the layout by
    // it, so a change to the record's offsets needs a new number here and a row in kOldLayouts.
    put16(head, 0, 0);
    put16(head, 2, 46);
    image.append(reinterpret_cast<char*>(head), kImageHead);
    image.append(reinterpret_cast<const char*>(record), kRecoverRecordSize);
    image += tail;
    return image;
}

std::string con_build_image() {
    ContextState& s = st();
    std::string tail = image_tail(s);
    std::string image = whole_image(s.record, tail);
    wipe_string(tail);
    return image;
}

void write_context_file() {
    ContextState& s = st();
    // No file is touched in this mode; the caller fetches the image with con_get_context_buffer
    // and con_get_context_len.
    if (s.buffer_mode) {
        std::string image = con_build_image();
        s.buffer.assign(image.begin(), image.end());
        wipe_string(image);
        return;
    }
    if (s.name.empty()) fail(5);
    int16_t status = get16(s.record, kRecoverStatus);
    // Decided before the write, because it chooses the way the image is written as well as whether
    // it is flushed.
    bool sync = at_recovery_point(s, status);
    bool written = false;
    std::string tail = image_tail(s);
    // The order of the tests matters. A write that must be synced needs the spare, since a patch
    // is not flushed. After a change of name the twin still points to the old file, which must not
    // be patched. Only then may patch_record try, and when it declines, the whole image is built.
    if (sync || s.twin.name != s.name || !patch_record(s.twin, s.record, tail, &written)) {
        std::string image = whole_image(s.record, tail);
        written = replace_image(s, image, sync);
        wipe_string(image);
    }
    wipe_string(tail);
    // Covers both ways of failing: replace_image returned false, or patch_record took the job but
    // its write failed.
    if (!written) {
        err_add_system_error(0);
        fail(5);
    }
    // Noted only after success, so a flush that failed is not counted as one.
    if (sync) {
        s.last_synced_status = status;
        s.last_sync = std::chrono::steady_clock::now();
    }
    // A rewrite that found nothing to change also sets this after an unsynced write; at worst it
    // costs one fsync in close_context_file.
    s.unsynced = !sync;
    s.open = true;
}

// Checks everything before it changes anything: the record is built in a local array, and s is
// first touched once the full length is known to be there. A refused image therefore leaves the
// present context as it was.
bool con_parse_image(const unsigned char* data, size_t length) {
    ContextState& s = st();
    if (length < 4) return false;
    int major = get16(data, 0);
    int minor = get16(data, 2);
    const OldLayout* layout = old_layout(major, minor);
    // Only the current version and the older layouts are read.
    if (layout == nullptr && !(major == 0 && minor == 46)) return false;
    size_t record_size = layout != nullptr ? static_cast<size_t>(layout->size) : kRecoverRecordSize;
    // The three lengths must lie within the data before they are read. Old records differ in size,
    // so the test uses the size of the layout found.
    if (length < 4 + record_size + 6) return false;
    unsigned char record[kRecoverRecordSize];
    if (layout != nullptr) {
        convert_old(*layout, data + 4, record);
    } else {
        std::memcpy(record, data + 4, kRecoverRecordSize);
    }
    if (major == 0)
        put16(record, kRecoverStatus, renumber_status(get16(record, kRecoverStatus), minor));
    const unsigned char* tail = data + 4 + record_size;
    // get16 is signed; without the cast a text of 40000 bytes would count as a negative length.
    int c = static_cast<uint16_t>(get16(tail, 0));
    int o = static_cast<uint16_t>(get16(tail, 2));
    int w = static_cast<uint16_t>(get16(tail, 4));
    // The current layout ends with three bytes of padding.
    size_t needed =
        4 + record_size + 6 + static_cast<size_t>(c) + o + w + (layout == nullptr ? 3 : 0);
    // With a record of 33148 bytes, a command of 100, no overriding command and a directory of 20,
    // the current layout needs 4 + 33148 + 6 + 100 + 0 + 20 + 3 = 33281 bytes.
    if (length < needed) return false;
    std::memcpy(s.record, record, kRecoverRecordSize);
    s.version_major = major;
    s.version_minor = minor;
    const unsigned char* text = tail + 6;
    wipe_string(s.command);
    // The commands below cannot be read without the keys, and a recovery may parse an image before
    // it has built one.
    load_keys(s);
    s.command = unscrambled(text, static_cast<size_t>(c), s.command_key);
    // The file has no flag of its own, so an overriding command that was set but empty reads back
    // as none.
    s.has_over = o > 0;
    wipe_string(s.over_command);
    if (s.has_over) s.over_command = unscrambled(text + c, static_cast<size_t>(o), s.over_key);
    s.cwd.assign(reinterpret_cast<const char*>(text + c + o), static_cast<size_t>(w));
    if (layout != nullptr && minor < 16) {
        // Older records carry no unique id: the operation gets a new one.
        m_force_my_unique_id(nullptr);
        // Must follow the copy into s.record, as it writes the new id there.
        con_set_unique_id();
    } else {
        // A resumed operation goes on under the id it was started with; an empty id is passed as
        // null.
        std::string id = get_text(s.record, kUniqueId, 20);
        m_force_my_unique_id(id.empty() ? nullptr : id.c_str());
    }
    s.source_cached = false;
    return true;
}

void read_context_file() {
    ContextState& s = st();
    std::vector<unsigned char> data;
    int fd = ::open(s.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        fail_unreadable(s, false);
    }
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            err_add_system_error(0);
            ::close(fd);
            fail_unreadable(s, true);
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
        // The three lengths are 16 bits each, so no valid image is longer than this. Reading on
        // would only take in the rest of a file that is not a context.
        if (data.size() > 4 + kRecoverRecordSize + 6 + 3 * 65536 + 3) break;
    }
    ::close(fd);
    // Shorter than its record and the lengths it gives (cut short by a
    // crash of the machine, or by hand): not a context to resume from.
    if (data.size() < 4 || !con_parse_image(data.data(), data.size())) {
        // The raw image holds the scrambled commands, so the copy is wiped on the failing way as
        // well, before the error is raised.
        wipe_bytes(data.data(), data.size());
        fail_unreadable(s, true);
    }
    wipe_bytes(data.data(), data.size());
}

void read_context_buffer(const unsigned char* buffer, int length) {
    ContextState& s = st();
    // The numbers 14 and 6 choose the message in context_file_handler: no buffer at all, or one
    // that does not read as a context.
    if (buffer == nullptr || length <= 0) fail(14);
    if (!con_parse_image(buffer, static_cast<size_t>(length))) fail(6);
    // Kept only after the parse has succeeded, so the buffer and the record describe the same
    // context.
    s.buffer.assign(buffer, buffer + length);
}

void retreive_recovery_data(const unsigned char* buffer, int length) {
    new_dbg_str(ZLCF, "retreive_recovery_data() \n");
    if (st().buffer_mode) {
        read_context_buffer(buffer, length);
        return;
    }
    int type = 0;
    // Mode 1 makes make_context_file_name pick the newest existing version instead of creating
    // one. The name has to be settled before the two calls below, which both use s.name.
    int mode = 1;
    if (!make_context_file_name(&type, &mode)) fail(1);
    open_recovery_file();
    read_context_file();
}

void delete_context_file(int mode) {
    ContextState& s = st();
    if (s.buffer_mode || s.name.empty()) return;
    // Mode 1 deletes only after a complete run, so one that stopped part way keeps the context it
    // is to be resumed from. It also keeps the file when prompts are off. Other modes delete
    // whatever the status is.
    if (mode == 1 && (get16(s.record, kRecoverStatus) != kRsComplete || zli_prompts_off())) return;
    release_twin(s.twin, true);
    // A file that is already gone counts as deleted.
    if (::unlink(s.name.c_str()) != 0 && errno != ENOENT) {
        err_add_system_error(0);
        fail(10);
    }
    s.open = false;
    new_dbg_str(ZLCF, "delete_context_file(): deleted %s \n", s.name.c_str());
}

int dump_context_file() {
    ContextState& s = st();
    int type = 0;
    int mode = 1;
    if (!make_context_file_name(&type, &mode)) return -1;
    open_recovery_file();
    read_context_file();
    auto shown_command = [](const std::string& standard) -> std::string {
        char* command = std_acc_standard_to_command(standard.c_str(), STD_OS_NT);
        if (command == nullptr) return {};
        // The text is copied before cv_free releases the command it was made from.
        std::string text = zl_hidden(command);
        cv_free(&command);
        return text;
    };
    std::string command = shown_command(s.command);
    // An empty result for a command that is not empty means that the conversion failed, not that
    // there was nothing to show.
    if (command.empty() && !s.command.empty()) {
        err_add_error(kZlUnexp, "con_file", __LINE__);
        close_context_file();
        return -1;
    }
    char time_text[ZL_ASCII_SIZE] = {};
    std::printf(" Zephlane context file <%s> contents :\n", s.name.c_str());
    std::printf(" %s\n", std::string(77, '-').c_str());
    std::printf(" This context file version - %d.%d \n", s.version_major, s.version_minor);
    std::printf(" Unique ID - %s \n", get_text(s.record, kUniqueId, 20).c_str());
    std::printf(" Job ID - <%d> \n", get32(s.record, kJobId));
    std::printf(" Remote Job ID - <%d> \n", get32(s.record, kRemoteJobId));
    std::printf(" Context file attribute - %d \n", get16(s.record, kAttribute));
    std::printf(" Command line - %s \n", command.c_str());
    if (s.has_over)
        std::printf(" Overriding command line - %s \n", shown_command(s.over_command).c_str());
    std::printf(" Local CWD - %s \n", s.cwd.c_str());
    std::printf(" Current input file name: - %s \n", con_source_name().c_str());
    std::printf(" Current output file name: - %s \n", con_dest_name().c_str());
    std::printf(" Current temporary output file name: - %s \n", con_temp_name().c_str());
    std::printf(" Current report file name: - %s \n",
                get_text(s.record, kReport, kNameText).c_str());
    zltime op = get_time(s.record, kOpStart);
    conv_zephlane_to_ascii(&op, time_text);
    std::printf(" Operation started at: %s", time_text);
    zltime file = get_time(s.record, kFileStart);
    conv_zephlane_to_ascii(&file, time_text);
    std::printf(" Transfer started at: %s", time_text);
    std::printf(" Position - %d \n", get32(s.record, kPosition));
    std::printf(" File_size - %s \n", get_text(s.record, kFileSize, kSizeText).c_str());
    std::printf(" Total Files size - %s \n", get_text(s.record, kTotalSize, kSizeText).c_str());
    std::printf(" Accumulated compressed size for current file - %s \n",
                get_text(s.record, kCompFile, kSizeText).c_str());
    std::printf(" Accumulated compressed size for all files - %s \n",
                get_text(s.record, kCompAll, kSizeText).c_str());
    std::printf(" Number of files that should have been copied  - %d \n", get32(s.record, kShould));
    std::printf(" Number of files actually copied - %d \n", get32(s.record, kCopied));
    std::printf(" Recover_status - %d \n", get16(s.record, kRecoverStatus));
    std::fflush(stdout);
    close_context_file();
    return 1;
}

int context_file_handler() {
    new_dbg_str(ZLCF, "in context_file_handler() \n");
    int status = 0;
    int command = 0;
    // Gives back the number that was passed to fail(); a number without a case below adds no
    // message.
    err_get_last_status(kContextError, &status, &command);
    std::string name = st().name;
    switch (command) {
        case 1:
            err_add_error(kZlNoConFile);
            break;
        case 2:
            err_add_error(kZlCreateCon, name.c_str());
            break;
        case 3:
            err_add_error(kZlOpenCon, name.c_str());
            break;
        case 4:
            err_add_error(kZlSeekCon);
            break;
        case 5:
            err_add_error(kZlWriteCon);
            break;
        case 6:
            err_add_error(kZlReadCon);
            break;
        case 13:
            err_add_error(kZlFormatCon, name.c_str());
            break;
        case 14:
            err_add_error(kZlNoConBuf);
            break;
        default:
            break;
    }
    // Flushes and releases the files after the message is chosen. The context file stays at its
    // name, so the run can be resumed from it.
    close_context_file();
    new_dbg_str(ZLCF, "leaving context_file_handler() \n");
    return 1;
}

void con_init_recovery(const char* command_line, int parse_mode, int job_id) {
    ContextState& s = st();
    new_dbg_str(ZLCF,
                "con_file() - init_recovery . recover rec - %d int - %d short - %d long - %d()\n",
                kRecoverRecordSize, 4, 2, 4);
    // The mode is settled before create_recovery_file, which leaves at once in buffer mode.
    // Without any of these qualifiers the mode set earlier stays.
    if (qual_present(kQualContextFile)) {
        s.buffer_mode = 0;
    } else if (cli_true_present(kQualContextFile, 'Q', nullptr)) {
        s.buffer_mode = 1;  // given in its negated form
    }
    if (qual_present(kQualProbe)) s.buffer_mode = 1;
    create_recovery_file();
    s.command = command_line != nullptr ? command_line : "";
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd) != nullptr) s.cwd = cwd;
    // Fields not set below must start as zero, and con_set_unique_id must come later because this
    // would erase the id.
    std::memset(s.record, 0, kRecoverRecordSize);
    put16(s.record, kAttribute, 4);
    put16(s.record, kParseMode, static_cast<int16_t>(parse_mode));
    put_text(s.record, kApplication, 50, m_text(kLocalApplication));
    zltime now{};
    get_system_time(&now);
    put_time(s.record, kOpStart, now);
    put16(s.record, kRecoverStatus, 0);
    put32(s.record, kBlockSizeField, kBlock);
    put32(s.record, kJobId, job_id);
    // The value -1 stands until another record brings the partner's job id.
    put32(s.record, kRemoteJobId, -1);
    for (int offset : {static_cast<int>(kFileSize), static_cast<int>(kTotalSize),
                       static_cast<int>(kCompFile), static_cast<int>(kCompAll)})
        put_text(s.record, offset, kSizeText, "0");
    s.source_cached = false;
    con_set_unique_id();
    // After con_init this is the first image of the run, so it is flushed to disk.
    write_context_file();
}

// ---- Accessors -----------------------------------------------------------------

void con_set_cmd_line(const char* text, int length) {
    ContextState& s = st();
    // Wiped first, because an assignment may release the old storage without clearing it.
    wipe_string(s.command);
    // The length is an upper bound and the text may end earlier, so it need not end in a zero
    // byte.
    s.command =
        text != nullptr ? std::string(text, strnlen(text, static_cast<size_t>(length))) : "";
}

void con_set_over_cmd_line(const char* text, int length) {
    ContextState& s = st();
    wipe_string(s.over_command);
    // Set for an empty text as well; only null means that there is no overriding command.
    s.has_over = text != nullptr;
    s.over_command =
        text != nullptr ? std::string(text, strnlen(text, static_cast<size_t>(length))) : "";
}

std::string con_get_recover_command() {
    return st().command;
}

std::string con_get_over_command() {
    return st().has_over ? st().over_command : std::string();
}

int con_get_cmd_line_length() {
    return static_cast<int>(st().command.size());
}

int con_get_over_cmd_line_length() {
    return st().has_over ? static_cast<int>(st().over_command.size()) : 0;
}

std::string con_get_local_cwd() {
    return st().cwd;
}

void con_set_original_start_time(const zltime* time) {
    if (time != nullptr) put_time(st().record, kOpStart, *time);
}

void con_get_original_start_time(zltime* time) {
    if (time != nullptr) *time = get_time(st().record, kOpStart);
}

void con_set_current_start_time(const zltime* time) {
    if (time != nullptr) put_time(st().record, kFileStart, *time);
}

void con_get_current_start_time(zltime* time) {
    if (time != nullptr) *time = get_time(st().record, kFileStart);
}

void con_set_file_size(const char* text) {
    put_text(st().record, kFileSize, kSizeText, text != nullptr ? text : "0");
}

std::string con_get_file_size() {
    return get_text(st().record, kFileSize, kSizeText);
}

void con_set_position(int position) {
    new_dbg_str(ZLCF, "con_set_position() - position set to %d\n", position);
    // Changes the record in memory, like the other setters here; the value reaches the file with
    // the next write_context_file.
    put32(st().record, kPosition, position);
}

int con_get_position() {
    return get32(st().record, kPosition);
}

void con_inc_num_files_should_have() {
    put32(st().record, kShould, get32(st().record, kShould) + 1);
}

void con_dec_num_files_should_have() {
    put32(st().record, kShould, get32(st().record, kShould) - 1);
}

void con_num_files_should_have(int count) {
    put32(st().record, kShould, count);
}

int con_get_num_files_should_have() {
    return get32(st().record, kShould);
}

void con_inc_num_files_copied() {
    ContextState& s = st();
    put32(s.record, kCopied, get32(s.record, kCopied) + 1);
    // The compressed size belongs to the current file, so it starts again at "0" for the next one.
    put_text(s.record, kCompFile, kSizeText, "0");
    trace_after_check(s);
}

int con_get_num_files_copied() {
    return get32(st().record, kCopied);
}

void con_inc_num_files_filtered() {
    put32(st().record, kFiltered, get32(st().record, kFiltered) + 1);
}

int con_get_num_files_filtered() {
    return get32(st().record, kFiltered);
}

// Sets the progress back to the start of the files. The commands, the start time, the ids and the
// report name stay, because it is still the same operation.
void con_restart() {
    ContextState& s = st();
    put16(s.record, kRecoverStatus, kRsStarted);
    put32(s.record, kPosition, 0);
    put32(s.record, kShould, 0);
    put32(s.record, kCopied, 0);
    put32(s.record, kFiltered, 0);
    for (int offset : {kFileSize, kTotalSize, kCompFile, kCompAll})
        put_text(s.record, offset, kSizeText, "0");
    for (int offset : {kInput, kOutput, kTemporary}) put_text(s.record, offset, kNameText, "");
    s.source_cached = false;
    s.source_link.clear();
}

void con_file_done() {
    // This clears the compressed size but not the file size, so the next line can still add it: a
    // total of "1000" and a file of "250" give "1250".
    con_inc_num_files_copied();
    con_add_total_file_size(con_get_file_size().c_str());
}

void con_reset_compressed_size() {
    put_text(st().record, kCompFile, kSizeText, "0");
}

void con_add_compressed_size(const char* text) {
    ContextState& s = st();
    std::string sum = add_counts(get_text(s.record, kCompFile, kSizeText), text);
    put_text(s.record, kCompFile, kSizeText, sum.c_str());
}

std::string con_get_compressed_size() {
    return get_text(st().record, kCompFile, kSizeText);
}

void con_add_total_file_size(const char* text) {
    ContextState& s = st();
    std::string sum = add_counts(get_text(s.record, kTotalSize, kSizeText), text);
    put_text(s.record, kTotalSize, kSizeText, sum.c_str());
}

std::string con_get_total_file_size() {
    return get_text(st().record, kTotalSize, kSizeText);
}

void con_set_source_filename(const char* name) {
    ContextState& s = st();
    put_text(s.record, kInput, kNameText, to_record_form(name).c_str());
    // Keeps the name as the caller wrote it, so con_source_name can return it without a conversion
    // there and back.
    s.source_cache = name != nullptr ? name : "";
    s.source_cached = true;
}

void con_set_dest_filename(const char* name) {
    put_text(st().record, kOutput, kNameText, to_record_form(name).c_str());
}

void con_set_temporary_dest_filename(const char* name) {
    put_text(st().record, kTemporary, kNameText, to_record_form(name).c_str());
}

std::string con_source_name() {
    ContextState& s = st();
    if (s.source_cached) return s.source_cache;
    return from_record_form(get_text(s.record, kInput, kNameText));
}

std::string con_dest_name() {
    return from_record_form(get_text(st().record, kOutput, kNameText));
}

std::string con_temp_name() {
    return from_record_form(get_text(st().record, kTemporary, kNameText));
}

void con_set_report_filename(const char* name) {
    // Stored as given, without the standard form that the other three names get, and read back the
    // same way. A null name clears the field.
    put_text(st().record, kReport, kNameText, name);
}

std::string con_get_report_filename() {
    return get_text(st().record, kReport, kNameText);
}

void con_set_source_link(const char* text) {
    st().source_link = text != nullptr ? text : "";
}

std::string con_get_source_link() {
    return st().source_link;
}

void con_set_recover_status(int status) {
    new_dbg_str(ZLCF, "in con_set_recover_status(), status %d \n", status);
    // The record holds 16 bits, so the status must fit into them.
    put16(st().record, kRecoverStatus, static_cast<int16_t>(status));
    st().modified = 1;
}

int16_t con_get_recover_status() {
    return get16(st().record, kRecoverStatus);
}

int16_t con_get_parse_mode() {
    return get16(st().record, kParseMode);
}

int con_is_modified() {
    return st().modified;
}

void con_set_con_file_name(const char* name) {
    ContextState& s = st();
    // Only the name changes here; the next write_context_file sees that the twin belongs to
    // another name and sets up a new pair.
    s.name = name != nullptr ? name : "";
}

std::string con_full_name() {
    ContextState& s = st();
    if (s.buffer_mode || s.name.empty()) return {};
    std::vector<char> full(kNameText);
    // When the path cannot be expanded, the name as it stands is better than none. In buffer mode
    // the result is empty, since there is no file.
    if (!gf_expand_full_path(s.name.c_str(), full.data(), kNameText)) return s.name;
    return full.data();
}

std::string con_get_cf_name() {
    return con_full_name();
}

void con_set_context_buffer_flag(int flag) {
    new_dbg_str(ZLCF, "in con_set_context_buffer_flag() %d\n", flag);
    st().buffer_mode = flag;
}

bool con_in_buffer_mode() {
    return st().buffer_mode != 0;
}

const unsigned char* con_get_context_buffer() {
    ContextState& s = st();
    // The pointer goes to the state's own storage and holds until the buffer is built, read or
    // cleared again.
    return s.buffer.empty() ? nullptr : s.buffer.data();
}

int con_get_context_len() {
    return static_cast<int>(st().buffer.size());
}

void con_set_unique_id() {
    m_set_my_unique_id();
    // Only the first 16 characters are kept; put_text fills the rest of the 20 bytes with zeros.
    put_text(st().record, kUniqueId, 20, std::string(m_get_my_unique_id()).substr(0, 16).c_str());
}

int con_get_version_major() {
    return st().version_major;
}

int con_get_version_minor() {
    return st().version_minor;
}

void con_set_trace_after(int count) {
    st().trace_after = count;
}

int con_get_job_id() {
    return get32(st().record, kJobId);
}

// ---- The record and its message forms ----------------------------------------------

const unsigned char* con_record() {
    // Points to the live record, so later setters show through it; copy the bytes to keep a fixed
    // state.
    return st().record;
}

void con_set_recover_vars(const unsigned char* record) {
    ContextState& s = st();
    // Needs a full record in the Offset layout, which is the form con_received_record gives. The
    // source name may have changed with it, so the cached one is dropped.
    std::memcpy(s.record, record, kRecoverRecordSize);
    s.source_cached = false;
}

void con_pack_recover_record(unsigned char* packed) {
    ContextState& s = st();
    // The target must have room for kPackedSize, 33066 + 8192 = 41258 bytes. Clearing it gives
    // defined values to the parts that are not filled, the first 20 bytes and the two between the
    // attribute and the position.
    std::memset(packed, 0, kPackedSize);
    std::memcpy(packed + kPkFileSize, s.record + kFileSize, kSizeText);
    std::memcpy(packed + kPkTotal, s.record + kTotalSize, kSizeText);
    std::memcpy(packed + kPkCompFile, s.record + kCompFile, kSizeText);
    std::memcpy(packed + kPkCompAll, s.record + kCompAll, kSizeText);
    put16(packed, kPkAttribute, get16(s.record, kAttribute));
    put32(packed, kPkPosition, get32(s.record, kPosition));
    put32(packed, kPkShould, get32(s.record, kShould));
    put32(packed, kPkCopied, get32(s.record, kCopied));
    put32(packed, kPkFiltered, get32(s.record, kFiltered));
    put16(packed, kPkStatus, get16(s.record, kRecoverStatus));
    std::memcpy(packed + kPkInput, s.record + kInput, kNameText);
    std::memcpy(packed + kPkOutput, s.record + kOutput, kNameText);
    std::memcpy(packed + kPkTemporary, s.record + kTemporary, kNameText);
    std::memcpy(packed + kPkReport, s.record + kReport, kNameText);
    put_text(packed, kPkLink, kNameText, s.source_link.c_str());
}

void con_unpack_recover_record(const unsigned char* packed) {
    ContextState& s = st();
    std::memcpy(s.record + kFileSize, packed + kPkFileSize, kSizeText);
    std::memcpy(s.record + kCompFile, packed + kPkCompFile, kSizeText);
    put32(s.record, kPosition, get32(packed, kPkPosition));
    put32(s.record, kShould, get32(packed, kPkShould));
    // A partner with this feature sends the totals. For others the total is worked out here, when
    // a file is done and the count has risen. With 4 files copied, a total of "1000" and an update
    // of "250" with 5 copied, it becomes "1250"; the same update again finds 5 against 5 and adds
    // nothing.
    if (m_partner_has_feature(kFeatBigFiles)) {
        std::memcpy(s.record + kTotalSize, packed + kPkTotal, kSizeText);
        std::memcpy(s.record + kCompAll, packed + kPkCompAll, kSizeText);
    } else if (get16(packed, kPkStatus) == kRsFileDone &&
               get32(packed, kPkCopied) > get32(s.record, kCopied)) {
        con_add_total_file_size(get_text(s.record, kFileSize, kSizeText).c_str());
    }
    // Must stay below the test above, which compares the new count with the old one. In the same
    // way the file size has to be copied before that test, as it is the amount added.
    put32(s.record, kCopied, get32(packed, kPkCopied));
    put32(s.record, kFiltered, get32(packed, kPkFiltered));
    put16(s.record, kRecoverStatus, get16(packed, kPkStatus));
    std::memcpy(s.record + kInput, packed + kPkInput, kNameText);
    s.source_cached = false;
    std::memcpy(s.record + kOutput, packed + kPkOutput, kNameText);
    std::memcpy(s.record + kTemporary, packed + kPkTemporary, kNameText);
    std::memcpy(s.record + kReport, packed + kPkReport, kNameText);
    s.source_link = get_text(packed, kPkLink, kNameText);
    // Comes last, because it looks at the new count of copied files.
    trace_after_check(s);
}

namespace {

void add_size_field(int text_field, int number_field, const unsigned char* record, int offset) {
    std::string text = get_text(record, offset, kSizeText);
    // The partner's feature decides the form, so both ends must test the same one: decimal text in
    // text_field, or a number in number_field that carries the low 32 bits of the size.
    if (m_partner_has_feature(kFeatBigFiles)) {
        gm_add_str_to_message(text_field, text.c_str());
    } else {
        add_large_number(number_field, static_cast<uint32_t>(std::atol(text.c_str())), 0);
    }
}

// The counterpart of add_size_field; both forms end up as decimal text at `offset`. It returns
// false when the field cannot be read, and the callers then give up the whole message.
bool read_size_field(int text_field, int number_field, unsigned char* record, int offset) {
    if (m_partner_has_feature(kFeatBigFiles)) {
        const char* text = nullptr;
        if (!gm_get_str_param(text_field, &text)) return false;
        put_text(record, offset, kSizeText, text != nullptr ? text : "0");
        return true;
    }
    gf_stamp stamp{};
    if (!get_gfs_from_message(number_field, &stamp)) return false;
    put_text(record, offset, kSizeText, std::to_string(stamp.low).c_str());
    return true;
}

void add_time_field(int field, const zltime& value) {
    if (m_partner_has_feature(kFeatNewTime)) {
        add_time(field, &value);
    } else {
        zltime_old old{};
        conv_zephlane_new_to_old(&value, &old);
        gm_init_struct(field, 0);
        const int32_t* fields = &old.tm_sec;
        // An older partner expects the time as a structure of nine numbers in the order of
        // zltime_old, which is again walked as an array from tm_sec on.
        for (int i = 0; i < 9; ++i) gm_add_int_to_message(i, fields[i]);
        gm_close_struct();
    }
}

bool read_time_field(int field, zltime* value) {
    if (m_partner_has_feature(kFeatNewTime)) return get_zltime_from_message(field, value) != 0;
    zltime_old old{};
    if (!get_zltime_old_from_message(field, &old)) return false;
    return conv_zephlane_old_to_new(value, &old) != 0;
}

// Turns the int result of a message getter into a bool. T is deduced from both arguments, so the
// variable must have exactly the type that the getter writes.
template <typename T>
bool take(int (*getter)(int, T*), int field, T* out) {
    return getter(field, out) != 0;
}

}  // namespace

void con_add_recover_record_to_message() {
    const unsigned char* r = st().record;
    // The first argument is the field number that con_get_recover_record_from_message looks for.
    // The numbers do not follow the order of the record, so a change must be made in both
    // functions.
    gm_add_short_to_message(1, get16(r, kAttribute));
    add_size_field(24, 2, r, kFileSize);
    add_size_field(3, 3, r, kCompFile);
    add_size_field(22, 22, r, kTotalSize);
    add_size_field(23, 23, r, kCompAll);
    add_time_field(4, get_time(r, kOpStart));
    add_time_field(5, get_time(r, kFileStart));
    gm_add_short_to_message(6, get16(r, kParseMode));
    gm_add_int_to_message(17, get32(r, kJobId));
    gm_add_int_to_message(18, get32(r, kRemoteJobId));
    gm_add_long_to_message(7, get32(r, kBlockSizeField));
    gm_add_long_to_message(8, get32(r, kPosition));
    gm_add_long_to_message(9, get32(r, kReserved));
    gm_add_long_to_message(10, get32(r, kShould));
    gm_add_long_to_message(11, get32(r, kCopied));
    gm_add_long_to_message(20, get32(r, kFiltered));
    gm_add_short_to_message(12, get16(r, kRecoverStatus));
    gm_add_str_to_message(19, get_text(r, kApplication, 50).c_str());
    gm_add_str_to_message(13, get_text(r, kInput, kNameText).c_str());
    gm_add_str_to_message(14, get_text(r, kOutput, kNameText).c_str());
    gm_add_str_to_message(15, get_text(r, kTemporary, kNameText).c_str());
    gm_add_str_to_message(16, get_text(r, kReport, kNameText).c_str());
}

int con_get_recover_record_from_message() {
    unsigned char* r = st().staged;
    // Cleared so that nothing of an earlier message remains. The message carries no unique id, and
    // that field stays empty.
    std::memset(r, 0, kRecoverRecordSize);
    int16_t s16 = 0;
    int32_t v = 0;
    zltime t{};
    if (!take(gm_get_short_param, 1, &s16)) return 0;
    put16(r, kAttribute, s16);
    if (!read_size_field(24, 2, r, kFileSize) || !read_size_field(3, 3, r, kCompFile)) return 0;
    // A partner without the totals is not asked for them, as a missing field would fail the whole
    // record; "0" stands in for them.
    if (m_partner_has_feature(kFeatTotalBytes)) {
        if (!read_size_field(22, 22, r, kTotalSize) || !read_size_field(23, 23, r, kCompAll))
            return 0;
    } else {
        put_text(r, kTotalSize, kSizeText, "0");
        put_text(r, kCompAll, kSizeText, "0");
    }
    if (!read_time_field(4, &t)) return 0;
    put_time(r, kOpStart, t);
    if (!read_time_field(5, &t)) return 0;
    put_time(r, kFileStart, t);
    if (!take(gm_get_short_param, 6, &s16)) return 0;
    put16(r, kParseMode, s16);
    if (!take(gm_get_int_param, 17, &v)) return 0;
    put32(r, kJobId, v);
    if (!take(gm_get_int_param, 18, &v)) return 0;
    put32(r, kRemoteJobId, v);
    // Pairs of message field and record offset; these fields are read alike, and the first that is
    // missing ends the function with 0.
    const int longs[][2] = {{7, kBlockSizeField}, {8, kPosition}, {9, kReserved},
                            {10, kShould},        {11, kCopied},  {20, kFiltered}};
    for (const auto& field : longs) {
        if (!take(gm_get_long_param, field[0], &v)) return 0;
        put32(r, field[1], v);
    }
    if (!take(gm_get_short_param, 12, &s16)) return 0;
    // Older partners use lower status numbers, which are raised here step by step, each test
    // seeing the result of the one before. Without the first two features, 9 becomes 12 and then
    // 13.
    if (!m_partner_has_feature(kFeatPreCommands) && s16 > 1) s16 += 3;
    if (!m_partner_has_feature(kFeatText) && s16 > 11) s16 += 1;
    if (!m_partner_has_feature(kFeatPostOrder) && s16 > 18) s16 += 1;
    put16(r, kRecoverStatus, s16);
    const int texts[][3] = {{19, kApplication, 50},
                            {13, kInput, kNameText},
                            {14, kOutput, kNameText},
                            {15, kTemporary, kNameText},
                            {16, kReport, kNameText}};
    for (const auto& field : texts) {
        const char* text = nullptr;
        if (!gm_get_str_param(field[0], &text)) return 0;
        put_text(r, field[1], field[2], text);
    }
    return 1;
}

const unsigned char* con_received_record() {
    return st().staged;
}

void con_add_update_to_message() {
    const unsigned char* r = st().record;
    gm_add_short_to_message(0, get16(r, kAttribute));
    add_size_field(1, 1, r, kFileSize);
    add_size_field(2, 2, r, kCompFile);
    add_size_field(13, 13, r, kTotalSize);
    add_size_field(14, 14, r, kCompAll);
    gm_add_long_to_message(3, get32(r, kPosition));
    gm_add_long_to_message(4, get32(r, kShould));
    gm_add_long_to_message(5, get32(r, kCopied));
    gm_add_long_to_message(12, get32(r, kFiltered));
    int16_t status = get16(r, kRecoverStatus);
    // The partner gets the lower numbers it knows. Without kFeatText and kFeatPreCommands, 13
    // becomes 12 and then 9, which con_get_update_from_message turns back into 12 and 13. The
    // tests work on the changed value, so their order is part of the result.
    if (!m_partner_has_feature(kFeatText) && status > 11) status -= 1;
    if (!m_partner_has_feature(kFeatPreCommands) && status > 4) status -= 3;
    if (!m_partner_has_feature(kFeatPostOrder) && status > 18) status -= 1;
    gm_add_short_to_message(6, status);
    gm_add_str_to_message(7, get_text(r, kInput, kNameText).c_str());
    gm_add_str_to_message(8, get_text(r, kOutput, kNameText).c_str());
    gm_add_str_to_message(9, get_text(r, kTemporary, kNameText).c_str());
    gm_add_str_to_message(10, get_text(r, kReport, kNameText).c_str());
    gm_add_str_to_message(11, st().source_link.c_str());
}

int con_get_update_from_message() {
    unsigned char* p = st().received_update;
    // Filled apart from the record, which changes only when con_unpack_recover_record is given
    // this update. When 0 is returned the contents are incomplete and must not be unpacked.
    std::memset(p, 0, kPackedSize);
    int16_t s16 = 0;
    int32_t v = 0;
    if (!take(gm_get_short_param, 0, &s16)) return 0;
    put16(p, kPkAttribute, s16);
    if (!read_size_field(1, 1, p, kPkFileSize) || !read_size_field(2, 2, p, kPkCompFile)) return 0;
    // Without the feature the two totals stay zero here; con_unpack_recover_record tests the same
    // feature and does not read them then.
    if (m_partner_has_feature(kFeatBigFiles)) {
        if (!read_size_field(13, 13, p, kPkTotal) || !read_size_field(14, 14, p, kPkCompAll))
            return 0;
    }
    const int longs[][2] = {{3, kPkPosition}, {4, kPkShould}, {5, kPkCopied}, {12, kPkFiltered}};
    for (const auto& field : longs) {
        if (!take(gm_get_long_param, field[0], &v)) return 0;
        put32(p, field[1], v);
    }
    if (!take(gm_get_short_param, 6, &s16)) return 0;
    if (!m_partner_has_feature(kFeatPreCommands) && s16 > 1) s16 += 3;
    if (!m_partner_has_feature(kFeatText) && s16 > 11) s16 += 1;
    if (!m_partner_has_feature(kFeatPostOrder) && s16 > 18) s16 += 1;
    put16(p, kPkStatus, s16);
    const int texts[][2] = {
        {7, kPkInput}, {8, kPkOutput}, {9, kPkTemporary}, {10, kPkReport}, {11, kPkLink}};
    for (const auto& field : texts) {
        const char* text = nullptr;
        if (!gm_get_str_param(field[0], &text)) return 0;
        // put_text copies the text into the update, so the pointer into the message is not kept; a
        // null text leaves the field empty.
        put_text(p, field[1], kNameText, text);
    }
    return 1;
}

const unsigned char* con_received_update() {
    // Holds until the next update message is read, which clears and refills the same storage.
    return st().received_update;
}

}  // namespace zl
