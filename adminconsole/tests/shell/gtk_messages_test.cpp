// The help book and the Organizer's window open without the toolkit
// complaining: a Gtk-CRITICAL or Gtk-WARNING line on standard error means a
// widget was sized or scrolled in a way the toolkit refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/docview.h>
#include <wx/html/helpctrl.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer_frame.h"
#include "shell/help.h"
#include "test_env.h"
#include "window_manager.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

// What the process writes to standard error while it lives, written on
// to the real standard error as well when it ends.
class StderrCapture {
  public:
    explicit StderrCapture(const std::string& file) : file_(file) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (saved_ >= 0 && fd >= 0) dup2(fd, STDERR_FILENO);
        if (fd >= 0) close(fd);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // The text written; standard error is the real one again.
    std::string Stop() {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            std::FILE* in = std::fopen(file_.c_str(), "rb");
            if (in != nullptr) {
                char buffer[4096];
                size_t n = 0;
                while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text_.append(buffer, n);
                std::fclose(in);
            }
            std::fwrite(text_.data(), 1, text_.size(), stderr);
        }
        return text_;
    }

  private:
    std::string file_;
    int saved_ = -1;
    std::string text_;
};

// The toolkit's complaints among the lines written.
std::string ToolkitComplaints(const std::string& text) {
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find("Gtk-CRITICAL") != std::string::npos ||
            line.find("Gtk-WARNING") != std::string::npos)
            found += line + "\n";
        start = end + 1;
    }
    return found;
}

class GtkMessagesTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override { InitConsoleGlobals(); }
    vxtest::TempDir dir_;
};

// Opened at a few pages, one after the other: the viewer's window is made
// anew at each opening, and each opening complained. The pictures are of
// pages that tell what their choices do.
TEST_F(GtkMessagesTest, TheHelpBookOpensWithoutToolkitComplaints) {
    fs::create_directories(dir_.file("root/docs"));
    fs::copy_file(std::string(VX_HELP_BOOKS_DIR) + "/QMT.htb", dir_.file("root/docs/QMT.htb"));
    const std::string root = dir_.file("root");
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1);
    keytables_names_clean();
    auto shownViewer = [] {
        wxHtmlHelpController* help = HelpViewerController();
        wxWindow* window = help != nullptr ? help->GetFrame() : nullptr;
        return window != nullptr && window->IsShownOnScreen() ? window : nullptr;
    };
    struct Topic {
        int id;
        const char* picture;
    };
    StderrCapture capture(dir_.file("stderr.txt"));
    for (const Topic& topic : {Topic{15, "help_links_page"}, Topic{90, "help_ssl_page"},
                               Topic{11, "help_performance_page"}}) {
        ShowHelpTopic(topic.id, nullptr);
        ASSERT_TRUE(RunUntil([&] { return shownViewer() != nullptr; }));
        RunUntil([] { return false; }, 0.5);
        ui::testing::SaveScreenshot(shownViewer(), topic.picture);
        shownViewer()->Close(true);
        RunUntil([&] { return shownViewer() == nullptr; }, 5);
        RunUntil([] { return false; }, 0.3);
    }
    const std::string written = capture.Stop();
    EXPECT_EQ(ToolkitComplaints(written), "");
}

// Against the connection server on loopback, with a tree long enough for
// the tree's scroll bars; opened twice, as the console opens it again.
TEST_F(GtkMessagesTest, TheOrganizersWindowOpensWithoutToolkitComplaints) {
    hubtest::Installation install;
    WriteBasicVars(install);
    hubtest::Server server;
    ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
    for (int group = 0; group < 30; ++group)
        fs::create_directories(install.path("EM/master/group" + std::to_string(group)));
    // Under a window manager, as a person has it: the window is mapped
    // once the manager has placed it, after the console's first idle turns.
    vxtest::gui::WindowManager windowManager;
    std::string why;
    if (!windowManager.Start(&why)) GTEST_SKIP() << why;
    wxDocManager manager;
    StderrCapture capture(dir_.file("stderr.txt"));
    for (int opening = 0; opening < 2; ++opening) {
        // The session as the console's start leaves it; the frame deletes it.
        CCommunication* organizer = consoletest::NewOrganizer(server, install);
        ASSERT_NE(organizer->m_session, nullptr);
        organizer->m_user = "root";
        organizer->m_useAlternatePort = 1;
        organizer->m_port = server.port();
        organizer->m_useSsl = 1;
        CMainFrameAdminCosole* frame = consoletest::OpenOrganizerFrame();
        ASSERT_NE(frame, nullptr);
        frame->Show();
        ASSERT_TRUE(RunUntil([frame] { return frame->IsShownOnScreen(); }, 5));
        RunUntil([] { return false; }, 0.5);
        ui::testing::SaveScreenshot(frame, "organizer_opened");
        frame->Close(true);
        RunUntil([] { return GetOrganizerFrame() == nullptr; }, 5);
    }
    const std::string written = capture.Stop();
    new_reg_set_key(nullptr);
    EXPECT_EQ(ToolkitComplaints(written), "");
}

}  // namespace
