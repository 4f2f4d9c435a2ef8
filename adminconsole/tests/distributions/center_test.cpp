// A distribution defined in the document, submitted and resubmitted to a
// real controller on loopback and read back with its edges, its override
// and its settings; its defaults stored and read back locally and on the
// center, and as a template on the center; and an edge name the console
// refuses is refused by the center too. The controller runs its jobs as a
// user of the test's own, so the test needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "conf_keys.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_session_calls.h"
#include "jobdef/job_submission.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

using conftest::Text;

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The kSprd keys belong to the distribution's handle and the kCore keys to the core job's. The
// number 602 appears in both, as the distribution's name in one and the user in the other, so a
// key used with the wrong handle would still hit a field.
constexpr int32_t kSprdSource = 101;
constexpr int32_t kSprdEdges = 104;
constexpr int32_t kSprdType = 107;
constexpr int32_t kSprdName = 602;
constexpr int32_t kCoreTarget = 55;
constexpr int32_t kCoreUser = 602;
constexpr int32_t kCorePassword = 603;

// A failed read gives the single entry "(unread)", so that it cannot pass for an empty list in a
// comparison. A null list, or one whose first pointer is null, gives an empty vector.
Strings List(conf_handle* handle, int32_t key) {
    char** list = nullptr;
    Strings out;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return {"(unread)"};
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}
// Used for the failure message of ExpectSame, to show which edges did come back.
std::vector<std::string> Names(const CConfObjList& list) {
    std::vector<std::string> names;
    for (const auto& object : list) names.push_back(object->GetName().ToStdString());
    return names;
}

