// The rollback documents: the distribution rollback's directory form and
// the names it refuses, overrides found without case and made as copies of
// the general settings, inheritance of the general settings' changes, and
// the defaults of both documents on this console and on the center against
// recording stand-ins of the client library.
#include "rollbacks/doc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "baselib/des.h"
#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "job_doc_fixture.h"
#include "keytables.h"
#include "nodelink.h"
#include "rollbacks/calls.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/submit.h"

namespace {

namespace fs = std::filesystem;
using jobtest::JobDocFixture;

std::string Text(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) return "(unread)";
    return value != nullptr ? value : "";
}
void SetTextField(CConfHandleObject* object, int32_t constant, const char* value) {
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(conf_set_string_field_by_const(object->GetHandle(), constant, value));
}
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}
std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path().filename());
    return files;
}
std::string Utf8(const CString& text) {
    return CStringToUTF8(text).c_str();
}

class RollbackDoc : public JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        j5_ = dir_.file("J5");
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5_);
        fs::create_directories(j5_ + "/temp");
        fs::create_directories(j5_ + "/console/preferences");
        RollbackCalls calls;
        calls.retrieveContainer = [this](nodelink_session* session,
                                         const nodelink_object_request* request, char* dir) {
            calls_.push_back("retrieve " + Kind(request));
            if (request->object_type == kRollbackDefaultsLocal)
                return nodelink_retrieve_container(session, request, dir);
            if (center_.empty()) return 0;
            std::string copy = dir_.file("copy" + std::to_string(calls_.size()));
            fs::create_directories(copy);
            for (const auto& [name, text] : center_) vxtest::write_file(copy + "/" + name, text);
            copies_.push_back(copy);
            std::snprintf(dir, NODELINK_CONTAINER_DIR_SIZE, "%s", copy.c_str());
            return 1;
        };
        calls.storeContainer = [this](nodelink_session* session,
                                      const nodelink_object_request* request, const char* dir) {
            calls_.push_back("store " + Kind(request));
            stored_dirs_.push_back(dir);
            if (request->object_type == kRollbackDefaultsLocal)
                return nodelink_store_container(session, request, dir);
            if (fail_store_) return 0;
            center_.clear();
            for (const auto& entry : fs::directory_iterator(dir))
                center_[entry.path().filename()] = vxtest::read_file(entry.path());
            return 1;
        };
        previous_ = SetRollbackCalls(std::move(calls));
    }
    void TearDown() override {
        SetRollbackCalls(std::move(previous_));
        JobDocFixture::TearDown();
    }
    static std::string Kind(const nodelink_object_request* request) {
        char text[16];
        std::snprintf(text, sizeof text, "%#x", request->object_type);
        return text;
    }
    std::vector<std::string> TempLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(j5_ + "/temp"))
            left.push_back(entry.path().filename());
        return left;
    }
    // General settings with a time and credentials, the job named.
    static void Fill(CRollBackDistributionDoc& doc) {
        SetTextField(doc.m_dist_rollback_job, kDrbName, "undo-nightly");
        SetTextField(doc.m_edge_defaults, kRbRollBackToTime, "-00 days 02 hours 30 minutes");
        SetTextField(doc.m_edge_defaults, kRbUser, "operator");
        SetTextField(doc.m_edge_defaults, kRbPassword, "secret-553");
    }

    std::string j5_;
    std::map<std::string, std::string> center_;
    std::vector<std::string> calls_;
    std::vector<std::string> stored_dirs_;
    std::vector<std::string> copies_;
    bool fail_store_ = false;
    RollbackCalls previous_;
};

