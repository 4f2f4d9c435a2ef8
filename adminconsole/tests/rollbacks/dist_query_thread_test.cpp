// The distribution rollback details window's query thread against a
// scripted client library: descriptors, the sons' application type, the
// disconnect and the end. A console event loop stands in for the GUI thread, so the
// replies are real sends; waits are bounded (a guard, never a measure).
#include "rollbacks/dist_query_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "details_query_fixture.h"

namespace {

using detailstest::ReplySink;
using detailstest::ServeUntil;
using namespace std::chrono_literals;

// The initializer runs before main, so the console loop is registered before any test starts;
// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new detailstest::ConsoleLoopEnvironment);

// Bits 0 to 10 without bit 5: 2047 - 32 = 2015, the decimal text the item check below expects.
constexpr uintptr_t kAllButInterrupted = 2015;
constexpr uintptr_t kRunning = 1u << 2;

class RollbackDistQueryThreadTest
    : public detailstest::QueryThreadFixture<CRollbackDistQueryThread> {
  protected:
    RollbackDistQueryThreadTest() : QueryThreadFixture("Distribution Rollback Query") {}
    // Both fields are set between Make and Run, so the first query already sees them.
    void Start(bool father, int appType) {
        CRollbackDistQueryThread& thread = Make("R42");
        thread.m_is_father = father ? 1 : 0;
        thread.m_father_app_type = appType;
        Run();
    }
};

TEST_F(RollbackDistQueryThreadTest, TheSameMaskBuildsOnceOpensTwiceAndADisconnectRebuilds) {
    Start(true, 128);
    Ask(kAllButInterrupted);
    Ask(kAllButInterrupted);
    // Two queries share one definition because the mask is unchanged, yet each opens its own
    // answer.
    EXPECT_EQ(record_.definitions, 1);
    EXPECT_EQ(record_.opened, 2);
    EXPECT_EQ(record_.closed, 1) << "the first answer is closed before the second query";
    EXPECT_EQ(ItemValue(10103), "(x|2015)");
    // A father query passes on the type given to Start; the sons' test gets 512 whatever that type
    // is.
    EXPECT_EQ(ItemValue(10708), "(x|128)");
    EXPECT_EQ(ItemValue(10203), "(x|R42)");
    EXPECT_EQ(record_.levels, (std::vector<int>{2, 2}));
    ASSERT_EQ(sink_.replies.size(), 2u);
    EXPECT_EQ(sink_.replies[1].message, ID_THREAD_FATHER_QUERY_REPLY);
    EXPECT_NE(sink_.replies[1].wParam, 0u);
    EXPECT_EQ(thread_->GetCenterMinutesFromGmt(), -120);

    Post(ID_THREAD_DISCONNECT_REQUEST);
    Ask(kAllButInterrupted);
    EXPECT_EQ(record_.definitions, 2) << "after a disconnect the same mask builds anew";
    EXPECT_EQ(record_.freed, 1);
    Ask(kRunning);
    EXPECT_EQ(record_.definitions, 3) << "a new mask builds anew";
    End();
    // Three definitions were built (first mask, rebuild after the disconnect, new mask). One was
    // freed by the time of the rebuild, the other two by the end, so none is left over.
    EXPECT_EQ(record_.freed, 3);
    EXPECT_EQ(record_.closed, record_.opened);
}

TEST_F(RollbackDistQueryThreadTest, SonsAskForTheGroupWithTypeFiveHundredTwelve) {
    for (int father : {128, 2, 0}) {
        Start(false, father);
        Ask(kAllButInterrupted);
        EXPECT_EQ(ItemValue(10708), "(x|512)") << father;
        // The same id moves from item 10203 to 10206 when the group is asked for.
        EXPECT_EQ(ItemValue(10206), "(x|R42)");
        EXPECT_EQ(sink_.replies.back().message, ID_THREAD_QUERY_REPLY);
        End();
    }
    // The record is kept across the loop's three threads, hence one level 0 per pass, against 2
    // for a father.
    EXPECT_EQ(record_.levels, std::vector<int>(3, 0));
}

TEST_F(RollbackDistQueryThreadTest, WithoutConnectionTheAnswerHasNoContext) {
    Start(true, 128);
    SetConnected(false);
    Ask(kAllButInterrupted);
    // A failed query still replies, with a zero wParam, so the window isn't left waiting.
    EXPECT_EQ(sink_.replies.back().wParam, 0u);
    EXPECT_EQ(record_.opened, 0);
    SetConnected(true);
    Ask(kAllButInterrupted);
    EXPECT_NE(sink_.replies.back().wParam, 0u) << "the next refresh asks again";
    Post(ID_THREAD_CLOSE_QUERY_REQUEST);
    End();
    // One answer was opened and the close request already closed it, so End must not close it
    // again.
    EXPECT_EQ(record_.closed, 1);
}

TEST_F(RollbackDistQueryThreadTest, ASecondTerminateDoesNothingAndAGoneWindowGetsNothing) {
    // The shared scenario takes the fields as a callback in place of Start; the values equal
    // Start(true, 128).
    TerminatesOnceAndSkipsAGoneWindow(kAllButInterrupted, [](CRollbackDistQueryThread& thread) {
        thread.m_is_father = 1;
        thread.m_father_app_type = 128;
    });
}

}  // namespace
