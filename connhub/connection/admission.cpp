#include "connection/admission.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "baselib/strangers.h"
#include "connection/peer.h"
#include "connection/thread_data.h"
#include "settings.h"

namespace connhub {

namespace {

using Clock = std::chrono::steady_clock;

// The watchdog ends once it had nothing to watch for this long, so an idle
// server holds no thread for it.
constexpr auto kWatchdogLinger = std::chrono::seconds(5);

int setting_or(const char* name, int fallback, int lowest) {
    std::optional<std::string> value = settings::machine_value(name);
    if (!value || value->empty()) return fallback;
    try {
        size_t used = 0;
        long number = std::stol(*value, &used);
        if (used != value->size() || number < lowest || number > 1000000000L) return fallback;
        return static_cast<int>(number);
    } catch (const std::exception&) {
        return fallback;
    }
}

AdmissionLimits read_limits() {
    AdmissionLimits limits;
    limits.max_connections = setting_or("MaxConnections", limits.max_connections, 1);
    limits.max_before_logon = setting_or("MaxConnectionsBeforeLogon", limits.max_before_logon, 1);
    limits.max_peer_before_logon =
        setting_or("MaxPeerConnectionsBeforeLogon", limits.max_peer_before_logon, 1);
    limits.max_network_before_logon =
        setting_or("MaxNetworkConnectionsBeforeLogon", limits.max_network_before_logon, 1);
    limits.logon_timeout_seconds = setting_or("LogonTimeout", limits.logon_timeout_seconds, 1);
    // Below this not even a connect with its certificates and phrases fits.
    limits.max_message_before_logon = static_cast<uint32_t>(setting_or(
        "MaxMessageBeforeLogon", static_cast<int>(limits.max_message_before_logon), 4096));
    return limits;
}

// What a stranger's places are counted by. Another host's connections
// count for its address and for its network (a /24): a peer with many
// addresses holds no more than one network's share. A connection from this
// host counts for the local account that owns its socket, as the kernel
// tells it, since every local account shares the loopback addresses; root's
// are the system's own programs and count by address, as before.
enum class KeyKind : uint64_t { kAddress = 1, kNetwork = 2, kAccount = 3 };

using Key = uint64_t;

Key key_of(KeyKind kind, uint32_t value) {
    return (static_cast<uint64_t>(kind) << 32) | value;
}

struct Keys {
    Key first = 0;
    Key second = 0;      // 0: none
    bool local = false;  // this host's: it keeps the local reserve
};

Keys keys_of(int socket) {
    PeerFacts facts = examine_peer(socket);
    if (!facts.known) return {key_of(KeyKind::kAddress, 0), 0, false};
    if (facts.loopback) {
        if (facts.owner_known && facts.owner != 0) {
            return {key_of(KeyKind::kAccount, static_cast<uint32_t>(facts.owner)), 0, true};
        }
        return {key_of(KeyKind::kAddress, facts.address), 0, true};
    }
    uint32_t network = htonl(ntohl(facts.address) & 0xffffff00u);
    return {key_of(KeyKind::kAddress, facts.address), key_of(KeyKind::kNetwork, network), false};
}

int cap_of(Key key, const AdmissionLimits& limits) {
    return static_cast<KeyKind>(key >> 32) == KeyKind::kNetwork ? limits.max_network_before_logon
                                                                : limits.max_peer_before_logon;
}

enum class Stage { kWaiting, kBeforeLogon, kLoggedOn, kDisplaced };

struct Entry {
    int socket = -1;
    Keys keys;
    Stage stage = Stage::kWaiting;
    bool expired = false;
    Clock::time_point waiting_since;  // of its wait for a place
    bool pushed_out = false;          // from the wait, by a newcomer of its own

