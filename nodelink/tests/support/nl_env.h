// The environment of one client-library test: its own registry and runtime
// directories, an installation root, and sessions aimed at a scripted hub.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "fake_hub.h"
#include "keytables.h"
#include "nodelink.h"
#include "test_env.h"

namespace nltest {

class NodelinkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A session of the kind aimed at the hub, not yet connected.
    nodelink_session* session_for(const FakeHub& hub, int application_id = 1);
    // The same, connected (the test fails when it cannot).
    nodelink_session* connected(const FakeHub& hub, int application_id = 1);
    void free_session(nodelink_session*& session);

    static void set_setting(const char* name, const std::string& text);
    std::string error() const { return err_get_error_msg(); }
    bool error_has(const std::string& part) const {
        return error().find(part) != std::string::npos;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string root() const { return dir_.file("root"); }
    // Opens the road from `path` up to the test's own folder to every
    // account (0755 each), and the test's registry and runtime folders: a
    // test that acts as another account reads its files. Nothing above the
    // test's folder is touched (the system's temporary folder stays 01777).
    void open_to_every_account(const std::string& path) const;

    vxtest::TempDir dir_;
    nodelink_session* session_ = nullptr;
};

}  // namespace nltest
