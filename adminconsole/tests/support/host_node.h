// Host nodes of this host for tests against the real connection server on
// loopback: the node file that logs a test user on through the server's
// port, and the tree node that reads it, connects and probes the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "basic_vars.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"

namespace consoletest {

// The installation as a managed controller whose hosts the members of
// `admins` may manage: its server settings, the inquiry request and a
// stand-in for the job engine.
inline void MakeManagedController(hubtest::Installation& install, const std::string& admins) {
    install.set_setting("AdminGroup", admins);
    install.write_server_conf();
    WriteBasicVars(install);
    std::filesystem::create_directories(install.path("controller/bin"));
    std::ofstream(install.path("controller/bin/jobengine")) << "x";
}

// The organizer's connection, installed as the console's own: a root
// session to `server` (null when the server refused it).
inline CCommunication* NewOrganizer(const hubtest::Server& server,
                                    const hubtest::Installation& install) {
    auto* organizer = new CCommunication;
    organizer->m_session = hubtest::connect_root_session(server, install);
    organizer->m_server = "127.0.0.1";
    g_consoleGlobals.pCommunication = organizer;
    return organizer;
}

// Ends the organizer's session and deletes it; nothing when there is none.
inline void EndOrganizer(CCommunication*& organizer) {
    if (organizer == nullptr) return;
    hubtest::end_session(organizer->m_session);
    organizer->m_session = nullptr;
    delete organizer;
    organizer = nullptr;
}

// Writes the node file at `path` that logs on as `user` (the password
// kept enciphered), always over SSL and through the server's `port`.
// Failures are reported and give false.
inline bool WriteHostNodeFile(const std::string& path, const std::string& user, int port,
                              const std::string& password = hubtest::TestUser::kPassword,
                              int saveSettings = 10, const std::string& domain = "") {
    enum Field {
        kLogonUser = 73,
        kLogonPassword = 74,
        kLogonDomain = 75,
        kUseSsl = 76,
        kSaveSettings = 77,
        kUseAlternatePort = 78,
        kAlternatePort = 79,
    };
    conf_handle* handle = nullptr;
    EXPECT_EQ(conf_allocate_handle(&handle), 1);
    if (handle == nullptr) return false;
    EXPECT_EQ(conf_set_table(handle, keytables_get_em_node_table(),
                             keytables_get_em_node_table_keys_number()),
              1);
    char* enciphered = nullptr;
    const bool encrypted = Encrypt(CStringU(password.c_str()), &enciphered);
    EXPECT_TRUE(encrypted);
    conf_set_string_field_by_const(handle, kLogonUser, user.c_str());
    conf_set_string_field_by_const(handle, kLogonPassword, enciphered);
    free(enciphered);
    if (!domain.empty()) conf_set_string_field_by_const(handle, kLogonDomain, domain.c_str());
    conf_set_bool_field_by_const(handle, kUseSsl, 1);
    conf_set_int_field_by_const(handle, kSaveSettings, saveSettings);
    conf_set_bool_field_by_const(handle, kUseAlternatePort, 1);
    conf_set_int_field_by_const(handle, kAlternatePort, port);
    const bool written = conf_write(handle, path.c_str()) == 1;
    EXPECT_TRUE(written) << path;
    conf_free_handle(&handle);
    return encrypted && written;
}

// The host node named `name` that reads the node file at `path`.
inline std::unique_ptr<CTreeNode> HostNode(const std::string& name, const std::string& path) {
    auto node = std::make_unique<CTreeNode>();
    node->SetNodeInfo(CStringU(name.c_str()), CStringU(path.c_str()), kNodeHost);
    return node;
}

// Connects `node` and probes the host's components; false when the host
// could not be reached or refused the logon (the node keeps its
// connection and the reason).
inline bool ConnectHostNode(CTreeNode& node) {
    if (!node.GetNodeFromServer() || !node.ConnectToNode()) return false;
    node.GetControllerComponents();
    return true;
}

}  // namespace consoletest
