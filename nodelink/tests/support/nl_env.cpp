#include "nl_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace nltest {

void NodelinkTest::SetUp() {
    setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    std::filesystem::create_directories(root() + "/config/SSL");
    std::filesystem::create_directories(dir_.file("tmp"));
    keytables_names_clean();
    nodelink_init();
    set_setting("RootDir", root());
    err_clear_error_stack();
}

void NodelinkTest::open_to_every_account(const std::string& path) const {
    const std::filesystem::path top = dir_.path();
    for (std::filesystem::path dir = path; !dir.empty(); dir = dir.parent_path()) {
        chmod(dir.c_str(), 0755);
        if (dir == top || dir == dir.root_path()) break;
    }
    for (const char* variable : {"VX_REGISTRY_DIR", "VX_RUNTIME_DIR"})
        if (const char* dir = std::getenv(variable)) chmod(dir, 0755);
}

void NodelinkTest::TearDown() {
    free_session(session_);
    keytables_names_clean();
}

void NodelinkTest::set_setting(const char* name, const std::string& text) {
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, text.c_str(),
                              static_cast<uint32_t>(text.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1)
        << err_get_error_msg();
}

nodelink_session* NodelinkTest::session_for(const FakeHub& hub, int application_id) {
    nodelink_session* session = nodelink_allocate_session(application_id);
    EXPECT_NE(session, nullptr) << err_get_error_msg();
    nodelink_set_session_connect_info(session, "127.0.0.1", hub.port());
    nodelink_set_session_temp_dir(session, dir_.file("tmp").c_str());
    nodelink_set_session_recv_timeout(session, 20);
    return session;
}

nodelink_session* NodelinkTest::connected(const FakeHub& hub, int application_id) {
    nodelink_session* session = session_for(hub, application_id);
    EXPECT_EQ(nodelink_connect(session), 1) << err_get_error_msg();
    return session;
}

void NodelinkTest::free_session(nodelink_session*& session) {
    if (session == nullptr) return;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
    session = nullptr;
}

}  // namespace nltest
