// Browsing into an editable list: the console connected to the client
// library's scripted hub, the remote directory dialog a fake that answers
// with fixed paths, the list on the X server.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <memory>
#include <vector>

#include "baselib/registry.h"
#include "controls/remote_dir_dialog.h"
#include "controls/sort_listctrl.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "nl_env.h"
#include "shell/communication.h"

namespace {

using nltest::FakeHub;

// Carries data both ways between a test and the fake dialog. The first group of fields is what the
// dialog will answer; the fields from `shown` on record how it was called. By default the answer
// is OK, with no paths.
struct DialogScript {
    int result = IDOK;
    BOOL satelliteOpens = TRUE;
    CStringArray paths;
    // Runs parallel to `paths`: the kind at an index belongs to the path at the same index.
    std::vector<int> kinds;
    // A chosen path equal to this root is stored in the list as an empty text.
    CString browseRoot = "/data";
    // What the list asked for.
    int shown = 0;
    unsigned flags = 0;
    CString root;
    CString title;
};

// Answers from the script without opening a window. The script is borrowed, so it must outlive the
// dialog; being outside the dialog, it still holds the records when Browse has returned and the
// dialog is gone.
class FakeRemoteDirDialog : public CRemoteDirDialog {
  public:
    explicit FakeRemoteDirDialog(DialogScript* script) : script_(script) {}
    BOOL SetSatelliteSession(CConfHandleObject*) override { return script_->satelliteOpens; }
    int DoModal() override {
        // The count proves whether Browse got as far as running the dialog. The members are copied
        // at this moment, so they show what the list had set by the time it called DoModal.
        ++script_->shown;
        script_->flags = m_flags;
        script_->root = m_rootDirectory;
        script_->title = m_title;
        return script_->result;
    }
    void GetSelectedItems(CStringArray& paths, std::vector<int>& kinds) override {
        paths = script_->paths;
        kinds = script_->kinds;
    }
    CString GetBrowseRootPath() const override { return script_->browseRoot; }

  private:
    DialogScript* script_;
};

// Replaces the two parts of Browse that a test cannot drive, the connect runner and the dialog
// factory, and gives the list its three columns.
class SortListBrowseTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        NodelinkTest::SetUp();
        g_consoleGlobals.appType = kEditionQMT;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        // Calls the connect step directly on the current thread, so its result is there when the
        // runner returns.
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        // The factory keeps a pointer into this fixture, so TearDown has to put the previous one
        // back before the fixture is destroyed.
        previousFactory_ = SetRemoteDirDialogFactory(
            [this] { return std::make_unique<FakeRemoteDirDialog>(&script_); });
        // Messages are then read from lastMessage instead of being answered in a box.
        g_consoleGlobals.captureMessages = 1;
        frame_ = new wxFrame(nullptr, wxID_ANY, "browse", wxPoint(40, 40), wxSize(500, 300));
        list_ = new CSortListCtrl(frame_, wxID_ANY, wxPoint(0, 0), wxSize(480, 260));
        for (const char* name : {"Path", "Mask", "Kind"}) {
            list_->InsertColumn(list_->GetColumnCount(), name, wxLIST_FORMAT_LEFT, 140);
        }
        // Column 1, the mask, becomes the second editable column and column 2, the kind, the combo
        // column. Browse fills both of them beside the path in column 0.
        list_->SetListStyle(se2Columns | se3ColumnCombo);
        list_->SetSecondEditColumn(1);
        list_->SetComboColumn(2);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp. Without a display the frame was
        // never made and there is nothing to undo.
        if (frame_ == nullptr) return;
        frame_->Destroy();
        // It points at an object local to the test body, which has already ended by now.
        g_consoleGlobals.pCommunication = nullptr;
        SetRemoteDirDialogFactory(previousFactory_);
        CCommunication::SetConnectRunner(previousRunner_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }

    // The console's connection to the hub.
    void Connect(CCommunication& communication, const FakeHub& hub) {
        communication.m_server = "127.0.0.1";
        communication.m_user = "tester";
        communication.m_password = "pw";
        communication.m_useAlternatePort = 1;
        communication.m_port = hub.port();
        // On failure ASSERT leaves only this helper, and the global pointer stays unset. On
        // success the global keeps a bare pointer, so the caller's object must live as long as the
        // list uses it.
        ASSERT_TRUE(communication.RestartCommunication());
        g_consoleGlobals.pCommunication = &communication;
    }

