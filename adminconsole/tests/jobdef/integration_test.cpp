// The job document and the browser against a real controller on loopback:
// the connection server over TLS and the scheduler's daemons (a test stage
// in the job engine's place). A job submitted comes back equal; a template
// is stored on the controller, read back and removed; the browser opens "/"
// of the controller and of a satellite at 127.0.0.1 (the server serves both
// roles) and opens directories by keys.
#include <wx/treectrl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "admintools/remote_dir_browser.h"
#include "controller_road.h"
#include "controls/ms_tree_ctrl.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "shell/satellite_sessions.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::PressKey;
using ui::testing::WhenShown;

// Built twice: the document's road without a display, and (with
// VX_BROWSER_ROAD) the browser's under X.
class JobDefinitionRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    JobDefinitionRoad() : ControllerRoad("vxjd") {}
    void SetUp() override {
#ifdef VX_BROWSER_ROAD
        std::string why;
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
#endif
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        stage_does("code 3");
        session_ = ConnectAsJobUser();
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        communication_ = std::make_unique<CCommunication>();
        communication_->m_session = session_;
        nodelink_get_remote_version(session_, &communication_->m_remoteVersion);
        communication_->m_unixCenter = nodelink_is_controller_unix(session_);
        communication_->m_linuxCenter =
            std::strncmp(nodelink_get_os_version_string(session_), "Linux", 5) == 0;
        g_consoleGlobals.pCommunication = communication_.get();
        preferences_ = std::make_unique<CPreferencesDoc>();
        g_consoleGlobals.pPreferencesDoc = preferences_.get();
    }
    void TearDown() override {
        InitConsoleGlobals();
        if (communication_) communication_->m_session = nullptr;
        communication_.reset();
        preferences_.reset();
        hubtest::end_session(session_);
        stop_controller();
    }
    void Fill(CReplicationDoc& doc) {
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_is_upload = TRUE;
        doc.m_job_name = "road-doc";
        doc.m_job_description = "from the console";
        doc.m_remote_node = "127.0.0.1";
        doc.m_user_name = user.name();
        doc.m_password = hubtest::TestUser::kPassword;
        doc.m_source_dir = "/data/source";
        doc.m_target_dir = "/data/target";
        doc.m_controller_platform = kPlatformUnix;
        doc.m_satellite_platform = kPlatformUnix;
        doc.m_priority_level = 4;
        doc.m_cv_activity.run_option = kRunOnDemand;
        doc.m_on_demand_users = "ann;bob";
    }

    // The console's session: the jobs' user logs on with its password, which
    // the scheduler checks for every job it is given.
    nodelink_session* ConnectAsJobUser() {
        nodelink_session* session = nodelink_allocate_session(128);
        if (session == nullptr) return nullptr;
        nodelink_set_session_connect_info(session, "127.0.0.1", server->port());
        nodelink_set_session_credentials(session, user.name().c_str(), hubtest::TestUser::kPassword,
                                         "");
        nodelink_set_session_temp_dir(session, install.path("temp").c_str());
        if (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr) != 1 ||
            nodelink_connect(session) != 1) {
            hubtest::end_session(session);
            return nullptr;
        }
        return session;
    }
    // Every box the code shows, answered with its default button.
    std::string Shown() const {
        std::string texts;
        for (const auto& message : hook_->messagesShown())
            texts += message.text.utf8_string() + "\n";
        return texts;
    }

    // The boxes are answered; the browser's own window is shown.
    std::optional<ui::ModalHook> hook_{std::in_place};
    nodelink_session* session_ = nullptr;
    std::unique_ptr<CCommunication> communication_;
    std::unique_ptr<CPreferencesDoc> preferences_;
};

