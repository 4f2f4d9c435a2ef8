// The job document: its reads and writes through the configuration handle,
// the view flags, the schedule by run option, continuous update, the
// approved users, and the defaults and templates offline and connected,
// against the recording client library stand-in.
#include "jobdef/replication_doc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/shell/stringu.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

using jobtest::JobDocFixture;

std::string Text(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) return "(unread)";
    return value != nullptr ? value : "";
}
int Number(conf_handle* handle, int32_t constant) {
    int32_t value = -1;
    if (!conf_get_int_field_by_const(handle, constant, &value))
        conf_get_bool_field_by_const(handle, constant, &value);
    return value;
}
std::vector<std::string> List(conf_handle* handle, int32_t constant) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, constant, &list);
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// Every member of a job set to a value of its own.
void FillJob(CReplicationDoc& doc) {
    doc.m_is_upload = TRUE;
    doc.m_job_name = "nightly";
    doc.m_job_description = CString::FromUTF8("copy of /data \u00e4");
    doc.m_remote_node = "sat1";
    doc.m_user_name = "vxop";
    doc.m_password = "s3cret-pw";
    doc.m_domain = "CORP";
    doc.m_source_dir = "/data";
    doc.m_target_dir = "/backup";
    doc.m_controller_platform = kPlatformUnix;
    doc.m_satellite_platform = kPlatformUnix;
    doc.m_controller_file_system = "ext4";
    doc.m_satellite_file_system = "xfs";
    doc.m_exec_window = "(d:1 h:2)";
    doc.m_priority_level = 3;
    doc.m_purge_level = 7;
    doc.m_max_sync_delay = 90;
    doc.m_cv_activity.run_option = kRunWeekly;
    doc.m_cv_activity.terminate_after = 45;
    doc.weekly_schedule = "(w:01 h:02 m:03)";
    doc.m_on_demand_users = "ann,bob";
    doc.m_on_demand_groups = "ops";
}

class ReplicationDoc : public JobDocFixture {};

TEST_F(ReplicationDoc, ConstructorDefaults) {
    CReplicationDoc doc;
    ASSERT_NE(doc.m_context, nullptr);
    EXPECT_EQ(doc.m_run_type, RUN_TYPE_SCHEDULED);
    EXPECT_EQ(doc.m_cv_activity.run_option, kRunImmediately);
    EXPECT_EQ(doc.m_cv_activity.daily_list, nullptr);
    EXPECT_EQ(doc.m_view_only + doc.m_active_page + doc.m_use_under_user_context, 0);
    EXPECT_TRUE(doc.m_on_demand_users.empty());
}

// A job the controller returns carries its id and application type; the
// same job read from a file or a template does not.
TEST_F(ReplicationDoc, JobIdAndApplicationTypeOnlyFromAControllerBuffer) {
    const char* job =
        "[ID]\nReplication Name=from-center\n[Replication]\nRemote node=sat1\n"
        "Controller Platform=Windows\nIsUpload=FALSE\n[Run Time Information]\nRemote OS=UNIX\n"
        "[Job Properties]\nJob Id=J-42\n[Application]\nApplication Type=8\n"
        "[Job Scheduling Policy]\nRun Option=2\nEvery Minutes=15\n";
    CReplicationDoc fromCenter;
    ASSERT_TRUE(fromCenter.GetDataFromBuffer(job, FALSE)) << err_get_error_msg();
    EXPECT_EQ(fromCenter.m_job_id, "J-42");
    EXPECT_EQ(fromCenter.m_application_type, 8);
    EXPECT_EQ(fromCenter.m_job_name, "from-center");
    EXPECT_EQ(fromCenter.m_satellite_platform, kPlatformUnix);
    EXPECT_EQ(fromCenter.m_controller_platform, kPlatformWindows);
    EXPECT_FALSE(fromCenter.m_is_upload);
    EXPECT_EQ(fromCenter.m_cv_activity.run_option, kRunEveryMinutes);
    EXPECT_EQ(fromCenter.m_cv_activity.every_minutes, 15);

    CReplicationDoc fromTemplate;
    ASSERT_TRUE(fromTemplate.GetDataFromBuffer(job, TRUE)) << err_get_error_msg();
    EXPECT_TRUE(fromTemplate.m_job_id.empty());
    EXPECT_EQ(fromTemplate.m_application_type, 0);

    vxtest::write_file(dir_.file("job.cf"), job);
    CReplicationDoc fromFile;
    ASSERT_TRUE(fromFile.GetFromFile(dir_.file("job.cf"))) << err_get_error_msg();
    EXPECT_TRUE(fromFile.m_job_id.empty());
    EXPECT_EQ(fromFile.m_job_name, "from-center");
}