    static FakeHub::Options Hub() {
        FakeHub::Options options;
        options.minor = 27;
        options.os_version = "Linux test host";
        return options;
    }

    // The factory hands out this object's address, so a test may change a field between two calls
    // of Browse and the next dialog sees the new value.
    DialogScript script_;
    RemoteDirDialogFactory previousFactory_;
    CCommunication::ConnectRunner previousRunner_;
    wxFrame* frame_ = nullptr;
    CSortListCtrl* list_ = nullptr;
};

TEST_F(SortListBrowseTest, WithoutAConnectionNothingIsBrowsed) {
    CCommunication offline;
    offline.m_server = "alpha";
    g_consoleGlobals.pCommunication = &offline;
    // A missing connection gives FALSE, while a missing root or satellite gives 2 in the next
    // test; once the dialog has run, its own result is returned.
    EXPECT_EQ(list_->Browse("/data", "Pick", -1, -1, 0), FALSE);
    // In the edition's words ("Controller" in QMT).
    EXPECT_NE(g_consoleGlobals.lastMessage.Find("[alpha] is not connected."), wxNOT_FOUND)
        << g_consoleGlobals.lastMessage;
    EXPECT_EQ(script_.shown, 0);
    EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(SortListBrowseTest, MissingRootOrSatelliteStopsBeforeTheDialog) {
    FakeHub hub(Hub());
    CCommunication communication;
    Connect(communication, hub);

    // The empty root is refused because the flag asks for one. The second call has a root and
    // fails on the satellite session instead, which the script turns down.
    EXPECT_EQ(list_->Browse("", "Pick", kRemoteDirNeedsRoot, -1, 0), 2);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "Browser root directory is missing!");
    script_.satelliteOpens = FALSE;
    EXPECT_EQ(list_->Browse("/data", "Pick", kRemoteDirSatellite, -1, 0), 2);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "Browser satellite credentials are missing!");
    EXPECT_EQ(script_.shown, 0);
    EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(SortListBrowseTest, ChosenPathsBecomeRowsWithTheirKinds) {
    FakeHub hub(Hub());
    CCommunication communication;
    Connect(communication, hub);
    // The three paths cover the three ways a row is stored: a file, an item of another kind, and
    // the browsing root itself.
    for (const char* path : {"/data/a.txt", "/data/logs", "/data"}) script_.paths.Add(path);
    script_.kinds = {kRemoteItemFile, 0, 0};

    // The third argument adds flags and the fourth removes them from the fifth: 0x11 without 0x1
    // is 0x10, and with 0x4 added it is 0x14, the value checked below.
    EXPECT_EQ(list_->Browse("/data", "Pick", 0x4, 0x1, 0x11), IDOK);
    EXPECT_EQ(script_.flags, 0x14u);
    EXPECT_EQ(script_.root, "/data");
    EXPECT_EQ(script_.title, "Pick");
    ASSERT_EQ(list_->GetItemCount(), 3);
    EXPECT_EQ(list_->GetItemText(0, 0), "/data/a.txt");
    // A file gets the kind "Files" and an empty mask, as a mask has no use for a single file. The
    // items of kind 0 get "All" and the mask "*".
    EXPECT_EQ(list_->GetItemText(0, 2), "Files");
    EXPECT_EQ(list_->GetItemText(0, 1), "");
    EXPECT_EQ(list_->GetItemText(1, 2), "All");
    EXPECT_EQ(list_->GetItemText(1, 1), "*");
    EXPECT_EQ(list_->GetItemText(2, 0), "") << "the browsing root itself is stored empty";
    EXPECT_EQ(list_->GetRowDataText(1), "/data/logs");

    // A cancelled dialog adds nothing.
    script_.result = IDCANCEL;
    // The script still holds its three paths, so adding them in spite of the cancel would make six
    // rows.
    EXPECT_EQ(list_->Browse("/data", "Pick", -1, -1, 0), IDCANCEL);
    EXPECT_EQ(list_->GetItemCount(), 3);
}

}  // namespace
