// The query thread's requests and merge pass against a list whose steps run
// on a thread of their own and a scripted center: the definition, the
// first load, refresh, removal, new jobs without buffers, drained
// requests, disconnect requests, a stop and a lost session mid-pass, a
// progress window that never starts and a list that has gone.
#include "joblists/query_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "fake_job_list.h"

namespace {

using actest::CountingQueryThread;
using actest::FakeJobList;
using actest::ReplicationJob;
using actest::ScriptedCenter;

class QueryThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_consoleGlobals.appType = kEditionQMT;
        auto center = std::make_unique<ScriptedCenter>(&list_);
        center_ = center.get();
        thread_ = std::make_shared<CountingQueryThread>(std::move(center));
        thread_->SetListView(&list_);
        ASSERT_TRUE(thread_->Start());
    }
    void TearDown() override {
        thread_->RequestStop();
        thread_->Post({ID_THREAD_TERMINATE_REQUEST, 1, 0});
        EXPECT_TRUE(thread_->WaitForEnd(std::chrono::seconds(20)));
        EXPECT_FALSE(list_.wrongThread);
        EXPECT_FALSE(center_->offListThread);
        InitConsoleGlobals();
    }
    // Posts a request and waits until it has been handled.
    void Request(CRepMask* mask) {
        const int before = thread_->Handled();
        ASSERT_TRUE(
            thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(mask), 0}));
        ASSERT_TRUE(thread_->WaitHandled(before + 1));
    }
    void Disconnect(bool noProgress) {
        const int before = thread_->Handled();
        ASSERT_TRUE(thread_->Post({ID_THREAD_DISCONNECT_REQUEST, noProgress ? 1u : 0u, 0}));
        ASSERT_TRUE(thread_->WaitHandled(before + 1));
    }
    static CRepMask* Mask(int bits, const CString& satellite = CString()) {
        auto* mask = new CRepMask(bits);
        mask->SetSatelliteFilter(satellite);
        return mask;
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> ids;
        for (CQueryDoc* record : list_.rows) ids.emplace_back(record->m_jobId.utf8_str());
        return ids;
    }
    bool Called(const std::string& call) const {
        return std::find(list_.calls.begin(), list_.calls.end(), call) != list_.calls.end();
    }

    FakeJobList list_;
    ScriptedCenter* center_ = nullptr;
    std::shared_ptr<CountingQueryThread> thread_;
};

