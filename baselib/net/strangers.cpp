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
    std::optional<size_t> idle;
    std::optional<size_t> stalled;
    for (size_t i = 0; i < strangers.size(); ++i) {
        const Stranger& candidate = strangers[i];
        if (candidate.peer == newcomer.peer) continue;
        if (crowding.network_full && candidate.network != newcomer.network) continue;
        if (candidate.local && !locals_may_go) continue;
        if (!candidate.progressed) {
            if (now - candidate.since < kHeldBeforeMakingWay) continue;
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
