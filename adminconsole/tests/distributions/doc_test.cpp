// The distribution document: its buffer and directory forms, the son file
// names it refuses, inheritance of the core's changes, the schedule by run
// option and the continuous-update gate, and the defaults and templates
// against a recording stand-in of the client library's container calls.
#include "distributions/doc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "baselib/gen_files.h"
#include "baselib/tree_ops.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

namespace fs = std::filesystem;
using jobtest::JobDocFixture;

constexpr int32_t kRemoteNode = 54;
constexpr int32_t kIsUpload = 51;
constexpr int32_t kAllFiles = 58;   // a field every edge takes from the core
constexpr int32_t kTargetDir = 55;  // a field an edge may keep its own
constexpr int32_t kSprdName = 602;  // "Distribution name"
constexpr int32_t kApprovedUsers = 10805;

// A failed read gives "(unread)", so a check for an empty text cannot pass by mistake when the
// field could not be read. A field that reads as null gives the empty string.
std::string Text(conf_handle* handle, int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) return "(unread)";
    return value != nullptr ? value : "";
}
// The integer getter is tried first and the boolean getter only when it fails, so callers need not
// know a field's type. The result is -1 when neither getter writes a value.
int Number(conf_handle* handle, int32_t constant) {
    int32_t value = -1;
    if (!conf_get_int_field_by_const(handle, constant, &value))
        conf_get_bool_field_by_const(handle, constant, &value);
    return value;
}
// The list is an array of C strings that ends at a null pointer. A null list gives an empty
// vector, the same as a list with no entries. The strings are copied, so the result does not
// depend on the handle afterwards.
std::vector<std::string> List(conf_handle* handle, int32_t constant) {
    char** list = nullptr;
    conf_get_ml_string_field_by_const(handle, constant, &list);
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}
std::vector<std::string> Names(const CConfObjList& list) {
    std::vector<std::string> names;
    for (const auto& object : list) names.push_back(object->GetName().ToStdString());
    return names;
}
// The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0700
// also fails when one of those is set. A path that cannot be read gives 0, which matches no mode
// expected here.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A son's job file as the center returns it.
std::string SonBuffer(const char* node, bool upload = true) {
    // An edge leaves "IsUpload" out and is named by its remote node; a download says FALSE and is
    // named by its replication name. The two forms therefore differ in both the field that
    // classifies them and the field that names them.
    if (upload) return std::string("[Replication]\nRemote node=") + node + "\n";
    return std::string("[Replication]\nIsUpload=FALSE\n[ID]\nReplication Name=") + node + "\n";
}

