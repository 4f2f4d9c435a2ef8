// The window step runner of the query thread over a console event loop (no
// display): a worker's step runs on the GUI thread while the worker waits,
// the window's other messages still reach its own handler, and once the
// window has gone a step runs no more.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "joblists/query_thread.h"
#include "ui/console_app.h"
#include "ui/threads.h"
#include "ui/window_thread.h"
#include "ui/worker_thread.h"

namespace {

using namespace std::chrono_literals;

class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char name[] = "adminconsole_query_step_runner_test";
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

TEST(WindowStepRunner, StepsRunOnTheGuiThreadUntilTheWindowGoes) {
    auto window = std::make_unique<wxEvtHandler>();
    int others = 0;
    window->Bind(ui::EVT_CONSOLE_MESSAGE, [&](ui::MessageEvent& event) {
        ++others;
        event.Skip();
    });
    std::shared_ptr<ListStepRunner> runner = MakeWindowStepRunner(window.get());
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(MakeWindowStepRunner(nullptr), nullptr);

    std::atomic<bool> done{false};
    bool ran = false;
    bool onGui = false;
    std::thread worker([&] {
        ran = runner->Run([&] { onGui = ui::IsMainThread(); });
        done = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onGui);

    // Another message still reaches the window's own handler.
    const int before = others;
    ui::SendToWindow(ui::WindowRef(window.get()), {ID_THREAD_QUERY_REPLY, 0, 0});
    EXPECT_EQ(others, before + 1);

    window.reset();
    bool stepRan = false;
    std::thread late([&] { ran = runner->Run([&] { stepRan = true; }); });
    late.join();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(stepRan);
}

}  // namespace
