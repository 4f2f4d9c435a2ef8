// Propagation from a source host node to a target host node: the kinds'
// order, log lines and Edge texts over property sets of the test's own,
// and the stored objects (containers, templates, defaults) carried through
// local copies between two sessions of root's to the real connection
// server on loopback. Boxes are recorded by the hook.
#include "organizer/node_properties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

// Records each kind it is asked for; `failing` answers FALSE.
class RecordingSet : public CNodePropertySet {
  public:
    RecordingSet(std::vector<std::string>& calls, int failing) : calls_(calls), failing_(failing) {}
    BOOL SaveScheduler(CNodePropertySet&) override { return Take(MANAGE_SCHEDULER, "scheduler"); }
    BOOL SaveEmail(CNodePropertySet&) override { return Take(MANAGE_EMAIL_CONFIGURATION, "email"); }
    BOOL SaveUsers(CNodePropertySet&) override { return Take(MANAGE_USER_DEFINITION, "users"); }
    BOOL SaveRules(CNodePropertySet&) override { return Take(MANAGE_RULES, "rules"); }

  private:
    BOOL Take(int kind, const char* name) {
        calls_.push_back(name);
        return kind == failing_ ? FALSE : TRUE;
    }
    std::vector<std::string>& calls_;
    int failing_;
};

constexpr int kAllKinds = MANAGE_SCHEDULER | MANAGE_EMAIL_CONFIGURATION | MANAGE_USER_DEFINITION |
                          MANAGE_RULES | MANAGE_CONTAINER_COMMON | MANAGE_TEMPLATE_COMMON |
                          MANAGE_DEFAULTS_COMMON;

std::vector<std::string> Lines(const wxArrayString& log) {
    std::vector<std::string> lines;
    for (const wxString& line : log) lines.push_back(line.utf8_string());
    return lines;
}

// Every file and directory below the folder, by path.
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> paths;
    if (!fs::exists(folder)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class NodePropertiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the root session needs root";
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        source_ = MakeNode("source", kComponentController);
        target_ = MakeNode("target", kComponentController);
        ASSERT_TRUE(source_ && target_) << err_get_error_msg();
    }
    void TearDown() override {
        for (auto* node : {&source_, &target_}) {
            if (!*node) continue;
            CCommunication* connection = (*node)->GetConnection();
            hubtest::end_session(connection->m_session);
            connection->m_session = nullptr;
            node->reset();
        }
        InitConsoleGlobals();
    }

    std::unique_ptr<CTreeNode> MakeNode(const char* name, int components) {
        auto connection = std::make_unique<CCommunication>();
        connection->m_session = hubtest::connect_root_session(server_, install_);
        if (connection->m_session == nullptr) return nullptr;
        connection->m_remoteVersion = 2.010;
        auto node = std::make_unique<CTreeNode>();
        node->SetNodeInfo(name, CString(), kNodeHost);
        node->AdoptConnection(std::move(connection));
        node->m_components = components;
        return node;
    }
    nodelink_session* Session(CTreeNode& node) { return node.GetConnection()->m_session; }

    void GiveSets(int failing = 0) {
        source_->SetPropertySet(std::make_unique<RecordingSet>(sourceCalls_, 0));
        target_->SetPropertySet(std::make_unique<RecordingSet>(calls_, failing));
    }

    // A stored object of the host, rendered as the configuration engine
    // renders it.
    void StoreObject(uint32_t kind, const char* name, const std::string& text) {
        nodelink_object_request request{kind, name};
        std::string buffer = text + "\xFF";
        ASSERT_EQ(nodelink_store_object(Session(*source_), &request, buffer.c_str(),
                                        static_cast<int>(buffer.size() + 1)),
                  1)
            << err_get_error_msg();
    }
    std::string RetrieveObject(uint32_t kind, const char* name) {
        nodelink_object_request request{kind, name};
        char* buffer = nullptr;
        int size = 0;
        if (nodelink_retrieve_object(Session(*source_), &request, &buffer, &size) != 1) {
            err_clear_error_stack();
            return "<none>";
        }
        std::string text(buffer, size);
        nodelink_free_object_buf(buffer);
        // Multi-line values are marked with the time they were rendered.
        static const std::regex kMarker("_ml_(text|int)_[^\n]*");
        return std::regex_replace(text, kMarker, "_ml_");
    }
    // A container of one job file, stored from a local folder of its own.
    void StoreContainer(uint32_t kind, const char* name, const std::string& job) {
        std::string folder = local_.path() + "/" + name;
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name + ".mcf")
            << "[Jobs]\nJob files=_ml_1\n"
            << job << "\n_ml_1\nContainer description=boxed\n";
        std::ofstream(folder + "/" + job) << "[Replication]\nJob name=" << job << "\n";
        nodelink_object_request request{kind, name};
        ASSERT_EQ(nodelink_store_container(Session(*source_), &request, folder.c_str()), 1)
            << err_get_error_msg();
    }
    bool HasContainer(uint32_t kind, const char* name) {
        nodelink_object_request request{kind, name};
        int exists = 0;
        EXPECT_EQ(nodelink_is_container(Session(*source_), &request, &exists), 1);
        return exists != 0;
    }
    void DeleteContainer(uint32_t kind, const char* name) {
        nodelink_object_request request{kind, name};
        ASSERT_EQ(nodelink_delete_container(Session(*source_), &request), 1) << err_get_error_msg();
    }
    void DeleteObject(uint32_t kind, const char* name) {
        nodelink_object_request request{kind, name};
        ASSERT_EQ(nodelink_delete_object(Session(*source_), &request), 1) << err_get_error_msg();
    }
    // Defaults have no name to delete them by: their file goes.
    void DeleteDefaults(const char* file) {
        for (const std::string& path : Tree(install_.path("controller"))) {
            if (fs::path(path).filename() == file) fs::remove(path);
        }
    }
    std::string Shown() const {
        std::string texts;
        for (const auto& message : hook_.messagesShown())
            texts += message.text.utf8_string() + "\n";
        return texts;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    vxtest::TempDir local_;
    ui::ModalHook hook_;
    std::unique_ptr<CTreeNode> source_;
    std::unique_ptr<CTreeNode> target_;
    std::vector<std::string> calls_;
    std::vector<std::string> sourceCalls_;
};