// Stands in for the center with a map in memory, while the two local kinds go on to the real
// client library calls. Every call is logged before it is carried out, so calls that fail are
// counted too.
class DistributionDoc : public JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        j5_ = dir_.file("J5");
        // The J5 root is moved into the test's own folder, so the directories a document writes
        // land under j5_/temp, where TempLeft looks for leftovers.
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5_);
        // TempLeft iterates over this folder, and the iterator throws when it does not exist, so
        // it is made before any document is written.
        fs::create_directories(j5_ + "/temp");
        DistributionStoreCalls calls;
        calls.retrieveContainer = [this](nodelink_session* session,
                                         const nodelink_object_request* request, char* dir) {
            calls_.push_back("retrieve " + Kind(request));
            if (IsLocal(request->object_type))
                return nodelink_retrieve_container(session, request, dir);
            // Containers are found by kind and name together. When there is none, an error is set
            // and 0 returned, which is the path the test of missing defaults takes.
            auto found = center_.find(Key(request));
            if (found == center_.end()) {
                err_set_error(ERR_GEN_PARAMS, "retrieve_container", "no such container");
                return 0;
            }
            // The call was logged above, so the number is that of this call: a retrieve that is
            // the third call makes "copy3". Each retrieve gets its own directory, and
            // DefaultsKindsAndOfflineAnswers rebuilds the name from the same count.
            std::string copy = dir_.file("copy" + std::to_string(calls_.size()));
            fs::create_directories(copy);
            for (const auto& [name, text] : found->second)
                vxtest::write_file(copy + "/" + name, text);
            // The caller passes a buffer of NODELINK_CONTAINER_DIR_SIZE bytes, and the path handed
            // back through it names a directory the document is expected to remove after reading.
            std::snprintf(dir, NODELINK_CONTAINER_DIR_SIZE, "%s", copy.c_str());
            return 1;
        };
        calls.storeContainer = [this](nodelink_session* session,
                                      const nodelink_object_request* request, const char* dir) {
            calls_.push_back("store " + Kind(request));
            stored_dirs_.push_back(dir);
            if (IsLocal(request->object_type))
                return nodelink_store_container(session, request, dir);
            // The failure is tested after the local kinds have been passed on, so it affects only
            // stores to the center. It returns before the map is touched, so an earlier container
            // keeps its files.
            if (fail_store_) return 0;
            auto& files = center_[Key(request)];
            // Clearing first makes a store replace the whole container; a file of an earlier store
            // that is absent now does not remain. The contents are copied here because the
            // document removes its directory once the store returns.
            files.clear();
            for (const auto& entry : fs::directory_iterator(dir))
                files[entry.path().filename()] = vxtest::read_file(entry.path());
            return 1;
        };
        // A delete is only logged and leaves center_ as it is. Tests judge deletes by calls_, not
        // by what the map still holds.
        calls.deleteObject = [this](nodelink_session*, const nodelink_object_request* request) {
            calls_.push_back("delete " + Kind(request));
            return 1;
        };
        // The calls are set for the whole process and the lambdas hold this fixture's pointer, so
        // the earlier set is kept and put back in TearDown, before the fixture is destroyed.
        previous_ = SetDistributionStoreCalls(std::move(calls));
    }
    void TearDown() override {
        SetDistributionStoreCalls(std::move(previous_));
        JobDocFixture::TearDown();
    }
    static bool IsLocal(uint32_t kind) {
        return kind == kSprdDefaultsLocal || kind == kSprdTemplateLocal;
    }
    // A request without an object name, as the defaults make, is filed under "(none)", so there is
    // one such container for each kind.
    static std::pair<uint32_t, std::string> Key(const nodelink_object_request* request) {
        return {request->object_type,
                request->object_name != nullptr ? request->object_name : "(none)"};
    }
    static std::string Kind(const nodelink_object_request* request) {
        // Sixteen bytes are enough: a 32-bit value in this format takes at most ten characters,
        // such as 0x40000000, and the terminating null.
        char text[16];
        std::snprintf(text, sizeof text, "%#x", request->object_type);
        return std::string(text) + " " +
               (request->object_name != nullptr ? request->object_name : "(none)");
    }
    // What is left in the shared J5 temporary folder.
    std::vector<std::string> TempLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(j5_ + "/temp"))
            left.push_back(entry.path().filename());
        return left;
    }
    // A document with defaults, edges e1 and e2 and a download d1.
    void Fill(CDistributionDoc& doc) {
        // The array below holds pointers into these strings, so they must live until
        // GetDataFromBuffer returns. It has no closing null, so the count of 3 ends it.
        std::string e1 = SonBuffer("e1"), e2 = SonBuffer("e2"), d1 = SonBuffer("d1", false);
        char* sons[] = {e1.data(), e2.data(), d1.data()};
        std::string core = "[Replication]\nTarget dir=/srv\n";
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with a
        // document that is not completely filled.
        ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, core.c_str(), sons, 3, TRUE));
        // The name marks this document: a later read that gives "nightly" came from what was
        // stored, while the key tables' defaults give an empty name.
        ASSERT_TRUE(
            conf_set_string_field_by_const(doc.m_sprd_context->GetHandle(), kSprdName, "nightly"));
    }

    std::string j5_;
    // The key is the object kind and name, the value maps each file name to its contents. Only
    // kinds that are not local ever enter it.
    std::map<std::pair<uint32_t, std::string>, std::map<std::string, std::string>> center_;
    // One entry for each call, in order, as verb, kind and name, for example "store 0x1000000 t1".
    std::vector<std::string> calls_;
    std::vector<std::string> stored_dirs_;
    bool fail_store_ = false;
    DistributionStoreCalls previous_;
};

