// What the tests of the details windows' query threads share: a console
// event loop for the GUI thread (so the replies are real sends), a scripted
// client library that records what the thread did, the window's stand-in
// that takes the replies, and a fixture that starts a thread over them and
// asks it. Waits are bounded (a guard, never a measure).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "distributions/query_thread.h"
#include "ui/console_app.h"
#include "ui/threads.h"

namespace detailstest {

using namespace std::chrono_literals;

class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char name[] = "adminconsole_details_query_thread_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

inline bool ServeUntil(const std::function<bool()>& done) {
    return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// What the thread did, as the scripted library saw it.
struct QueryRecord {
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

// Answers every query with a context, the center at 120 minutes east of
// GMT with daylight saving, and its clock from 1700000000 on; error boxes
// must carry `caption`.
class ScriptedQuerySource : public DistributionQuerySource {
  public:
    ScriptedQuerySource(QueryRecord* record, const char* caption)
        : record_(record), caption_(caption) {}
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
        EXPECT_EQ(caption, caption_);
        record_->errors.push_back(text.utf8_string());
    }

  private:
    // Handles the thread only passes back: never read.
    template <typename T>
    static T* Fake(int n) {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(n) * 16);
    }
    QueryRecord* record_;
    const char* caption_;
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

// A query thread of class Thread over the scripted library, its replies
// to the fixture's sink. The test sets the thread's own members between
// Make and Run.
template <class Thread>
class QueryThreadFixture : public ::testing::Test {
  protected:
    explicit QueryThreadFixture(const char* caption) : caption_(caption) {}

    Thread& Make(const char* jobId, ReplySink* sink = nullptr) {
        thread_ =
            std::make_shared<Thread>(std::make_unique<ScriptedQuerySource>(&record_, caption_));
        thread_->m_job_id = jobId;
        thread_->m_reply_window = ui::WindowRef(sink != nullptr ? sink : &sink_);
        return *thread_;
    }
    void Run() { ASSERT_TRUE(thread_->Start()); }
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
    void SetConnected(bool connected) {
        std::lock_guard hold(record_.lock);
        record_.connected = connected;
    }

    // Two terminate requests that queue while the thread waits in its
    // reply (which this thread serves only in the wait for its end) end it
    // once; then a thread whose window has gone returns from its reply at
    // once. `asFather` makes a thread a father's.
    void TerminatesOnceAndSkipsAGoneWindow(uintptr_t states,
                                           const std::function<void(Thread&)>& asFather) {
        asFather(Make("J42"));
        Run();
        Post(ID_THREAD_INIT_QUERY_REQUEST, states);
        Post(ID_THREAD_TERMINATE_REQUEST);
        Post(ID_THREAD_TERMINATE_REQUEST);
        ASSERT_TRUE(thread_->WaitForEnd(10s));
        EXPECT_EQ(sink_.replies.size(), 1u);
        EXPECT_EQ(record_.closed, 1);
        EXPECT_EQ(record_.freed, 1);
        EXPECT_EQ(thread_->GetQueryTimes(), 1);
        EXPECT_EQ(thread_->GetCloseQueryTimes(), 1);

        auto gone = std::make_unique<ReplySink>();
        asFather(Make("", gone.get()));
        gone.reset();
        Run();
        Post(ID_THREAD_INIT_QUERY_REQUEST, states);
        End();
        EXPECT_EQ(record_.opened, 2);
        EXPECT_EQ(record_.closed, 2);
    }

    QueryRecord record_;
    ReplySink sink_;
    std::shared_ptr<Thread> thread_;

  private:
    const char* caption_;
};

}  // namespace detailstest
