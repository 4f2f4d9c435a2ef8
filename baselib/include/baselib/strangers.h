// Which connection before its logon (a stranger's) gives up its place when
// a newcomer finds a server's places taken. A flood of idle strangers, from
// one address or many, then never keeps an honest client out for longer
// than it takes a stranger to show it is idle. The connection server and
// the transfer engine daemon keep their own counts and share this rule.
// C++ only: not part of baselib.h.
#pragma once

#include <baselib/base.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vx::net {

using StrangerClock = std::chrono::steady_clock;

// A connection not yet logged on, or a newcomer.
struct Stranger {
    uint64_t peer = 0;                  // whom it counts for: an address or a local account
    uint64_t network = 0;               // its network, where networks have a share; 0: none
    bool local = false;                 // a program of this host (a loopback peer)
    StrangerClock::time_point since{};  // since when it holds its place
    // Whether it came a step further in its logon since it took its place
    // (a request received, a request of the logon answered, the first
    // bytes of TLS, TLS set up), and when it last did.
    // A server counts only the first kProgressSteps, so that a stranger
    // cannot buy time by repeating a step.
    bool progressed = false;
    StrangerClock::time_point progress{};
};

// A stranger that has sent nothing for this long since it took its place
// may make way. A burst of honest clients so keeps the places it got while
// a newcomer waits no longer than this.
inline constexpr std::chrono::milliseconds kHeldBeforeMakingWay{500};

// A stranger in the middle of its logon makes way only once it came no
// step further for this long: longer than a step takes across a slow
// wide-area link (a round trip of up to 600 ms and the key work of both
// sides on a loaded host), so a client logging on from afar is never
// closed for newcomers that have sent nothing.
inline constexpr std::chrono::milliseconds kStalledBeforeMakingWay{2000};

// A stranger that has sent nothing for this long makes way for a newcomer
// of its own peer at work on its logon. Longer than for other peers'
// newcomers: a burst of a host's own programs arrives together, and on a
// loaded host one may connect a good while before it sends.
inline constexpr std::chrono::milliseconds kOwnHeldBeforeMakingWay{3000};

// The steps of a logon a server counts as progress, at most: a hello
// received and answered, the first bytes of TLS, TLS set up, the logon
// received, and a retry. A stranger that paces its steps so
// holds a place at most kHeldBeforeMakingWay and this many times
// kStalledBeforeMakingWay.
inline constexpr int kProgressSteps = 6;

// The places this host's own programs keep for themselves among `places`
// (a quarter): strangers from other hosts hold no more than the rest.
BASELIB_API int local_reserve(int places);

// What the newcomer found full besides the server.
struct Crowding {
    bool network_full = false;  // its network holds its share
    bool remote_full = false;   // other hosts' strangers hold all but the reserve
    int local_reserve = 0;
    // Its own peer holds its share: only one of the peer's own strangers
    // may make way, and only for a newcomer at work on its logon.
    bool peer_full = false;
};

// The stranger that gives its place to the newcomer: of another peer, of
// the newcomer's network when that is full, of another host when those
// hold all they may, and for a newcomer of another host never one of the
// local reserve. The oldest of those that have sent nothing and held their
// place at least kHeldBeforeMakingWay goes first; only when there is none,
// the one stalled longest of those that came no step further for
// kStalledBeforeMakingWay. None when no stranger may go yet.
// When the newcomer's own peer holds its share, the oldest of that peer's
// strangers that sent nothing for kOwnHeldBeforeMakingWay goes, and only
// for a newcomer that came a
// step (it sent its first bytes): a peer's idle connections so never keep
// out that host's programs, its idle newcomers never push out its own, and
// its programs at work on their logons never push out each other.
BASELIB_API std::optional<size_t> stranger_to_make_way(const std::vector<Stranger>& strangers,
                                                       const Stranger& newcomer,
                                                       const Crowding& crowding,
                                                       StrangerClock::time_point now);

}  // namespace vx::net