// The buffer form: sons in order up to the first null, classified by
// "IsUpload", inheriting the core; a repeated edge name (without case)
// fails with the duplicate text.
TEST_F(DistributionDoc, BuffersReadSonsOverTheCore) {
    CDistributionDoc doc;
    std::string core = "[Replication]\nTarget dir=/srv\n";
    std::string e1 = SonBuffer("e1"), d1 = SonBuffer("pre", false), e2 = SonBuffer("e2");
    // The count passed is 4, but the null at index 2 ends the reading, so e1 and pre are taken and
    // e2 is not.
    char* sons[] = {e1.data(), d1.data(), nullptr, e2.data()};
    ASSERT_TRUE(doc.GetDataFromBuffer(nullptr, core.c_str(), sons, 4, TRUE)) << err_get_error_msg();
    EXPECT_EQ(Names(doc.EdgeList()), (std::vector<std::string>{"e1"})) << "stops at the null";
    EXPECT_EQ(Names(doc.PreDownloadList()), (std::vector<std::string>{"pre"}));
    // The buffer of e1 has no target directory, so "/srv" can only have come from the core.
    EXPECT_EQ(Text(doc.EdgeList().front()->GetHandle(), kTargetDir), "/srv");
    EXPECT_EQ(Text(doc.m_core_context->GetHandle(), kTargetDir), "/srv");

    CDistributionDoc twice;
    // E1 and e1 count as one edge name here, although E1.cf and e1.cf are two different file names
    // to CheckSonFileName.
    std::string upper = SonBuffer("E1");
    char* same[] = {e1.data(), upper.data()};
    EXPECT_FALSE(twice.GetDataFromBuffer(nullptr, core.c_str(), same, 2, TRUE));
    // Both texts are sought in the same message: the cause, and the outer error that tells which
    // edge was being read. Each gives the name as the refused buffer spells it.
    std::string stack = err_get_error_msg();
    EXPECT_NE(stack.find("Failed to add edge <E1> to the distribution list. An edge with the same "
                         "name already exists."),
              std::string::npos)
        << stack;
    EXPECT_NE(stack.find("Error in initializing edge <E1>."), std::string::npos) << stack;
}

// The directory form round trip: a private directory with job.cf, core.cf,
// one file per edge and per download, read back the same; without sons
// only the two files; an empty directory name gives the defaults.
TEST_F(DistributionDoc, DirectoryFormRoundTrip) {
    CDistributionDoc doc;
    Fill(doc);
    CString written;
    ASSERT_TRUE(doc.WriteDataToDir("Submit", written, TRUE));
    // The converted text is a temporary that ends with this statement, so it is copied into a
    // string of its own.
    const std::string dir = CStringToUTF8(written).c_str();
    EXPECT_EQ(ModeOf(dir), 0700u);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.insert(entry.path().filename());
        EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
    }
    // The "__pd_" prefix keeps the file of a download apart from that of an edge with the same
    // name. A set is compared because a directory listing has no fixed order.
    EXPECT_EQ(files, (std::set<std::string>{"job.cf", "core.cf", "e1.cf", "e2.cf", "__pd_d1.cf"}));

    // A file named like job.cf in another case is a son, classified by its
    // contents, not by its name.
    vxtest::write_file(dir + "/JOB.CF.cf", SonBuffer("JOB.CF"));
    // Neither the file name nor a missing prefix decides anything here: zz.cf becomes a download
    // through IsUpload=FALSE, and its name, other-pre, is read from its contents.
    vxtest::write_file(dir + "/zz.cf", SonBuffer("other-pre", false));
    CDistributionDoc back;
    ASSERT_TRUE(back.GetDataFromDir(written, TRUE, TRUE, TRUE));
    EXPECT_EQ(Text(back.m_sprd_context->GetHandle(), kSprdName), "nightly");
    // These lists are compared in order, and the expected order is the byte order of the file
    // names: "JOB.CF.cf" comes before "e1.cf" because capitals sort before small letters.
    EXPECT_EQ(Names(back.EdgeList()), (std::vector<std::string>{"JOB.CF", "e1", "e2"}));
    EXPECT_EQ(Names(back.PreDownloadList()), (std::vector<std::string>{"d1", "other-pre"}));
    EXPECT_EQ(Text(back.EdgeList().back()->GetHandle(), kTargetDir), "/srv");
    // WriteDataToDir leaves the directory it made to its caller, who removes it after use.
    gf_remove_recursive(dir.c_str(), 1);

    CString coreOnly;
    ASSERT_TRUE(doc.WriteDataToDir("Defaults", coreOnly, FALSE));
    files.clear();
    for (const auto& entry : fs::directory_iterator(CStringToUTF8(coreOnly).c_str()))
        files.insert(entry.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{"job.cf", "core.cf"}));

    CDistributionDoc empty;
    // The empty name succeeds even with the checks on, so it must be handled before any test for a
    // directory or its files.
    ASSERT_TRUE(empty.GetDataFromDir(CString(), TRUE, TRUE, TRUE));
    EXPECT_TRUE(empty.EdgeList().empty());
    EXPECT_EQ(Number(empty.m_core_context->GetHandle(), kIsUpload), 1);
}

