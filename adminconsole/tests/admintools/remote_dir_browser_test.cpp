// The remote directory browser on the screen over a host of the test's
// own: the window from template 189, resizing, expanding by keys, multiple
// selection and OK, the start failures and the lists' factory.
#include "admintools/remote_dir_browser.h"

#include <wx/treectrl.h>

#include <map>
#include <string>

#include "controls/ms_tree_ctrl.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::WhenShown;

class FakeHost : public RemoteBrowseHost {
  public:
    std::map<std::string, std::vector<RemoteTreeEntry>> dirs = {
        {"/", {{1, 0, "/usr"}, {1, 0, "/etc"}, {1, 1, "/vmlinuz"}}},
        {"/usr", {{1, 0, "/usr/local"}, {1, 0, "/usr/bin"}}},
        {"/usr/local", {}},
        {"/usr/bin", {}},
        {"/etc", {}},
    };
    bool rootExists = true;
    BOOL IsWindows() override { return FALSE; }
    CString Separator() override { return "/"; }
    CString HostName() override { return "center1"; }
    BOOL Drives(std::vector<RemoteDrive>& drives) override {
        drives.push_back({"/", "ext4", ""});
        return TRUE;
    }
    BOOL DirectoryExists(const CString&, BOOL& exists) override {
        exists = rootExists;
        return TRUE;
    }
    BOOL List(const CString& path, BOOL withFiles, std::vector<RemoteTreeEntry>& entries) override {
        auto found = dirs.find(path.ToStdString());
        if (found == dirs.end()) return FALSE;
        for (const RemoteTreeEntry& entry : found->second)
            if (withFiles || entry.kind != 1) entries.push_back(entry);
        return TRUE;
    }
};

class RemoteDirBrowserTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override { InitConsoleGlobals(); }
    static CMSTreeCtrl* TreeOf(CRemoteDirBrowser& browser) {
        return dynamic_cast<CMSTreeCtrl*>(browser.GetDlgItem(IDC_REMOTE_DIR_TREE));
    }
    static std::string TextOf(CRemoteDirBrowser& browser, const wxTreeItemId& item) {
        return TreeOf(browser)->GetItemText(item).utf8_string();
    }
};

TEST_F(RemoteDirBrowserTest, WindowFromTheTemplateAndResizing) {
    CRemoteDirBrowser browser;
    browser.CRemoteDirDialog::m_title = "Source";
    browser.SetBrowseHost(std::make_unique<FakeHost>());
    ASSERT_TRUE(browser.CreateFromTemplate());
    ASSERT_NE(TreeOf(browser), nullptr);
    ASSERT_NE(browser.GetDlgItem(IDOK), nullptr);
    ASSERT_NE(browser.GetDlgItem(IDCANCEL), nullptr);
    EXPECT_TRUE(browser.GetIcons().GetIcon(wxSize(16, 16)).IsOk());  // the small icon
    EXPECT_EQ(browser.GetTitle(), "Browse on [center1] - Source");
    EXPECT_FALSE(browser.IsEnded());

    wxWindow* ok = browser.GetDlgItem(IDOK);
    wxSize client = browser.GetClientSize();
    wxPoint fromCorner = wxPoint(client.x, client.y) - ok->GetPosition();
    wxSize tree = TreeOf(browser)->GetSize();
    browser.SetClientSize(client + wxSize(120, 80));
    wxSize grown = browser.GetClientSize();
    EXPECT_EQ(wxPoint(grown.x, grown.y) - ok->GetPosition(), fromCorner);
    EXPECT_EQ(TreeOf(browser)->GetSize(), tree + (grown - client));
    ui::testing::SaveScreenshot(&browser, "remote_dir_browser");
}

// Right opens a directory and loads it; Space adds items to a multiple
// selection; Enter is OK.
TEST_F(RemoteDirBrowserTest, KeysExpandSelectAndChoose) {
    CRemoteDirBrowser browser;
    browser.m_flags =
        static_cast<unsigned>(CMSTreeCtrl::kMultipleSelection) | REMOTE_BROWSE_DIR_SEPARATOR;
    browser.m_initial_path = "/usr/x";
    browser.SetBrowseHost(std::make_unique<FakeHost>());
    int etc = RemoteDirModel::kNone;
    WhenShown(&browser, [&] {
        CMSTreeCtrl* tree = TreeOf(browser);
        tree->SetFocus();
        const RemoteDirModel& model = *browser.Model();
        // The initial path opened "/" and "usr".
        int root = model.TopItems()[0];
        ASSERT_TRUE(tree->IsExpanded(browser.ItemOf(model.GetItemByName(root, "usr"))));
        etc = model.GetItemByName(root, "etc");
        tree->SelectTreeItem(browser.ItemOf(etc), TRUE);
        PressKey(WXK_RIGHT);                // opens etc, which loads (and is empty)
        PressKey(WXK_DOWN, wxMOD_CONTROL);  // usr: the caret moves, the selection stays
        PressKey(WXK_DOWN, wxMOD_CONTROL);  // bin
        PressKey(WXK_SPACE);                // joins the selection
        PressKey(WXK_DOWN, wxMOD_CONTROL);  // local
        PressKey(WXK_SPACE);
        ui::testing::SaveScreenshot(&browser, "remote_dir_browser_selection");
        PressKey(WXK_RETURN);
    });
    ASSERT_EQ(browser.DoModal(), IDOK);
    CStringArray paths;
    std::vector<int> kinds;
    browser.GetSelectedItems(paths, kinds);
    EXPECT_FALSE(browser.Model()->NeedsLoading(etc));
    EXPECT_EQ(browser.m_result, "/etc/,/usr/bin/,/usr/local/");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 0}));
}

TEST_F(RemoteDirBrowserTest, RootThatDoesNotExistEndsTheStart) {
    ui::ModalHook hook;
    auto host = std::make_unique<FakeHost>();
    host->rootExists = false;
    CRemoteDirBrowser browser;
    browser.m_flags = REMOTE_BROWSE_FROM_ROOT;
    browser.m_rootDirectory = "/missing";
    browser.SetBrowseHost(std::move(host));
    hook.AnswerMessageBox(IDOK);
    ASSERT_TRUE(browser.CreateFromTemplate());
    EXPECT_TRUE(browser.IsEnded());
    EXPECT_EQ(browser.GetResult(), IDCANCEL);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_NE(hook.messagesShown()[0].text.Find("Source directory [/missing] does not exist."),
              wxNOT_FOUND);
}

TEST_F(RemoteDirBrowserTest, TheListsBrowseWithThisWindow) {
    std::unique_ptr<CRemoteDirDialog> dialog = NewRemoteDirDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dynamic_cast<CRemoteDirBrowser*>(dialog.get()), nullptr);
}

}  // namespace
