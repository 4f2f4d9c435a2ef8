// The console's configuration objects without a display: each initialiser
// over a fixture buffer and file, the defaults, a malformed source, the
// filter forms, the son's download and name rules, copies, files, and the
// lists of objects. Boxes are answered by the hook and checked there.
#include "jobdef/conf_handle_object.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_object_list.h"
#include "keytables.h"
#include "plantables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

using Texts = std::vector<std::string>;

// Job file keys.
enum : int32_t {
    kIsUpload = 51,
    kSourceDir = 52,
    kFileSpecs = 53,
    kRemoteNode = 54,
    kTargetDir = 55,
    kRecursive = 56,
    kAllFiles = 58,
    kExclude = 62,
    kIncludeNonRecursive = 171,
    kIncludeRecursive = 172,
    kFilterVersion = 175,
    kReplicationName = 502,
    kUserName = 602,
    kPassword = 603,
};
// Scheduler interface keys.
enum : int32_t { kJobName = 10201, kJobId = 10203, kMaxArchived = 10208 };

constexpr const char* kEdgeJob =
    "[Replication]\nIsUpload=TRUE\nSource dir=/src\nRemote node=edge1\nTarget dir=/tgt\n"
    "File specs=*.c\nRecursive=FALSE\nAll Files=FALSE\nFilter Version=0\n"
    "[ID]\nReplication Name=nightly\n[Zephlane Qualifiers]\nUser Name=op\n"
    "[Job Properties]\nJob Name=nightly job\nJob Id=J-17\n";
constexpr const char* kDownloadJob =
    "[Replication]\nIsUpload=FALSE\nRemote node=edge2\nTarget dir=/in\n"
    "[ID]\nReplication Name=fetch-tools\n";
constexpr const char* kEdgeRollback =
    "[General]\nName=rb-edge\n[Original Job Info]\nSatellite=edge9\nTarget dir=/t\n";
constexpr const char* kDistributionRollback =
    "[General]\nName=rb-dist\nUnique ID=U-5\n[Job Properties]\nJob Name=rb job\nJob Id=J-9\n";
constexpr const char* kDistribution = "[Submit Information]\nSource Directory=/data\n";
constexpr const char* kMalformed = "[Replication]\nRemote node=half\n[broken\n";

std::string Text(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    conf_get_string_field_by_const(handle, constant, &value);
    return value != nullptr ? value : "";
}
int32_t Number(conf_handle* handle, int32_t constant) {
    int32_t value = -1;
    if (!conf_get_int_field_by_const(handle, constant, &value))
        conf_get_bool_field_by_const(handle, constant, &value);
    return value;
}
Texts List(conf_handle* handle, int32_t constant) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, constant, &list);
    Texts out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}
void SetList(conf_handle* handle, int32_t constant, Texts items) {
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    ASSERT_TRUE(conf_set_ml_string_field_by_const(handle, constant, pointers.data(), nullptr));
}
std::string BufferOf(const CConfHandleObject& object) {
    char* buffer = nullptr;
    int length = 0;
    EXPECT_TRUE(object.HandleToBuffer(&buffer, &length));
    std::string text(buffer != nullptr ? buffer : "", length);
    CConfHandleObject::FreeBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr);
    return text;
}

BOOL g_newForm = TRUE;
BOOL NewFormAnswer() {
    return g_newForm;
}

class ConfHandleObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
        // The J5 edition's words are the texts' own.
        g_consoleGlobals.appType = kEditionJ5;
        g_newForm = TRUE;
        SetFilterFormQuery(&NewFormAnswer);
    }
    void TearDown() override {
        SetFilterFormQuery(nullptr);
        InitConsoleGlobals();
        err_clear_error_stack();
    }
    std::string FileWith(const std::string& name, const char* text) {
        std::string path = dir_.file(name);
        std::ofstream(path) << text;
        return path;
    }
    std::vector<CString> MessageTexts() const {
        std::vector<CString> texts;
        for (const auto& message : hook_.messagesShown()) texts.push_back(message.text);
        return texts;
    }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