// The directory: a private folder with job.cf, erb.cf and one file per
// override; reading it back takes job.cf and erb.cf only and leaves the
// overrides as they were. A folder without erb.cf or job.cf gives the
// table defaults for the missing one.
TEST_F(RollbackDoc, DirectoryRoundTripReadsOnlyJobAndGeneralFiles) {
    CRollBackDistributionDoc doc;
    Fill(doc);
    ASSERT_NE(doc.AllocateNewSonFromEdgeHandle("edge1", nullptr), nullptr);
    SetTextField(doc.Sons().front().get(), kRbTargetDir, "/own");
    CString written;
    ASSERT_TRUE(doc.WriteDataToDir("Submit", written, TRUE));
    const std::string dir = Utf8(written);
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"job.cf", "erb.cf", "edge1.cf"}));
    for (const std::string& file : FilesIn(dir)) EXPECT_EQ(ModeOf(dir + "/" + file), 0600u) << file;

    CRollBackDistributionDoc back;
    ASSERT_TRUE(back.GetDataFromDir(written));
    EXPECT_EQ(Text(back.m_dist_rollback_job->GetHandle(), kDrbName), "undo-nightly");
    EXPECT_EQ(Text(back.m_edge_defaults->GetHandle(), kRbUser), "operator");
    EXPECT_EQ(Text(back.m_edge_defaults->GetHandle(), kRbRollBackToTime),
              "-00 days 02 hours 30 minutes");
    EXPECT_TRUE(back.Sons().empty()) << "override files are not read";

    fs::remove(dir + "/erb.cf");
    CRollBackDistributionDoc jobOnly;
    ASSERT_TRUE(jobOnly.GetDataFromDir(written));
    EXPECT_EQ(Text(jobOnly.m_dist_rollback_job->GetHandle(), kDrbName), "undo-nightly");
    EXPECT_EQ(Text(jobOnly.m_edge_defaults->GetHandle(), kRbUser), "");
    fs::remove(dir + "/job.cf");
    ASSERT_TRUE(jobOnly.GetDataFromDir(written));
    EXPECT_EQ(Text(jobOnly.m_dist_rollback_job->GetHandle(), kDrbName), "");
    RemoveRollbackDir(written);
    EXPECT_FALSE(fs::exists(dir));
}

// Names that cannot be one override file, or would be the rollback's own
// files, are refused with the write message (in the edition's words);
// nothing stays on disk.
TEST_F(RollbackDoc, OverrideNamesThatAreNoFileOfTheirOwnAreRefused) {
    for (const char* name : {"job", "ERB", "Job", "..", ".", "a/b", ""}) {
        CRollBackDistributionDoc doc;
        ASSERT_NE(doc.AllocateNewSonFromEdgeHandle(name, nullptr), nullptr) << name;
        const size_t shown = hook_.messagesShown().size();
        CString written;
        EXPECT_FALSE(doc.WriteDataToDir("Submit", written, TRUE)) << name;
        EXPECT_TRUE(written.empty());
        ASSERT_GT(hook_.messagesShown().size(), shown) << name;
        EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains(
            CString::Format("<%s> job data", CString(name))))
            << hook_.messagesShown()[shown].text;
        EXPECT_TRUE(TempLeft().empty()) << name;
    }
    EXPECT_TRUE(IsOverrideFileName("jobs"));
    EXPECT_TRUE(IsOverrideFileName("erb.host"));
}

// An override is found without case; a new one is the general settings
// but for its name, and removing it leaves the general settings for that
// edge.
TEST_F(RollbackDoc, OverridesAreCopiesFoundWithoutCase) {
    CRollBackDistributionDoc doc;
    Fill(doc);
    EXPECT_EQ(doc.FindSon("edge1", nullptr), nullptr) << "an empty list finds nothing";
    ConfObjPosition at;
    CConfHandleObject* made = doc.AllocateNewSonFromEdgeHandle("edge1", &at);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(doc.m_sons_changed, 1);
    ConfObjPosition found;
    EXPECT_EQ(doc.FindSon("EDGE1", &found), made);
    EXPECT_TRUE(found == at);
    EXPECT_TRUE(doc.HasSon("Edge1"));
    EXPECT_EQ(made->GetName(), "edge1");
    int* marks = nullptr;
    int any = 1;
    ASSERT_TRUE(conf_get_deferent_fields(made->GetHandle(), doc.m_edge_defaults->GetHandle(),
                                         GetEdgeRolbckTable(), GetEdgeRolbckNum(), &marks, &any));
    cv_free(&marks);
    EXPECT_EQ(any, 0) << "the name is the object's, not a field";
    EXPECT_EQ(Text(made->GetHandle(), kRbPassword), "secret-553");

    doc.SetCurrentSon(made, at);
    EXPECT_TRUE(doc.RemoveCurrentSon());
    EXPECT_FALSE(doc.RemoveCurrentSon());
    EXPECT_FALSE(doc.HasSon("edge1"));
    EXPECT_FALSE(doc.RemoveSon(doc.Sons(), nullptr, doc.Sons().end()));
}