    Clock::time_point deadline;
    Clock::time_point stranger_since;  // of its place before a logon
    // The steps of its logon it came since then, and the last one's time.
    int steps = 0;
    Clock::time_point progress;
};

// How often a newcomer that found every stranger too new to make way
// looks again.
constexpr auto kLookAgain = std::chrono::milliseconds(100);

// Every connection of the process, and the watchdog that ends those that
// do not log on in time.
class Registry {
  public:
    // Registers the connection and waits for its turn: a free place among
    // the connections before a logon, of the server, of its keys and, for
    // another host, of those the local reserve leaves. When the server,
    // the other hosts' or its network's places are taken, a stranger that
    // held its place for a while without a logon gives it to the newcomer
    // and its connection is closed: a flood keeps no one out for long.
    // When its own address or account holds its share, one of its own
    // idle strangers makes way once the newcomer sent its first bytes.
    // A newcomer that finds its key's queue full takes the place in it of
    // the oldest of its own waiting that sent nothing. 0 when there is
    // none (not for the system's own programs), when it was pushed out so
    // itself, or when its logon time ran out while it waited.
    uint64_t admit(int socket) {
        Keys keys = keys_of(socket);
        AdmissionLimits limits = admission_limits();
        std::unique_lock<std::mutex> hold(lock_);
        if ((queue_full(keys.first, limits) || queue_full(keys.second, limits)) &&
            !push_out_idle_waiter(keys, limits)) {
            return 0;
        }
        uint64_t id = ++last_id_;
        Entry& entry = entries_[id];
        entry.socket = socket;
        entry.keys = keys;
        entry.waiting_since = Clock::now();
        entry.deadline = entry.waiting_since + std::chrono::seconds(limits.logon_timeout_seconds);
        count(&waiting_, keys, +1);
        bool turn = false;
        for (;;) {
            if (entry.pushed_out) break;
            turn = has_turn(entry, limits);
            if (turn || Clock::now() >= entry.deadline) break;
            // Strangers too new to make way now may later.
            room_.wait_until(hold, std::min(entry.deadline, Clock::now() + kLookAgain));
        }
        // One pushed out left the count when it was.
        if (!entry.pushed_out) count(&waiting_, keys, -1);
        if (!turn) {
            entries_.erase(id);
            return 0;
        }
        ++active_;
        start_waiting_for_logon(&entry, entry.deadline);
        return id;
    }

    void set_logged_on(uint64_t id, bool logged_on) {
        int timeout = logged_on ? 0 : admission_limits().logon_timeout_seconds;
        std::lock_guard<std::mutex> hold(lock_);
        auto found = entries_.find(id);
        if (found == entries_.end() || found->second.stage == Stage::kDisplaced ||
            (found->second.stage == Stage::kLoggedOn) == logged_on) {
            return;
        }
        if (logged_on) {
            stop_waiting_for_logon(&found->second);
        } else {
            start_waiting_for_logon(&found->second, Clock::now() + std::chrono::seconds(timeout));
        }
    }

    // A step further in the connection's logon, counted for the first few.
    void note_progress(uint64_t id) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = entries_.find(id);
        if (found == entries_.end() || found->second.stage != Stage::kBeforeLogon ||
            found->second.steps >= vx::net::kProgressSteps) {
            return;
        }
        ++found->second.steps;
        found->second.progress = Clock::now();
    }

    void release(uint64_t id) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = entries_.find(id);
        if (found == entries_.end()) return;
        if (found->second.stage == Stage::kBeforeLogon) stop_waiting_for_logon(&found->second);
        entries_.erase(found);
        --active_;
        room_.notify_all();
    }

