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
};

// A logon takes less than this; a stranger that held its place this long
// without one may make way. A burst of honest clients so keeps the places
// it got while a newcomer waits no longer than this.
inline constexpr std::chrono::milliseconds kHeldBeforeMakingWay{500};

// The places this host's own programs keep for themselves among `places`
// (a quarter): strangers from other hosts hold no more than the rest.
BASELIB_API int local_reserve(int places);

// What the newcomer found full besides the server.
struct Crowding {
    bool network_full = false;  // its network holds its share
    bool remote_full = false;   // other hosts' strangers hold all but the reserve
    int local_reserve = 0;
};

// The stranger that gives its place to the newcomer: the oldest of another
// peer that held its place at least kHeldBeforeMakingWay, of the
// newcomer's network when that is full, of another host when those hold
// all they may, and for a newcomer of another host never one of the local
// reserve. None when no stranger may go yet.
BASELIB_API std::optional<size_t> stranger_to_make_way(const std::vector<Stranger>& strangers,
                                                       const Stranger& newcomer,
                                                       const Crowding& crowding,
                                                       StrangerClock::time_point now);

}  // namespace vx::net
