// The distribution details window's query thread against a scripted client
// library: descriptors, the sons' application types, the drop rules and
// the end. A console event loop stands in for the GUI thread, so the
// replies are real sends; waits are bounded (a guard, never a measure).
#include "distributions/query_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "details_query_fixture.h"

namespace {

using detailstest::ReplySink;
using detailstest::ServeUntil;
using namespace std::chrono_literals;

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new detailstest::ConsoleLoopEnvironment);

// Masks sent as the query request's parameter. Bit 2 is the value 4, seen again in the item
// "(x|4)"; adding bit 3 gives 12, a different mask.
constexpr uintptr_t kRunning = 1u << 2;
constexpr uintptr_t kRunningOrDone = (1u << 2) | (1u << 3);

class DistributionQueryThreadTest
    : public detailstest::QueryThreadFixture<CDistributionQueryThread> {
  protected:
    DistributionQueryThreadTest() : QueryThreadFixture("Distribution Query") {}
    // The three fields select the kind of query, so they are set between Make and Run, before the
    // thread can handle a request. Each call makes a new thread.
    void Start(bool father, int appType, bool realTime = false) {
        CDistributionQueryThread& thread = Make("D42");
        thread.m_father = father ? TRUE : FALSE;
        thread.m_app_type = appType;
        thread.m_real_time = realTime ? TRUE : FALSE;
        Run();
    }
};

TEST_F(DistributionQueryThreadTest, TheSameMaskBuildsOnceAndADisconnectRebuilds) {
    Start(true, 2);
    Ask(kRunning);
    Ask(kRunning);
    // The second request reuses the definition but still opens a query of its own.
    EXPECT_EQ(record_.definitions, 1);
    EXPECT_EQ(record_.opened, 2);
    EXPECT_EQ(record_.closed, 1) << "the previous answer is closed before the next query";
    EXPECT_EQ(ItemValue(10103), "(x|4)");
    EXPECT_EQ(ItemValue(10708), "(x|2)");
    EXPECT_EQ(ItemValue(10203), "(x|D42)");
    EXPECT_EQ(record_.levels, (std::vector<int>{2, 2}));
    ASSERT_EQ(sink_.replies.size(), 2u);
    EXPECT_EQ(sink_.replies[1].message, ID_THREAD_FATHER_QUERY_REPLY);
    EXPECT_NE(sink_.replies[1].wParam, 0u);
    EXPECT_EQ(sink_.replies[1].lParam, 1700000001);
    EXPECT_EQ(thread_->GetCenterMinutesFromGmt(), -120);
    EXPECT_EQ(thread_->GetCenterDaylight(), 1);

    Ask(kRunningOrDone);
    EXPECT_EQ(record_.definitions, 2) << "a new mask builds anew";
    Post(ID_THREAD_DISCONNECT_REQUEST);
    Ask(kRunningOrDone);
    EXPECT_EQ(record_.definitions, 3) << "after a disconnect the same mask builds anew";
    // The mask change freed the first definition and the disconnect the second; the third stays
    // live until End.
    EXPECT_EQ(record_.freed, 2);
    End();
    EXPECT_EQ(record_.freed, 3);
    EXPECT_EQ(record_.closed, record_.opened);
}

TEST_F(DistributionQueryThreadTest, SonsAskForTheGroupWithTheirApplicationType) {
    const struct {
        int father;
        bool realTime;
        const char* sons;
    } cases[] = {{1, false, "(x|32)"}, {2, false, "(x|68)"}, {16, false, "(x|68)"},
                 {8, false, "(x|4)"},  {8, true, "(x|16)"},  {4, true, "(x|16)"}};
    // Application type 8 appears twice because the real-time flag changes its result: 4 without
    // it, 16 with it. D42 goes into item 10206 here, while a father query puts it into 10203.
    for (const auto& c : cases) {
        Start(false, c.father, c.realTime);
        Ask(kRunning);
        EXPECT_EQ(ItemValue(10708), c.sons) << c.father << " " << c.realTime;
        EXPECT_EQ(ItemValue(10206), "(x|D42)");
        EXPECT_EQ(sink_.replies.back().message, ID_THREAD_QUERY_REPLY);
        End();
    }
    // The record carries over from case to case, so it holds one level for each: six zeros, where
    // father queries record 2.
    EXPECT_EQ(record_.levels, std::vector<int>(std::size(cases), 0));
}

TEST_F(DistributionQueryThreadTest, AFatherWithoutSonsShowsTheErrorAndGetsNoReply) {
    Start(false, 128);
    Post(ID_THREAD_INIT_QUERY_REQUEST, kRunning);
    // With no reply to wait for, the two error texts mark the end of the handling. The predicate
    // takes the record's lock because the query thread may be appending while this one polls.
    ASSERT_TRUE(ServeUntil([&] {
        std::lock_guard hold(record_.lock);
        return record_.errors.size() == 2;
    }));
    EXPECT_EQ(record_.errors[0].rfind("Improper Job type [128]", 0), 0u) << record_.errors[0];
    EXPECT_EQ(record_.errors[1].rfind("Unknown job type", 0), 0u) << record_.errors[1];
    // Ending first makes the empty reply list conclusive: a running thread could still send one.
    End();
    EXPECT_TRUE(sink_.replies.empty());
    EXPECT_EQ(record_.opened, 0);
}

TEST_F(DistributionQueryThreadTest, WhileDisconnectedRequestsAreDroppedAndTheInitIsAnswered) {
    Start(true, 2);
    Ask(kRunning);
    SetConnected(false);
    Post(ID_THREAD_CLOSE_QUERY_REQUEST);
    Ask(kRunning);
    EXPECT_EQ(sink_.replies.back().wParam, 0u) << "a reply without context";
    EXPECT_EQ(record_.opened, 1);
    EXPECT_EQ(record_.closed, 0) << "the dropped close leaves the query open";
    SetConnected(true);
    Ask(kRunning);
    EXPECT_NE(sink_.replies.back().wParam, 0u) << "refreshing resumes after a reconnection";
    // The query left open by the dropped close is closed by this later request.
    EXPECT_EQ(record_.closed, 1);
    End();
}

TEST_F(DistributionQueryThreadTest, ATerminateTwiceEndsOnceAndAGoneWindowGetsNothing) {
    TerminatesOnceAndSkipsAGoneWindow(kRunning, [](CDistributionQueryThread& thread) {
        thread.m_father = TRUE;
        thread.m_app_type = 2;
    });
}

}  // namespace
