// The X server a widget test runs on. scripts/test starts one virtual X
// server a parallel slot and hands them out as the CTest resource
// x_display, one test at a time each: a test given one sets DISPLAY to it
// before any test opens the display. Keyboard focus and injected input
// belong to a whole server, so a test run without that hand-out (ctest by
// hand under one xvfb-run) waits for its server's turn instead: an
// exclusive lock on the server's lock file (/tmp/.X<n>-lock), held until
// the test program ends. testing/gui/with-x-display does the same for a
// test that is a script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The id of the x_display CTest handed this test ("id:<n>,slots:1" in
// CTEST_RESOURCE_GROUP_<i>_X_DISPLAY), or "".
std::string display_handed_out() {
    const char* count_text = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    int count = count_text != nullptr ? std::atoi(count_text) : 0;
    for (int i = 0; i < count; ++i) {
        std::string group = "CTEST_RESOURCE_GROUP_" + std::to_string(i);
        const char* type = std::getenv(group.c_str());
        const char* given = std::getenv((group + "_X_DISPLAY").c_str());
        if (type == nullptr || std::strcmp(type, "x_display") != 0 || given == nullptr) continue;
        std::string text = given;
        if (text.rfind("id:", 0) != 0) continue;
        return text.substr(3, text.find(',') - 3);
    }
    return {};
}

// The number of a display of this machine (":<n>" or ":<n>.<screen>"), -1
// for any other.
int local_display_number(const char* display) {
    if (display == nullptr || display[0] != ':') return -1;
    char* end = nullptr;
    long number = std::strtol(display + 1, &end, 10);
    if (end == display + 1 || (*end != '\0' && *end != '.') || number < 0) return -1;
    return static_cast<int>(number);
}

class XDisplay : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string id = display_handed_out();
        if (!id.empty()) {
            setenv("DISPLAY", (":" + id).c_str(), 1);
            return;
        }
        int number = local_display_number(std::getenv("DISPLAY"));
        if (number < 0) return;
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        lock_ = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock_ < 0) return;
        while (flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    void TearDown() override {
        if (lock_ >= 0) close(lock_);
        lock_ = -1;
    }

  private:
    int lock_ = -1;
};

[[maybe_unused]] const ::testing::Environment* const g_x_display =
    ::testing::AddGlobalTestEnvironment(new XDisplay);

}  // namespace