TEST_F(NodePropertiesTest, KindsRunInOrderAndLogUnderTheTargetsName) {
    GiveSets();
    wxArrayString log;
    log.Add("an earlier target's line");
    ASSERT_TRUE(target_->SetNodeProperties(source_.get(), kAllKinds | 0x1, log)) << Shown();
    // Nothing stored on the source: the stored kinds log and carry nothing.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "target:  saving scheduler properties.",
                              "target:  saving email configuration.",
                              "target:  saving user definition.",
                              "target:  saving rules.",
                              "target:  saving containers.",
                              "target:  saving templates.",
                              "target:  saving defaults.",
                          }));
    EXPECT_EQ(calls_, (std::vector<std::string>{"scheduler", "email", "users", "rules"}));
    EXPECT_TRUE(sourceCalls_.empty()) << "the source's set is only read";
    EXPECT_EQ(Shown(), "");
}

TEST_F(NodePropertiesTest, AnEdgeTargetTakesOnlyUsersAndRules) {
    target_->m_components = kComponentSatellite;
    GiveSets();
    wxArrayString log;
    ASSERT_TRUE(target_->SetNodeProperties(source_.get(), kAllKinds, log));
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "target:  Scheduler properties are not saved on an Edge only.",
                              "target:  Email configuration properties are not saved on an Edge "
                              "only.",
                              "target:  saving user definition.",
                              "target:  saving rules.",
                              "target:  Containers are not saved on an Edge only.",
                              "target:  Templates are not saved on an Edge only.",
                              "target:  Defaults are not saved on an Edge only.",
                          }));
    EXPECT_EQ(calls_, (std::vector<std::string>{"users", "rules"}));
}

TEST_F(NodePropertiesTest, AFailingKindEndsTheCallAndKeepsTheEarlierOnes) {
    struct Case {
        int failing;
        std::vector<std::string> calls;
        std::string lastLine;
    };
    const Case cases[] = {
        {MANAGE_SCHEDULER, {"scheduler"}, "target:  error in saving scheduler properties."},
        {MANAGE_USER_DEFINITION,
         {"scheduler", "email", "users"},
         "target:  error in saving user definition."},
        {MANAGE_RULES, {"scheduler", "email", "users", "rules"}, "target:  error in saving rules."},
    };
    for (const Case& c : cases) {
        calls_.clear();
        GiveSets(c.failing);
        wxArrayString log;
        EXPECT_FALSE(target_->SetNodeProperties(source_.get(), kAllKinds, log));
        EXPECT_EQ(calls_, c.calls);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.Last().utf8_string(), c.lastLine);
        EXPECT_EQ(log.size(), c.calls.size() + 1);
    }
}

