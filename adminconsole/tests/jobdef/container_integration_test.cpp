// Containers against a real controller on loopback: the connection server
// over TLS and the scheduler's daemons (a test stage in the job engine's
// place). Containers are made on the center for the user and in common,
// copied to this host, renamed and removed there, and the jobs of a center
// container are submitted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "jobdef/container_flows.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "ui/testing/modal_hook.h"

namespace {

namespace fs = std::filesystem;

class ContainerRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    ContainerRoad() : ControllerRoad("vxct") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        stage_does("code 3");
        // As an installation makes them: the console's containers folder,
        // and the common one writable by the administrators (here the jobs'
        // user, whose context the connection server works in).
        fs::create_directories(install.path("console/containers"));
        fs::create_directories(install.path("controller/common/containers"));
        ASSERT_EQ(::chown(install.path("controller/common/containers").c_str(), user.uid(),
                          static_cast<gid_t>(-1)),
                  0);
        session_ = ConnectAsJobUser();
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        communication_ = std::make_unique<CCommunication>();
        communication_->m_session = session_;
        nodelink_get_remote_version(session_, &communication_->m_remoteVersion);
        communication_->m_unixCenter = nodelink_is_controller_unix(session_);
        g_consoleGlobals.pCommunication = communication_.get();
        preferences_ = std::make_unique<CPreferencesDoc>();
        g_consoleGlobals.pPreferencesDoc = preferences_.get();
        service_ = NewClientContainerService();
    }
    void TearDown() override {
        InitConsoleGlobals();
        if (communication_) communication_->m_session = nullptr;
        communication_.reset();
        preferences_.reset();
        hubtest::end_session(session_);
        stop_controller();
    }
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
    void Fill(CReplicationDoc& doc, const char* name) {
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_is_upload = TRUE;
        doc.m_job_name = name;
        doc.m_remote_node = "127.0.0.1";
        doc.m_user_name = user.name();
        doc.m_password = hubtest::TestUser::kPassword;
        doc.m_source_dir = "/data/source";
        doc.m_target_dir = "/data/target";
        doc.m_controller_platform = kPlatformUnix;
        doc.m_satellite_platform = kPlatformUnix;
        doc.m_cv_activity.run_option = kRunOnDemand;
    }
    // A new container of the jobs, stored through the list's flow.
    void MakeContainer(uint32_t location, const char* name, std::vector<const char*> jobs) {
        ContainerEditorRunner save = [&](int, container_handle* handle, uint32_t) {
            for (const char* job : jobs) {
                CReplicationDoc doc;
                Fill(doc, job);
                EXPECT_EQ(SaveJobInContainer(handle, 1, -1, &doc), kContainerSaved);
            }
            return SaveContainerHandle(nullptr, handle, name, "made on the road", FALSE) ? IDOK
                                                                                         : IDCANCEL;
        };
        ASSERT_TRUE(
            LoadContainer(*service_, nullptr, kContainerActionNew, location, name, "", save))
            << Shown();
    }
    // Name and job count of each container of the place, as the list shows.
    std::vector<std::string> Listed(uint32_t location) {
        std::vector<std::string> names;
        stored_object_search_context* context =
            nodelink_init_stored_container_enum(session_, location);
        EXPECT_NE(context, nullptr) << err_get_error_msg();
        if (context == nullptr) return names;
        while (nodelink_stored_container* entry = nodelink_get_next_stored_container(context)) {
            names.push_back(std::string(entry->name) + ":" + std::to_string(entry->jobs_count));
            nodelink_free_buffer(entry);
        }
        nodelink_close_stored_container_enum(context);
        return names;
    }
    std::string Shown() const {
        std::string texts;
        for (const auto& message : hook_.messagesShown())
            texts += message.text.utf8_string() + "\n";
        return texts;
    }
    // The containers' temporary folders left in the installation's.
    std::vector<std::string> TemporaryDirs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install.path("temp")))
            if (entry.is_directory() &&
                entry.path().filename().string().find("container") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    ui::ModalHook hook_;
    nodelink_session* session_ = nullptr;
    std::unique_ptr<CCommunication> communication_;
    std::unique_ptr<CPreferencesDoc> preferences_;
    std::unique_ptr<ContainerService> service_;
};