TEST_F(ReplicationDoc, NullBufferGivesTheKeyTableDefaults) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    EXPECT_TRUE(doc.m_is_upload);  // the table's default
    EXPECT_EQ(doc.m_controller_platform, kPlatformUnix);
    EXPECT_EQ(doc.m_controller_file_system, "File System");
    EXPECT_EQ(doc.m_purge_level, 10);
}

// The file written holds the password enciphered, so it is the owner's alone.
TEST_F(ReplicationDoc, FileRoundTripKeepsEveryMemberAndIsOwnerOnly) {
    CReplicationDoc written;
    ASSERT_TRUE(written.GetDataFromBuffer(nullptr, TRUE));
    FillJob(written);
    ASSERT_TRUE(written.WriteToFile(dir_.file("job.cf"))) << err_get_error_msg();
    std::string text = vxtest::read_file(dir_.file("job.cf"));
    EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);
    auto files = FilesHolding("nightly");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].second, 0600u);

    CReplicationDoc read;
    ASSERT_TRUE(read.GetFromFile(dir_.file("job.cf"))) << err_get_error_msg();
    EXPECT_EQ(read.m_password, "s3cret-pw");
    EXPECT_EQ(read.m_job_description, written.m_job_description);
    EXPECT_EQ(read.m_domain, "CORP");
    EXPECT_EQ(read.m_source_dir, "/data");
    EXPECT_EQ(read.m_target_dir, "/backup");
    EXPECT_EQ(read.m_satellite_platform, kPlatformUnix);
    EXPECT_EQ(read.m_controller_platform, kPlatformUnix);
    EXPECT_EQ(read.m_satellite_file_system, "xfs");
    EXPECT_EQ(read.m_controller_file_system, "ext4");
    EXPECT_EQ(read.m_exec_window, "(d:1 h:2)");
    EXPECT_EQ(read.m_priority_level, 3);
    EXPECT_EQ(read.m_purge_level, 7);
    EXPECT_EQ(read.m_max_sync_delay, 90);
    EXPECT_EQ(read.m_cv_activity.run_option, kRunWeekly);
    EXPECT_EQ(read.m_cv_activity.terminate_after, 45);
    EXPECT_EQ(read.weekly_schedule, "(w:01 h:02 m:03)");
    EXPECT_STREQ(read.m_cv_activity.weekly, "(w:01 h:02 m:03)");
    EXPECT_EQ(read.m_on_demand_users, "ann,bob");
    EXPECT_EQ(read.m_on_demand_groups, "ops");
}

struct FlagCase {
    int controller;
    int satellite;
    BOOL upload;
    const char* windowsPrefix;  // the preferences' prefix of "Windows", or none
    // unix_to_unix, unix_to_unix_transfer, same_platform, source_unix,
    // unix_to_windows, target_unix
    std::vector<int> flags;
};