TEST_F(NodePropertiesTest, TheOpeningCheckLeavesTheLogAlone) {
    wxArrayString log;
    log.Add("kept");
    source_->SetPropertySet(std::make_unique<RecordingSet>(sourceCalls_, 0));
    EXPECT_FALSE(target_->SetNodeProperties(source_.get(), kAllKinds, log));
    EXPECT_FALSE(target_->SetNodeProperties(nullptr, kAllKinds, log));
    target_->SetPropertySet(std::make_unique<RecordingSet>(calls_, 0));
    source_->DeleteNodeProperties();
    EXPECT_FALSE(target_->SetNodeProperties(source_.get(), kAllKinds, log));
    EXPECT_EQ(Lines(log), std::vector<std::string>{"kept"});
    EXPECT_TRUE(calls_.empty());
    // A group has no property set to build.
    CTreeNode group;
    group.SetNodeInfo("group", CString(), kNodeGroup);
    EXPECT_FALSE(group.GetNodeProperties(nullptr));
}

// The source's stored objects come back to the host from their local
// copies after the host lost them: what the target gets is what the source
// had, and no local copy is left.
TEST_F(NodePropertiesTest, StoredObjectsTravelThroughLocalCopies) {
    StoreContainer(VX_CONTAINER_COMMON, "box", "one.cf");
    StoreObject(VX_TEMPLATE_COMMON, "nightly", "[Replication]\nJob name=nightly");
    StoreObject(VX_DEFAULTS_COMMON, nullptr, "[Replication]\nJob name=defaults");
    StoreObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr, "[Replication]\nJob name=rollback");
    std::string templateText = RetrieveObject(VX_TEMPLATE_COMMON, "nightly");
    std::string defaultsText = RetrieveObject(VX_DEFAULTS_COMMON, nullptr);
    std::string rollbackText = RetrieveObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr);

    nodelink_object_request* containers = nullptr;
    wxArrayString containerDirs;
    int containerCount = 0;
    ASSERT_TRUE(source_->GetContainers(&containers, containerDirs, containerCount)) << Shown();
    nodelink_object_request* templates = nullptr;
    wxArrayString templatePaths;
    int templateCount = 0;
    ASSERT_TRUE(source_->GetTemplates(&templates, templatePaths, templateCount)) << Shown();
    nodelink_object_request defaultDirsRefs[2];
    nodelink_object_request defaultObjects[2];
    wxArrayString defaultDirs;
    std::vector<char*> buffers;
    std::vector<int> lengths;
    int dirCount = 0;
    int bufferCount = 0;
    ASSERT_TRUE(source_->GetDefaults(defaultDirsRefs, defaultDirs, dirCount, defaultObjects,
                                     buffers, lengths, bufferCount))
        << Shown();
    ASSERT_EQ(containerCount, 1);
    EXPECT_STREQ(containers[0].object_name, "box");
    ASSERT_EQ(templateCount, 1);
    EXPECT_EQ(templates[0].object_type, VX_TEMPLATE_COMMON);
    EXPECT_EQ(dirCount, 0) << "a controller without the J5 center has no J5 defaults";
    ASSERT_EQ(bufferCount, 2);
    EXPECT_EQ(defaultObjects[1].object_type, VX_ROLLBACK_DEFAULTS_COMMON);

    DeleteContainer(VX_CONTAINER_COMMON, "box");
    DeleteObject(VX_TEMPLATE_COMMON, "nightly");
    DeleteDefaults("defaults.cf");
    DeleteDefaults("rollback_defaults.cf");
    EXPECT_TRUE(target_->SetContainers(containers, containerDirs, containerCount)) << Shown();
    EXPECT_TRUE(target_->SetTemplates(templates, templatePaths, templateCount)) << Shown();
    EXPECT_TRUE(target_->SetDefaults(defaultDirsRefs, defaultDirs, dirCount, defaultObjects,
                                     buffers, lengths, bufferCount))
        << Shown();
    EXPECT_TRUE(HasContainer(VX_CONTAINER_COMMON, "box"));
    EXPECT_EQ(RetrieveObject(VX_TEMPLATE_COMMON, "nightly"), templateText);
    EXPECT_EQ(RetrieveObject(VX_DEFAULTS_COMMON, nullptr), defaultsText);
    EXPECT_EQ(RetrieveObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr), rollbackText);

    CTreeNode::FreeObjArray(containers, containerCount);
    CTreeNode::FreeObjArray(templates, templateCount);
    CTreeNode::FreeMLArray(buffers);
    GuiDeleteFileList(containerDirs);
    GuiDeleteFileList(templatePaths);
    std::vector<std::string> tempBefore = Tree(install_.path("temp"));
    EXPECT_EQ(tempBefore.size(), 1u) << "only the console's work directory";

    // The whole call cleans up after itself, on success and on failure.
    GiveSets();
    wxArrayString log;
    EXPECT_TRUE(target_->SetNodeProperties(source_.get(), kAllKinds, log)) << Shown();
    EXPECT_EQ(Tree(install_.path("temp")), tempBefore);
}