// Runs a controller of its own for each test and makes the console's globals point at a session
// with it. Define fills a document, the tests send it through the console's own calls, and
// ReadBack and ExpectSame compare what the center returns.
class DistributionCenterTest : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    DistributionCenterTest() : ControllerRoad("vxspr") {}

    void SetUp() override {
        // Skips before anything is set up, which is why TearDown returns early on a skipped test.
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        const std::string j5 = install.set_j5_root("J5");
        fs::create_directories(j5 + "/temp");
        // Writable by every user, because the console, the controller and the jobs may run as
        // different ones; the sticky bit keeps each from removing the others' files.
        fs::permissions(j5 + "/temp", fs::perms(01777));
        // The installation gives the center's J5 stores to the
        // administrators; the session's user stands for one here.
        for (const char* store : {"/center/common/preferences", "/center/common/templates"}) {
            fs::create_directories(j5 + store);
            fs::permissions(j5 + store, fs::perms(0777));
        }
        // Logs on as the test's user, not as root, so the stores above must be open to that user.
        session_ = hubtest::connect_user_session(*server, user.name(), hubtest::TestUser::kPassword,
                                                 files_.path());
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionJ5;
        // The connection object is filled in by hand around the open session instead of going
        // through the console's logon.
        communication_.m_remoteVersion = 2.027;
        communication_.m_linuxCenter = TRUE;
        communication_.m_unixCenter = TRUE;
        communication_.m_offline = TRUE;  // the metabase gate passes without asking
        communication_.m_session = session_;
        g_consoleGlobals.pCommunication = &communication_;
        g_consoleGlobals.pPreferencesDoc = &preferences_;
        JobSessionCalls calls;
        // Only this call is replaced; the others keep what a default JobSessionCalls holds. The
        // previous set is stored so that TearDown can put it back.
        calls.centerConnected = [] { return TRUE; };
        previous_ = SetJobSessionCalls(calls);
    }
    // The globals hold pointers to members of this fixture and have to be cleared before those are
    // destroyed. The session pointer is dropped from the connection before the session ends, and
    // the controller stops last, when no session needs it.
    void TearDown() override {
        if (IsSkipped()) return;
        SetJobSessionCalls(previous_);
        g_consoleGlobals.pCommunication = nullptr;
        g_consoleGlobals.pPreferencesDoc = nullptr;
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        hubtest::end_session(session_);
        stop_controller();
    }

    // Two edges, the second with a target of its own.
    void Define(CDistributionDoc& doc, const Strings& edges) {
        // Gives the document its two contexts, whose handles are fetched next.
        ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        conf_handle* sprd = doc.m_sprd_context->GetHandle();
        conf_handle* core = doc.m_core_context->GetHandle();
        ASSERT_TRUE(conf_set_string_field_by_const(sprd, kSprdName, "nightly"));
        ASSERT_TRUE(conf_set_string_field_by_const(sprd, kSprdSource, files_.path().c_str()));
        ASSERT_TRUE(conf_set_int_field_by_const(sprd, kSprdType, 1));
        CStringArray names;
        for (const auto& edge : edges) names.Add(CStringU(edge.c_str()));
        ml_list list = nullptr;
        ASSERT_TRUE(StringsArrayTo_Ml(names, &list));
        ASSERT_TRUE(conf_set_ml_string_field_by_const(sprd, kSprdEdges, list, nullptr));
        // The list is made here and freed here once the field has been set.
        Free_Ml(&list);
        ASSERT_TRUE(conf_set_string_field_by_const(core, kCoreUser, user.name().c_str()));
        ASSERT_TRUE(conf_set_string_field_by_const(core, kCorePassword, "pw"));
        ASSERT_TRUE(conf_set_string_field_by_const(core, kCoreTarget, "/data/target"));
        doc.m_cv_activity.run_option = 10;  // on demand: it waits, nothing runs
        // Comes after run_option is set, so that the on demand choice is what goes into the
        // schedule.
        ASSERT_TRUE(doc.SetScheduleProperties());
        ConfObjPosition at;
        // Makes the edge's own handle from the core one, so it has to follow the core settings
        // above; then only the target is changed to differ from the father's.
        CConfHandleObject* own = doc.AllocateNewSonFromCoreHandle(CStringU(edges[1].c_str()), &at);
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->SetNameField(own->GetName()));
        ASSERT_TRUE(conf_set_string_field_by_const(own->GetHandle(), kCoreTarget, "/own"));
    }
    // The distribution as the center gives it back, once the scheduler has
    // taken it in: its details, its core and the edges that have a file of
    // their own (an edge without an override has none before it runs).
    void ReadBack(const CString& id, CDistributionDoc& back) {
        char* job = nullptr;
        char* core = nullptr;
        char** files = nullptr;
        int jobLength = 0;
        int coreLength = 0;
        int count = 0;
        int got = 0;
        for (int tries = 0; tries < 300 && got == 0; ++tries) {
            // A result of 0 means not yet there and is tried again every 200 ms, up to 300 times,
            // which is about a minute of waiting. Any other result ends the loop, and only 1 is
            // accepted.
            got = nodelink_get_sprd_job(session_, 5, CStringToUTF8(id), &job, &jobLength, &core,
                                        &coreLength, &files, &count);
            if (got == 0) usleep(200 * 1000);
        }
        ASSERT_EQ(got, 1) << err_get_error_msg();
        EXPECT_EQ(count, 1) << "the edge with an override only";
        // The result is kept in a variable so that the buffers are freed before the assertion can
        // return from the method. The document has to read them before they are freed.
        BOOL read = back.GetDataFromBuffer(job, core, files, count, TRUE);
        nodelink_free_sprd_job(job, core, files, count);
        ASSERT_TRUE(read) << err_get_error_msg();
    }
    // Checks one value of each kind: the name and the edge list from the distribution, the common
    // target from the core job, and the override of the second edge. The contexts are checked
    // first because they are dereferenced.
    void ExpectSame(CDistributionDoc& back, const Strings& edges) {
        ASSERT_NE(back.m_sprd_context, nullptr);
        ASSERT_NE(back.m_core_context, nullptr);
        conf_handle* sprd = back.m_sprd_context->GetHandle();
        EXPECT_EQ(Text(sprd, kSprdName), "nightly");
        EXPECT_EQ(List(sprd, kSprdEdges), edges);
        EXPECT_EQ(Text(back.m_core_context->GetHandle(), kCoreTarget), "/data/target");
        CConfHandleObject* own =
            back.FindObjectInList(back.EdgeList(), CStringU(edges[1].c_str()), nullptr);
        ASSERT_NE(own, nullptr) << ::testing::PrintToString(Names(back.EdgeList()));
        EXPECT_EQ(Text(own->GetHandle(), kCoreTarget), "/own");
    }

    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
    CPreferencesDoc preferences_;
    JobSessionCalls previous_;
    // Keeps a message box raised by the console's calls from waiting for a person.
    ui::ModalHook hook_;
};