// With file checks a missing directory or file is shown and fails.
TEST_F(DistributionDoc, DirectoryChecksShowWhatIsMissing) {
    CDistributionDoc doc;
    const std::string missing = dir_.file("nowhere");
    EXPECT_FALSE(doc.GetDataFromDir(CStringU(missing.c_str()), TRUE, TRUE, TRUE));
    fs::create_directories(dir_.file("half"));
    vxtest::write_file(dir_.file("half") + "/job.cf", "[Id]\n");
    EXPECT_FALSE(doc.GetDataFromDir(CStringU(dir_.file("half").c_str()), TRUE, TRUE, TRUE));
    // Two failed reads gave exactly two messages, so each stops at its first problem. In the
    // second directory job.cf exists, and the message therefore names core.cf.
    std::vector<CString> shown = MessagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Contains("Directory does not exist.")) << shown[0];
    EXPECT_TRUE(shown[1].Contains("/core.cf> is missing.")) << shown[1];
    // Only the last argument differs from the failing call above: with the file checks off, the
    // same half directory loads.
    EXPECT_TRUE(doc.GetDataFromDir(CStringU(dir_.file("half").c_str()), TRUE, TRUE, FALSE));
}

// A son whose file name is not one path component, would be job.cf or
// core.cf, or repeats another son's file is refused under "Distribution",
// and nothing of the directory stays.
TEST_F(DistributionDoc, SonFileNamesThatCollideAreRefused) {
    // In the last case both sons lead to one file: the edge "__pd_x" gives "__pd_x.cf", and the
    // download "x" gets the prefix and gives "__pd_x.cf" as well.
    const struct {
        const char* edge;
        const char* download;
        SonFileNameCheck why;
    } cases[] = {
        {"job", nullptr, kSonFileNameReserved},
        {"core", nullptr, kSonFileNameReserved},
        {"../up", nullptr, kSonFileNameNotOneComponent},
        {"a/b", nullptr, kSonFileNameNotOneComponent},
        {"__pd_x", "x", kSonFileNameRepeated},
    };
    for (const auto& c : cases) {
        CDistributionDoc doc;
        ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        ConfObjPosition at;
        // The new edge already belongs to the document, which is why the write below can fail
        // because of it. The returned pointer is not freed here.
        CConfHandleObject* edge = doc.AllocateNewSonFromCoreHandle(c.edge, &at);
        ASSERT_NE(edge, nullptr);
        if (c.download != nullptr) {
            std::string buffer = SonBuffer(c.download, false);
            auto son = std::make_unique<CConfHandleObject>();
            BOOL download = FALSE;
            ASSERT_TRUE(son->InitSon(CString(), buffer.c_str(), nullptr, TRUE, FALSE, &download));
            doc.PreDownloadList().push_back(std::move(son));
        }
        // The output starts with a text so that the check for an empty one proves that a refused
        // write clears it.
        CString written = "unchanged";
        // The hook gathers messages over all the cases, so each case compares with its own
        // starting count and expects exactly one more.
        size_t before = hook_.messagesShown().size();
        EXPECT_FALSE(doc.WriteDataToDir("Submit", written, TRUE)) << c.edge;
        EXPECT_TRUE(written.empty()) << c.edge;
        EXPECT_TRUE(TempLeft().empty()) << c.edge;
        ASSERT_EQ(hook_.messagesShown().size(), before + 1) << c.edge;
        EXPECT_TRUE(hook_.messagesShown().back().caption.StartsWith("Distribution"));
        std::vector<CString> none;
        std::vector<CString> written_before{"__pd_x.cf"};
        CString file = CString(c.edge) + ".cf";
        // The same rule is asked directly. The second argument lists the files already taken, and
        // it matters only for the repeated name; the other reasons follow from the file name
        // alone, as "job" gives the reserved "job.cf".
        EXPECT_EQ(CheckSonFileName(file, c.download ? written_before : none), c.why) << c.edge;
    }
    // Letter case makes another file name.
    EXPECT_EQ(CheckSonFileName("Job.cf", {}), kSonFileNameOk);
    EXPECT_EQ(CheckSonFileName("E1.cf", {"e1.cf"}), kSonFileNameOk);
}

