// The setting of the job document, session and submission tests: an
// installation root, registry and runtime folder of the test's own, the
// console's globals with a preferences document and a connection object,
// the client library replaced by the recording fake, and message boxes
// answered by a hook.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "job_session_fake.h"
#include "keytables.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace jobtest {

class JobDocFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path());
        new_reg_set_key("SOFTWARE\\Vantorix");
        // The installation's temporary folder, where unique names are made.
        std::filesystem::create_directories(dir_.file("temp"));
        keytables_names_clean();
        err_clear_error_stack();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        preferences_ = std::make_unique<CPreferencesDoc>();
        communication_ = std::make_unique<CCommunication>();
        g_consoleGlobals.pPreferencesDoc = preferences_.get();
        g_consoleGlobals.pCommunication = communication_.get();
    }
    void TearDown() override {
        InitConsoleGlobals();
        communication_.reset();
        preferences_.reset();
        keytables_names_clean();
        new_reg_set_key(nullptr);
    }
    static void SetText(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // Continuous update is enabled by the machine's registry value.
    void EnableContinuousUpdate() { SetText("SOFTWARE\\Vantorix", "ContinuousUpdateFlag", "1"); }
    // Every regular file under the installation root whose text holds
    // `needle`, with its permission bits.
    // The readable copy the defaults keep beside them for accounts that may
    // not open them ("<name>.public.cf"): 0644, without enciphered fields.
    static bool IsPublicCopy(const std::string& path) {
        const std::string suffix = ".public.cf";
        return path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    // The mode a file of the console's that holds a job's fields must have.
    static unsigned ExpectedMode(const std::string& path) {
        return IsPublicCopy(path) ? 0644u : 0600u;
    }
    std::vector<std::pair<std::string, unsigned>> FilesHolding(const std::string& needle) const {
        std::vector<std::pair<std::string, unsigned>> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
            if (!entry.is_regular_file()) continue;
            if (vxtest::read_file(entry.path().string()).find(needle) == std::string::npos)
                continue;
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            found.emplace_back(entry.path().string(), info.st_mode & 07777);
        }
        return found;
    }
    std::vector<CString> MessagesShown() const {
        std::vector<CString> texts;
        for (const auto& message : hook_.messagesShown()) texts.push_back(message.text);
        return texts;
    }

    vxtest::TempDir dir_;
    std::unique_ptr<CPreferencesDoc> preferences_;
    std::unique_ptr<CCommunication> communication_;
    FakeSessionLayer fake_;
    ui::ModalHook hook_;
};

}  // namespace jobtest
