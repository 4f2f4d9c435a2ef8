// The distribution rollback details window's query thread against a
// scripted client library: descriptors, the sons' application type, the
// disconnect and the end. A console event loop stands in for the GUI thread, so the
// replies are real sends; waits are bounded (a guard, never a measure).
#include "rollbacks/dist_query_thread.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ui/console_app.h"
#include "ui/threads.h"

namespace {

using namespace std::chrono_literals;

class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char name[] = "adminconsole_rollback_dist_query_thread_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ConsoleLoopEnvironment);

bool ServeUntil(const std::function<bool()>& done) {
    return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// What the thread did, as the scripted library saw it.
struct Record {
    std::mutex lock;
    bool connected = true;
    int definitions = 0;
    int freed = 0;
    int opened = 0;
    int closed = 0;
    std::vector<std::pair<int, std::string>> items;
    std::vector<int> levels;
    std::vector<std::string> errors;
};

class ScriptedSource : public DistributionQuerySource {
  public:
    explicit ScriptedSource(Record* record) : record_(record) {}
    bool IsConnected() override {
        std::lock_guard hold(record_->lock);
        return record_->connected;
    }
    query_definition* InitDefinition() override {
        std::lock_guard hold(record_->lock);
        return Fake<query_definition>(++record_->definitions);
    }
    bool AddSection(query_definition*, const char* section) override {
        return std::string(section) == "Query Section";
    }
    bool AddItem(query_definition*, int fieldId, const char* value) override {
        std::lock_guard hold(record_->lock);
        record_->items.emplace_back(fieldId, value);
        return true;
    }
    void FreeDefinition(query_definition*) override {
        std::lock_guard hold(record_->lock);
        ++record_->freed;
    }
    query_context* OpenQuery(int level, query_definition*, int* serverTime, int* minutes,
                             int* daylight) override {
        std::lock_guard hold(record_->lock);
        record_->levels.push_back(level);
        *serverTime = 1700000000 + record_->opened;
        *minutes = -120;
        *daylight = 1;
        return Fake<query_context>(++record_->opened);
    }
    void CloseQuery(query_context*) override {
        std::lock_guard hold(record_->lock);
        ++record_->closed;
    }
    void ShowError(const CString& text, const CString& caption) override {
        std::lock_guard hold(record_->lock);
        EXPECT_EQ(caption, "Distribution Rollback Query");
        record_->errors.push_back(text.utf8_string());
    }

  private:
    // Handles the thread only passes back: never read.
    template <typename T>
    static T* Fake(int n) {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(n) * 16);
    }
    Record* record_;
};

// The window's stand-in: takes the replies.
class ReplySink : public wxEvtHandler {
  public:
    ReplySink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { replies.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> replies;
};

constexpr uintptr_t kAllButInterrupted = 2015;
constexpr uintptr_t kRunning = 1u << 2;

class RollbackDistQueryThreadTest : public ::testing::Test {
  protected:
    void Start(bool father, int appType) {
        thread_ =
            std::make_shared<CRollbackDistQueryThread>(std::make_unique<ScriptedSource>(&record_));
        thread_->m_job_id = "R42";
        thread_->m_is_father = father ? 1 : 0;
        thread_->m_father_app_type = appType;
        thread_->m_reply_window = ui::WindowRef(&sink_);
        ASSERT_TRUE(thread_->Start());
    }
    void Post(unsigned message, uintptr_t wParam = 0) {
        ASSERT_TRUE(thread_->Post({message, wParam, 0}));
    }
    // Asks and waits for the reply.
    void Ask(uintptr_t mask) {
        const size_t before = sink_.replies.size();
        Post(ID_THREAD_INIT_QUERY_REQUEST, mask);
        ASSERT_TRUE(ServeUntil([&] { return sink_.replies.size() > before; }));
    }
    void End() {
        Post(ID_THREAD_TERMINATE_REQUEST);
        ASSERT_TRUE(thread_->WaitForEnd(10s));
    }
    std::string ItemValue(int fieldId) {
        std::lock_guard hold(record_.lock);
        for (auto it = record_.items.rbegin(); it != record_.items.rend(); ++it) {
            if (it->first == fieldId) return it->second;
        }
        return {};
    }

