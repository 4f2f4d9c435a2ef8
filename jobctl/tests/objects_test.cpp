// Stored templates, one job's control request, browsing arguments, and jobs
// built field by field (defaults into a handle, a handle submitted) against
// the scripted connection server and the console's local folders.
#include <gmock/gmock.h>

#include <filesystem>

#include "jobctl_fields.h"
#include "keytables.h"
#include "query_fixture.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

namespace fs = std::filesystem;

// Characters a file name cannot hold become an underscore, a run of them becomes a single one, and
// those at either end are dropped: "x//y" gives "x_y", "/nightly|" gives "nightly", and a name of
// nothing else gives "". A null name becomes "new object". The type depends on the place: local
// objects are 256 whether common or not, remote ones 16 when common and 1 otherwise.
TEST(StoredObjectNames, AreCleanedAndTypedByPlace) {
    const struct {
        int remote, common;
        const char* name;
        const char* cleaned;
        int type;
    } cases[] = {
        {0, 1, "a/b:c", "a_b_c", 256},    {1, 1, "/nightly|", "nightly", 16},
        {1, 0, nullptr, "new object", 1}, {0, 0, "x//y", "x_y", 256},
        {0, 0, "\\/:\"*?<>|", "", 256},   {0, 0, "plain name", "plain name", 256},
    };
    for (const auto& c : cases) {
        stored_object* object = nullptr;
        ASSERT_EQ(jobctl_init_stored_object(nullptr, c.remote, c.common, c.name, &object), 1);
        EXPECT_STREQ(object->name, c.cleaned) << (c.name != nullptr ? c.name : "(none)");
        EXPECT_EQ(object->object_type, c.type);
        jobctl_free_stored_object(&object);
        EXPECT_EQ(object, nullptr);
    }
    // The free functions accept null, or a pointer to null, and report success, so cleanup code
    // may call them without checking first.
    EXPECT_EQ(jobctl_free_stored_object(nullptr), 1);
    stored_object_search_context* none = nullptr;
    EXPECT_EQ(jobctl_free_stored_object_enum(&none), 1);
    EXPECT_EQ(jobctl_free_browsed_tree(nullptr, 0), 1);
    EXPECT_EQ(jobctl_free_browsed_drives(nullptr, 0), 1);
}

// The API constant of a job-file field (the program's view of it).
int api_constant(const char* name) {
    // Goes from the key's name to its file constant, then searches the conversion table for the
    // pair that holds it, since the jobctl field setters and getters expect the interface constant
    // instead.
    int32_t file = job_key(name).constant;
    const cf_key_conversion* pairs = keytables_get_conversion_api_job_cf_table();
    for (int i = 0; i < keytables_get_conversion_api_job_cf_keys_number(); ++i)
        if (pairs[i].file_constant == file) return pairs[i].interface_constant;
    // ADD_FAILURE marks the test failed without stopping it, so the caller goes on with -1 as the
    // constant.
    ADD_FAILURE() << "no API constant for " << name;
    return -1;
}

