#include "baselib/strangers.h"

#include <algorithm>

namespace vx::net {

int local_reserve(int places) {
    return std::max(places, 0) / 4;
}

std::optional<size_t> stranger_to_make_way(const std::vector<Stranger>& strangers,
                                           const Stranger& newcomer, const Crowding& crowding,
                                           StrangerClock::time_point now) {
    int locals = static_cast<int>(std::count_if(strangers.begin(), strangers.end(),
                                                [](const Stranger& s) { return s.local; }));
    // A local stranger's place frees no place of the other hosts', and the
    // reserve is the local programs' own.
    bool locals_may_go =
        newcomer.local || (!crowding.remote_full && locals > crowding.local_reserve);
    // A peer's own place frees none of another's: within a full peer only
    // a newcomer at work on its logon takes one of the peer's idle places.
    if (crowding.peer_full && !newcomer.progressed) return std::nullopt;
    std::optional<size_t> idle;
    std::optional<size_t> stalled;
    for (size_t i = 0; i < strangers.size(); ++i) {
        const Stranger& candidate = strangers[i];
        if (crowding.peer_full) {
            // One of the peer's own at work on its logon may be waiting for
            // the server (a logon's checks on a loaded host): it keeps its
            // place however long that takes.
            if (candidate.peer != newcomer.peer || candidate.progressed) continue;
        } else {
            if (candidate.peer == newcomer.peer) continue;
            if (crowding.network_full && candidate.network != newcomer.network) continue;
            if (candidate.local && !locals_may_go) continue;
        }
        if (!candidate.progressed) {
            auto held_at_least =
                crowding.peer_full ? kOwnHeldBeforeMakingWay : kHeldBeforeMakingWay;
            if (now - candidate.since < held_at_least) continue;
            if (!idle || candidate.since < strangers[*idle].since) idle = i;
        } else {
            // At work on its logon: it goes only once it stopped.
            if (now - candidate.progress < kStalledBeforeMakingWay) continue;
            if (!stalled || candidate.progress < strangers[*stalled].progress) stalled = i;
        }
    }
    return idle ? idle : stalled;
}

}  // namespace vx::net