    Record record_;
    ReplySink sink_;
    std::shared_ptr<CRollbackDistQueryThread> thread_;
};

TEST_F(RollbackDistQueryThreadTest, TheSameMaskBuildsOnceOpensTwiceAndADisconnectRebuilds) {
    Start(true, 128);
    Ask(kAllButInterrupted);
    Ask(kAllButInterrupted);
    EXPECT_EQ(record_.definitions, 1);
    EXPECT_EQ(record_.opened, 2);
    EXPECT_EQ(record_.closed, 1) << "the first answer is closed before the second query";
    EXPECT_EQ(ItemValue(10103), "(x|2015)");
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
    EXPECT_EQ(record_.freed, 3);
    EXPECT_EQ(record_.closed, record_.opened);
}

TEST_F(RollbackDistQueryThreadTest, SonsAskForTheGroupWithTypeFiveHundredTwelve) {
    for (int father : {128, 2, 0}) {
        Start(false, father);
        Ask(kAllButInterrupted);
        EXPECT_EQ(ItemValue(10708), "(x|512)") << father;
        EXPECT_EQ(ItemValue(10206), "(x|R42)");
        EXPECT_EQ(sink_.replies.back().message, ID_THREAD_QUERY_REPLY);
        End();
    }
    EXPECT_EQ(record_.levels, std::vector<int>(3, 0));
}

TEST_F(RollbackDistQueryThreadTest, WithoutConnectionTheAnswerHasNoContext) {
    Start(true, 128);
    {
        std::lock_guard hold(record_.lock);
        record_.connected = false;
    }
    Ask(kAllButInterrupted);
    EXPECT_EQ(sink_.replies.back().wParam, 0u);
    EXPECT_EQ(record_.opened, 0);
    {
        std::lock_guard hold(record_.lock);
        record_.connected = true;
    }
    Ask(kAllButInterrupted);
    EXPECT_NE(sink_.replies.back().wParam, 0u) << "the next refresh asks again";
    Post(ID_THREAD_CLOSE_QUERY_REQUEST);
    End();
    EXPECT_EQ(record_.closed, 1);
}

TEST_F(RollbackDistQueryThreadTest, ASecondTerminateDoesNothingAndAGoneWindowGetsNothing) {
    Start(true, 128);
    // Both terminate requests queue while the thread waits in its answer,
    // which this thread serves only in the wait for its end.
    Post(ID_THREAD_INIT_QUERY_REQUEST, kAllButInterrupted);
    Post(ID_THREAD_TERMINATE_REQUEST);
    Post(ID_THREAD_TERMINATE_REQUEST);
    ASSERT_TRUE(thread_->WaitForEnd(10s));
    EXPECT_EQ(sink_.replies.size(), 1u);
    EXPECT_EQ(record_.closed, 1);
    EXPECT_EQ(record_.freed, 1);
    EXPECT_EQ(thread_->GetQueryTimes(), 1);
    EXPECT_EQ(thread_->GetCloseQueryTimes(), 1);

    auto gone = std::make_unique<ReplySink>();
    thread_ =
        std::make_shared<CRollbackDistQueryThread>(std::make_unique<ScriptedSource>(&record_));
    thread_->m_is_father = 1;
    thread_->m_father_app_type = 128;
    thread_->m_reply_window = ui::WindowRef(gone.get());
    gone.reset();
    ASSERT_TRUE(thread_->Start());
    Post(ID_THREAD_INIT_QUERY_REQUEST, kAllButInterrupted);
    End();
    EXPECT_EQ(record_.opened, 2);
    EXPECT_EQ(record_.closed, 2);
}

}  // namespace