// Gives each test a defaults file, an empty templates folder and a hub that accepts submissions.
// Templates and defaults are handled without a session and use the local folders; submissions and
// updates go through session_.
class Objects : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        write_console("[ID]\nReplication Description=from the defaults\n");
        fs::create_directories(root() + "/console/templates");
        // Keeps the submitted job text and answers with the next id, counting from 100, so two
        // submissions can be told apart by their ids. A request without item 60 is recorded as an
        // empty text, which keeps the count right.
        hub_.on(1, 130, [this](const nltest::Request& r, nltest::Answer& a) {
            sent_.push_back(r.find(60) != nullptr ? r.find(60)->bytes : "");
            a.success().code(200).s(300, std::to_string(next_id_++).c_str());
        });
        session_ = connect(hub_);
    }
    // Frees whatever handle_ holds at the end, including null in the tests that never make one.
    // Handles under local names are freed by the tests themselves.
    void TearDown() override {
        jobctl_free_job_info(&handle_);
        QueryTest::TearDown();
    }
    // A handle of a replication job with what the checks ask for.
    void fill_job() {
        // An ASSERT in a helper returns from the helper, not from the test; the test would carry
        // on with a half-filled handle, and its own checks would then fail too.
        ASSERT_EQ(qmt_init_job_info(&handle_), QMT_API_SUCCESS) << error();
        const std::pair<const char*, const char*> texts[] = {{"Replication Name", "by fields"},
                                                             {"Remote node", "target"},
                                                             {"User Name", "u"},
                                                             {"Password", "p"},
                                                             {"Source dir", "/s"},
                                                             {"Target dir", "/t"}};
        for (const auto& [name, value] : texts)
            ASSERT_EQ(jobctl_set_string_value_by_api_const(handle_, api_constant(name), value), 1)
                << name << ": " << error();
        ASSERT_EQ(jobctl_set_bool_value_by_api_const(handle_, api_constant("All Files"), 1), 1);
    }

    nltest::FakeHub hub_;
    std::vector<std::string> sent_;
    int next_id_ = 100;
    job_info* handle_ = nullptr;
};

// The handle survives a submission: the same one is sent twice, through two entry points, and
// yields two jobs with ids 100 and 101. Submitting neither consumes it nor ties it to the first
// id.
TEST_F(Objects, AHandleFilledByFieldSubmitsOnceForEachCall) {
    fill_job();
    char first[JOBCTL_RESULT_TEXT_SIZE] = "";
    char second[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit_job_info(session_, handle_, first), QMT_API_SUCCESS) << error();
    ASSERT_EQ(jobctl_submit_job(session_, handle_, second), 1) << error();
    EXPECT_STREQ(first, "100");
    EXPECT_STREQ(second, "101");
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_THAT(sent_[0], HasSubstr("Replication Name=by fields"));
    EXPECT_THAT(sent_[0], HasSubstr("Remote node=target"));
    // fill_job does not set this key, so its value has to come from the initialised handle or from
    // the submission itself. The newline in the expected text keeps a value such as 10 from
    // matching.
    EXPECT_THAT(sent_[0], HasSubstr("Core Appication Type=1\n"));

    EXPECT_EQ(jobctl_submit_job(nullptr, handle_, first), 0) << "the version query needs a session";
    EXPECT_EQ(jobctl_submit_job(session_, nullptr, first), 0);
    EXPECT_THAT(error(), HasSubstr("jobctl_init_job_handle"));
}

// Three kinds of handle fail for different reasons: a job type that cannot be submitted, a handle
// made for basic queries, and a valid handle with nothing filled in. sent_ is checked once at the
// end and so covers all three.
TEST_F(Objects, HandlesThatCannotBeSubmittedSendNothing) {
    job_info* distribution = nullptr;
    ASSERT_EQ(jobctl_init_job_handle(1, 0, 2, &distribution), 1) << error();
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    EXPECT_EQ(jobctl_submit_job(session_, distribution, id), 0);
    EXPECT_THAT(error(), HasSubstr("unsupported job type <2>"));
    jobctl_free_job_info(&distribution);

    job_info* basic = nullptr;
    ASSERT_EQ(jobctl_init_job_handle(0, 1, 8192, &basic), 1);
    EXPECT_EQ(jobctl_submit_job(session_, basic, id), 0);
    EXPECT_THAT(error(), HasSubstr("Cannot submit job from a basic query job handle."));
    jobctl_free_job_info(&basic);

    ASSERT_EQ(qmt_init_job_info(&handle_), QMT_API_SUCCESS);
    EXPECT_EQ(jobctl_submit_job(session_, handle_, id), 0) << "the checks refuse an empty job";
    EXPECT_THAT(error(), HasSubstr("satellite must be specified"));
    EXPECT_TRUE(sent_.empty());
}