#ifndef VX_BROWSER_ROAD
TEST_F(JobDefinitionRoad, ASubmittedDocumentComesBackEqual) {
    std::string newId;
    JobSessionCalls calls;
    calls.submit = [&](nodelink_session* session, const void* buffer, int size, char* jobId,
                       const char* list) {
        int done = nodelink_submit(session, buffer, size, jobId, list);
        newId = jobId;
        return done;
    };
    JobSessionCalls previous = SetJobSessionCalls(calls);
    CReplicationDoc doc;
    Fill(doc);
    int result = SubmitTheReplication(JOB_REGULAR, &doc, "");
    SetJobSessionCalls(previous);
    ASSERT_EQ(result, kSubmitted) << Shown();
    ASSERT_FALSE(newId.empty());

    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(nodelink_get_job(session_, 2, newId.c_str(), &buffer, &length), 1)
        << err_get_error_msg();
    CReplicationDoc back;
    BOOL read = back.GetDataFromBuffer(buffer, FALSE);
    nodelink_free_buffer(buffer);
    ASSERT_TRUE(read) << err_get_error_msg();
    EXPECT_EQ(back.m_job_id, newId);
    EXPECT_NE(back.m_application_type, 0);
    EXPECT_EQ(back.m_job_name, "road-doc");
    EXPECT_EQ(back.m_job_description, "from the console");
    EXPECT_EQ(back.m_remote_node, "127.0.0.1");
    EXPECT_EQ(back.m_user_name, user.name());
    EXPECT_EQ(back.m_source_dir, "/data/source");
    EXPECT_EQ(back.m_target_dir, "/data/target");
    EXPECT_TRUE(back.m_is_upload);
    EXPECT_EQ(back.m_controller_platform, kPlatformUnix);
    EXPECT_EQ(back.m_satellite_platform, kPlatformUnix);
    EXPECT_EQ(back.m_priority_level, 4);
    EXPECT_EQ(back.m_cv_activity.run_option, kRunOnDemand);
    EXPECT_EQ(back.m_on_demand_users, "ann,bob");
}

TEST_F(JobDefinitionRoad, AControllerTemplateIsStoredReadAndRemoved) {
    // The center's common templates are root's to write.
    nodelink_session* root = hubtest::connect_root_session(*server, install);
    ASSERT_NE(root, nullptr) << err_get_error_msg();
    communication_->m_session = root;
    CReplicationDoc doc;
    Fill(doc);
    ASSERT_TRUE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "road-template", FALSE, 0))
        << err_get_error_msg();
    CReplicationDoc loaded;
    ASSERT_TRUE(loaded.LoadTemplate(VX_TEMPLATE_COMMON, "road-template")) << err_get_error_msg();
    EXPECT_EQ(loaded.m_job_name, "road-doc");
    EXPECT_EQ(loaded.m_password, hubtest::TestUser::kPassword);
    nodelink_object_request request{VX_TEMPLATE_COMMON, "road-template"};
    EXPECT_EQ(nodelink_delete_object(root, &request), 1) << err_get_error_msg();
    EXPECT_FALSE(loaded.LoadTemplate(VX_TEMPLATE_COMMON, "road-template"));
    communication_->m_session = session_;
    hubtest::end_session(root);
}

#else
// Opens "/" by keys: Right on the drive, Down to its first directory,
// Right again; the result is that directory.
void BrowseByKeys(CRemoteDirBrowser& browser, std::string* opened) {
    WhenShown(&browser, [&browser, opened] {
        auto* tree = dynamic_cast<CMSTreeCtrl*>(browser.GetDlgItem(IDC_REMOTE_DIR_TREE));
        tree->SetFocus();
        const RemoteDirModel& model = *browser.Model();
        ASSERT_FALSE(model.TopItems().empty());
        int root = model.GetItemByName(RemoteDirModel::kNone, "/");
        ASSERT_NE(root, RemoteDirModel::kNone);
        tree->SelectTreeItem(browser.ItemOf(root), TRUE);
        PressKey(WXK_RIGHT);
        ASSERT_TRUE(ui::testing::RunUntil([&] { return !model.NeedsLoading(root); }));
        ASSERT_FALSE(model.Children(root).empty()) << err_get_error_msg();
        PressKey(WXK_DOWN);
        ASSERT_TRUE(
            ui::testing::RunUntil([&] { return tree->GetFocusedItem() != browser.ItemOf(root); }));
        wxTreeItemId caret = tree->GetFocusedItem();
        *opened = tree->GetItemText(caret).utf8_string();
        ui::testing::SaveScreenshot(&browser, "remote_dir_browser_road");
        PressKey(WXK_RETURN);
    });
}