// The core's changes reach the edges: only the fields every edge must
// follow unless all changes are asked for; downloads never.
TEST_F(DistributionDoc, CoreChangesReachTheEdges) {
    for (BOOL all : {FALSE, TRUE}) {
        CDistributionDoc doc;
        Fill(doc);
        // This copy is what ConfHandleWasChanged compares with, so it has to be taken before the
        // core is altered. It is not renewed later, so the second change is judged together with
        // the first.
        ASSERT_TRUE(doc.SaveCoreCopy(doc.m_core_context));
        conf_handle* core = doc.m_core_context->GetHandle();
        const int allFiles = Number(core, kAllFiles);
        const int downloadAllFiles = Number(doc.PreDownloadList().front()->GetHandle(), kAllFiles);
        // Both flags start as TRUE, so the FALSE results below prove that they are written even
        // when nothing has changed.
        BOOL job = TRUE, scheduler = TRUE;
        ASSERT_TRUE(doc.ConfHandleWasChanged(doc.m_core_context, &job, &scheduler));
        EXPECT_FALSE(job) << "the copy equals the core";
        EXPECT_FALSE(scheduler);
        ASSERT_TRUE(conf_set_bool_field_by_const(core, kAllFiles, !allFiles));
        ASSERT_TRUE(doc.ConfHandleWasChanged(doc.m_core_context, &job, &scheduler));
        EXPECT_TRUE(job);
        EXPECT_FALSE(scheduler);
        EXPECT_TRUE(doc.IsMustOverride()) << "only a must field changed";

        // One changed field that edges may keep is enough to end the must-only state, although the
        // must field from the step before is still changed as well.
        ASSERT_TRUE(conf_set_string_field_by_const(core, kTargetDir, "/new"));
        ASSERT_TRUE(doc.ConfHandleWasChanged(doc.m_core_context, &job, &scheduler));
        EXPECT_FALSE(doc.IsMustOverride());
        ASSERT_TRUE(doc.InheritChangesToEdges(all, job, scheduler));
        for (const auto& edge : doc.EdgeList()) {
            EXPECT_EQ(Number(edge->GetHandle(), kAllFiles), !allFiles) << all;
            // With all FALSE the edges take the new kAllFiles but keep "/srv"; with all TRUE they
            // take "/new" too.
            EXPECT_EQ(Text(edge->GetHandle(), kTargetDir), all ? "/new" : "/srv") << all;
            // The remote node stays each edge's own even when all changes are passed on; if it
            // were inherited, the edges would lose their separate targets.
            EXPECT_EQ(Text(edge->GetHandle(), kRemoteNode), edge->GetName().ToStdString());
        }
        EXPECT_EQ(Number(doc.PreDownloadList().front()->GetHandle(), kAllFiles), downloadAllFiles);
    }
    CDistributionDoc doc;
    // The number of entries set to 1 is pinned, so adding a must field or taking one away needs a
    // change here too.
    EXPECT_EQ(std::count(doc.MustJobFields().begin(), doc.MustJobFields().end(), 1), 30);
}

