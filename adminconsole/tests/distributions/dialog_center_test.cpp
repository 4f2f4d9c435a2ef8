// A distribution defined in the definition dialog (texts typed in, two
// edges, one with a target of its own set in its override sheet), stored
// as the user's defaults and as a template, and submitted to a real
// controller on loopback; the distribution the controller gives back, the
// defaults and the template read back hold the same edges and settings.
// The controller runs its jobs as a user of the test's own, so the test
// needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "conf_keys.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "distributions/replication.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

using conftest::Text;

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Takes one distribution from the dialog's text boxes through a running controller and back. SetUp
// prepares the center's directories, a user session and the console globals, and replaces the
// property sheet and the template prompt with callbacks, so neither waits for input. The test body
// fills the dialog inside the modal hook, stores defaults and template, submits, and then compares
// three separately loaded documents with what was typed. TearDown takes the callbacks and global
// pointers away before it ends the session they relied on.
constexpr int32_t kSprdEdges = 104;
constexpr int32_t kSprdName = 602;
constexpr int32_t kCoreTarget = 55;

// A failed read gives the one entry "(unread)", so a comparison tells it apart from an empty list.
// A null list and a list whose first entry is null both give an empty vector. The strings are
// copied into the result.
Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    Strings out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

class DistributionDialogCenterTest : public ui::testing::GuiTest,
                                     protected hubtest::ControllerRoad {
  protected:
    DistributionDialogCenterTest() : ControllerRoad("vxsdc") {}

    void SetUp() override {
        GuiTest::SetUp();
        // A skip inside GuiTest::SetUp only returns from that function, so it has to be asked for
        // here before the controller is started.
        if (IsSkipped()) return;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        j5_ = install.set_j5_root("J5");
        fs::create_directories(j5_ + "/temp");
        // Jobs run under another user than the test, so the directory is open to all, and the
        // sticky bit keeps users from removing each other's entries. The mode is set separately
        // because the umask applies to newly created directories.
        fs::permissions(j5_ + "/temp", fs::perms(01777));
        for (const char* store : {"/center/common/preferences", "/center/common/templates"}) {
            fs::create_directories(j5_ + store);
            fs::permissions(j5_ + store, fs::perms(0777));
        }
        session_ = hubtest::connect_user_session(*server, user.name(), hubtest::TestUser::kPassword,
                                                 files_.path());
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionJ5;
        communication_.m_server = "127.0.0.1";
        communication_.m_remoteVersion = 2.027;
        communication_.m_linuxCenter = TRUE;
        communication_.m_unixCenter = TRUE;
        communication_.m_offline = TRUE;  // the metabase gate passes without asking
        communication_.m_schedulerConnected = TRUE;
        communication_.m_session = session_;
        // The globals keep bare pointers to members of this fixture, so TearDown must null them
        // before the fixture is destroyed.
        g_consoleGlobals.pCommunication = &communication_;
        g_consoleGlobals.pPreferencesDoc = &preferences_;
        preferences_.m_DefaultsLocation = 1;  // on the center
        JobSessionCalls calls;
        calls.centerConnected = [] { return TRUE; };
        previousSession_ = SetJobSessionCalls(calls);
        DistributionDialogCalls dialog;
        // Stands in for the property sheet closed with OK. It writes "/own" only in edge mode, so
        // the distribution's general target stays what was typed in the dialog.
        dialog.runSheet = [](CDistributionDoc& document, const CString&, int) {
            if (document.m_edge_mode)
                conf_set_string_field_by_const(document.GetCurrentEdge()->GetHandle(), kCoreTarget,
                                               "/own");
            return IDOK;
        };
        // Answers the template prompt with a name and with the center's common store, which is
        // where the test later loads "road-t" from.
        dialog.saveTemplate = [](CString& name, int& onController, int& common, int& replace,
                                 wxWindow*) {
            name = "road-t";
            onController = 1;
            common = 1;
            replace = 0;
            return IDOK;
        };
        previousDialog_ = SetDistributionDialogCalls(dialog);
    }
    void TearDown() override {
        // A skipped SetUp may have returned before the previous callbacks were saved, and putting
        // back the unset members would install empty ones.
        if (IsSkipped()) return;
        SetDistributionDialogCalls(previousDialog_);
        SetJobSessionCalls(previousSession_);
        g_consoleGlobals.pCommunication = nullptr;
        g_consoleGlobals.pPreferencesDoc = nullptr;
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        hubtest::end_session(session_);
        stop_controller();
    }
    // The distribution as the controller gives it back, once its scheduler
    // took it in.
    void ReadBack(const CString& id, CDistributionDoc& back) {
        char* job = nullptr;
        char* core = nullptr;
        char** files = nullptr;
        int jobLength = 0;
        int coreLength = 0;
        int count = 0;
        int got = 0;
        // The controller needs time to take the job in, so the call is repeated up to 300 times
        // with 200 ms between tries, about 60 seconds of waiting in all.
        for (int tries = 0; tries < 300 && got == 0; ++tries) {
            got = nodelink_get_sprd_job(session_, 5, CStringToUTF8(id), &job, &jobLength, &core,
                                        &coreLength, &files, &count);
            if (got == 0) usleep(200 * 1000);
        }
        ASSERT_EQ(got, 1) << err_get_error_msg();
        BOOL read = back.GetDataFromBuffer(job, core, files, count, TRUE);
        // The buffers are released before the result is asserted, because a failing ASSERT leaves
        // the function at once and would leak them.
        nodelink_free_sprd_job(job, core, files, count);
        ASSERT_TRUE(read) << err_get_error_msg();
    }

    std::string j5_;
    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
    CPreferencesDoc preferences_;
    JobSessionCalls previousSession_;
    DistributionDialogCalls previousDialog_;
    ui::ModalHook hook_;
};