struct InitCase {
    const char* what;
    const char* fixture;
    std::function<BOOL(CConfHandleObject&, const char*, BOOL)> init;
    int kind;
    const char* name;  // the object's name afterwards
    std::function<void(conf_handle*)> check;
};

TEST_F(ConfHandleObjectTest, EachInitialiserFromABufferAndAFile) {
    const InitCase cases[] = {
        {"job with scheduler fields", kEdgeJob,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitQMTJob(s, f, TRUE); },
         CONF_KIND_JOB, "",
         [](conf_handle* h) {
             EXPECT_EQ(Text(h, kJobName), "nightly job");
             EXPECT_EQ(Text(h, kUserName), "op");
         }},
        {"job with query fields", kEdgeJob,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitQMTJob(s, f, FALSE); },
         CONF_KIND_JOB, "", [](conf_handle* h) { EXPECT_EQ(Text(h, kJobId), "J-17"); }},
        {"core", kEdgeJob,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitCore(s, f); },
         CONF_KIND_CORE, "", [](conf_handle* h) { EXPECT_EQ(Text(h, kTargetDir), "/tgt"); }},
        {"distribution", kDistribution,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitSprd(s, f); },
         CONF_KIND_DISTRIBUTION, "", [](conf_handle* h) { EXPECT_EQ(Text(h, 101), "/data"); }},
        {"edge", kEdgeJob,
         [](CConfHandleObject& o, const char* s, BOOL f) {
             return o.InitSon("", s, nullptr, TRUE, f, nullptr);
         },
         CONF_KIND_EDGE, "edge1", [](conf_handle* h) { EXPECT_EQ(Text(h, kSourceDir), "/src"); }},
        {"download", kDownloadJob,
         [](CConfHandleObject& o, const char* s, BOOL f) {
             return o.InitSon("", s, nullptr, TRUE, f, nullptr);
         },
         CONF_KIND_PRE_DOWNLOAD, "fetch-tools",
         [](conf_handle* h) { EXPECT_EQ(Number(h, kIsUpload), 0); }},
        {"edge rollback", kEdgeRollback,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitRollBackEdge(s, f); },
         CONF_KIND_EDGE_ROLLBACK, "edge9",
         [](conf_handle* h) { EXPECT_EQ(Text(h, 2), "rb-edge"); }},
        {"distribution rollback", kDistributionRollback,
         [](CConfHandleObject& o, const char* s, BOOL f) { return o.InitSPRDRollBack(s, f); },
         CONF_KIND_DISTRIBUTION_ROLLBACK, "",
         [](conf_handle* h) {
             EXPECT_EQ(Text(h, 3), "U-5");
             EXPECT_EQ(Text(h, kJobId), "J-9") << "the query fields are bound";
         }},
    };
    for (const InitCase& c : cases) {
        for (BOOL fromFile : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << c.what << (fromFile ? " from a file" : ""));
            std::string path = FileWith("fixture.cf", c.fixture);
            CConfHandleObject object;
            ASSERT_TRUE(c.init(object, fromFile ? path.c_str() : c.fixture, fromFile))
                << err_get_error_msg();
            EXPECT_EQ(object.GetKind(), c.kind);
            EXPECT_EQ(object.GetName(), c.name);
            c.check(object.GetHandle());
        }
    }
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConfHandleObjectTest, NoSourceKeepsTheTablesDefaults) {
    CConfHandleObject job;
    ASSERT_TRUE(job.InitQMTJob(nullptr, FALSE, TRUE));
    EXPECT_EQ(Number(job.GetHandle(), kIsUpload), 1);
    EXPECT_EQ(Number(job.GetHandle(), 106), 3) << "Transfer Multi Streams Number";
    EXPECT_EQ(Number(job.GetHandle(), kMaxArchived), 10);
    EXPECT_EQ(Number(job.GetHandle(), kFilterVersion), 1) << "the offline console's form";
    EXPECT_FALSE(job.HasUserName());
    EXPECT_FALSE(job.HasPassword());
    EXPECT_FALSE(job.HasTargetDir());

    // A new object holds an empty handle that reads any cf text.
    CConfHandleObject fresh;
    ASSERT_TRUE(fresh.BufferToHandle("[Custom]\nextra=kept\n", FALSE)) << err_get_error_msg();
    char* extra = nullptr;
    ASSERT_TRUE(conf_get_string_field(fresh.GetHandle(), "Custom", "extra", &extra));
    EXPECT_STREQ(extra, "kept");

    CConfHandleObject rollback;
    ASSERT_TRUE(rollback.InitSPRDRollBack("", FALSE, FALSE));
    EXPECT_EQ(Number(rollback.GetHandle(), 201), 1) << "Can Run Again";
    EXPECT_EQ(Text(rollback.GetHandle(), kJobId), "") << "no query fields bound";
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConfHandleObjectTest, AMalformedSourceLeavesTheObjectAsItWas) {
    const struct {
        const char* what;
        std::function<BOOL(CConfHandleObject&, const char*)> init;
        const char* message;
    } cases[] = {
        {"job", [](CConfHandleObject& o, const char* s) { return o.InitQMTJob(s, FALSE, TRUE); },
         "Configuration Error."},
        {"edge",
         [](CConfHandleObject& o, const char* s) {
             return o.InitSon("edgeX", s, kEdgeJob, TRUE, FALSE, nullptr);
         },
         "Error in initializing edge <edgeX>."},
        {"distribution rollback",
         [](CConfHandleObject& o, const char* s) { return o.InitSPRDRollBack(s, FALSE); },
         "Error in initializing rollback of a distribution job \n"},
        {"buffer over the handle",
         [](CConfHandleObject& o, const char* s) { return o.BufferToHandle(s, FALSE); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ModalHook hook;
        CConfHandleObject object;
        ASSERT_TRUE(object.InitSon("", kEdgeJob, nullptr, TRUE, FALSE, nullptr));
        std::string before = BufferOf(object);
        EXPECT_FALSE(c.init(object, kMalformed));
        EXPECT_EQ(object.GetKind(), CONF_KIND_EDGE);
        EXPECT_EQ(object.GetName(), "edge1");
        EXPECT_EQ(Text(object.GetHandle(), kRemoteNode), "edge1");
        EXPECT_EQ(BufferOf(object), before);
        std::vector<ui::ModalHook::Message> shown = hook.messagesShown();
        if (c.message == nullptr) {
            EXPECT_TRUE(shown.empty()) << "the caller reports it";
            EXPECT_NE(std::string(err_get_error_msg()), "");
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.StartsWith(c.message)) << shown[0].text;
        EXPECT_TRUE(shown[0].text.Contains("error at line")) << "with the error stack";
        EXPECT_EQ(shown[0].caption, "Configuration - J-5");
    }
    CConfHandleObject missing;
    EXPECT_FALSE(missing.InitRollBackEdge(dir_.file("absent.cf").c_str(), TRUE));
}

TEST_F(ConfHandleObjectTest, FilterFollowsTheCentersFormBothWays) {
    // Old form read while the center reads the new one.
    CConfHandleObject edge;
    ASSERT_TRUE(edge.InitSon("", kEdgeJob, nullptr, TRUE, FALSE, nullptr));
    conf_handle* h = edge.GetHandle();
    EXPECT_EQ(Number(h, kFilterVersion), 1);
    EXPECT_EQ(Text(h, kFileSpecs), "");
    EXPECT_EQ(List(h, kIncludeNonRecursive), Texts{"*.c"});

    // And back: a center that reads the old form.
    g_newForm = FALSE;
    std::string newForm = BufferOf(edge);
    CConfHandleObject download;
    ASSERT_TRUE(download.InitQMTJob(newForm.c_str(), FALSE, TRUE));
    EXPECT_EQ(Number(download.GetHandle(), kFilterVersion), 0);
    EXPECT_EQ(Text(download.GetHandle(), kFileSpecs), "*.c");
    EXPECT_EQ(Number(download.GetHandle(), kRecursive), 0);
    EXPECT_EQ(List(download.GetHandle(), kIncludeNonRecursive), Texts{});

    // Rollback files carry no filter: left alone.
    CConfHandleObject rollback;
    ASSERT_TRUE(rollback.InitRollBackEdge(kEdgeRollback, FALSE));
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConfHandleObjectTest, AFilterThatCannotBeConvertedIsReportedAndCleared) {
    CConfHandleObject source;
    ASSERT_TRUE(source.InitQMTJob(kEdgeJob, FALSE, TRUE));
    // Two non-recursive parts and one recursive part do not pair up.
    SetList(source.GetHandle(), kIncludeNonRecursive, {"a", "b"});
    SetList(source.GetHandle(), kIncludeRecursive, {""});
    SetList(source.GetHandle(), kExclude, {"*.o"});
    std::string broken = BufferOf(source);

    g_newForm = FALSE;
    CConfHandleObject job;
    ASSERT_TRUE(job.InitQMTJob(broken.c_str(), FALSE, TRUE));
    std::vector<ui::ModalHook::Message> shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(
        shown[0].text.StartsWith("Failed to convert - clearing File Specification field.\n"))
        << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Configuration - J-5");
    conf_handle* h = job.GetHandle();
    EXPECT_EQ(Number(h, kFilterVersion), 0);
    EXPECT_EQ(Text(h, kFileSpecs), "");
    EXPECT_EQ(List(h, kIncludeNonRecursive), Texts{});
    EXPECT_EQ(List(h, kIncludeRecursive), Texts{});
    EXPECT_EQ(List(h, kExclude), Texts{});
    EXPECT_EQ(Text(h, kRemoteNode), "edge1") << "the rest of the job stays";
}

TEST_F(ConfHandleObjectTest, SonDownloadAndNameRules) {
    const struct {
        const char* what;
        const char* son;
        BOOL downloadIn;
        const char* name;
        int kind;
        BOOL downloadOut;
        const char* objectName;
    } cases[] = {
        {"an upload is an edge", kEdgeJob, FALSE, "", CONF_KIND_EDGE, FALSE, "edge1"},
        {"IsUpload FALSE is a download", kDownloadJob, FALSE, "", CONF_KIND_PRE_DOWNLOAD, TRUE,
         "fetch-tools"},
        {"the flag makes a download", kEdgeJob, TRUE, "", CONF_KIND_PRE_DOWNLOAD, TRUE, "nightly"},
        {"a given name wins", kDownloadJob, FALSE, "Tools", CONF_KIND_PRE_DOWNLOAD, TRUE, "Tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CConfHandleObject son;
        BOOL download = c.downloadIn;
        ASSERT_TRUE(son.InitSon(c.name, c.son, nullptr, FALSE, FALSE, &download, 7));
        EXPECT_EQ(son.GetKind(), c.kind);
        EXPECT_EQ(download, c.downloadOut);
        EXPECT_EQ(son.GetName(), c.objectName);
        if (c.downloadIn) {
            EXPECT_EQ(Number(son.GetHandle(), kIsUpload), 0);
        }
    }

    // The core's data first, the son's over it.
    CConfHandleObject son;
    ASSERT_TRUE(son.InitSon("", "[Replication]\nRemote node=edge5\nTarget dir=/own\n", kEdgeJob,
                            TRUE, FALSE, nullptr));
    EXPECT_EQ(son.GetName(), "edge5");
    EXPECT_EQ(Text(son.GetHandle(), kTargetDir), "/own");
    EXPECT_EQ(Text(son.GetHandle(), kSourceDir), "/src") << "from the core";
    EXPECT_EQ(Text(son.GetHandle(), kJobName), "nightly job");
}

TEST_F(ConfHandleObjectTest, CopiesAreWholeAndIndependent) {
    CConfHandleObject source;
    ASSERT_TRUE(source.InitQMTJob(kEdgeJob, FALSE, TRUE));
    ASSERT_TRUE(source.SetObjectName("copied", CONF_KIND_CORE));
    ASSERT_TRUE(conf_set_string_field_by_const(source.GetHandle(), kPassword, "s3cret"));
    ASSERT_TRUE(source.BufferToHandle("[Custom]\nextra=kept\n", FALSE));

    CConfHandleObject copy;
    ASSERT_TRUE(copy.InitRollBackEdge(kEdgeRollback, FALSE));
    ASSERT_TRUE(copy.CopyObject(source));
    EXPECT_EQ(copy.GetName(), "copied");
    EXPECT_EQ(copy.GetKind(), CONF_KIND_CORE);
    EXPECT_NE(copy.GetHandle(), source.GetHandle());
    EXPECT_EQ(BufferOf(copy), BufferOf(source));
    EXPECT_EQ(Text(copy.GetHandle(), kPassword), "s3cret");
    EXPECT_EQ(Text(copy.GetHandle(), kJobName), "nightly job");
    char* extra = nullptr;
    ASSERT_TRUE(conf_get_string_field(copy.GetHandle(), "Custom", "extra", &extra));
    EXPECT_STREQ(extra, "kept") << "a field outside the tables";
    EXPECT_TRUE(copy.HasUserName());
    EXPECT_TRUE(copy.HasPassword());
    EXPECT_TRUE(copy.HasTargetDir());

    int* marks = nullptr;
    int any = -1;
    ASSERT_TRUE(copy.GetDeferentFields(source.GetHandle(), keytables_get_job_cf_table(),
                                       keytables_get_job_cf_keys_number(), &marks, &any));
    EXPECT_EQ(any, 0);
    cv_free(&marks);

    // Changing the copy leaves the source.
    ASSERT_TRUE(copy.SetNameField("renamed"));
    ASSERT_TRUE(conf_set_string_field_by_const(copy.GetHandle(), kTargetDir, "/other"));
    EXPECT_EQ(source.GetName(), "copied");
    EXPECT_EQ(Text(source.GetHandle(), kTargetDir), "/tgt");
    EXPECT_EQ(Text(source.GetHandle(), kReplicationName), "copied");
    EXPECT_EQ(Text(copy.GetHandle(), kReplicationName), "renamed");
    ASSERT_TRUE(copy.GetDeferentFields(source.GetHandle(), keytables_get_job_cf_table(),
                                       keytables_get_job_cf_keys_number(), &marks, &any));
    EXPECT_EQ(any, 1);
    int targetRow = -1;
    ASSERT_TRUE(conf_get_field_index_by_const(
        keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(), kTargetDir, &targetRow));
    EXPECT_EQ(marks[targetRow], 1);
    cv_free(&marks);

    EXPECT_FALSE(copy.GetDeferentFields(nullptr, keytables_get_job_cf_table(),
                                        keytables_get_job_cf_keys_number(), &marks, &any));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith("Configuration Error.\n"));
}

TEST_F(ConfHandleObjectTest, NamesGoToTheFieldOfTheirKind) {
    const struct {
        const char* fixture;
        std::function<BOOL(CConfHandleObject&)> init;
        int32_t field;
    } cases[] = {
        {kEdgeJob,
         [](CConfHandleObject& o) {
             return o.InitSon("", kEdgeJob, nullptr, TRUE, FALSE, nullptr);
         },
         kRemoteNode},
        {kDownloadJob,
         [](CConfHandleObject& o) {
             return o.InitSon("", kDownloadJob, nullptr, TRUE, FALSE, nullptr);
         },
         kReplicationName},
        {kEdgeRollback,
         [](CConfHandleObject& o) { return o.InitRollBackEdge(kEdgeRollback, FALSE); }, 601},
    };
    for (const auto& c : cases) {
        CConfHandleObject object;
        ASSERT_TRUE(c.init(object));
        ASSERT_TRUE(object.SetNameField("fresh"));
        EXPECT_EQ(object.GetName(), "fresh");
        EXPECT_EQ(Text(object.GetHandle(), c.field), "fresh");
    }

    // Only a job and a core hold their object name in the job.
    CConfHandleObject edge;
    ASSERT_TRUE(edge.InitSon("", kEdgeJob, nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(edge.SetObjectName("label", CONF_KIND_EDGE));
    EXPECT_EQ(Text(edge.GetHandle(), kReplicationName), "nightly");
    ASSERT_TRUE(edge.SetObjectName("label", CONF_KIND_JOB));
    EXPECT_EQ(Text(edge.GetHandle(), kReplicationName), "label");
    ASSERT_TRUE(edge.SetPreDistributionName("tools-2"));
    EXPECT_EQ(edge.GetName(), "tools-2");
    EXPECT_EQ(Text(edge.GetHandle(), kReplicationName), "tools-2");
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConfHandleObjectTest, WrittenFilesHoldSecretsForTheirOwnerOnly) {
    CConfHandleObject job;
    ASSERT_TRUE(job.InitQMTJob(kEdgeJob, FALSE, TRUE));
    ASSERT_TRUE(conf_set_string_field_by_const(job.GetHandle(), kPassword, "s3cret"));
    std::string path = dir_.file("job.cf");
    ASSERT_TRUE(job.WriteToFile(CStringU(path.c_str())));
    struct stat facts {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("s3cret"), std::string::npos) << "enciphered in the file";

    CConfHandleObject back;
    ASSERT_TRUE(back.InitQMTJob(path.c_str(), TRUE, TRUE));
    EXPECT_EQ(Text(back.GetHandle(), kPassword), "s3cret");
    EXPECT_EQ(Text(back.GetHandle(), kRemoteNode), "edge1");

    CString nowhere = CStringU(dir_.file("missing/job.cf").c_str());
    EXPECT_FALSE(job.WriteToFile(nowhere));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(
        hook_.messagesShown()[0].text.StartsWith("Error in writing file <" + nowhere + ">\n"))
        << hook_.messagesShown()[0].text;
}

TEST_F(ConfHandleObjectTest, ListsFindWithoutCaseAndCopyDeep) {
    CConfObjList list;
    for (const char* name : {"edge1", "Edge2", "EDGE3"}) {
        auto object = std::make_unique<CConfHandleObject>();
        ASSERT_TRUE(object->InitSon(name, kEdgeJob, nullptr, TRUE, FALSE, nullptr));
        list.push_back(std::move(object));
    }
    ConfObjPosition at;
    CConfHandleObject* found = FindConfObjByName(list, "EDGE2", &at);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "Edge2");
    EXPECT_EQ(at->get(), found);
    EXPECT_EQ(FindConfObjByName(list, "edge", &at), nullptr);
    EXPECT_EQ(at, list.end());
    EXPECT_TRUE(CConfHandleObject::ExistInConfList(list, "edge3"));
    EXPECT_FALSE(CConfHandleObject::ExistInConfList(list, "edge4"));

    auto copy = std::make_unique<CConfObjList>();
    ASSERT_TRUE(CopyConfObjList(list, *copy));
    ASSERT_EQ(copy->size(), 3u);
    CConfHandleObject* copied = FindConfObjByName(*copy, "edge2");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, found);
    ASSERT_TRUE(copied->SetNameField("edge2b"));
    EXPECT_EQ(Text(copied->GetHandle(), kRemoteNode), "edge2b");
    EXPECT_EQ(found->GetName(), "Edge2");
    EXPECT_EQ(Text(found->GetHandle(), kRemoteNode), "edge1") << "the caller names the node";

    // A stale place deletes the object named, never its neighbour.
    RemoveConfObjAt(list, found, list.begin());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(FindConfObjByName(list, "edge2"), nullptr);
    EXPECT_NE(FindConfObjByName(list, "edge1"), nullptr);
    CConfHandleObject* last = FindConfObjByName(list, "edge3", &at);
    RemoveConfObjAt(list, last, at);
    EXPECT_EQ(list.size(), 1u);

    ClearConfObjList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(copy->size(), 3u);
    DeleteConfObjList(copy);
    EXPECT_EQ(copy, nullptr);
}

}  // namespace