// Each run option writes its own fields and no others.
TEST_F(DistributionDoc, RunOptionsWriteTheirFields) {
    // Every one of these fields is compared for every option, so a write to a field of another
    // option shows up as an extra entry.
    const int32_t fields[] = {
        PLANTABLES_HOLD_UNTIL,         PLANTABLES_EVERY_MINUTES,
        PLANTABLES_DAILY_HOUR,         PLANTABLES_WEEKLY,
        PLANTABLES_FILENAME,           PLANTABLES_SAT_FILENAME,
        PLANTABLES_SAT_CHECK_INTERVAL, PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT};
    // Which of the fields above each option 0..10 writes.
    const std::vector<int32_t> expected[] = {
        {},
        {PLANTABLES_HOLD_UNTIL},
        {PLANTABLES_EVERY_MINUTES},
        {PLANTABLES_DAILY_HOUR},
        {PLANTABLES_WEEKLY},
        {PLANTABLES_FILENAME},
        {PLANTABLES_FILENAME},
        {PLANTABLES_SAT_FILENAME, PLANTABLES_SAT_CHECK_INTERVAL},
        {PLANTABLES_SAT_FILENAME, PLANTABLES_FILENAME, PLANTABLES_SAT_CHECK_INTERVAL},
        {PLANTABLES_SAT_FILENAME, PLANTABLES_FILENAME, PLANTABLES_SAT_CHECK_INTERVAL},
        {PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT},
    };
    for (int option = 0; option <= 10; ++option) {
        CDistributionDoc doc;
        ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        conf_handle* handle = doc.m_sprd_context->GetHandle();
        // Each field is recorded as text and as number together, since some hold one and some the
        // other. A change in either reading counts as a write.
        std::map<int32_t, std::string> before;
        for (int32_t field : fields)
            before[field] = Text(handle, field) + "/" + std::to_string(Number(handle, field));
        // All inputs are filled for every option, so the option alone decides what is written.
        // Their values must differ from the defaults, or a write would not show as a change.
        doc.m_cv_activity.run_option = option;
        doc.m_cv_activity.hold_until = 1111;
        doc.m_cv_activity.every_minutes = 22;
        doc.m_cv_activity.daily.hour = 7;
        doc.weekly_schedule = "W";
        doc.trigger_file = "/t";
        doc.sattelite_trigger_file = "/s";
        doc.sat_trigger_intervals = 77;
        doc.m_use_under_user_context = 1;
        ASSERT_TRUE(doc.SetScheduleProperties()) << option;
        std::set<int32_t> changed;
        for (int32_t field : fields)
            if (Text(handle, field) + "/" + std::to_string(Number(handle, field)) != before[field])
                changed.insert(field);
        EXPECT_EQ(changed, std::set<int32_t>(expected[option].begin(), expected[option].end()))
            << "run option " << option;
        EXPECT_EQ(Number(handle, PLANTABLES_RUN_OPTION), option);
    }
}

// Daily with times writes only the list; approved users split at ";" and
// ","; the priority goes to the core too.
TEST_F(DistributionDoc, DailyListApprovedUsersAndPriority) {
    CDistributionDoc doc;
    ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
    conf_handle* handle = doc.m_sprd_context->GetHandle();
    doc.m_cv_activity.run_option = kRunDaily;
    doc.m_cv_activity.daily.hour = 9;
    // The list the document may already hold is released before its pointer is filled from the new
    // times.
    Free_Ml(&doc.m_cv_activity.daily_list);
    CStringArray times;
    times.Add("0930");
    times.Add("1800");
    ASSERT_TRUE(StringsArrayTo_Ml(times, &doc.m_cv_activity.daily_list));
    // Both separators are mixed on purpose, with a blank after the comma. The blank is dropped on
    // writing, and reading back joins the names with commas alone.
    doc.m_on_demand_users = "ann;bob, carl";
    doc.m_priority_level = 3;
    ASSERT_TRUE(doc.SetScheduleProperties());
    EXPECT_EQ(List(handle, PLANTABLES_DAILY_MULTI), (std::vector<std::string>{"0930", "1800"}));
    // An hour of 9 was set above but must not be written once there is a list of times.
    EXPECT_NE(Number(handle, PLANTABLES_DAILY_HOUR), 9);
    EXPECT_EQ(List(handle, kApprovedUsers), (std::vector<std::string>{"ann", "bob", "carl"}));
    EXPECT_EQ(Number(doc.m_core_context->GetHandle(), PLANTABLES_JOB_PRIORITY), 3);
    ASSERT_TRUE(doc.GetScheduleProperties());
    EXPECT_EQ(doc.m_on_demand_users, "ann,bob,carl");
}

