// What the containers dialogs do to containers, without a display: local
// containers through the client library on the test's own installation,
// center containers through a stand-in of the container calls, message
// boxes answered by the hook.
#include "jobdef/container_flows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "job_doc_fixture.h"
#include "jobdef/job_submission.h"
#include "jobdef/replication_doc.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

// Center containers: each one a folder of the stand-in's own store, fetched
// into a new temporary folder as the client library does.
class FakeCenter : public ContainerService {
  public:
    explicit FakeCenter(std::string store) : store_(std::move(store)) {
        fs::create_directories(store_);
    }
    BOOL Exists(const ContainerRef& container, BOOL* exists) override {
        calls.push_back("exists " + Name(container));
        if (failExists) return FALSE;
        *exists = fs::exists(Stored(container)) ? TRUE : FALSE;
        return TRUE;
    }
    BOOL Retrieve(const ContainerRef& container, CString* directory) override {
        calls.push_back("retrieve " + Name(container));
        char* made = keytables_create_unique_dir("nodelink_container");
        std::string dir = made;
        keytables_free(&made);
        fs::copy(Stored(container), dir, fs::copy_options::recursive);
        *directory = wxString::FromUTF8(dir);
        return TRUE;
    }
    BOOL Store(const ContainerRef& container, const CString& directory) override {
        calls.push_back("store " + Name(container));
        if (failStore) {
            err_set_error(ERR_GEN_GENERAL, "the center refused the container");
            return FALSE;
        }
        fs::copy(directory.utf8_string(), Stored(container), fs::copy_options::recursive);
        return TRUE;
    }
    BOOL Update(int action, const ContainerRef& container, const ContainerRef* target,
                const CString& directory) override {
        std::string call = "update " + std::to_string(action) + " " + Name(container);
        if (target != nullptr) call += " -> " + Name(*target);
        calls.push_back(call);
        updatedFrom = directory.utf8_string();
        return TRUE;
    }
    BOOL Delete(const ContainerRef& container) override {
        calls.push_back("delete " + Name(container));
        if (Name(container) == failDelete) {
            err_set_error(ERR_GEN_GENERAL, "the center could not delete it");
            return FALSE;
        }
        fs::remove_all(Stored(container));
        return TRUE;
    }
    // A stored container of the given jobs (names only: no job files).
    void Add(const std::string& name, int jobs) {
        container_handle* handle = nullptr;
        ASSERT_TRUE(
            container_allocate_handle(&handle, (store_ + "/" + name).c_str(), name.c_str()));
        for (int i = 0; i < jobs; ++i) {
            std::string job = "job" + std::to_string(i);
            ASSERT_TRUE(add_container_job(handle, job.c_str(), job.c_str(), "", 0));
        }
        ASSERT_TRUE(set_container_job_names(handle));
        ASSERT_TRUE(close_container_file(handle));
        container_free_handle(handle);
    }

    std::vector<std::string> calls;
    bool failExists = false;
    bool failStore = false;
    std::string failDelete;
    std::string updatedFrom;

  private:
    static std::string Name(const ContainerRef& container) {
        return std::to_string(container.location) + ":" + container.name.utf8_string();
    }
    std::string Stored(const ContainerRef& container) const {
        return store_ + "/" + container.name.utf8_string();
    }
    std::string store_;
};

class ContainerFlows : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        local_ = NewClientContainerService();
    }
    // The folders of the installation's temporary folder.
    std::vector<std::string> TemporaryDirs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.file("temp")))
            if (entry.is_directory()) names.push_back(entry.path().filename().string());
        return names;
    }
    static std::string LocalDir(const std::string& name) {
        return std::string(keytables_get_container_dir()) + "/" + name;
    }
    // Adds a job of its own file to the handle, as a job window does.
    static void AddJob(container_handle* handle, const char* name) {
        CReplicationDoc doc;
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, TRUE));
        doc.m_job_name = name;
        doc.m_remote_node = "sat1";
        doc.m_source_dir = "/data";
        doc.m_target_dir = "/backup";
        ASSERT_EQ(SaveJobInContainer(handle, 1, -1, &doc), kContainerSaved);
    }
    // A saved local container holding the jobs.
    void MakeLocal(const std::string& name, std::initializer_list<const char*> jobs) {
        ContainerEditorRunner save = [&](int, container_handle* handle, uint32_t) {
            for (const char* job : jobs) AddJob(handle, job);
            return SaveContainerHandle(nullptr, handle, wxString::FromUTF8(name), "", FALSE)
                       ? IDOK
                       : IDCANCEL;
        };
        ASSERT_TRUE(LoadContainer(*local_, nullptr, kContainerActionNew, VX_CONTAINER_LOCAL,
                                  wxString::FromUTF8(name), "", save));
    }
    std::vector<CString> Texts() const { return MessagesShown(); }

    std::unique_ptr<ContainerService> local_;
};