TEST_F(NodePropertiesTest, AFailedStoreLeavesNoLocalCopies) {
    StoreContainer(VX_CONTAINER_COMMON, "box", "one.cf");
    StoreObject(VX_TEMPLATE_COMMON, "nightly", "[Replication]\nJob name=nightly");
    GiveSets();
    // The target lost its session: every store fails after the fetch.
    CCommunication* lost = target_->GetConnection();
    hubtest::end_session(lost->m_session);
    lost->m_session = nullptr;
    const std::pair<int, const char*> kinds[] = {
        {MANAGE_CONTAINER_COMMON, "target:  error in saving containers."},
        {MANAGE_TEMPLATE_COMMON, "target:  error in saving templates."},
    };
    for (const auto& [kind, line] : kinds) {
        wxArrayString log;
        EXPECT_FALSE(target_->SetNodeProperties(source_.get(), kind, log));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.Last().utf8_string(), line);
    }
    // Only the console's own work directory stays, empty.
    std::vector<std::string> left = Tree(install_.path("temp"));
    ASSERT_EQ(left.size(), 1u) << left.back();
    EXPECT_TRUE(fs::is_directory(left.front()));
    DeleteContainer(VX_CONTAINER_COMMON, "box");
}

TEST_F(NodePropertiesTest, RollbackDefaultsTravelOnlyAbove2009) {
    StoreObject(VX_DEFAULTS_COMMON, nullptr, "[Replication]\nJob name=defaults");
    StoreObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr, "[Replication]\nJob name=rollback");
    for (double version : {2.009, 2.010}) {
        source_->GetConnection()->m_remoteVersion = version;
        nodelink_object_request dirsRefs[2];
        nodelink_object_request objects[2];
        wxArrayString dirs;
        std::vector<char*> buffers;
        std::vector<int> lengths;
        int dirCount = 0;
        int bufferCount = 0;
        ASSERT_TRUE(
            source_->GetDefaults(dirsRefs, dirs, dirCount, objects, buffers, lengths, bufferCount))
            << Shown();
        EXPECT_EQ(bufferCount, version > 2.0095 ? 2 : 1) << version;
        // A target at 2.009 skips the rollback defaults it is given.
        source_->GetConnection()->m_remoteVersion = 2.010;
        nodelink_object_request both[2] = {{VX_DEFAULTS_COMMON, nullptr},
                                           {VX_ROLLBACK_DEFAULTS_COMMON, nullptr}};
        if (bufferCount == 2) {
            DeleteDefaults("rollback_defaults.cf");
            target_->GetConnection()->m_remoteVersion = 2.009;
            EXPECT_TRUE(target_->SetDefaults(dirsRefs, dirs, 0, both, buffers, lengths, 2));
            EXPECT_EQ(RetrieveObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr), "<none>");
            target_->GetConnection()->m_remoteVersion = 2.010;
            EXPECT_TRUE(target_->SetDefaults(dirsRefs, dirs, 0, both, buffers, lengths, 2));
            EXPECT_NE(RetrieveObject(VX_ROLLBACK_DEFAULTS_COMMON, nullptr), "<none>");
        }
        CTreeNode::FreeMLArray(buffers);
    }
}

TEST_F(NodePropertiesTest, AJ5TemplateIsNotStoredOnAController) {
    char placeholder[] = "unused";
    nodelink_object_request refs[] = {{VX_J5_TEMPLATE_COMMON, placeholder}, {0x4, placeholder}};
    wxArrayString paths;
    paths.Add(CStringU(local_.path().c_str()));
    paths.Add(CStringU(local_.path().c_str()));
    target_->m_components = kComponentController | kComponentJ5Center;
    EXPECT_TRUE(target_->SetTemplates(refs, paths, 1)) << "skipped, not stored: " << Shown();
    EXPECT_FALSE(target_->SetTemplates(refs, paths, 2));
    EXPECT_NE(Shown().find("Template storing failed on template [unused].Improper object type"),
              std::string::npos)
        << Shown();
}

}  // namespace