// Continuous update stays when enabled and offline, or with a Windows
// center or this system's Linux center of 2.008 or newer.
TEST_F(DistributionDoc, ContinuousUpdateGate) {
    // The last value is the run type found after asking for 1. A Unix center that is not the Linux
    // one gives 0 even at 2.027, and the Linux one gives 1 at 2.027 but 0 at 2.007.
    const struct {
        bool enabled, connected;
        BOOL unixCenter, linuxCenter;
        double version;
        int expected;
    } cases[] = {
        {true, false, FALSE, FALSE, 0, 1},    {false, false, FALSE, FALSE, 0, 0},
        {true, true, FALSE, FALSE, 2.027, 1}, {true, true, TRUE, FALSE, 2.027, 0},
        {true, true, TRUE, TRUE, 2.027, 1},   {true, true, TRUE, TRUE, 2.007, 0},
    };
    // The loop variable has to be a reference, because &c - cases in the failure text gives the
    // index of the case.
    for (const auto& c : cases) {
        // The flag would otherwise last from one case to the next: the first case enables it and
        // the second needs it off.
        new_reg_delete_value("SOFTWARE\\Vantorix", "ContinuousUpdateFlag", REG_ROOT_LOCAL_MACHINE);
        if (c.enabled) EnableContinuousUpdate();
        // The connection is set up before the document is made, since m_controller_unix is checked
        // straight after construction.
        fake_.connected = c.connected;
        communication_->m_unixCenter = c.unixCenter;
        communication_->m_linuxCenter = c.linuxCenter;
        communication_->m_remoteVersion = c.version;
        CDistributionDoc doc;
        EXPECT_EQ(doc.m_controller_unix, c.connected && c.unixCenter ? 1 : 0);
        ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
        doc.m_run_type = 1;
        // A refused continuous update is not an error: the call succeeds and the run type is
        // written as 0.
        ASSERT_TRUE(doc.SetScheduleProperties());
        EXPECT_EQ(Number(doc.m_sprd_context->GetHandle(), PLANTABLES_RUN_TYPE), c.expected)
            << &c - cases;
    }
}

// Defaults: local offline and by preference, common on the center when
// connected and asked for; offline with a remote place the operator is
// told, and Cancel stores nothing. No directory stays behind but the local
// store's.
TEST_F(DistributionDoc, DefaultsKindsAndOfflineAnswers) {
    CDistributionDoc doc;
    Fill(doc);
    ASSERT_TRUE(doc.SaveDefaults())
        << (MessagesShown().empty() ? CString() : MessagesShown().back());
    ASSERT_EQ(calls_, (std::vector<std::string>{"store 0x40000000 (none)"}));
    EXPECT_TRUE(TempLeft().empty());

    preferences_->m_DefaultsLocation = 1;
    // The answer is queued before the call that shows the question. A cancelled save returns
    // FALSE, unlike a cancelled SaveTemplate.
    hook_.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(doc.SaveDefaults());
    EXPECT_EQ(calls_.size(), 1u) << "Cancel stores nothing";

    fake_.connected = true;
    ASSERT_TRUE(doc.SaveDefaults());
    // This kind has one zero fewer than the local 0x40000000 above; the two are easily misread for
    // each other.
    EXPECT_EQ(calls_.back(), "store 0x4000000 (none)");
    EXPECT_EQ(center_.begin()->second.count("core.cf"), 1u);
    EXPECT_EQ(center_.begin()->second.count("e1.cf"), 0u) << "defaults hold no edges";
    EXPECT_TRUE(TempLeft().empty());

    CDistributionDoc readBack;
    ASSERT_TRUE(readBack.ReadDefaults());
    EXPECT_EQ(Text(readBack.m_sprd_context->GetHandle(), kSprdName), "nightly");
    // The name is rebuilt from the number of calls, which fits only while the retrieve is the last
    // call made: two stores and this retrieve give "copy3".
    EXPECT_FALSE(fs::exists(dir_.file("copy" + std::to_string(calls_.size())))) << "copy removed";

    // Offline with the remote place: told, and the local defaults read.
    fake_.connected = false;
    // The count before the call is also the index of the first message the call shows.
    size_t shown = hook_.messagesShown().size();
    CDistributionDoc local;
    ASSERT_TRUE(local.ReadDefaults());
    EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains("Defaults will be retrieved locally"));
    EXPECT_EQ(Text(local.m_sprd_context->GetHandle(), kSprdName), "nightly");

    // None stored on the center: the retrieval message, then the key
    // tables' defaults.
    center_.clear();
    fake_.connected = true;
    shown = hook_.messagesShown().size();
    CDistributionDoc none;
    // A failed retrieval is shown but does not fail the read; the document is still usable, with
    // an empty distribution name.
    ASSERT_TRUE(none.ReadDefaults());
    EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains("Error in retrieving user defaults"));
    EXPECT_EQ(Text(none.m_sprd_context->GetHandle(), kSprdName), "");

    fail_store_ = true;
    EXPECT_FALSE(doc.SaveDefaults());
    EXPECT_TRUE(hook_.messagesShown().back().text.Contains("Error in saving defaults"));
    EXPECT_TRUE(TempLeft().empty()) << "a failed store leaves no directory";
}