TEST_F(QueryThreadTest, FirstPassBuildsTheDefinitionAndListsTheJobs) {
    center_->answer = {ReplicationJob("3", "c"), ReplicationJob("1", "a"),
                       ReplicationJob("2", "b")};
    EXPECT_TRUE(thread_->IsFirstLoad());
    Request(Mask(0x24));
    EXPECT_EQ(center_->section, "Query Section");
    const std::vector<std::pair<int, std::string>> items = {{10103, "(x|36)"}, {10708, "(x|257)"}};
    EXPECT_EQ(center_->items, items);  // no Satellite item for an empty filter
    EXPECT_EQ(Listed(), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_TRUE(Called("progress center1"));
    EXPECT_TRUE(Called("progress ends"));
    EXPECT_TRUE(Called("sort"));
    EXPECT_FALSE(thread_->IsFirstLoad());
    EXPECT_FALSE(thread_->IsDoingQuery());
    EXPECT_EQ(list_.clock, (std::vector<int>{1700000000, -120, 0}));
    EXPECT_EQ(list_.m_jobRows.at(1), 1);
    EXPECT_FALSE(center_->queryFailed);
    EXPECT_EQ(list_.rows[0]->m_pCommunication, nullptr);
}

TEST_F(QueryThreadTest, LaterPassesRefreshRemoveAndAppendInPlace) {
    center_->answer = {ReplicationJob("1", "a"), ReplicationJob("2", "b"),
                       ReplicationJob("3", "c")};
    Request(Mask(0x24));
    CQueryDoc* first = list_.rows[0];
    list_.calls.clear();
    list_.selected = 1;

    // 1 unchanged, 2 changed, 3 gone, 4 new, 5 new without its job file.
    center_->answer = {ReplicationJob("1", "a"), ReplicationJob("2", "b2"),
                       ReplicationJob("4", "d"), ReplicationJob("5", "e")};
    center_->answer[0].changed = false;
    center_->answer[3].withJobText = false;
    Request(nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(list_.rows[0], first);
    EXPECT_EQ(std::string(list_.rows[1]->m_name.utf8_str()), "b2");
    EXPECT_FALSE(Called("set 1"));
    EXPECT_TRUE(Called("set 2"));
    EXPECT_TRUE(Called("visible 2"));  // the row removed, scrolled to first
    EXPECT_TRUE(Called("delete 3"));
    EXPECT_TRUE(Called("visible 1"));  // then the first selected row
    EXPECT_TRUE(Called("sort"));
    EXPECT_EQ(list_.m_jobRows.count(3), 0u);
    EXPECT_EQ(list_.m_jobRows.count(5), 0u);
    EXPECT_EQ(center_->definitions, 1);  // a null mask keeps the definition
    EXPECT_FALSE(Called("progress center1"));

    // Nothing added: no sort; a display change rewrites every row.
    list_.calls.clear();
    for (auto& job : center_->answer) job.changed = false;
    list_.displayChanged = true;
    Request(nullptr);
    EXPECT_FALSE(Called("sort"));
    EXPECT_TRUE(Called("headers"));
    EXPECT_TRUE(Called("set 1"));
    EXPECT_TRUE(Called("set 4"));
    EXPECT_FALSE(list_.displayChanged);
}

// Changed jobs are parsed off the list's thread into a copy of their
// record, which replaces the record's fields only when it parsed.
TEST_F(QueryThreadTest, AChangedJobKeepsWhatItsAnswerLeavesOutAndABrokenOneStays) {
    center_->answer = {ReplicationJob("1", "a"), ReplicationJob("2", "b")};
    Request(Mask(0x24));
    CQueryDoc* first = list_.rows[0];
    // 1: the scheduler's part only, now held; 2: a broken answer; 3 twice.
    center_->answer = {ReplicationJob("1", "a", 8), ReplicationJob("2", "b2"),
                       ReplicationJob("3", "c"), ReplicationJob("3", "c2")};
    center_->answer[0].withJobText = false;
    center_->answer[1].schedulerText = "[Broken\n";
    Request(nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(list_.rows[0], first);
    EXPECT_EQ(first->m_state, 8);
    EXPECT_EQ(std::string(first->m_name.utf8_str()), "a");
    EXPECT_EQ(std::string(list_.rows[1]->m_name.utf8_str()), "b");
    EXPECT_EQ(std::string(list_.rows[2]->m_name.utf8_str()), "c2");
}

TEST_F(QueryThreadTest, TheFilterRebuildsTheDefinitionOnlyWhenItChanges) {
    Request(Mask(0x4, "edge1"));
    EXPECT_EQ(center_->items.back(), (std::pair<int, std::string>{11801, "(x|edge1)"}));
    Request(Mask(0x4, "EDGE1"));  // case only
    EXPECT_EQ(center_->definitions, 1);
    Request(Mask(0x4, "ed\r\nge2"));
    EXPECT_EQ(center_->definitions, 2);
    EXPECT_EQ(center_->items.back(), (std::pair<int, std::string>{11801, "(x|edge2)"}));
    g_consoleGlobals.appType = kEditionJ5;
    Request(Mask(0x8));
    EXPECT_EQ(center_->items[1], (std::pair<int, std::string>{10708, "(x|1162)"}));
}

TEST_F(QueryThreadTest, RequestsQueuedBeforeThePassAreDropped) {
    std::atomic<bool> release{false};
    std::atomic<bool> opening{false};
    center_->beforeOpen = [&] {
        opening = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    center_->answer = {ReplicationJob("1", "a")};
    const int before = thread_->Handled();
    ASSERT_TRUE(
        thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(Mask(0x4)), 0}));
    while (!opening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(thread_->IsDoingQuery());
    ASSERT_TRUE(
        thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(Mask(0x8)), 0}));
    ASSERT_TRUE(
        thread_->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(Mask(0x10)), 0}));
    release = true;
    ASSERT_TRUE(thread_->WaitHandled(before + 1));
    // Their masks were deleted (the leak check sees it) and the pass used the
    // filter of the request it served.
    EXPECT_EQ(center_->queries, 1);
    EXPECT_EQ(center_->items[0].second, "(x|4)");
    center_->beforeOpen = nullptr;
    Request(nullptr);
    EXPECT_EQ(center_->queries, 2);
    EXPECT_EQ(thread_->Handled(), before + 2);
}

TEST_F(QueryThreadTest, DisconnectRequestStartsAFreshFirstLoad) {
    center_->answer = {ReplicationJob("1", "a")};
    Request(Mask(0x4));
    Disconnect(false);
    EXPECT_FALSE(center_->queryConnected);
    EXPECT_FALSE(center_->hasDefinition);
    EXPECT_TRUE(thread_->IsFirstLoad());
    list_.calls.clear();
    Request(nullptr);
    EXPECT_EQ(center_->definitions, 2);
    EXPECT_EQ(center_->items[0].second, "(x|0)");  // the mask went back to 0
    EXPECT_TRUE(Called("progress center1"));
    // With the main session's progress display off: no window.
    Disconnect(true);
    list_.calls.clear();
    Request(Mask(0x4));
    EXPECT_FALSE(Called("progress center1"));
    EXPECT_TRUE(thread_->IsFirstLoad());
}

