// The scheduler's daemon launchers: each runs its function of the
// scheduler's library and ends with the status its daemon's end gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "service_root.h"

namespace {

using launchtest::Outcome;
using ::testing::HasSubstr;

struct Launcher {
    const char* program;
    int function;
    const char* process_name;
    const char* debug_component;
    const char* debug_mask;  // the name of its lines' mask
    int status_after_return;
};

const Launcher kLaunchers[] = {
    {"intakelauncher", 1, "Vantorix Submit Server", "INTAKELAUNCHER", "cvs_submit", 0},
    {"runnerlauncher", 2, "Vantorix Active Server", "RUNNERLAUNCHER", "cvs_active", 0},
    {"historylauncher", 3, "Vantorix Archive Server", "HISTORYLAUNCHER", "cvs_active", 0},
    // The scheduler's interface server is not meant to return.
    {"planapilauncher", 4, "Vantorix Scheduler API Server", "PLANAPILAUNCHER", "cvs_submit", 1},
};

class Launchers : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.put_system_libraries();
        root_.put_jobplanner(STANDIN_SCHEDULER_LIBRARY);
    }
    Outcome run(const Launcher& launcher, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> settings = environment;
        settings.push_back("VX_STANDIN_MARKER=" + marker());
        return root_.run(root_.program(launcher.program), {}, settings);
    }
    std::string marker() const { return root_.temp("marker"); }
    std::string marked() const { return vxtest::read_file(marker()); }

    launchtest::ServiceRoot root_;
};

TEST_F(Launchers, EachRunsItsFunctionUnderItsProcessName) {
    for (const Launcher& launcher : kLaunchers) {
        Outcome result = run(launcher);
        EXPECT_EQ(result.status, launcher.status_after_return) << launcher.program << result.err;
        EXPECT_EQ(result.err, "") << launcher.program;
        std::string entered =
            "entered " + std::to_string(launcher.function) + " " + launcher.process_name + "\n";
        EXPECT_THAT(marked(), HasSubstr(entered)) << launcher.program;
    }
}

TEST_F(Launchers, ADaemonThatFailsEndsWithItsErrorText) {
    for (const Launcher& launcher : kLaunchers) {
        Outcome result = run(launcher, {"VX_STANDIN_MODE=fail"});
        EXPECT_EQ(result.status, 1) << launcher.program;
        EXPECT_THAT(result.err, HasSubstr("the stand-in was told to fail")) << launcher.program;
    }
}

// Without an installation root there is no scheduler: status 2, and only
// the launcher's debug line, when its debug settings let it through.
TEST_F(Launchers, WithoutASchedulerRootEachEndsWith2) {
    ASSERT_TRUE(new_reg_delete_value("SOFTWARE\\Vantorix", "RootDir", REG_ROOT_LOCAL_MACHINE));
    for (const Launcher& launcher : kLaunchers) {
        Outcome quiet = run(launcher);
        EXPECT_EQ(quiet.status, 2) << launcher.program;
        EXPECT_EQ(quiet.out + quiet.err, "") << launcher.program;

        Outcome traced = run(
            launcher, {std::string(launcher.debug_component) + "=(" + launcher.debug_mask + ")"});
        EXPECT_EQ(traced.status, 2) << launcher.program;
        EXPECT_EQ(traced.out, "could not find vantorix common dir\n") << launcher.program;
        EXPECT_EQ(traced.err, "") << launcher.program;
    }
    EXPECT_EQ(marked(), "");
}

// A library that cannot be bound is a failure (1), reported with the
// loader's message, for the interface server's launcher too.
TEST_F(Launchers, AnUnboundLibraryEndsWith1AndTheLoadersMessage) {
    std::string common = root_.common();
    std::remove((common + "/libkeytables.so").c_str());
    for (const Launcher& launcher : kLaunchers) {
        Outcome result = run(launcher);
        EXPECT_EQ(result.status, 1) << launcher.program;
        EXPECT_EQ(result.err, "Error in loading DLL <" + common +
                                  "/libkeytables.so>.\nNo such file or directory\n")
            << launcher.program;
    }
    EXPECT_EQ(marked(), "");
}

}  // namespace