TEST_F(ContainerRoad, CenterContainersCopiedRenamedAndRemovedLocally) {
    MakeContainer(VX_CONTAINER_USER_SPECIFIC, "mine", {"first", "second"});
    MakeContainer(VX_CONTAINER_COMMON, "shared", {"only"});
    EXPECT_EQ(Listed(VX_CONTAINER_USER_SPECIFIC), (std::vector<std::string>{"mine:2"}));
    EXPECT_EQ(Listed(VX_CONTAINER_COMMON), (std::vector<std::string>{"shared:1"}));
    EXPECT_TRUE(TemporaryDirs().empty());

    // An update of a center container goes back to the center.
    ContainerEditorRunner describe = [&](int, container_handle* handle, uint32_t) {
        return SaveContainerHandle(nullptr, handle, "mine", "described again", FALSE) ? IDOK
                                                                                      : IDCANCEL;
    };
    EXPECT_TRUE(LoadContainer(*service_, nullptr, kContainerActionOpen, VX_CONTAINER_USER_SPECIFIC,
                              "mine", "", describe))
        << Shown();
    EXPECT_TRUE(TemporaryDirs().empty());

    EXPECT_TRUE(CopyRenameContainer(*service_, nullptr, kContainerCopyMode,
                                    {VX_CONTAINER_USER_SPECIFIC, "mine"},
                                    {VX_CONTAINER_LOCAL, "mine-here"}))
        << Shown();
    EXPECT_EQ(Listed(VX_CONTAINER_LOCAL), (std::vector<std::string>{"mine-here:2"}));
    EXPECT_TRUE(CopyRenameContainer(*service_, nullptr, kContainerRenameMode,
                                    {VX_CONTAINER_LOCAL, "mine-here"},
                                    {VX_CONTAINER_LOCAL, "renamed"}))
        << Shown();
    EXPECT_EQ(Listed(VX_CONTAINER_LOCAL), (std::vector<std::string>{"renamed:2"}));

    hook_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(RemoveContainers(*service_, nullptr, VX_CONTAINER_LOCAL, {"renamed"})) << Shown();
    EXPECT_TRUE(Listed(VX_CONTAINER_LOCAL).empty());
    EXPECT_EQ(Listed(VX_CONTAINER_USER_SPECIFIC), (std::vector<std::string>{"mine:2"}));
    EXPECT_EQ(Shown(), "Delete container named \"renamed\"\n");
}

TEST_F(ContainerRoad, SubmitJobsSubmitsEachJobOfACenterContainer) {
    MakeContainer(VX_CONTAINER_COMMON, "batch", {"one", "two"});
    std::vector<std::string> ids;
    JobSessionCalls calls;
    calls.submit = [&](nodelink_session* session, const void* buffer, int size, char* jobId,
                       const char* list) {
        int done = nodelink_submit(session, buffer, size, jobId, list);
        if (done == 1) ids.push_back(jobId);
        return done;
    };
    JobSessionCalls previous = SetJobSessionCalls(calls);
    OpenedContainer opened;
    ASSERT_TRUE(ContainerRetrieval(*service_, nullptr, kContainerActionOpen, VX_CONTAINER_COMMON,
                                   "batch", "", &opened))
        << Shown();
    BOOL declined = FALSE;
    EXPECT_TRUE(SubmitContainerJobs(nullptr, opened.handle, {0, 1}, DefaultContainerJobSubmitter(),
                                    &declined))
        << Shown();
    ReleaseContainer(opened);
    SetJobSessionCalls(previous);
    ASSERT_EQ(ids.size(), 2u) << Shown();
    for (const std::string& id : ids) {
        char* buffer = nullptr;
        int length = 0;
        ASSERT_EQ(nodelink_get_job(session_, 2, id.c_str(), &buffer, &length), 1)
            << err_get_error_msg();
        nodelink_free_buffer(buffer);
    }
    EXPECT_TRUE(TemporaryDirs().empty());
}

}  // namespace