TEST_F(QueryThreadTest, AStopMidPassEmptiesTheListAndFreesTheQuery) {
    center_->answer = {ReplicationJob("1", "a"), ReplicationJob("2", "b"),
                       ReplicationJob("3", "c")};
    Request(Mask(0x4));
    center_->beforeJob = [&](size_t index) {
        if (index == 1) thread_->ExitQuery();
    };
    Request(nullptr);
    EXPECT_TRUE(Called("remove all"));
    EXPECT_TRUE(list_.rows.empty());
    EXPECT_FALSE(center_->hasQuery);
    EXPECT_FALSE(center_->hasDefinition);
    EXPECT_FALSE(center_->queryConnected);
    EXPECT_EQ(center_->mainDisconnects, 0);
    // The flag was obeyed: the next request runs a whole pass again.
    center_->beforeJob = nullptr;
    Request(nullptr);
    EXPECT_EQ(Listed().size(), 3u);
}

TEST_F(QueryThreadTest, ALostQuerySessionMidPassDisconnectsTheMainSession) {
    center_->answer = {ReplicationJob("1", "a"), ReplicationJob("2", "b")};
    Request(Mask(0x4));
    center_->beforeJob = [&](size_t index) {
        if (index == 1) center_->queryConnected = false;
    };
    Request(nullptr);
    EXPECT_TRUE(Called("cleanup"));
    EXPECT_TRUE(Called("remove all"));
    EXPECT_EQ(center_->mainDisconnects, 1);
    EXPECT_FALSE(center_->mainConnected);
    // With the main session down the next request leaves at once.
    list_.calls.clear();
    Request(nullptr);
    EXPECT_TRUE(list_.calls.empty());
    EXPECT_FALSE(thread_->IsDoingQuery());
}

TEST_F(QueryThreadTest, AQuerySessionThatNeverConnects) {
    center_->connects = false;
    Request(Mask(0x4));
    EXPECT_EQ(center_->connectAttempts, CQueryThread::kConnectAttempts);
    EXPECT_TRUE(center_->queryFailed);
    EXPECT_EQ(center_->mainDisconnects, 1);
    EXPECT_FALSE(center_->hasDefinition);
    EXPECT_FALSE(thread_->IsDoingQuery());
}

TEST_F(QueryThreadTest, AProgressWindowThatNeverStartsDoesNotStopTheList) {
    thread_->SetProgressStartWait(std::chrono::milliseconds(50));
    list_.progressRuns = false;
    center_->answer = {ReplicationJob("1", "a")};
    Request(Mask(0x4));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(Called("progress ends"));
}

TEST_F(QueryThreadTest, ARowWithoutARecordEndsThePass) {
    center_->answer = {ReplicationJob("1", "a")};
    Request(Mask(0x4));
    list_.rows.push_back(nullptr);
    list_.calls.clear();
    center_->answer.push_back(ReplicationJob("2", "b"));
    Request(nullptr);
    EXPECT_EQ(list_.rows.size(), 2u);
    EXPECT_TRUE(list_.calls.empty());
    list_.rows.pop_back();
}

TEST_F(QueryThreadTest, ARefusedOrUnparsedNewJobIsNotListed) {
    list_.refuseAdds = true;
    center_->answer = {ReplicationJob("1", "a")};
    Request(Mask(0x4));
    EXPECT_TRUE(list_.rows.empty());
    list_.refuseAdds = false;
    center_->answer[0].schedulerText = "[Broken\n";
    Request(nullptr);
    EXPECT_TRUE(list_.rows.empty());
}

TEST_F(QueryThreadTest, AListThatHasGoneIsNeverReached) {
    // One step's batch and one job more: the list goes after the first step.
    const size_t batch = CQueryThread::kJobsPerStep;
    for (size_t n = 1; n <= batch + 1; ++n) {
        const std::string id = std::to_string(n);
        center_->answer.push_back(ReplicationJob(id.c_str(), ("job " + id).c_str()));
    }
    Request(Mask(0x4));
    ASSERT_EQ(list_.rows.size(), batch + 1);
    list_.calls.clear();
    center_->beforeJob = [&](size_t index) {
        if (index == batch) list_.runner().Close();
    };
    Request(nullptr);
    EXPECT_EQ(list_.rows.size(), batch + 1);
    // The first batch's rows were rewritten, nothing after the close.
    ASSERT_EQ(list_.calls.size(), batch);
    EXPECT_EQ(list_.calls.front(), "set 1");
    EXPECT_EQ(list_.calls.back(), "set " + std::to_string(batch));
    // The view's close: stop requested, the terminate request posted, no wait.
    thread_->ExitQuery();
    thread_->DisconnectSession();
    EXPECT_TRUE(thread_->EndByForce());
    EXPECT_TRUE(thread_->WaitForEnd(std::chrono::seconds(20)));
}

}  // namespace