// The same job is listed twice, first in full and then at the basic level, and the same edit is
// tried on both. A handle from the full list can be sent back as an update; a basic one is
// refused.
TEST_F(Objects, AJobFromAFullListIsUpdatedThroughItsHandle) {
    std::vector<FakeJob> jobs = {replication_job("17", "listed")};
    serve_jobs(hub_, &jobs);
    std::vector<std::pair<std::string, std::string>> updates;
    hub_.on(1, 129, [&](const nltest::Request& r, nltest::Answer& a) {
        // Item 65 names the job being updated and item 60 carries its text, so the checks can see
        // that the id given to jobctl_update_job reaches the hub alongside the edited fields.
        updates.emplace_back(r.find(65)->bytes, r.find(60)->bytes);
        a.success().code(200).s(300, "17");
    });
    ASSERT_EQ(qmt_init_query_definition(0, nullptr, nullptr, nullptr, &definition_),
              QMT_API_SUCCESS);
    for (int level : {QMT_QUERY_FULL, QMT_QUERY_BASIC}) {
        // The list of the previous pass is released before the next one is fetched. The free call
        // gets the pointer itself, not its address, so list_ has to be set to null by hand.
        jobctl_free_job_list(list_);
        list_ = nullptr;
        ASSERT_EQ(qmt_get_jobs_list(definition_, level, &list_, session_), QMT_API_SUCCESS);
        job_info* job = nullptr;
        char* id = nullptr;
        int type = 0;
        int at_end = 0;
        ASSERT_EQ(qmt_get_next_job_info(list_, &job, &id, &type, &at_end), QMT_API_SUCCESS);
        jobctl_set_string_value_by_api_const(job, api_constant("Replication Description"),
                                             "changed by a program");
        // The listed job names no account; the checks want one.
        jobctl_set_string_value_by_api_const(job, api_constant("User Name"), "u");
        jobctl_set_string_value_by_api_const(job, api_constant("Password"), "p");
        int ok = jobctl_update_job(session_, job, "17");
        // The basic pass must stay second: it ends here with continue, and the size check on
        // updates further down expects exactly the one entry left by the full pass.
        if (level == QMT_QUERY_BASIC) {
            EXPECT_EQ(ok, 0);
            EXPECT_THAT(error(), HasSubstr("Cannot submit job from a basic query job handle."));
            continue;
        }
        ASSERT_EQ(ok, 1) << error();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].first, "17");
        // The name was not touched by the program, so finding it here shows that the update sends
        // the listed fields along with the changed one.
        EXPECT_THAT(updates[0].second, HasSubstr("Replication Name=listed"));
        EXPECT_THAT(updates[0].second, HasSubstr("Replication Description=changed by a program"));
    }
}