// The general settings' changes: with all changes every changed field
// reaches the overrides; otherwise only RollBack To Time does.
TEST_F(RollbackDoc, InheritanceCarriesAllOrOnlyTheRollbackPoint) {
    for (BOOL all : {TRUE, FALSE}) {
        CRollBackDistributionDoc doc;
        Fill(doc);
        CConfHandleObject* edge = doc.AllocateNewSonFromEdgeHandle("e1", nullptr);
        ASSERT_NE(edge, nullptr);
        ASSERT_TRUE(doc.TakeEdgeSnapshot(doc.m_edge_defaults));
        SetTextField(doc.m_edge_defaults, kRbRollBackToTime, "01012000000000");
        SetTextField(doc.m_edge_defaults, kRbUser, "other");
        int edges = -1, scheduler = -1;
        ASSERT_TRUE(doc.ConfHandleWasChanged(doc.m_edge_defaults, &edges, &scheduler));
        EXPECT_EQ(edges, 2);
        EXPECT_EQ(scheduler, 0);
        ASSERT_TRUE(doc.InheritChangesToOverrides(all, edges > 0, scheduler > 0));
        EXPECT_EQ(Text(edge->GetHandle(), kRbRollBackToTime), "01012000000000") << all;
        EXPECT_EQ(Text(edge->GetHandle(), kRbUser), all ? "other" : "operator") << all;
    }
    CRollBackDistributionDoc doc;
    EXPECT_FALSE(doc.ConfHandleWasChanged(nullptr, nullptr, nullptr));
}

// Distribution defaults: local by default, on the center when connected
// and asked for. Only job.cf and erb.cf are stored, and no directory stays
// behind, whether the store succeeded or not; a retrieved copy from the
// center is removed after reading.
TEST_F(RollbackDoc, DistributionDefaultsLeaveNoDirectoryBehind) {
    CRollBackDistributionDoc doc;
    Fill(doc);
    ASSERT_NE(doc.AllocateNewSonFromEdgeHandle("e1", nullptr), nullptr);
    ASSERT_TRUE(doc.SaveDefaults());
    EXPECT_EQ(calls_, (std::vector<std::string>{"store 0x10000"}));
    EXPECT_TRUE(TempLeft().empty());

    preferences_->m_DefaultsLocation = 1;
    fake_.connected = true;
    ASSERT_TRUE(doc.SaveDefaults());
    EXPECT_EQ(calls_.back(), "store 0x20000");
    EXPECT_EQ(center_.size(), 2u);
    EXPECT_EQ(center_.count("erb.cf"), 1u);
    EXPECT_FALSE(fs::exists(stored_dirs_.back())) << "the center's store leaves the directory";
    EXPECT_TRUE(TempLeft().empty());

    CRollBackDistributionDoc fromCenter;
    ASSERT_TRUE(fromCenter.ReadDefaults());
    EXPECT_EQ(Text(fromCenter.m_edge_defaults->GetHandle(), kRbUser), "operator");
    ASSERT_EQ(copies_.size(), 1u);
    EXPECT_FALSE(fs::exists(copies_.back())) << "the retrieved copy is removed";

    fail_store_ = true;
    EXPECT_FALSE(doc.SaveDefaults());
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("Error in saving defaults"));
    EXPECT_TRUE(TempLeft().empty()) << "a failed store leaves no directory";

    // Nothing on the center: the table defaults, and still success.
    center_.clear();
    CRollBackDistributionDoc none;
    EXPECT_TRUE(none.ReadDefaults());
    EXPECT_EQ(Text(none.m_edge_defaults->GetHandle(), kRbUser), "");
}

