// Submission of replication and distribution jobs and storing into a job
// container, against the recording client library stand-in.
#include "jobdef/job_submission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "nodelink.h"

namespace {

namespace fs = std::filesystem;

// Holds a document that starts empty and is then filled by Fill, so a test changes just the member
// it is about and submits an otherwise known job. The recorder fake_, the message box hook and the
// temporary directory come from the base fixture.
class JobSubmission : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        ASSERT_TRUE(doc_.GetDataFromBuffer(nullptr, TRUE));
        // Filling comes after the read, so the values below are the ones a test submits.
        Fill(doc_);
    }
    // The numbers 3, 7, 90, 45 and 25 all differ, and so do the strings and the two platforms. Two
    // members swapped on the way through the job text therefore fail the read-back test instead of
    // cancelling out.
    static void Fill(CReplicationDoc& doc) {
        doc.m_is_upload = TRUE;
        doc.m_job_name = "nightly";
        doc.m_job_description = "the description";
        doc.m_remote_node = "sat1";
        doc.m_user_name = "vxop";
        // Tests search submitted text and messages for this value or its beginning, so it must not
        // occur in any other member.
        doc.m_password = "s3cret-pw";
        doc.m_domain = "CORP";
        doc.m_source_dir = "/data";
        doc.m_target_dir = "/backup";
        doc.m_controller_platform = kPlatformUnix;
        doc.m_satellite_platform = kPlatformWindows;
        doc.m_controller_file_system = "ext4";
        doc.m_satellite_file_system = "NTFS";
        doc.m_exec_window = "(d:1 h:2)";
        doc.m_priority_level = 3;
        doc.m_purge_level = 7;
        doc.m_max_sync_delay = 90;
        doc.m_cv_activity.run_option = kRunByRemoteTriggerFile;
        doc.m_cv_activity.terminate_after = 45;
        doc.sattelite_trigger_file = "/sat/go";
        doc.sat_trigger_intervals = 25;
        doc.m_on_demand_users = "ann;bob";
        doc.m_on_demand_groups = "ops";
        doc.m_use_under_user_context = 1;
    }
    // Sets the two list keys directly in the document's configuration handle, not through a member
    // of the document. It returns void because the ASSERT macros leave the function with a plain
    // return.
    void ListSettings(int source, const char* name) {
        conf_handle* cf = doc_.m_context->GetHandle();
        ASSERT_TRUE(conf_set_int_field_by_const(cf, 79, source));
        ASSERT_TRUE(conf_set_string_field_by_const(cf, 80, name));
    }

    CReplicationDoc doc_;
};