TEST_F(ReplicationDoc, ViewFlagsByPlatformsAndDirection) {
    const FlagCase cases[] = {
        {kPlatformWindows, kPlatformWindows, TRUE, nullptr, {0, 0, 1, 0, 0, 0}},
        {kPlatformWindows, kPlatformWindows, FALSE, nullptr, {0, 0, 1, 0, 0, 0}},
        {kPlatformWindows, kPlatformUnix, TRUE, nullptr, {0, 0, 0, 0, 0, 1}},
        {kPlatformWindows, kPlatformUnix, FALSE, nullptr, {0, 0, 0, 1, 1, 0}},
        {kPlatformUnix, kPlatformUnix, TRUE, nullptr, {1, 1, 1, 1, 0, 1}},
        {kPlatformUnix, kPlatformUnix, FALSE, nullptr, {1, 1, 1, 1, 0, 1}},
        {kPlatformUnix, kPlatformWindows, TRUE, nullptr, {0, 0, 0, 1, 1, 0}},
        {kPlatformUnix, kPlatformWindows, FALSE, nullptr, {0, 0, 0, 0, 0, 1}},
        {kPlatformUnix, kPlatformWindows, TRUE, "UNIX", {1, 1, 1, 1, 1, 1}},
        {kPlatformUnix, kPlatformWindows, FALSE, "unix", {1, 1, 1, 1, 0, 1}},
        {kPlatformUnix, kPlatformWindows, TRUE, "Win", {0, 0, 0, 1, 1, 0}},
    };
    for (const FlagCase& c : cases) {
        preferences_->m_PlatformPrefixes.clear();
        if (c.windowsPrefix != nullptr)
            preferences_->m_PlatformPrefixes.push_back({"Windows", c.windowsPrefix});
        CReplicationDoc doc;
        doc.m_controller_platform = c.controller;
        doc.m_satellite_platform = c.satellite;
        doc.m_is_upload = c.upload;
        doc.m_same_platform = 7;  // cleared first
        doc.InitializeProperties();
        std::vector<int> flags = {doc.m_unix_to_unix,    doc.m_unix_to_unix_transfer,
                                  doc.m_same_platform,   doc.m_source_unix,
                                  doc.m_unix_to_windows, doc.m_target_unix};
        EXPECT_EQ(flags, c.flags) << c.controller << "/" << c.satellite << "/" << c.upload << "/"
                                  << (c.windowsPrefix ? c.windowsPrefix : "-");
    }
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ReplicationDoc, ImproperCenterTypeClearsTheFlagsAndSaysSo) {
    CReplicationDoc doc;
    doc.m_controller_platform = 2;
    doc.m_target_unix = 1;
    hook_.AnswerMessageBox(IDOK);
    doc.InitializeProperties();
    EXPECT_EQ(doc.m_target_unix + doc.m_same_platform + doc.m_source_unix, 0);
    ASSERT_EQ(MessagesShown().size(), 1u);
    // The edition's word for the center.
    EXPECT_EQ(MessagesShown()[0], "Improper controller type");
}

// Which scheduler fields each run option writes: the others keep what the
// handle held.
TEST_F(ReplicationDoc, FieldsWrittenByRunOption) {
    const int32_t kHold = PLANTABLES_HOLD_UNTIL, kEvery = PLANTABLES_EVERY_MINUTES,
                  kHour = PLANTABLES_DAILY_HOUR, kMinute = PLANTABLES_DAILY_MINUTE,
                  kMulti = PLANTABLES_DAILY_MULTI, kWeekly = PLANTABLES_WEEKLY,
                  kFile = PLANTABLES_FILENAME, kSatFile = PLANTABLES_SAT_FILENAME,
                  kInterval = PLANTABLES_SAT_CHECK_INTERVAL,
                  kContext = PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT;
    struct Case {
        int runOption;
        bool dailyList;
        std::set<int32_t> written;
    };
    const Case cases[] = {
        {0, false, {}},
        {1, false, {kHold}},
        {2, false, {kEvery}},
        {3, false, {kHour, kMinute}},
        {3, true, {kMulti}},
        {4, false, {kWeekly}},
        {5, false, {kFile}},
        {6, false, {kFile}},
        {7, false, {kSatFile, kInterval}},
        {8, false, {kSatFile, kFile, kInterval}},
        {9, false, {kSatFile, kFile, kInterval}},
        {10, false, {kContext}},
        {11, false, {}},
    };
    for (const Case& c : cases) {
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(
            "[Job Scheduling Policy]\nHold Until=1\nEvery Minutes=1\nDaily Hour=1\nDaily Minute=1\n"
            "Weekly=old\nFilename=old\nSatellite Filename=old\n[Recovery]\nSatellite Check "
            "Interval=1\n",
            TRUE));
        conf_handle* handle = doc.m_context->GetHandle();
        doc.m_cv_activity.run_option = c.runOption;
        doc.m_cv_activity.hold_until = 5;
        doc.m_cv_activity.every_minutes = 5;
        doc.m_cv_activity.daily.hour = 5;
        doc.m_cv_activity.daily.minute = 5;
        if (c.dailyList) {
            Free_Ml(&doc.m_cv_activity.daily_list);
            doc.m_cv_activity.daily_list = static_cast<ml_list>(calloc(2, sizeof(char*)));
            doc.m_cv_activity.daily_list[0] = strdup("0630");
        }
        doc.weekly_schedule = doc.trigger_file = doc.sattelite_trigger_file = "new";
        doc.sat_trigger_intervals = 5;
        doc.m_use_under_user_context = 1;
        ASSERT_TRUE(doc.SetScheduleProperties(handle)) << c.runOption;
        std::set<int32_t> written;
        for (int32_t constant : {kHold, kEvery, kHour, kMinute, kInterval})
            if (Number(handle, constant) == 5) written.insert(constant);
        for (int32_t constant : {kWeekly, kFile, kSatFile})
            if (Text(handle, constant) == "new") written.insert(constant);
        if (List(handle, kMulti) == std::vector<std::string>{"0630"}) written.insert(kMulti);
        if (Number(handle, kContext) == 1) written.insert(kContext);
        EXPECT_EQ(written, c.written) << "run option " << c.runOption;
        EXPECT_EQ(Number(handle, PLANTABLES_RUN_OPTION), c.runOption);
    }
}