    // Waits while the server holds its most connections, or twice its most
    // before a logon (those waiting for their turn included): the next
    // connection then waits in the system's backlog, costing no thread.
    // Below that a newcomer is taken, so that it may claim its share from
    // a flood.
    void wait_for_room_to_accept() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            AdmissionLimits limits = admission_limits();
            int not_logged_on = static_cast<int>(entries_.size()) - (active_ - before_logon_);
            if (static_cast<int>(entries_.size()) < limits.max_connections &&
                not_logged_on < 2 * limits.max_before_logon) {
                return;
            }
            // Settings may change, so the wait is bounded.
            room_.wait_for(hold, std::chrono::seconds(1));
        }
    }

  private:
    static void count(std::map<Key, int>* counts, const Keys& keys, int change) {
        for (Key key : {keys.first, keys.second}) {
            if (key == 0) continue;
            if (((*counts)[key] += change) <= 0) counts->erase(key);
        }
    }

    static int held(const std::map<Key, int>& counts, Key key) {
        auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }

    // Each key may have as many connections waiting for their turn as it
    // may have before a logon; the system's own programs on this host
    // (root's loopback addresses) queue up to the server's caps, which
    // the listener keeps.
    bool queue_full(Key key, const AdmissionLimits& limits) const {
        if (key == 0 || is_loopback_address(key)) return false;
        return held(waiting_, key) >= cap_of(key, limits);
    }

    // The oldest connection waiting for its turn that shares the newcomer's
    // full key and sent nothing leaves the queue to it; false when every
    // one of them sent something.
    bool push_out_idle_waiter(const Keys& keys, const AdmissionLimits& limits) {
        Key full = queue_full(keys.first, limits) ? keys.first : keys.second;
        Entry* oldest = nullptr;
        for (auto& [id, entry] : entries_) {
            if (entry.stage != Stage::kWaiting || entry.pushed_out) continue;
            if (entry.keys.first != full && entry.keys.second != full) continue;
            if (oldest != nullptr && oldest->waiting_since <= entry.waiting_since) continue;
            if (has_unread_bytes(entry.socket)) continue;
            oldest = &entry;
        }
        if (oldest == nullptr) return false;
        oldest->pushed_out = true;
        count(&waiting_, oldest->keys, -1);
        room_.notify_all();
        return !(queue_full(keys.first, limits) || queue_full(keys.second, limits));
    }

    static bool is_loopback_address(Key key) {
        return static_cast<KeyKind>(key >> 32) == KeyKind::kAddress &&
               (ntohl(static_cast<uint32_t>(key)) >> 24) == 127;
    }

    // Whether a newcomer may take a place now, taking a stranger's when
    // the places it needs are all taken.
    bool has_turn(const Entry& newcomer, const AdmissionLimits& limits) {
        const Keys& keys = newcomer.keys;
        if (held(before_logon_per_key_, keys.first) >= cap_of(keys.first, limits)) {
            // Its own peer's idle places make way for it once it is at work
            // on its logon: a peer's idle connections never keep out that
            // host's programs.
            if (!has_unread_bytes(newcomer.socket)) return false;
            vx::net::Crowding own;
            own.peer_full = true;
            return displace_for(keys, own, true);
        }
        vx::net::Crowding crowding;
        crowding.local_reserve = vx::net::local_reserve(limits.max_before_logon);
        crowding.network_full = keys.second != 0 && held(before_logon_per_key_, keys.second) >=
                                                        cap_of(keys.second, limits);
        crowding.remote_full =
            !keys.local && remote_before_logon_ >= limits.max_before_logon - crowding.local_reserve;
        bool server_full =
            active_ >= limits.max_connections || before_logon_ >= limits.max_before_logon;
        if (!server_full && !crowding.network_full && !crowding.remote_full) return true;
        return displace_for(keys, crowding, false);
    }

    // The stranger the shared rule picks gives up its place; it passes to
    // the newcomer at once.
    bool displace_for(const Keys& keys, const vx::net::Crowding& crowding, bool at_work) {
        std::optional<size_t> chosen;
        std::vector<std::pair<uint64_t, Entry*>> holders;
        for (;;) {
            std::vector<vx::net::Stranger> strangers;
            holders.clear();
            for (auto& [id, entry] : entries_) {
                if (entry.stage != Stage::kBeforeLogon || entry.expired) continue;
                vx::net::Stranger stranger = stranger_of(entry.keys, entry.stranger_since);
                stranger.progressed = entry.steps > 0;
                stranger.progress = entry.progress;
                strangers.push_back(stranger);
                holders.emplace_back(id, &entry);
            }
            Clock::time_point now = Clock::now();
            vx::net::Stranger newcomer = stranger_of(keys, now);
            newcomer.progressed = at_work;
            newcomer.progress = now;
            chosen = vx::net::stranger_to_make_way(strangers, newcomer, crowding, now);
            if (!chosen) return false;
            Entry* candidate = holders[*chosen].second;
            // One whose first request waits for its thread (a loaded server
            // is slow to read it) did send something: a step, and the
            // choice is made again.
            if (candidate->steps > 0 || !has_unread_bytes(candidate->socket)) break;
            candidate->steps = 1;
            candidate->progress = now;
        }
        auto [id, going] = holders[*chosen];
        dbg_str("connection %llu makes room for a newcomer\n", static_cast<unsigned long long>(id));
        stop_waiting_for_logon(going);
        going->stage = Stage::kDisplaced;
        shutdown(going->socket, SHUT_RDWR);
        return true;
    }

    static bool has_unread_bytes(int socket) {
        char byte = 0;
        return socket >= 0 && recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    static vx::net::Stranger stranger_of(const Keys& keys, Clock::time_point since) {
        return {keys.first, keys.second, keys.local, since};
    }

    void start_waiting_for_logon(Entry* entry, Clock::time_point deadline) {
        entry->stage = Stage::kBeforeLogon;
        entry->deadline = deadline;
        entry->expired = false;
        entry->stranger_since = Clock::now();
        entry->steps = 0;
        ++before_logon_;
        if (!entry->keys.local) ++remote_before_logon_;
        count(&before_logon_per_key_, entry->keys, +1);
        ensure_watchdog();
        wake_.notify_all();
    }

    void stop_waiting_for_logon(Entry* entry) {
        entry->stage = Stage::kLoggedOn;
        --before_logon_;
        if (!entry->keys.local) --remote_before_logon_;
        count(&before_logon_per_key_, entry->keys, -1);
        room_.notify_all();
    }

    void ensure_watchdog() {
        if (watching_) return;
        try {
            std::thread([this] { watch(); }).detach();
            watching_ = true;
        } catch (const std::system_error& failure) {
            // Tried again with the next connection that waits for a logon.
            dbg_str("no logon watchdog: %s\n", failure.what());
        }
    }

    // Shuts down the socket of every connection past its logon time-out:
    // its thread's receive or TLS handshake then ends, and the thread with
    // it. The socket stays open until its thread closes it.
    void watch() {
        std::unique_lock<std::mutex> hold(lock_);
        Clock::time_point idle_since = Clock::now();
        for (;;) {
            Clock::time_point now = Clock::now();
            Clock::time_point next = now + kWatchdogLinger;
            bool watched = false;
            for (auto& [id, entry] : entries_) {
                if (entry.stage != Stage::kBeforeLogon || entry.expired) continue;
                watched = true;
                if (entry.deadline <= now) {
                    dbg_str("connection %llu did not log on in time\n",
                            static_cast<unsigned long long>(id));
                    shutdown(entry.socket, SHUT_RDWR);
                    entry.expired = true;
                } else {
                    next = std::min(next, entry.deadline);
                }
            }
            if (watched) {
                idle_since = now;
            } else if (now - idle_since >= kWatchdogLinger) {
                watching_ = false;
                return;
            }
            wake_.wait_until(hold, next);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;  // the watchdog's
    std::condition_variable room_;  // a place came free
    std::map<uint64_t, Entry> entries_;
    std::map<Key, int> before_logon_per_key_;
    std::map<Key, int> waiting_;
    int active_ = 0;               // admitted, logged on or not, displaced until released
    int before_logon_ = 0;         // admitted, not logged on
    int remote_before_logon_ = 0;  // of them, other hosts'
    uint64_t last_id_ = 0;
    bool watching_ = false;
};

Registry& registry() {
    // Never destroyed: the detached watchdog may outlive static destruction.
    static auto* made = new Registry();
    return *made;
}

}  // namespace

// Reading the registry costs more than a small request: the values are
// read again once a second, or at once for another registry (each test
// installation has its own).
AdmissionLimits admission_limits() {
    struct Cache {
        std::mutex lock;
        std::optional<AdmissionLimits> limits;
        std::string source;
        Clock::time_point read_at;
    };
    // Never destroyed: connection threads may still ask while the process
    // ends.
    static auto* cache = new Cache();
    const char* registry_dir = std::getenv("VX_REGISTRY_DIR");
    std::string source = registry_dir != nullptr ? registry_dir : "";
    std::lock_guard<std::mutex> hold(cache->lock);
    Clock::time_point now = Clock::now();
    if (!cache->limits || source != cache->source ||
        now - cache->read_at >= std::chrono::seconds(1)) {
        cache->limits = read_limits();
        cache->source = source;
        cache->read_at = now;
    }
    return *cache->limits;
}

void wait_for_room_to_accept() {
    registry().wait_for_room_to_accept();
}

AdmissionTicket::AdmissionTicket(int socket) : id_(registry().admit(socket)) {}

AdmissionTicket::~AdmissionTicket() {
    if (id_ != 0) registry().release(id_);
}

void AdmissionTicket::set_logged_on(bool logged_on) {
    if (id_ != 0) registry().set_logged_on(id_, logged_on);
}

void AdmissionTicket::note_progress() {
    if (id_ != 0) registry().note_progress(id_);
}

bool apply_receive_limits(cvm_message* request, bool logged_on) {
    if (logged_on) return cvm_set_recv_limits(request, CVM_MAX_MESSAGE_SIZE, 1) != 0;
    return cvm_set_recv_limits(request, admission_limits().max_message_before_logon, 0) != 0;
}

void follow_logon(thread_data* state) {
    if (state != nullptr && state->admission != nullptr) {
        state->admission->set_logged_on(state->connected);
    }
}

void note_progress(thread_data* state) {
    if (state != nullptr && state->admission != nullptr && !state->connected) {
        state->admission->note_progress();
    }
}

}  // namespace connhub