TEST_F(DistributionDialogCenterTest, DefinedInTheDialogSubmittedStoredAndReadBack) {
    const Strings edges = {"127.0.0.1", "edge2"};
    CDistributionDoc doc;
    // Nothing has been stored as defaults by this test yet, and reading them must succeed all the
    // same.
    ASSERT_TRUE(doc.ReadDefaults());
    CDistributionReplication dialog;
    ASSERT_TRUE(dialog.SetData(150, &doc, CString()));
    // The answer is registered before DoModal, which runs it on the shown dialog. The value -5
    // marks a dialog that OnOK left open, so the check for IDOK fails instead of passing on a
    // stale result.
    hook_.AnswerDialog(IDD_DISTRIBUTION_REPLICATION, [&](ui::Dialog& shown) {
        auto& d = static_cast<CDistributionReplication&>(shown);
        auto type = [&](int id, const std::string& text) {
            dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id))->SetValue(CStringU(text.c_str()));
        };
        type(IDC_SPRD_NAME, "road distribution");
        type(IDC_SPRD_SOURCE_DIR, files_.path());
        type(IDC_SPRD_USER, user.name());
        type(IDC_SPRD_PASSWORD, hubtest::TestUser::kPassword);
        type(IDC_SPRD_TARGET_DIR, "/data/target");
        for (const auto& edge : edges) d.AddNewEdge(d.EdgeList()->GetItemCount(), edge.c_str());
        d.SortEdgeList();
        // The second edge gets a target of its own.
        for (int i = 0; i < d.EdgeList()->GetItemCount(); ++i)
            d.EdgeList()->SetItemState(
                i, d.RowObject(i)->m_name == "edge2" ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
        d.OnEdgeOverride();
        EXPECT_TRUE(doc.ExistEdge("edge2"));
        d.OnDefaults();
        // Checked before OnTemplate runs, as only the last message is looked at.
        EXPECT_EQ(hook_.messagesShown().back().text, "Defaults were successfully stored");
        // Defaults and template are stored while the dialog is still open; OnOK submits and ends
        // it.
        d.OnTemplate();
        d.OnOK();
        return d.IsEnded() ? d.GetResult() : -5;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK) << err_get_error_msg();
    ASSERT_FALSE(doc.m_submitted_job_id.empty());

    // The controller's copy.
    CDistributionDoc center;
    // A failing ASSERT inside ReadBack returns only from ReadBack, so the wrapper is needed to
    // stop the test before it reads an unfilled document.
    ASSERT_NO_FATAL_FAILURE(ReadBack(doc.m_submitted_job_id, center));
    EXPECT_EQ(Text(center.m_sprd_context->GetHandle(), kSprdName), "road distribution");
    EXPECT_EQ(List(center.m_sprd_context->GetHandle(), kSprdEdges), edges);
    EXPECT_EQ(Text(center.m_core_context->GetHandle(), kCoreTarget), "/data/target");
    CConfHandleObject* own = center.FindObjectInList(center.EdgeList(), "edge2", nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Text(own->GetHandle(), kCoreTarget), "/own");

    // The defaults (no edges) and the template (everything).
    CDistributionDoc defaults;
    ASSERT_TRUE(defaults.ReadDefaults());
    EXPECT_EQ(Text(defaults.m_sprd_context->GetHandle(), kSprdName), "road distribution");
    EXPECT_TRUE(defaults.EdgeList().empty());
    CDistributionDoc loaded;
    ASSERT_TRUE(loaded.LoadTemplate(kSprdTemplateCommon, "road-t"));
    EXPECT_EQ(List(loaded.m_sprd_context->GetHandle(), kSprdEdges), edges);
    CConfHandleObject* templateEdge = loaded.FindObjectInList(loaded.EdgeList(), "edge2", nullptr);
    ASSERT_NE(templateEdge, nullptr);
    EXPECT_EQ(Text(templateEdge->GetHandle(), kCoreTarget), "/own");
    // Submitting and reading back must leave the center's temp directory empty; each entry still
    // there is reported as a failure of its own.
    for (const auto& entry : fs::directory_iterator(j5_ + "/temp"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

}  // namespace