// Continuous update stays only for an upload, when enabled, offline or
// with a center that runs it (not a Unix center of another system) of
// 2.008 or newer.
TEST_F(ReplicationDoc, ContinuousUpdateFallsBackToScheduled) {
    struct Case {
        bool enabled;
        BOOL upload;
        bool connected;
        BOOL unixCenter;
        BOOL linuxCenter;
        double version;
        int expected;
    };
    const Case cases[] = {
        {true, TRUE, false, FALSE, FALSE, 0, 1},     // offline
        {true, FALSE, false, FALSE, FALSE, 0, 0},    // a download
        {false, TRUE, false, FALSE, FALSE, 0, 0},    // disabled
        {true, TRUE, true, FALSE, FALSE, 2.027, 1},  // Windows center
        {true, TRUE, true, TRUE, FALSE, 2.027, 0},   // another system's Unix center
        {true, TRUE, true, TRUE, TRUE, 2.027, 1},    // this system's Linux center
        {true, TRUE, true, FALSE, FALSE, 2.007, 0},  // below 2.008
        {true, TRUE, true, FALSE, FALSE, 2.008, 1},
    };
    for (const Case& c : cases) {
        new_reg_delete_value("SOFTWARE\\Vantorix", "ContinuousUpdateFlag", REG_ROOT_LOCAL_MACHINE);
        if (c.enabled) EnableContinuousUpdate();
        fake_.connected = c.connected;
        communication_->m_unixCenter = c.unixCenter;
        communication_->m_linuxCenter = c.linuxCenter;
        communication_->m_remoteVersion = c.version;
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_is_upload = c.upload;
        doc.m_run_type = RUN_TYPE_CONTINUOUS;
        ASSERT_TRUE(doc.SetScheduleProperties(doc.m_context->GetHandle()));
        EXPECT_EQ(doc.m_run_type, c.expected) << &c - cases;
        EXPECT_EQ(Number(doc.m_context->GetHandle(), PLANTABLES_RUN_TYPE), c.expected)
            << &c - cases;
    }
}

TEST_F(ReplicationDoc, ApprovedUsersAreSplitAndReadBackWithCommas) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    doc.m_on_demand_users = "a;b";
    doc.m_on_demand_groups = " g1 ,\ng2;g3 ";
    conf_handle* handle = doc.m_context->GetHandle();
    ASSERT_TRUE(doc.SetScheduleProperties(handle));
    EXPECT_EQ(doc.m_on_demand_users, "a, b");
    EXPECT_EQ(List(handle, 10805), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(List(handle, 10806), (std::vector<std::string>{"g1", "g2", "g3"}));
    ASSERT_TRUE(doc.GetScheduleProperties(handle));
    EXPECT_EQ(doc.m_on_demand_users, "a,b");
    EXPECT_EQ(doc.m_on_demand_groups, "g1,g2,g3");
}

TEST_F(ReplicationDoc, ScheduleRecordCopiesAndFree) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(
        "[Job Scheduling Policy]\nRun Option=3\nFilename=/t/go\nSatellite Filename=/s/go\n"
        "Weekly=(w:01 h:02 m:03)\n[Recovery]\nSatellite Check Interval=30\n",
        TRUE));
    conf_handle* handle = doc.m_context->GetHandle();
    const char* times[] = {"0100", "1330", nullptr};
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle, PLANTABLES_DAILY_MULTI,
                                                  const_cast<char**>(times), nullptr));
    ASSERT_TRUE(doc.GetScheduleProperties(handle));
    ScheduleStruct& record = doc.m_cv_activity;
    EXPECT_STREQ(record.trigger_file, "/t/go");
    EXPECT_STREQ(record.sattelite_trigger_file, "/s/go");
    EXPECT_EQ(record.sat_trigger_intervals, 30);
    EXPECT_EQ(doc.sat_trigger_intervals, 30);
    ASSERT_NE(record.daily_list, nullptr);
    EXPECT_STREQ(record.daily_list[1], "1330");
    FreeScheduleStruct(&record);
    EXPECT_EQ(record.run_option, 0);
    EXPECT_EQ(record.daily_list, nullptr);
    EXPECT_EQ(record.weekly, nullptr);
    EXPECT_EQ(record.trigger_file, nullptr);
    EXPECT_EQ(record.sat_trigger_intervals, 0);
}