// Templates: offline with a remote kind the operator may decline (1,
// nothing stored); a J5 kind is replaced without a delete; loading reads
// edges and downloads back and removes the retrieved copy.
TEST_F(DistributionDoc, TemplatesSaveAndLoad) {
    CDistributionDoc doc;
    Fill(doc);
    hook_.AnswerMessageBox(IDCANCEL);
    // A declined save returns TRUE, so the result alone does not tell whether anything was stored;
    // the empty call log does.
    EXPECT_TRUE(doc.SaveTemplate(kSprdTemplateCommon, "t1", FALSE));
    EXPECT_TRUE(calls_.empty());

    fake_.connected = true;
    ASSERT_TRUE(doc.SaveTemplate(kSprdTemplateCommon, "t1", TRUE));
    EXPECT_EQ(calls_, (std::vector<std::string>{"store 0x1000000 t1"})) << "no delete first";
    ASSERT_TRUE(doc.SaveTemplate(0x4000000, "t1", TRUE));
    // Index 1 is the first call of this second save, so the delete comes before its store.
    EXPECT_EQ(calls_[1], "delete 0x4000000 t1");
    EXPECT_TRUE(TempLeft().empty());

    CDistributionDoc loaded;
    ASSERT_TRUE(loaded.LoadTemplate(kSprdTemplateCommon, "t1"));
    EXPECT_EQ(Names(loaded.EdgeList()), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(Names(loaded.PreDownloadList()), (std::vector<std::string>{"d1"}));
    // Searching from position 0 gives 0 only for a name that begins with "copy", so this fails if
    // a retrieved directory is left in the test's folder.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().filename().string().rfind("copy", 0), 0u) << entry.path();

    // Offline every template is local, and stays where it was stored.
    fake_.connected = false;
    ASSERT_TRUE(doc.SaveTemplate(kSprdTemplateLocal, "here", FALSE));
    CDistributionDoc local;
    // The common kind is asked for, but "here" was stored only locally, so finding it proves that
    // the offline load changed the kind.
    ASSERT_TRUE(local.LoadTemplate(kSprdTemplateCommon, "here"));
    EXPECT_EQ(Names(local.EdgeList()), (std::vector<std::string>{"e1", "e2"}));
    CDistributionDoc again;
    // The second load would fail if the first had removed the directory, as is done with a copy
    // retrieved from the center.
    EXPECT_TRUE(again.LoadTemplate(kSprdTemplateLocal, "here")) << "a local template stays";
}

// The schedule dialog's values go through the document into the
// distribution's configuration.
TEST_F(DistributionDoc, ScheduleDialogValuesReachTheConfiguration) {
    CDistributionDoc doc;
    ASSERT_TRUE(doc.GetDataFromDir(CString(), FALSE, TRUE, FALSE));
    // The adapter works on doc itself, not on a copy: what is set through it is read from doc's
    // own handle below, so doc must outlive it.
    DistributionScheduleDocument schedule(doc);
    ScheduleValues values = schedule.GetScheduleValues();
    EXPECT_EQ(values.sat_trigger_intervals, doc.sat_trigger_intervals);
    // The values start as those the document holds, so only the two fields set here differ when
    // the whole set is written back.
    values.run_option = kRunEveryMinutes;
    values.every_minutes = 15;
    ASSERT_TRUE(schedule.SetScheduleValues(values));
    EXPECT_EQ(Number(doc.m_sprd_context->GetHandle(), PLANTABLES_RUN_OPTION), kRunEveryMinutes);
    EXPECT_EQ(Number(doc.m_sprd_context->GetHandle(), PLANTABLES_EVERY_MINUTES), 15);
}

}  // namespace