TEST_F(JobDefinitionRoad, TheBrowserOpensTheControllerAndASatellite) {
    hook_.reset();
    CRemoteDirBrowser onController;
    std::string opened;
    BrowseByKeys(onController, &opened);
    ASSERT_EQ(onController.DoModal(), IDOK);
    EXPECT_FALSE(opened.empty());
    EXPECT_EQ(onController.m_result, "/" + opened);

    CRemoteDirBrowser onSatellite;
    CConfHandleObject job;
    ASSERT_TRUE(job.InitQMTJob(nullptr, FALSE, TRUE));
    conf_handle* cf = job.GetHandle();
    conf_set_string_field_by_const(cf, 54, "127.0.0.1");
    conf_set_string_field_by_const(cf, 602, user.name().c_str());
    conf_set_string_field_by_const(cf, 603, hubtest::TestUser::kPassword);
    conf_set_bool_field_by_const(cf, 127, 1);
    conf_set_int_field_by_const(cf, 622, server->port());
    conf_set_bool_field_by_const(cf, 623, 1);
    ASSERT_TRUE(onSatellite.SetSatelliteSession(cf, nullptr, nullptr, nullptr, nullptr, FALSE, 0));
    onSatellite.m_flags |= REMOTE_BROWSE_SATELLITE;
    std::string onEdge;
    BrowseByKeys(onSatellite, &onEdge);
    ASSERT_EQ(onSatellite.DoModal(), IDOK) << err_get_error_msg();
    EXPECT_EQ(onSatellite.m_result, "/" + onEdge);
    EXPECT_EQ(onSatellite.GetTitle().Find("Browse on [127.0.0.1]"), 0);
}

// Wrong stored credentials: the failure is shown, the operator is asked
// with the job's values, the answer goes into the job and the browse goes on.
TEST_F(JobDefinitionRoad, WrongSatelliteCredentialsAreAskedAgain) {
    CConfHandleObject job;
    ASSERT_TRUE(job.InitQMTJob(nullptr, FALSE, TRUE));
    conf_handle* cf = job.GetHandle();
    conf_set_string_field_by_const(cf, 54, "127.0.0.1");
    conf_set_string_field_by_const(cf, 602, user.name().c_str());
    conf_set_string_field_by_const(cf, 603, "wrong-password");
    conf_set_bool_field_by_const(cf, 127, 1);
    conf_set_int_field_by_const(cf, 622, server->port());
    conf_set_bool_field_by_const(cf, 623, 1);
    std::vector<SatelliteCredentials> asked;
    CredentialsPrompt previous = SetCredentialsPrompt([&](SatelliteCredentials& values) -> int {
        asked.push_back(values);
        values.password = hubtest::TestUser::kPassword;
        return IDOK;
    });
    CRemoteDirBrowser browser;
    ASSERT_TRUE(browser.SetSatelliteSession(cf, nullptr, nullptr, nullptr, nullptr, FALSE, 0));
    browser.m_flags |= REMOTE_BROWSE_SATELLITE;
    bool started = false;
    hook_->AnswerDialog(IDD_REMOTE_DIR_DIALOG, [&](ui::Dialog& shown) {
        started = !browser.Model()->TopItems().empty() && !shown.IsEnded();
        return IDCANCEL;
    });
    browser.DoModal();
    SetCredentialsPrompt(previous);
    EXPECT_TRUE(started) << Shown();
    ASSERT_EQ(asked.size(), 1u) << Shown();
    EXPECT_EQ(asked[0].password, "wrong-password");
    EXPECT_EQ(asked[0].host, "127.0.0.1");
    EXPECT_EQ(asked[0].port, server->port());
    EXPECT_NE(Shown().find("Error in retrieving host <127.0.0.1> information."), std::string::npos)
        << Shown();
    char* password = nullptr;
    conf_get_string_field_by_const(cf, 603, &password);
    EXPECT_STREQ(password, hubtest::TestUser::kPassword);
}
#endif

}  // namespace