TEST_F(DistributionCenterTest, SubmittedAndResubmittedDistributionComesBack) {
    const Strings edges = {"127.0.0.1", "edge2"};
    CDistributionDoc doc;
    Define(doc, edges);
    // 149 submits a new distribution and is given no id; 146 below resubmits and takes the id of
    // the first.
    ASSERT_EQ(SubmitTheDistribution(149, &doc, CString(), nullptr), kSubmitted)
        << err_get_error_msg();
    const CString id = doc.m_submitted_job_id;
    ASSERT_FALSE(id.empty());
    CDistributionDoc back;
    // An ASSERT inside ReadBack leaves only ReadBack; this wrapper ends the test as well, so
    // ExpectSame does not run on a document that was never filled.
    ASSERT_NO_FATAL_FAILURE(ReadBack(id, back));
    ExpectSame(back, edges);

    ASSERT_EQ(SubmitTheDistribution(146, &doc, id, nullptr), kSubmitted) << err_get_error_msg();
    CDistributionDoc again;
    // Reads the id from the document again, since the resubmission may have set another.
    ASSERT_NO_FATAL_FAILURE(ReadBack(doc.m_submitted_job_id, again));
    ExpectSame(again, edges);
    // The submissions must leave nothing in the temp directory; each remaining entry is reported
    // as a failure of its own.
    for (const auto& entry : fs::directory_iterator(install.path("J5/temp")))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(DistributionCenterTest, DefaultsAndTemplateStoredAndReadBack) {
    const Strings edges = {"127.0.0.1", "edge2"};
    CDistributionDoc doc;
    Define(doc, edges);
    for (int location : {0, 1}) {  // local, then on the center
        SCOPED_TRACE(location);
        // The document sees this through g_consoleGlobals.pPreferencesDoc, so the same two calls
        // store and read in another place on the second round.
        preferences_.m_DefaultsLocation = location;
        ASSERT_TRUE(doc.SaveDefaults()) << err_get_error_msg();
        CDistributionDoc defaults;
        ASSERT_TRUE(defaults.ReadDefaults());
        EXPECT_EQ(Text(defaults.m_sprd_context->GetHandle(), kSprdName), "nightly");
        EXPECT_EQ(Text(defaults.m_core_context->GetHandle(), kCoreTarget), "/data/target");
        // The document being saved has two edges, so an empty list shows that they were left out
        // of the defaults.
        EXPECT_TRUE(defaults.EdgeList().empty()) << "defaults hold no edges";
    }
    ASSERT_TRUE(doc.SaveTemplate(kSprdTemplateCommon, "nightly-t", TRUE)) << err_get_error_msg();
    CDistributionDoc loaded;
    ASSERT_TRUE(loaded.LoadTemplate(kSprdTemplateCommon, "nightly-t"));
    // Unlike the defaults, a template keeps the edges and the override.
    ExpectSame(loaded, edges);
    EXPECT_EQ(loaded.m_cv_activity.run_option, 10) << "the schedule travels with the template";
    for (const auto& entry : fs::directory_iterator(install.path("J5/temp")))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// A name the console never lets into the list is refused by the center.
TEST_F(DistributionCenterTest, EdgeNameTheConsoleRefusesTheCenterRefuses) {
    EXPECT_FALSE(ValidateWindowsFileName("up/../x", "edge", "Distribution", FALSE));
    CDistributionDoc doc;
    // The refused name comes first, so that the override still goes to the ordinary edge2.
    Define(doc, {"up/../x", "edge2"});
    EXPECT_NE(SubmitTheDistribution(149, &doc, CString(), nullptr), kSubmitted);
    const std::string stack = err_get_error_msg();
    // The name in the error text ties the failure to this edge; without it, any other failed
    // submission would pass the test.
    EXPECT_NE(stack.find("up/../x"), std::string::npos) << stack;
}

}  // namespace