TEST_F(ContainerFlows, LocationCodesFollowTheRadios) {
    EXPECT_EQ(ContainerLocationCode(0, 0), static_cast<uint32_t>(VX_CONTAINER_LOCAL));
    EXPECT_EQ(ContainerLocationCode(0, 1), static_cast<uint32_t>(VX_CONTAINER_LOCAL));
    EXPECT_EQ(ContainerLocationCode(1, 0), static_cast<uint32_t>(VX_CONTAINER_USER_SPECIFIC));
    EXPECT_EQ(ContainerLocationCode(1, 1), static_cast<uint32_t>(VX_CONTAINER_COMMON));
}

TEST_F(ContainerFlows, NamesThatAreNotOneFolderAreRefused) {
    for (const char* name : {".", "..", "a/b", "", "a:b"}) {
        hook_.AnswerMessageBox(IDOK);
        EXPECT_FALSE(CheckContainerName(nullptr, name)) << name;
    }
    ASSERT_EQ(Texts().size(), 5u);
    for (const CString& text : Texts()) EXPECT_TRUE(text.StartsWith("file name validation:"));
    EXPECT_EQ(hook_.messagesShown().front().caption, MessageCaption("Utilities"));
    EXPECT_TRUE(CheckContainerName(nullptr, "nightly jobs"));
}

TEST_F(ContainerFlows, NewLocalContainerCancelledOrSavedLeavesNoTemporaryDir) {
    CString seenDir;
    ContainerEditorRunner cancel = [&](int action, container_handle* handle, uint32_t) {
        EXPECT_EQ(action, kContainerActionNew);
        seenDir = wxString::FromUTF8(get_container_directory_name(handle));
        char* description = nullptr;
        EXPECT_TRUE(get_container_description(handle, &description));
        EXPECT_STREQ(description, "weekly");
        return IDCANCEL;
    };
    EXPECT_FALSE(LoadContainer(*local_, nullptr, kContainerActionNew, VX_CONTAINER_LOCAL, "box",
                               "weekly", cancel));
    EXPECT_TRUE(seenDir.StartsWith(wxString::FromUTF8(dir_.file("temp/container"))));
    EXPECT_TRUE(TemporaryDirs().empty());
    EXPECT_FALSE(fs::exists(LocalDir("box")));

    MakeLocal("box", {"first"});
    EXPECT_TRUE(TemporaryDirs().empty());
    EXPECT_TRUE(fs::exists(LocalDir("box") + "/box.mcf"));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ContainerFlows, CenterUpdateAndFailedStoreRemoveTheirDirectories) {
    FakeCenter center(dir_.file("center"));
    center.Add("remote", 2);
    ContainerEditorRunner save = [&](int, container_handle* handle, uint32_t) {
        return SaveContainerHandle(nullptr, handle, "remote", "changed", FALSE) ? IDOK : IDCANCEL;
    };
    EXPECT_TRUE(LoadContainer(center, nullptr, kContainerActionOpen, VX_CONTAINER_COMMON, "remote",
                              "", save));
    EXPECT_EQ(center.calls.back(), "update 0 128:remote");
    EXPECT_FALSE(center.updatedFrom.empty());
    EXPECT_FALSE(fs::exists(center.updatedFrom));
    EXPECT_TRUE(TemporaryDirs().empty());

    center.failStore = true;
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(LoadContainer(center, nullptr, kContainerActionNew, VX_CONTAINER_USER_SPECIFIC,
                               "fresh", "", save));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].StartsWith("Container store failed"));
    EXPECT_NE(Texts()[0].Find("refused the container"), wxNOT_FOUND) << Texts()[0];
    EXPECT_TRUE(TemporaryDirs().empty());
}

TEST_F(ContainerFlows, FailedHandleRemovesOnlyWhatWasFetchedOrMade) {
    // A container file that cannot be read makes the handle fail.
    FakeCenter center(dir_.file("center"));
    fs::create_directories(dir_.file("center/broken/broken.mcf"));
    bool ran = false;
    ContainerEditorRunner editor = [&](int, container_handle*, uint32_t) {
        ran = true;
        return IDOK;
    };
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(LoadContainer(center, nullptr, kContainerActionOpen, VX_CONTAINER_COMMON, "broken",
                               "", editor));
    EXPECT_TRUE(TemporaryDirs().empty());

    // A local container's own directory stays.
    fs::create_directories(LocalDir("broken/broken.mcf"));
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(LoadContainer(*local_, nullptr, kContainerActionOpen, VX_CONTAINER_LOCAL, "broken",
                               "", editor));
    EXPECT_TRUE(fs::exists(LocalDir("broken/broken.mcf")));

    // A new container whose handle fails leaves no temporary directory.
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(
        LoadContainer(*local_, nullptr, kContainerActionNew, VX_CONTAINER_LOCAL, "..", "", editor));
    EXPECT_TRUE(TemporaryDirs().empty());
    EXPECT_FALSE(ran);
    ASSERT_EQ(Texts().size(), 3u);
    for (const CString& text : Texts()) EXPECT_TRUE(text.StartsWith("Container retrieval failed"));
}