// Offline with defaults kept on the center: saving asks first and goes to
// the local file; reading says so and reads the local file.
TEST_F(ReplicationDoc, OfflineDefaultsAreLocalAfterTheQuestion) {
    preferences_->m_DefaultsLocation = 1;
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    FillJob(doc);
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(doc.SaveDefaults());
    EXPECT_TRUE(fake_.callsNamed("store_object").empty());
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_NE(hook_.messagesShown()[0].text.Find("overwrite your local defaults"), wxNOT_FOUND);

    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(doc.SaveDefaults()) << err_get_error_msg();
    auto stores = fake_.callsNamed("store_object");
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].args[0], std::to_string(kDefaultsLocal));
    // The defaults are the account's own, in its registry file, which is
    // its alone; nothing lands in the installation's folder.
    EXPECT_TRUE(FilesHolding("nightly").empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.file("console/preferences/defaults.cf")));
    const std::string hive = dir_.file("registry/HKEY_CURRENT_USER.0.reg");
    ASSERT_TRUE(std::filesystem::exists(hive));
    EXPECT_EQ(std::filesystem::status(hive).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));

    CReplicationDoc read;
    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(read.ReadDefaults());
    EXPECT_EQ(read.m_job_name, "nightly");
    EXPECT_EQ(read.m_password, "s3cret-pw");
    ASSERT_EQ(hook_.messagesShown().size(), 3u);
    EXPECT_NE(hook_.messagesShown()[2].text.Find("Defaults will be retrieved locally"),
              wxNOT_FOUND);
    EXPECT_EQ(fake_.callsNamed("retrieve_object")[0].args[0], std::to_string(kDefaultsLocal));
}

// The Defaults button keeps the account's own defaults: the installation's
// file is where an account without them starts, and no save writes it.
TEST_F(ReplicationDoc, SavedDefaultsAreTheAccountsOwnApartFromTheInstallations) {
    const std::string installed = dir_.file("console/preferences/defaults.cf");
    std::filesystem::create_directories(dir_.file("console/preferences"));
    {
        CReplicationDoc placed;
        ASSERT_TRUE(placed.GetDataFromBuffer(nullptr, TRUE));
        placed.m_job_name = "installed";
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(placed.WriteToBuffer(&buffer, &length));
        std::string text(buffer, static_cast<size_t>(length));
        while (!text.empty() && (text.back() == '\0' || text.back() == '\xFF')) text.pop_back();
        vxtest::write_file(installed, text);
        CConfHandleObject::FreeBuffer(&buffer);
    }
    std::filesystem::permissions(installed, std::filesystem::perms(0644));
    const std::string before = vxtest::read_file(installed);
    CReplicationDoc first;
    ASSERT_TRUE(first.GetDataFromBuffer(nullptr, TRUE));
    ASSERT_TRUE(first.ReadDefaults()) << err_get_error_msg();
    EXPECT_EQ(first.m_job_name, "installed") << "the installation's defaults are the start";
    FillJob(first);
    ASSERT_TRUE(first.SaveDefaults()) << err_get_error_msg();
    EXPECT_TRUE(hook_.messagesShown().empty());
    EXPECT_EQ(vxtest::read_file(installed), before);
    EXPECT_EQ(std::filesystem::status(installed).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("console/preferences/defaults.public.cf")));

    CReplicationDoc again;
    ASSERT_TRUE(again.GetDataFromBuffer(nullptr, TRUE));
    ASSERT_TRUE(again.ReadDefaults());
    EXPECT_EQ(again.m_job_name, "nightly");
    EXPECT_EQ(again.m_password, "s3cret-pw");
}