// Written, submitted and read back, the job holds every member.
TEST_F(JobSubmission, SubmittedJobReadsBackWhole) {
    ASSERT_EQ(SubmitTheReplication(JOB_REGULAR, &doc_, "ignored"), kSubmitted);
    ASSERT_EQ(fake_.submitted.size(), 1u);
    // The password must not appear in clear in the submitted text. The read-back below still
    // expects the same password, so the text has to carry it in a form the document can turn back.
    EXPECT_EQ(fake_.submitted[0].find("s3cret-pw"), std::string::npos);
    // A second document, not filled by the test, so the values Fill chose can reach it only
    // through the submitted text.
    CReplicationDoc back;
    ASSERT_TRUE(back.GetDataFromBuffer(fake_.submitted[0].c_str(), TRUE)) << err_get_error_msg();
    EXPECT_EQ(back.m_is_upload, TRUE);
    EXPECT_EQ(back.m_job_name, "nightly");
    EXPECT_EQ(back.m_job_description, "the description");
    EXPECT_EQ(back.m_remote_node, "sat1");
    EXPECT_EQ(back.m_user_name, "vxop");
    EXPECT_EQ(back.m_password, "s3cret-pw");
    EXPECT_EQ(back.m_domain, "CORP");
    EXPECT_EQ(back.m_source_dir, "/data");
    EXPECT_EQ(back.m_target_dir, "/backup");
    EXPECT_EQ(back.m_controller_platform, kPlatformUnix);
    EXPECT_EQ(back.m_satellite_platform, kPlatformWindows);
    EXPECT_EQ(back.m_controller_file_system, "ext4");
    EXPECT_EQ(back.m_satellite_file_system, "NTFS");
    EXPECT_EQ(back.m_exec_window, "(d:1 h:2)");
    EXPECT_EQ(back.m_priority_level, 3);
    EXPECT_EQ(back.m_purge_level, 7);
    EXPECT_EQ(back.m_max_sync_delay, 90);
    // Fill leaves this member alone, so the expected value comes from the document's own handling
    // and not from the test.
    EXPECT_EQ(back.m_run_type, RUN_TYPE_SCHEDULED);
    EXPECT_EQ(back.m_cv_activity.run_option, kRunByRemoteTriggerFile);
    EXPECT_EQ(back.m_cv_activity.terminate_after, 45);
    EXPECT_EQ(back.sattelite_trigger_file, "/sat/go");
    EXPECT_EQ(back.sat_trigger_intervals, 25);
    // Fill set "ann;bob". The users come back separated by a comma, so a list written with
    // semicolons does not survive letter for letter.
    EXPECT_EQ(back.m_on_demand_users, "ann,bob");
    EXPECT_EQ(back.m_on_demand_groups, "ops");
    auto submits = fake_.callsNamed("submit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0].args[0], "(null)");  // no user list
}

TEST_F(JobSubmission, ResubmitUnderTheGivenJobId) {
    ASSERT_EQ(SubmitTheReplication(JOB_RESUBMIT, &doc_, "J-5"), kSubmitted);
    auto resubmits = fake_.callsNamed("resubmit");
    ASSERT_EQ(resubmits.size(), 1u);
    EXPECT_EQ(resubmits[0].args[0], "J-5");
    // The two kinds of job use separate calls; a resubmit that also went through the plain submit
    // would start the job twice.
    EXPECT_TRUE(fake_.callsNamed("submit").empty());
}

TEST_F(JobSubmission, OnlyListSourceOneAttachesAFile) {
    // The last member is what the recorder should note as the user list of the submission, with
    // "(null)" standing for no file.
    struct Case {
        int source;
        const char* name;
        const char* attached;
    };
    // The same path is repeated in the rows for 2, 3, 4 and 0, so the source number alone decides
    // there. Source 1 with an empty name shows that the number is not enough either.
    const Case cases[] = {
        {1, "/tmp/users.udl", "/tmp/users.udl"}, {1, "", "(null)"},
        {2, "/tmp/users.udl", "(null)"},         {3, "/tmp/users.udl", "(null)"},
        {4, "/tmp/users.udl", "(null)"},         {0, "/tmp/users.udl", "(null)"},
    };
    for (const Case& c : cases) {
        // Both keys are overwritten on each pass, because the document is shared and would
        // otherwise keep the previous case's source and name.
        ListSettings(c.source, c.name);
        ASSERT_EQ(SubmitTheReplication(JOB_REGULAR, &doc_, ""), kSubmitted);
        // The recorder gathers one entry per submission, so the last one belongs to the case just
        // run.
        EXPECT_EQ(fake_.userLists.back(), c.attached) << c.source << " " << c.name;
    }
}

TEST_F(JobSubmission, FailuresByConnection) {
    fake_.failing = "submit";
    // The submit call fails both times; only the connection state differs, and it alone turns the
    // result from kSubmitRefused into kSubmitDisconnected.
    fake_.connected = true;
    // The answer has to be queued before the call, since the box opens and is closed inside it.
    // Each failing submission needs an answer of its own.
    hook_.AnswerMessageBox(IDOK);
    EXPECT_EQ(SubmitTheReplication(JOB_REGULAR, &doc_, ""), kSubmitRefused);
    fake_.connected = false;
    hook_.AnswerMessageBox(IDOK);
    EXPECT_EQ(SubmitTheReplication(JOB_REGULAR, &doc_, ""), kSubmitDisconnected);
    ASSERT_EQ(MessagesShown().size(), 2u);
    // A result of 0 means that the message begins with this text; the details follow it.
    EXPECT_EQ(MessagesShown()[0].Find("Error in submitting job."), 0);
    EXPECT_NE(MessagesShown()[0].Find("scripted failure"), wxNOT_FOUND);  // the error stack

    // A document that cannot be written is not submitted.
    fake_.failing.clear();
    // Drops the calls recorded so far. Without this the two failed attempts above would still be
    // found by the check that nothing was submitted.
    fake_.clear();
    // The document cannot be written with this platform value, so submission stops before the
    // library call.
    doc_.m_controller_platform = 5;
    EXPECT_EQ(SubmitTheReplication(JOB_REGULAR, &doc_, ""), kSubmitNotWritten);
    EXPECT_TRUE(fake_.callsNamed("submit").empty());
    // Covers the messages of the whole test and looks for just the start of the password, so a
    // shortened password would be caught too.
    for (const CString& text : MessagesShown()) EXPECT_EQ(text.Find("s3cret"), wxNOT_FOUND);
}

// A distribution document that writes its files into a directory of the
// test's own.
class FakeDistribution : public DistributionSubmitSource {
  public:
    // With writes false, WriteDataToDir fails, which stands for a document that could not be
    // stored.
    FakeDistribution(const std::string& root, bool writes) : root_(root), writes_(writes) {
        // GetJobHandle hands out this object's handle, so the job must be set up before a
        // submission can ask for it.
        job_.InitQMTJob(nullptr, FALSE, TRUE);
    }
    // Notes the purpose even when it then fails, but leaves the caller's directory and dir_
    // untouched in that case. On success it makes a subdirectory with a file in it, so a removal
    // that handles only empty directories would leave something behind.
    BOOL WriteDataToDir(const CString& purpose, CString& directory) override {
        purpose_ = purpose;
        if (!writes_) return FALSE;
        dir_ = root_ + "/submit-dir";
        fs::create_directories(dir_ + "/nodes");
        vxtest::write_file(dir_ + "/nodes/edge.cf", "[x]\n");
        // The caller learns the path from this argument; the copy in dir_ lets the test look for
        // the directory afterwards.
        directory = dir_;
        return TRUE;
    }
    conf_handle* GetJobHandle() override { return job_.GetHandle(); }
    void SetJobId(const CString& jobId) override { jobId_ = jobId; }

    std::string root_;
    bool writes_;
    std::string dir_;
    CString purpose_;
    CString jobId_;
    CConfHandleObject job_;
};

TEST_F(JobSubmission, DistributionRemovesItsDirectoryOnEveryPath) {
    // The set returned by this swap is the base; the lines below replace three of its calls and
    // leave the others as they were.
    JobSessionCalls calls = SetJobSessionCalls({});
    // The lambdas below hold this vector and the flag by reference, so they may run only while
    // this test is running.
    std::vector<std::string> seen;
    bool fail = false;
    calls.sprdSubmit = [&](nodelink_session*, const char* dir, char* jobId, const char*) {
        seen.push_back(std::string("submit ") + dir);
        // The id is filled in even when the call goes on to fail. The refused case below can thus
        // show that the document gets its id from a successful result, not from whatever is in the
        // buffer.
        std::strcpy(jobId, "D-1");
        return fail ? 0 : 1;
    };
    calls.sprdResubmit = [&](nodelink_session*, const char* dir, const char* oldId, char* jobId,
                             const char*) {
        seen.push_back(std::string("resubmit ") + oldId);
        std::strcpy(jobId, "D-2");
        return 1;
    };
    calls.centerConnected = [] { return FALSE; };
    JobSessionCalls previous = SetJobSessionCalls(calls);

    FakeDistribution ok(dir_.path(), true);
    EXPECT_EQ(SubmitTheDistribution(136 + 13, &ok, "", nullptr), kSubmitted);
    EXPECT_EQ(ok.purpose_, "Submit");
    EXPECT_EQ(ok.jobId_, "D-1");
    // The directory is only a carrier for the submission and has to be gone after a success as
    // well as after a refusal.
    EXPECT_FALSE(fs::exists(ok.dir_));

    FakeDistribution again(dir_.path(), true);
    EXPECT_EQ(SubmitTheDistribution(DISTRIBUTION_RESUBMIT, &again, "D-1", nullptr), kSubmitted);
    // The old id goes into the call and the new one, D-2, comes back and is given to the document.
    EXPECT_EQ(seen.back(), "resubmit D-1");
    EXPECT_EQ(again.jobId_, "D-2");

    fail = true;
    // It uses the same directory path as the two before it, which is created afresh here, so the
    // check for its removal is about this submission.
    FakeDistribution refused(dir_.path(), true);
    hook_.AnswerMessageBox(IDOK);
    EXPECT_EQ(SubmitTheDistribution(136 + 13, &refused, "", nullptr), kSubmitRefused);
    EXPECT_FALSE(fs::exists(refused.dir_));
    // The QMT edition's word for a distribution.
    EXPECT_EQ(MessagesShown().back().Find("Error in submitting replication job"), 0)
        << MessagesShown().back();
    EXPECT_TRUE(refused.jobId_.empty());

    // A source that fails to write and a missing source give the same result; for the missing one
    // a message is expected too.
    FakeDistribution unwritten(dir_.path(), false);
    EXPECT_EQ(SubmitTheDistribution(136 + 13, &unwritten, "", nullptr), kSubmitNotWritten);
    hook_.AnswerMessageBox(IDOK);
    EXPECT_EQ(SubmitTheDistribution(136 + 13, nullptr, "", nullptr), kSubmitNotWritten);
    // The line break is part of the comparison: it tells this message from the refusal above,
    // which goes on with the word "job".
    EXPECT_EQ(MessagesShown().back().Find("Error in submitting replication\n"), 0)
        << MessagesShown().back();
    SetJobSessionCalls(previous);
}

// Adds an empty container, kept below the test's temporary directory, to the filled document.
class ContainerSave : public JobSubmission {
  protected:
    void SetUp() override {
        JobSubmission::SetUp();
        ASSERT_TRUE(container_allocate_handle(&container_, dir_.file("containers").c_str(), "c1"))
            << err_get_error_msg();
    }
    void TearDown() override {
        // Freed before the base fixture is taken down, the reverse of the order in SetUp.
        container_free_handle(container_);
        JobSubmission::TearDown();
    }
    container_handle* container_ = nullptr;
};

// A new job file is named after the last component of a unique name and
// is the owner's alone (it holds the enciphered password).
TEST_F(ContainerSave, NewJobFileIsOwnerOnly) {
    ASSERT_EQ(SaveJobInContainer(container_, 1, 0, &doc_), kContainerSaved) << err_get_error_msg();
    ASSERT_EQ(get_container_number_of_jobs(container_), 1);
    std::string base = container_get_job(container_, 0);
    EXPECT_EQ(base.find('/'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(base.rfind("__VX__.", 0), 0u) << base;
    container_job* entry = nullptr;
    ASSERT_TRUE(get_container_job_data(container_, 0, &entry));
    EXPECT_STREQ(entry->job_name, "nightly");
    EXPECT_EQ(entry->job_type, 1);
    // Each result pairs a file's path with its permission bits.
    auto files = FilesHolding("nightly");
    ASSERT_EQ(files.size(), 1u);
    // The container keeps just the base name; its directory and the ".cf" ending are added to
    // reach the file.
    EXPECT_EQ(files[0].first, dir_.file("containers/" + base + ".cf"));
    EXPECT_EQ(files[0].second, 0600u);

    // Updating rewrites the same file under the job's new name.
    doc_.m_job_name = "renamed";
    ASSERT_EQ(SaveJobInContainer(container_, kContainerActionUpdate, 0, &doc_), kContainerSaved);
    // Still one entry: an update replaces the job at the given index, here 0, and adds none.
    EXPECT_EQ(get_container_number_of_jobs(container_), 1);
    ASSERT_TRUE(get_container_job_data(container_, 0, &entry));
    EXPECT_STREQ(entry->job_name, "renamed");
    EXPECT_EQ(FilesHolding("renamed").size(), 1u);
    // Nothing holds the old name any more, so the job was rewritten in place and no earlier copy
    // stayed behind.
    EXPECT_TRUE(FilesHolding("nightly").empty());
}

TEST_F(ContainerSave, TheThousandAndFirstJobIsRefused) {
    // Entries are added directly, without job files, up to the exact limit. The save that follows
    // is then the first one too many.
    for (int i = 0; i < CONTAINER_MAX_JOBS; ++i) {
        ASSERT_TRUE(add_container_job(container_, ("j" + std::to_string(i)).c_str(), "n", "d", 1));
    }
    hook_.AnswerMessageBox(IDOK);
    EXPECT_EQ(SaveJobInContainer(container_, 1, 0, &doc_), kContainerNotSaved);
    ASSERT_EQ(MessagesShown().size(), 1u);
    EXPECT_EQ(MessagesShown()[0], "Ecceded max jobs in container");
    EXPECT_EQ(get_container_number_of_jobs(container_), CONTAINER_MAX_JOBS);
    // A refused job must not leave a file that no container entry refers to.
    EXPECT_TRUE(FilesHolding("nightly").empty());
}

}  // namespace
