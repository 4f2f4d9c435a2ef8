// Which stranger makes way for a newcomer in a full server.
#include "baselib/strangers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vx::net::Crowding;
using vx::net::Stranger;

const auto kNow = vx::net::StrangerClock::now();

// A stranger of another host, or of this one, that has held its place
// for `age`.
Stranger remote(uint64_t peer, uint64_t network, std::chrono::milliseconds age) {
    return {peer, network, false, kNow - age};
}
Stranger local(uint64_t peer, std::chrono::milliseconds age) {
    return {peer, 0, true, kNow - age};
}
// One that took its place `age` ago and last came a step further in its
// logon `stalled` ago.
Stranger logging_on(uint64_t peer, std::chrono::milliseconds age,
                    std::chrono::milliseconds stalled) {
    Stranger made = remote(peer, 10, age);
    made.progressed = true;
    made.progress = kNow - stalled;
    return made;
}

TEST(StrangersTest, TheOldestStrangerThatMayGoMakesWay) {
    const std::vector<Stranger> strangers = {
        remote(1, 10, 3000ms),  // 0: the oldest
        local(100, 2500ms),     // 1
        remote(2, 10, 2000ms),  // 2
        remote(4, 20, 1500ms),  // 3: the only one of network 20
        remote(3, 10, 100ms),   // 4: its logon may still be under way
    };
    struct Case {
        const char* name;
        Stranger newcomer;
        Crowding crowding;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"a local newcomer takes the oldest's place", local(101, 0ms), {}, 0},
        {"a newcomer passes over its own peer's", remote(1, 10, 0ms), {false, true, 0}, 2},
        {"another host's newcomer takes a local place beyond the reserve",
         remote(1, 10, 0ms),
         {false, false, 0},
         1},
        {"but not one of the reserve", remote(1, 10, 0ms), {false, false, 1}, 2},
        {"nor a local one while other hosts hold their most",
         remote(9, 30, 0ms),
         {false, true, 0},
         0},
        {"in a full network, that network's oldest", remote(9, 20, 0ms), {true, false, 0}, 3},
        {"in a full network, older ones of others stay", remote(1, 10, 0ms), {true, false, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vx::net::stranger_to_make_way(strangers, c.newcomer, c.crowding, kNow), c.chosen);
    }
}

// Nothing goes while every stranger is the newcomer's own or too new, nor
// when there are none; a moment later the oldest does.
TEST(StrangersTest, NoneMakesWayBeforeItHeldItsPlaceForAWhile) {
    const std::vector<Stranger> strangers = {remote(1, 10, 5000ms), remote(2, 10, 200ms),
                                             local(100, 400ms)};
    EXPECT_EQ(vx::net::stranger_to_make_way(strangers, remote(1, 10, 0ms), {}, kNow), std::nullopt);
    EXPECT_EQ(vx::net::stranger_to_make_way({}, local(100, 0ms), {}, kNow), std::nullopt);
    EXPECT_EQ(vx::net::stranger_to_make_way(strangers, remote(2, 10, 0ms), {}, kNow + 600ms),
              std::optional<size_t>(0));
}

// A client in the middle of its logon across a slow link keeps its place
// however long ago it came, while strangers that sent nothing make way
// after their half second; it goes only once it stalled, and then after
// every idle one that may go.
TEST(StrangersTest, AStrangerAtWorkOnItsLogonKeepsItsPlace) {
    struct Case {
        const char* name;
        std::vector<Stranger> strangers;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"a step 600 ms ago: an idle one younger than it goes",
         {logging_on(1, 3000ms, 600ms), remote(2, 10, 700ms)},
         1},
        {"a step 1900 ms ago: none while the idle ones are too new",
         {logging_on(1, 3000ms, 1900ms), remote(2, 10, 300ms)},
         std::nullopt},
        {"stalled for the bound: it goes",
         {logging_on(1, 9000ms, 2000ms), remote(2, 10, 300ms)},
         0},
        {"stalled, but an idle one may go: the idle one first",
         {logging_on(1, 9000ms, 5000ms), remote(2, 10, 500ms)},
         1},
        {"of two stalled, the one stalled longest",
         {logging_on(1, 9000ms, 2500ms), logging_on(2, 4000ms, 3000ms)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vx::net::stranger_to_make_way(c.strangers, remote(9, 10, 0ms), {}, kNow),
                  c.chosen);
    }
}

// A newcomer whose own peer holds its share: the oldest of that peer's
// idle strangers makes way, and only when the newcomer sent its first
// bytes; other peers' and the peer's own at work stay whatever their age.
TEST(StrangersTest, WithinAFullPeerAnIdleOneMakesWayForOneAtWork) {
    const std::vector<Stranger> strangers = {
        remote(2, 10, 9000ms),          // 0: another peer's, the oldest
        remote(1, 10, 1000ms),          // 1: the peer's, too new for its own
        remote(1, 10, 4000ms),          // 2: the peer's oldest idle one
        logging_on(1, 8000ms, 2500ms),  // 3: the peer's, stalled
        local(100, 6000ms),             // 4
    };
    Stranger at_work = remote(1, 10, 0ms);
    at_work.progressed = true;
    at_work.progress = kNow;
    Crowding peer_full;
    peer_full.peer_full = true;
    peer_full.remote_full = true;
    EXPECT_EQ(vx::net::stranger_to_make_way(strangers, at_work, peer_full, kNow),
              std::optional<size_t>(2));
    EXPECT_EQ(vx::net::stranger_to_make_way({strangers[0], strangers[1], strangers[3]}, at_work,
                                            peer_full, kNow),
              std::nullopt)
        << "nor the peer's own at work, however long since its last step";
    EXPECT_EQ(vx::net::stranger_to_make_way({strangers[0], strangers[1]}, at_work, peer_full, kNow),
              std::nullopt)
        << "none of another peer's, nor the peer's own one held a second";
    EXPECT_EQ(vx::net::stranger_to_make_way({strangers[0], strangers[1]}, at_work, peer_full,
                                            kNow + 2000ms),
              std::optional<size_t>(1))
        << "two seconds later it goes";
    EXPECT_EQ(vx::net::stranger_to_make_way(strangers, remote(1, 10, 0ms), peer_full, kNow),
              std::nullopt)
        << "an idle newcomer takes no place of its own peer's";
    Stranger local_at_work = local(100, 0ms);
    local_at_work.progressed = true;
    local_at_work.progress = kNow;
    EXPECT_EQ(vx::net::stranger_to_make_way(strangers, local_at_work, peer_full, kNow),
              std::optional<size_t>(4));
}

}  // namespace