TEST_F(ReplicationDoc, ConnectedRemoteDefaultsGoToTheCenter) {
    preferences_->m_DefaultsLocation = 1;
    fake_.connected = true;
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    FillJob(doc);
    ASSERT_TRUE(doc.SaveDefaults());
    EXPECT_EQ(fake_.callsNamed("store_object")[0].args[0], std::to_string(kDefaultsOnCenter));
    EXPECT_TRUE(hook_.messagesShown().empty());
    CReplicationDoc read;
    ASSERT_TRUE(read.ReadDefaults());
    EXPECT_EQ(read.m_job_name, "nightly");

    // Missing defaults: the application's own, after saying so.
    fake_.centerObjects.clear();
    CReplicationDoc fresh;
    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(fresh.ReadDefaults());
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_NE(hook_.messagesShown()[0].text.Find("Application defaults will be retrieved."),
              wxNOT_FOUND);
    EXPECT_EQ(fresh.m_controller_file_system, "File System");
}

TEST_F(ReplicationDoc, OfflineTemplatesAreLocalAndCancelStoresNothing) {
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    FillJob(doc);
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_TRUE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "tpl", FALSE, 0));
    EXPECT_TRUE(fake_.callsNamed("store_object").empty());
    EXPECT_EQ(hook_.messagesShown().size(), 1u);

    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "tpl", FALSE, 0)) << err_get_error_msg();
    EXPECT_EQ(fake_.callsNamed("store_object")[0].args,
              (std::vector<std::string>{std::to_string(kTemplateLocal), "tpl"}));
    // Already local: no question.
    ASSERT_TRUE(doc.SaveTemplate(kTemplateLocal, "tpl2", FALSE, 0));
    EXPECT_EQ(hook_.messagesShown().size(), 2u);
    for (const auto& [path, mode] : FilesHolding("nightly")) EXPECT_EQ(mode, 0600u) << path;
    EXPECT_EQ(FilesHolding("nightly").size(), 2u);

    CReplicationDoc loaded;
    loaded.m_cv_activity.run_concurrently = 1;
    ASSERT_TRUE(loaded.LoadTemplate(VX_TEMPLATE_COMMON, "tpl")) << err_get_error_msg();
    EXPECT_EQ(fake_.callsNamed("retrieve_object")[0].args[0], std::to_string(kTemplateLocal));
    EXPECT_EQ(loaded.m_job_name, "nightly");
    EXPECT_EQ(loaded.m_cv_activity.run_concurrently, 0);

    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(loaded.LoadTemplate(kTemplateLocal, "missing"));
    EXPECT_EQ(MessagesShown().back().Find("Error in retrieving template <missing>"), 0);
}

// Replacing a template kept as a container removes the container first.
TEST_F(ReplicationDoc, ConnectedTemplateReplacingAContainer) {
    fake_.connected = true;
    CReplicationDoc doc;
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
    FillJob(doc);
    ASSERT_TRUE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "tpl", TRUE, VX_J5_TEMPLATE_USER_SPECIFIC));
    auto calls = fake_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "delete_container");
    EXPECT_EQ(calls[0].args[0], std::to_string(VX_J5_TEMPLATE_USER_SPECIFIC));
    EXPECT_EQ(calls[1].name, "store_object");
    EXPECT_EQ(calls[1].args[0], std::to_string(VX_TEMPLATE_COMMON));

    fake_.clear();
    ASSERT_TRUE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "tpl", TRUE, VX_TEMPLATE_COMMON));
    EXPECT_TRUE(fake_.callsNamed("delete_container").empty());

    fake_.failing = "store_object";
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(doc.SaveTemplate(VX_TEMPLATE_COMMON, "tpl", FALSE, 0));
    EXPECT_EQ(MessagesShown().back().Find("Error in saving template <tpl>"), 0);
}

}  // namespace

namespace {

// Buffers that are not job files: each is read or refused, never read past
// its end (the sanitizers watch), and a refused one leaves a usable
// document behind.
TEST_F(ReplicationDoc, MalformedBuffersAreReadOrRefused) {
    std::string binary;
    for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
    const std::string cases[] = {
        "",
        "[",
        "[ID\nReplication Name=x",
        "[ID]\nReplication Name",
        "[Job Scheduling Policy]\nRun Option=99999999999999999999\n",
        "[Ownership]\nApproved Users=\n[Job Scheduling Policy]\nMultiple Daily=\n",
        "[Zephlane Qualifiers]\nPassword=not-enciphered\n",
        std::string("[ID]\nReplication Name=") + std::string(100000, 'n') + "\n",
        binary,
    };
    for (const std::string& text : cases) {
        CReplicationDoc doc;
        hook_.AnswerMessageBox(IDOK);
        doc.GetDataFromBuffer(text.c_str(), TRUE);
        EXPECT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE)) << text.substr(0, 40);
    }
}

}  // namespace
