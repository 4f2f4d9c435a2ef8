// The record of failed logons: each connection of the daemon is a process
// of its own, so the record is a small table in a file of the runtime
// directory (the daemon's account's alone), changed under a lock.
#include "session/logon_throttle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "baselib.h"
#include "core/settings.h"
#include "frame/masks.h"
#include "platform/runtime_dir.h"

namespace zl {

namespace {

// Written to the file byte for byte, so this layout is the file format: 32 bytes an entry, 16384
// for the table. An entry of zeros is a free one. Changing a field changes how an existing file is
// read.
struct Entry {
    uint64_t key;  // 0: free
    uint32_t failures;
    uint32_t unused;
    int64_t last_failure_ms;
    int64_t next_turn_ms;
};

constexpr size_t kEntries = 512;

// Wall-clock time, because the values are stored in the file and compared by other processes and
// later runs.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// FNV-1a: stable across builds, unlike std::hash.
uint64_t key_of(const std::string& kind, const std::string& name) {
    // The kind is hashed along with the name, so a peer and an account spelled alike get separate
    // entries.
    uint64_t hash = 1469598103934665603ull;
    for (char c : kind + ":" + name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // 0 marks a free entry, so no key may have that value.
    return hash != 0 ? hash : 1;
}

// With the defaults, 2 failures give 0, 3 give 1000 ms, 4 give 2000, 7 give 16000, and 8 would
// give 32000 but are held to 20000. Capping the doublings at 20 keeps the shift within 64 bits
// however high the count goes.
int64_t delay_after(uint32_t failures, const LogonThrottleSettings& settings) {
    if (failures <= static_cast<uint32_t>(settings.free_failures)) return 0;
    uint32_t doublings = std::min<uint32_t>(failures - settings.free_failures - 1, 20);
    return std::min(settings.first_delay_ms << doublings, settings.longest_delay_ms);
}

// The table, read and locked while the object lives.
class Table {
  public:
    Table() {
        std::string path = vx::platform::runtime_directory() + "/zlaned_logons.dat";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // flock waits for any other process holding the table. The lock stays until the object
        // ends, which makes find, change and save one step for the others. If it fails, open() is
        // false and both callers go on without the record.
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) {
            new_dbg_str(ZLLOGIN, "logon record %s not open\n", path.c_str());
            close_file();
            return;
        }
        // A new file is empty and pread returns 0, so the entries have to be zeroed first to count
        // as free.
        entries_.fill(Entry{});
        ssize_t got = pread(fd_, entries_.data(), sizeof entries_, 0);
        if (got < 0) entries_.fill(Entry{});
    }
    ~Table() { close_file(); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool open() const { return fd_ >= 0; }

    // The key's entry (a stale one starts over); a new key takes a free
    // entry or the longest quiet one, never `keep`'s.
    size_t find(uint64_t key, int64_t now, const LogonThrottleSettings& settings,
                size_t keep = kEntries) {
        // kEntries is one past the last index: here it means "nothing chosen", and as the default
        // for keep it protects no entry.
        size_t chosen = kEntries;
        for (size_t i = 0; i < kEntries; ++i) {
            if (entries_[i].key == key) {
                chosen = i;
                break;
            }
        }
        if (chosen == kEntries) {
            for (size_t i = 0; i < kEntries; ++i) {
                // In a full table the second lookup could otherwise evict the entry the first one
                // has just returned, and peer and account would share one index.
                if (i == keep) continue;
                if (chosen == kEntries || entries_[i].key == 0 ||
                    entries_[i].last_failure_ms < entries_[chosen].last_failure_ms) {
                    chosen = i;
                    if (entries_[i].key == 0) break;
                }
            }
            entries_[chosen] = Entry{key, 0, 0, 0, 0};
        }
        Entry& entry = entries_[chosen];
        // Old failures are forgotten only here, when the key is next looked up. With the default
        // that is after more than 600000 ms without a failure, and the pending turn goes with
        // them.
        if (entry.failures > 0 && now - entry.last_failure_ms > settings.forget_after_ms) {
            entry = Entry{key, 0, 0, 0, 0};
        }
        return chosen;
    }

    Entry& operator[](size_t index) { return entries_[index]; }

    // The destructor does not save, so changes are lost unless this is called while the object
    // lives.
    void save() {
        if (pwrite(fd_, entries_.data(), sizeof entries_, 0) !=
            static_cast<ssize_t>(sizeof entries_))
            new_dbg_str(ZLLOGIN, "logon record not written\n");
    }

  private:
    void close_file() {
        if (fd_ >= 0) ::close(fd_);  // the lock goes with it
        fd_ = -1;
    }

    int fd_ = -1;
    std::array<Entry, kEntries> entries_{};
};

}  // namespace

LogonThrottleSettings logon_throttle_settings() {
    LogonThrottleSettings settings;
    int longest = engine_number("DaemonLogonDelayMax", 0);
    if (longest > 0) settings.longest_delay_ms = static_cast<int64_t>(longest) * 1000;
    // Keeps the first delay from exceeding the longest. A setting of 5 makes the steps 1000, 2000,
    // 4000 and then 5000 ms; 0 or less keeps the default limit.
    settings.first_delay_ms = std::min(settings.first_delay_ms, settings.longest_delay_ms);
    return settings;
}

bool logon_throttle_wait(const std::string& peer, const std::string& account) {
    LogonThrottleSettings settings = logon_throttle_settings();
    int64_t now = now_ms();
    int64_t turn = now;
    {
        // The block ends the table, and with it the lock, before the sleep. Otherwise each waiting
        // logon would hold up those of all other peers and accounts.
        Table table;
        if (!table.open()) return true;
        size_t by_peer = table.find(key_of("peer", peer), now, settings);
        size_t by_account = table.find(key_of("account", account), now, settings, by_peer);
        // The higher of the two counts sets the delay, and the later of the two turns is the one
        // waited for.
        uint32_t failures = std::max(table[by_peer].failures, table[by_account].failures);
        int64_t delay = delay_after(failures, settings);
        if (delay == 0) return true;
        turn = std::max({now, table[by_peer].next_turn_ms, table[by_account].next_turn_ms});
        // Turns queue up. If 3 failures have left the next turn 1000 ms away, logons arriving
        // together wait 1, 2, 3 seconds and so on; the 20th waits 20, and the 21st is refused. A
        // refused logon returns before the turns are moved, so it does not lengthen the queue.
        if (turn - now > settings.longest_delay_ms) {
            new_dbg_str(ZLLOGIN, "logon refused unchecked: %u failures\n", failures);
            return false;
        }
        // The next logon of either waits a delay after this one's turn.
        table[by_peer].next_turn_ms = turn + delay;
        table[by_account].next_turn_ms = turn + delay;
        table.save();
    }
    if (turn > now) std::this_thread::sleep_for(std::chrono::milliseconds(turn - now));
    return true;
}

void logon_throttle_record(const std::string& peer, const std::string& account, bool succeeded) {
    LogonThrottleSettings settings = logon_throttle_settings();
    int64_t now = now_ms();
    Table table;
    if (!table.open()) return;
    size_t by_account = table.find(key_of("account", account), now, settings);
    if (succeeded) {
        // An empty entry has key 0 and so is free again. The peer's entry is not touched, so its
        // earlier failures still count.
        table[by_account] = Entry{};
        table.save();
        return;
    }
    size_t by_peer = table.find(key_of("peer", peer), now, settings, by_account);
    for (size_t index : {by_peer, by_account}) {
        Entry& entry = table[index];
        entry.failures++;
        entry.last_failure_ms = now;
        // logon_throttle_wait may already have handed out later turns to waiting logons; taking
        // the maximum keeps this failure from moving the next turn ahead of them.
        entry.next_turn_ms =
            std::max(entry.next_turn_ms, now + delay_after(entry.failures, settings));
    }
    table.save();
}

}  // namespace zl