// Follows one description through the local stores: read from the installation's defaults, changed
// and saved as the account's own, read back, stored as a template, listed, read again and removed.
// Each step depends on the one before it.
TEST_F(Objects, DefaultsAndTemplatesGoThroughAHandle) {
    ASSERT_EQ(qmt_init_job_info(&handle_), QMT_API_SUCCESS);
    // Without a session the local defaults are read, whatever the flag says.
    ASSERT_EQ(qmt_get_job_info_defaults(nullptr, handle_, 1), QMT_API_SUCCESS) << error();
    char* description = nullptr;
    ASSERT_EQ(jobctl_get_string_value_by_api_const(handle_, api_constant("Replication Description"),
                                                   &description),
              1);
    EXPECT_STREQ(description, "from the defaults");

    jobctl_set_string_value_by_api_const(handle_, api_constant("Replication Description"), "new");
    ASSERT_EQ(qmt_set_job_info_defaults(nullptr, handle_, 0), QMT_API_SUCCESS) << error();
    // They are the account's own: the installation's file stays as it was,
    // and the next read is of what the account chose.
    EXPECT_EQ(vxtest::read_file(root() + "/console/preferences/defaults.cf"),
              "[ID]\nReplication Description=from the defaults\n");
    {
        // A fresh handle is needed here: handle_ already holds "new" because it was set by hand,
        // so reading into it would prove nothing about what was saved.
        job_info* again = nullptr;
        ASSERT_EQ(qmt_init_job_info(&again), QMT_API_SUCCESS);
        ASSERT_EQ(qmt_get_job_info_defaults(nullptr, again, 0), QMT_API_SUCCESS) << error();
        char* chosen = nullptr;
        ASSERT_EQ(jobctl_get_string_value_by_api_const(
                      again, api_constant("Replication Description"), &chosen),
                  1);
        EXPECT_STREQ(chosen, "new");
        qmt_free_job_info(&again);
    }

    // The slash is cleaned to an underscore when the object is made, so the template is stored and
    // later listed as "night_ly".
    stored_object* object = nullptr;
    ASSERT_EQ(jobctl_init_stored_object(nullptr, 0, 0, "night/ly", &object), 1);
    ASSERT_EQ(jobctl_set_stored_object_data(nullptr, object, handle_), 1) << error();
    EXPECT_EQ(jobctl_set_stored_object_data(nullptr, object, nullptr), 0);

    stored_object_search_context* listing = nullptr;
    ASSERT_EQ(jobctl_init_stored_object_enum(nullptr, 0, 0, &listing), 1) << error();
    std::vector<std::string> names;
    // The search hands out one object per call and null at the end. The caller owns each object
    // and frees it inside the loop; the listing itself is freed separately.
    while (stored_object* found = jobctl_get_next_stored_object(listing)) {
        names.push_back(found->name);
        EXPECT_EQ(found->object_type, 256);
        jobctl_free_stored_object(&found);
    }
    jobctl_free_stored_object_enum(&listing);
    EXPECT_EQ(listing, nullptr);
    EXPECT_EQ(names, std::vector<std::string>{"night_ly"});

    // Reading a template creates a new handle, which the caller must free. handle_, from which the
    // template was stored, is not involved.
    job_info* read = nullptr;
    ASSERT_EQ(jobctl_get_stored_object_data(nullptr, object, &read), 1) << error();
    ASSERT_EQ(jobctl_get_string_value_by_api_const(read, api_constant("Replication Description"),
                                                   &description),
              1);
    EXPECT_STREQ(description, "new");
    jobctl_free_job_info(&read);

    ASSERT_EQ(jobctl_remove_stored_object(nullptr, object), 1) << error();
    // Removing deletes the stored data but not the object in memory, which can still be asked for
    // and must still be freed. The failed read has to leave read at null, so the handle freed
    // above cannot be used by mistake.
    EXPECT_EQ(jobctl_get_stored_object_data(nullptr, object, &read), 0);
    EXPECT_EQ(read, nullptr);
    jobctl_free_stored_object(&object);
}

// What becomes of the delay and the reason depends on the command type. Type 1 sends its delay
// even when it is 0, type 5 sends one only when it is not 0, type 0 sends the reason if there is
// one, and type 2 sends neither, even with 7 and "ignored" given.
TEST_F(Objects, TheJobCommandSendsItsParameterAndCarriesARefusal) {
    std::vector<std::pair<bool, std::string>> sent;
    hub_.on(3, 40, [&](const nltest::Request& r, nltest::Answer& a) {
        const nltest::Item* parameter = r.find(44);
        // The flag is kept beside the text because an absent parameter and an empty one would
        // otherwise look the same.
        sent.emplace_back(parameter != nullptr, parameter != nullptr ? parameter->bytes : "");
        // Job 9 is the one the hub turns down: item 251 becomes 0 and item 252 gives the reason,
        // which must come out as the error text unchanged.
        bool refused = r.find(65) != nullptr && r.find(65)->bytes == "9";
        a.success().code(202).code(250).i(251, refused ? 0 : 1);
        if (refused) a.s(252, "job 9 is not on hold");
        a.code(10);
    });
    const struct {
        int type, delay;
        const char* reason;
        bool has_parameter;
        const char* parameter;
    } cases[] = {{1, 0, nullptr, true, "0"},   {5, 0, nullptr, false, ""},
                 {5, 30, nullptr, true, "30"}, {0, 0, nullptr, false, ""},
                 {0, 0, "stop", true, "stop"}, {2, 7, "ignored", false, ""}};
    for (const auto& c : cases) {
        sent.clear();
        EXPECT_EQ(jobctl_common_job_command(session_, "5", c.type, c.delay, c.reason), 1)
            << error();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.has_parameter) << "type " << c.type;
        EXPECT_EQ(sent[0].second, c.parameter) << "type " << c.type;
    }
    EXPECT_EQ(jobctl_common_job_command(session_, "9", 2, 0, nullptr), 0);
    EXPECT_EQ(error(), "job 9 is not on hold");
    // An id of 52 characters is too long; the error names the argument, job_id.
    EXPECT_EQ(jobctl_common_job_command(session_, std::string(52, '1').c_str(), 2, 0, nullptr), 0);
    EXPECT_THAT(error(), HasSubstr("job_id"));
}