// Offline with the defaults kept on the center: saving asks (Cancel
// stores nothing, OK stores locally), reading tells and reads the local
// ones. Both documents alike.
TEST_F(RollbackDoc, OfflineWithRemoteDefaultsAsksAndUsesTheLocalOnes) {
    preferences_->m_DefaultsLocation = 1;
    CRollBackDistributionDoc doc;
    Fill(doc);
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(doc.SaveDefaults());
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("Defaults will be saved locally"));
    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(doc.SaveDefaults());
    EXPECT_EQ(calls_.back(), "store 0x10000");

    size_t shown = hook_.messagesShown().size();
    CRollBackDistributionDoc local;
    ASSERT_TRUE(local.ReadDefaults());
    ASSERT_GT(hook_.messagesShown().size(), shown);
    EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains("Defaults will be retrieved locally"));
    EXPECT_EQ(Text(local.m_edge_defaults->GetHandle(), kRbUser), "operator");

    // The replication rollback: its defaults are one stored object.
    hook_.AnswerMessageBox(IDOK);  // the construction reads the defaults
    CRollBackDoc job;
    SetTextField(job.m_rollback_context, kRbUser, "rb-user");
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(job.SaveDefaults());
    EXPECT_TRUE(fake_.callsNamed("store_object").empty());
    hook_.AnswerMessageBox(IDOK);
    ASSERT_TRUE(job.SaveDefaults());
    shown = hook_.messagesShown().size();
    CRollBackDoc readBack;
    EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains("Defaults will be retrieved locally"));
    EXPECT_EQ(Text(readBack.m_rollback_context->GetHandle(), kRbUser), "rb-user");

    // The local defaults hold the enciphered password: the replication
    // rollback's and the rollback distribution's are the account's own, in
    // its registry file, its alone, and the copy a read hands out is gone.
    EXPECT_TRUE(FilesHolding("rb-user").empty());
    const std::string hive = dir_.file("registry/HKEY_CURRENT_USER.0.reg");
    ASSERT_TRUE(std::filesystem::exists(hive));
    EXPECT_EQ(std::filesystem::status(hive).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    for (const auto& [path, mode] : FilesHolding("operator")) ADD_FAILURE() << "left: " << path;
    for (const auto& [path, mode] : FilesHolding("secret-553")) ADD_FAILURE() << "clear: " << path;
}

// Connected with remote defaults the replication rollback's defaults are
// the center's object; without one the table defaults stay.
TEST_F(RollbackDoc, ReplicationDefaultsOnTheCenter) {
    fake_.connected = true;
    preferences_->m_DefaultsLocation = 1;
    CRollBackDoc empty;
    EXPECT_EQ(Text(empty.m_rollback_context->GetHandle(), kRbUser), "");
    EXPECT_FALSE(empty.ReadDefaults());
    SetTextField(empty.m_rollback_context, kRbUser, "center-user");
    ASSERT_TRUE(empty.SaveDefaults());
    ASSERT_EQ(fake_.centerObjects.count({kRollbackDefaultsCommon, "(null)"}), 1u);
    CRollBackDoc readBack;
    EXPECT_EQ(Text(readBack.m_rollback_context->GetHandle(), kRbUser), "center-user");
}

// The initial overrides: edges with the core's credentials and
// directories get none, an edge with its own target directory gets one,
// an edge outside the hosts list gets no override.
TEST_F(RollbackDoc, InitialOverridesOnlyWhereAnEdgeDiffers) {
    CDistributionDoc original;
    std::string e1 = "[Replication]\nRemote node=e1\n", e2 = "[Replication]\nRemote node=e2\n",
                e3 = "[Replication]\nRemote node=e3\n";
    char* sons[] = {e1.data(), e2.data(), e3.data()};
    ASSERT_TRUE(original.GetDataFromBuffer(nullptr, "[Replication]\n", sons, 3, TRUE));
    conf_handle* core = original.m_core_context->GetHandle();
    ASSERT_TRUE(conf_set_string_field_by_const(core, 602, "core-user"));
    ASSERT_TRUE(conf_set_string_field_by_const(core, 55, "/srv"));
    for (const auto& edge : original.EdgeList()) {
        ASSERT_TRUE(conf_set_string_field_by_const(edge->GetHandle(), 602, "core-user"));
        ASSERT_TRUE(conf_set_string_field_by_const(edge->GetHandle(), 55, "/srv"));
    }
    // e2 has a target of its own; e3 too, but it is not rolled back.
    ASSERT_TRUE(conf_set_string_field_by_const(original.EdgeList().back()->GetHandle(), 55, "/x"));
    ASSERT_TRUE(conf_set_string_field_by_const(
        std::next(original.EdgeList().begin())->get()->GetHandle(), 55, "/own"));

    CRollBackDistributionDoc rollback;
    EXPECT_TRUE(AddNewOverrides(rollback, original, CStringArray{}));
    EXPECT_TRUE(rollback.Sons().empty()) << "no edges: nothing to do";
    CStringArray rolledBack;
    rolledBack.push_back("E1");
    rolledBack.push_back("e2");
    ASSERT_TRUE(AddNewOverrides(rollback, original, rolledBack));
    EXPECT_EQ(Text(rollback.m_edge_defaults->GetHandle(), kRbUser), "core-user");
    EXPECT_EQ(Text(rollback.m_edge_defaults->GetHandle(), kRbTargetDir), "/srv");
    ASSERT_EQ(rollback.Sons().size(), 1u);
    EXPECT_EQ(rollback.Sons().front()->GetName(), "e2");
    EXPECT_EQ(Text(rollback.Sons().front()->GetHandle(), kRbTargetDir), "/own");
}