TEST_F(ContainerFlows, NewContainerNameMustBeFree) {
    FakeCenter center(dir_.file("center"));
    center.Add("taken", 0);
    BOOL checked = FALSE;
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(CheckNewContainer(center, nullptr, {VX_CONTAINER_COMMON, "taken"}, &checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(CheckNewContainer(center, nullptr, {VX_CONTAINER_COMMON, "free"}, &checked));
    center.failExists = true;
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(CheckNewContainer(center, nullptr, {VX_CONTAINER_COMMON, "free"}, &checked));
    EXPECT_FALSE(checked);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "Container \"taken\" already exists.");
    EXPECT_TRUE(Texts()[1].StartsWith("Error in adding a new container."));
}

TEST_F(ContainerFlows, RemovalStopsAtTheFirstFailure) {
    FakeCenter center(dir_.file("center"));
    for (const char* name : {"a", "b", "c"}) center.Add(name, 0);
    center.failDelete = "8:b";
    hook_.AnswerMessageBox(IDYES);
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(RemoveContainers(center, nullptr, VX_CONTAINER_USER_SPECIFIC, {"a", "b", "c"}));
    EXPECT_EQ(center.calls, (std::vector<std::string>{"delete 8:a", "delete 8:b"}));
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "Delete 3 selected containers");
    EXPECT_TRUE(Texts()[1].StartsWith("Container deletion failed"));

    center.calls.clear();
    hook_.AnswerMessageBox(IDNO);
    EXPECT_FALSE(RemoveContainers(center, nullptr, VX_CONTAINER_USER_SPECIFIC, {"c"}));
    EXPECT_TRUE(center.calls.empty());
    EXPECT_EQ(Texts().back(), "Delete container named \"c\"");
}

TEST_F(ContainerFlows, CopyOrRenameOntoItselfOrAnExistingTarget) {
    FakeCenter center(dir_.file("center"));
    center.Add("src", 1);
    center.Add("dst", 1);
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(CopyRenameContainer(center, nullptr, kContainerRenameMode,
                                     {VX_CONTAINER_COMMON, "src"}, {VX_CONTAINER_COMMON, "src"}));
    EXPECT_TRUE(center.calls.empty());
    EXPECT_EQ(Texts().back(), "Source and target are the same");

    // No: nothing changes, the list is refilled.
    hook_.AnswerMessageBox(IDNO);
    EXPECT_TRUE(CopyRenameContainer(center, nullptr, kContainerCopyMode,
                                    {VX_CONTAINER_COMMON, "src"}, {VX_CONTAINER_COMMON, "dst"}));
    EXPECT_EQ(center.calls, (std::vector<std::string>{"exists 128:dst"}));
    EXPECT_EQ(Texts().back(), "Container \"dst\" already exists. Confirm?");

    center.calls.clear();
    hook_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(CopyRenameContainer(center, nullptr, kContainerCopyMode,
                                    {VX_CONTAINER_COMMON, "src"}, {VX_CONTAINER_COMMON, "dst"}));
    EXPECT_EQ(center.calls, (std::vector<std::string>{"exists 128:dst", "delete 128:dst",
                                                      "update 2 128:src -> 128:dst"}));
}

TEST_F(ContainerFlows, LocalRenameAndCopyMoveTheContainer) {
    MakeLocal("one", {"job"});
    EXPECT_TRUE(CopyRenameContainer(*local_, nullptr, kContainerCopyMode,
                                    {VX_CONTAINER_LOCAL, "one"}, {VX_CONTAINER_LOCAL, "two"}));
    EXPECT_TRUE(CopyRenameContainer(*local_, nullptr, kContainerRenameMode,
                                    {VX_CONTAINER_LOCAL, "one"}, {VX_CONTAINER_LOCAL, "three"}));
    EXPECT_FALSE(fs::exists(LocalDir("one")));
    EXPECT_TRUE(fs::exists(LocalDir("two/two.mcf")));
    EXPECT_TRUE(fs::exists(LocalDir("three/three.mcf")));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ContainerFlows, SubmitStopsAtTheThirdUnreadableJob) {
    MakeLocal("batch", {"j1", "j2", "j3", "j4"});
    container_handle* handle = nullptr;
    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("batch").c_str(), "batch"));
    fs::remove(get_container_job_filename(handle, 2));
    container_free_handle(handle);

    std::vector<CString> submitted;
    ContainerJobSubmitter submit = [&](CReplicationDoc& doc) {
        submitted.push_back(doc.m_job_name);
        return 0;
    };
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(SubmitContainer(*local_, nullptr, VX_CONTAINER_LOCAL, "batch", submit));
    EXPECT_EQ(submitted, (std::vector<CString>{"j1", "j2"}));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].StartsWith("Error in submitting container [batch]."));
    EXPECT_EQ(hook_.messagesShown()[0].caption, MessageCaption(kContainersListCaption));
    EXPECT_TRUE(fs::exists(LocalDir("batch/batch.mcf")));
}