// A job is listed as ended a moment before the scheduler has archived it,
// and only an archived job can be deleted: the delete waits for its
// archive; that of a job still running is refused at once.
TEST_F(Objects, TheJobCommandsDeleteOfAnEndedJobWaitsForItsArchive) {
    std::vector<FakeJob> jobs;
    // The hub is given the address of jobs, so assigning a new list in the loop below changes the
    // state it reports without registering the handler again.
    serve_jobs(hub_, &jobs);
    int refusals = 0;
    int requests = 0;
    hub_.on(3, 40, [&](const nltest::Request&, nltest::Answer& a) {
        ++requests;
        bool refused = refusals > 0;
        // Counts down on refused requests only and stops at zero, so the first two requests of a
        // case are refused and later ones accepted.
        refusals -= refused ? 1 : 0;
        a.success().code(202).code(250).i(251, refused ? 0 : 1);
        if (refused) a.s(252, "%SCD-E-INVCMD, cannot delete job");
        a.code(10);
    });
    // With two refusals waiting, the delete of the ended job is sent three times, the third
    // succeeding. For the running job the first refusal is final: one request and result 0.
    const struct {
        int state, result, requests;
    } cases[] = {{QMT_API_COMPLETED_SUCCESS, 1, 3}, {QMT_API_RUNNING, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        jobs = {replication_job("5", "j", c.state)};
        refusals = 2;
        requests = 0;
        EXPECT_EQ(jobctl_common_job_command(session_, "5", 3, 0, nullptr), c.result) << error();
        EXPECT_EQ(requests, c.requests);
    }
    // This reads the error left by the last case, so the running job has to stay at the end of the
    // table.
    EXPECT_THAT(error(), HasSubstr("cannot delete job"));
}

// Each call lacks one required argument and must fail by naming it. The command count is taken
// once and compared after the last call, so it covers all three.
TEST_F(Objects, BrowsingChecksItsArgumentsBeforeSending) {
    browsed_item* files = nullptr;
    int count = 0;
    // Starts at 7 so that the check for 0 shows the call really wrote to it, even though the call
    // failed. It is set to 7 again before the second call for the same reason.
    int reserved = 7;
    size_t before = hub_.commands().size();
    EXPECT_EQ(
        jobctl_browse_satellite_tree(session_, nullptr, "/", 1, 1, 0, 0, &files, &count, &reserved),
        0);
    EXPECT_THAT(error(), HasSubstr("satellite_credentials"));
    EXPECT_EQ(reserved, 0);
    reserved = 7;
    EXPECT_EQ(
        jobctl_browse_controller_tree(session_, nullptr, 1, 1, 0, 0, &files, &count, &reserved), 0);
    EXPECT_THAT(error(), HasSubstr("root"));
    EXPECT_EQ(reserved, 0);
    drive_entry drives[JOBCTL_MAX_DRIVES] = {};
    EXPECT_EQ(jobctl_browse_satellite_drives(session_, nullptr, 0, drives, &count), 0);
    EXPECT_THAT(error(), HasSubstr("satellite_credentials"));
    EXPECT_EQ(hub_.commands().size(), before);
}

}  // namespace
}  // namespace jctest