// Propagation: No still carries the rollback point into the overrides;
// without a change nothing is asked.
TEST_F(RollbackDoc, PropagationAsksOnceAndNoKeepsTheRollbackPoint) {
    CRollBackDistributionDoc doc;
    Fill(doc);
    CConfHandleObject* edge = doc.AllocateNewSonFromEdgeHandle("e1", nullptr);
    ASSERT_NE(edge, nullptr);
    ASSERT_TRUE(doc.TakeEdgeSnapshot(doc.m_edge_defaults));
    PropagateToOverrides(doc, nullptr);
    EXPECT_TRUE(hook_.messagesShown().empty()) << "nothing changed";
    SetTextField(doc.m_edge_defaults, kRbRollBackToTime, "-01 days 00 hours 00 minutes");
    SetTextField(doc.m_edge_defaults, kRbDomain, "CORP");
    hook_.AnswerMessageBox(IDNO);
    PropagateToOverrides(doc, nullptr);
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.Contains("Would you like to propagate your changes"))
        << hook_.messagesShown()[0].text;
    EXPECT_EQ(Text(edge->GetHandle(), kRbRollBackToTime), "-01 days 00 hours 00 minutes");
    EXPECT_EQ(Text(edge->GetHandle(), kRbDomain), "");
}

// Submissions: a distribution rollback goes as a Submit directory with its
// overrides, removed after a refused submission; a replication rollback
// goes as its buffer, of the kind its original needs.
TEST_F(RollbackDoc, SubmissionsSendTheDirectoryOrTheBuffer) {
    std::vector<std::set<std::string>> sent;
    std::vector<std::string> buffers;
    bool accept = false;
    RollbackCalls calls = previous_;
    calls.retrieveContainer = nullptr;
    calls.storeContainer = nullptr;
    calls.sprdRollbackSubmit = [&](nodelink_session*, const char* dir, char* jobId,
                                   const char* userList) {
        EXPECT_EQ(userList, nullptr);
        EXPECT_NE(std::string(dir).find("Submit"), std::string::npos) << dir;
        sent.push_back(FilesIn(dir));
        EXPECT_NE(vxtest::read_file(std::string(dir) + "/job.cf").find("\nApplication Type=128"),
                  std::string::npos)
            << "the center runs a distribution rollback of that kind only";
        if (!accept) return 0;
        gf_remove_recursive(dir, 1);  // as the client library does
        std::snprintf(jobId, NODELINK_JOB_ID_SIZE, "RB-1");
        return 1;
    };
    calls.rollbackSubmit = [&](nodelink_session*, const void* buffer, int size, char*,
                               const char*) {
        buffers.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
        return 1;
    };
    int originalType = 4;
    calls.applicationTypeOf = [&](nodelink_session*, const char* id, int* type) {
        EXPECT_STREQ(id, "J-9");
        *type = originalType;
        return 1;
    };
    SetRollbackCalls(calls);

    CRollBackDistributionDoc doc;
    Fill(doc);
    ASSERT_NE(doc.AllocateNewSonFromEdgeHandle("e1", nullptr), nullptr);
    EXPECT_FALSE(SubmitDistributionRollback(doc, nullptr));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::set<std::string>{"job.cf", "erb.cf", "e1.cf"}));
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("Error in submitting job"));
    EXPECT_TRUE(TempLeft().empty()) << "a refused submission leaves no directory";
    accept = true;
    EXPECT_TRUE(SubmitDistributionRollback(doc, nullptr));
    EXPECT_TRUE(TempLeft().empty());

    // A replication rollback goes as a buffer of the kind the original's
    // type asks for; an original no rollback kind fits is not sent.
    CRollBackDoc job;
    SetTextField(job.m_rollback_context, kRbOriginalUniqueId, "J-9");
    EXPECT_TRUE(SubmitReplicationRollback(job, nullptr));
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_NE(buffers[0].find("J-9"), std::string::npos);
    EXPECT_NE(buffers[0].find("\nApplication Type=512"), std::string::npos) << buffers[0];
    EXPECT_NE(buffers[0].find("\nSched Application type=512"), std::string::npos) << buffers[0];
    originalType = 2;
    EXPECT_FALSE(SubmitReplicationRollback(job, nullptr));
    EXPECT_EQ(buffers.size(), 1u);
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("Problem in submitting job."));
}

}  // namespace