TEST_F(ContainerFlows, SubmitJobsAsksWhenNotAllAreSelected) {
    MakeLocal("five", {"a", "b", "c", "d", "e"});
    container_handle* handle = nullptr;
    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("five").c_str(), "five"));
    std::vector<CString> submitted;
    ContainerJobSubmitter submit = [&](CReplicationDoc& doc) {
        submitted.push_back(doc.m_job_name);
        return 0;
    };
    BOOL declined = FALSE;
    hook_.AnswerMessageBox(IDNO);
    EXPECT_FALSE(SubmitContainerJobs(nullptr, handle, {1, 3}, submit, &declined));
    EXPECT_TRUE(declined);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(Texts().back(), "Submitting 2 jobs out of 5");

    hook_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(SubmitContainerJobs(nullptr, handle, {1, 3}, submit, &declined));
    EXPECT_EQ(submitted, (std::vector<CString>{"b", "d"}));
    size_t asked = Texts().size();
    EXPECT_TRUE(SubmitContainerJobs(nullptr, handle, {0, 1, 2, 3, 4}, submit, &declined));
    EXPECT_EQ(Texts().size(), asked);  // all selected: no question
    EXPECT_EQ(submitted.size(), 7u);
    container_free_handle(handle);
}

TEST_F(ContainerFlows, RemovalAnsweredNoStillCompacts) {
    MakeLocal("jobs", {"a", "b", "c"});
    container_handle* handle = nullptr;
    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("jobs").c_str(), "jobs"));
    // A removal left uncompacted by an earlier failure.
    ASSERT_TRUE(remove_container_job(handle, 0));
    hook_.AnswerMessageBox(IDNO);
    EXPECT_TRUE(RemoveContainerJobs(nullptr, handle, {2}));
    EXPECT_EQ(Texts().back(), "Are you sure you want to remove container job [c]?");
    ASSERT_EQ(get_container_number_of_jobs(handle), 2);
    container_job* entry = nullptr;
    ASSERT_TRUE(get_container_job_data(handle, 0, &entry));
    EXPECT_STREQ(entry->job_name, "b");
    ASSERT_TRUE(get_container_job_data(handle, 1, &entry));
    EXPECT_STREQ(entry->job_name, "c");
    container_free_handle(handle);
}

TEST_F(ContainerFlows, SaveDeletesTheRemovedJobsFiles) {
    MakeLocal("jobs", {"a", "b", "c"});
    container_handle* handle = nullptr;
    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("jobs").c_str(), "jobs"));
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) files.push_back(get_container_job_filename(handle, i));
    hook_.AnswerMessageBox(IDYES);
    EXPECT_TRUE(RemoveContainerJobs(nullptr, handle, {0, 2}));
    EXPECT_EQ(Texts().back(), "Delete 2 selected container jobs");
    // Until the save the files stay.
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(SaveContainerHandle(nullptr, handle, "jobs", "kept b", FALSE));
    container_free_handle(handle);
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(fs::exists(files[1]));
    EXPECT_FALSE(fs::exists(files[2]));

    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("jobs").c_str(), "jobs"));
    EXPECT_EQ(get_container_number_of_jobs(handle), 1);
    char* description = nullptr;
    ASSERT_TRUE(get_container_description(handle, &description));
    EXPECT_STREQ(description, "kept b");
    container_free_handle(handle);
}

TEST_F(ContainerFlows, SaveRefusesANameAWindowsCenterCannotHold) {
    MakeLocal("jobs", {"a"});
    container_handle* handle = nullptr;
    ASSERT_TRUE(container_allocate_handle(&handle, LocalDir("jobs").c_str(), "jobs"));
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(SaveContainerHandle(nullptr, handle, "a:b", "", TRUE));
    EXPECT_TRUE(Texts().back().StartsWith("Error in container name validation:"));
    EXPECT_EQ(hook_.messagesShown().back().caption, MessageCaption("Utilities"));
    EXPECT_TRUE(SaveContainerHandle(nullptr, handle, "a:b", "", FALSE));
    container_free_handle(handle);
}

}  // namespace
