// The host's settings as consoles change them through the file and
// registry requests: an administrator who is not root (a member of the
// AdminGroup setting's group) fetches and replaces the root-owned settings
// files and writes the host settings the consoles change through the
// service; a plain account keeps its own rights and gets the host's
// refusal.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

std::string machine_value(const char* key, const char* name, int root = REG_ROOT_LOCAL_MACHINE) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, name, &data, &count, root)) {
        err_clear_error_stack();
        return "<unset>";
    }
    std::string text(data);
    new_reg_free(&data);
    return text;
}

struct FileFacts {
    uid_t uid = 0;
    mode_t mode = 0;
};

FileFacts facts_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_mode & 07777};
}

class HostSettingsTest : public ::testing::Test {
  protected:
    hubtest::Installation install;
    hubtest::Server server;
    vxtest::TempDir files;
    hubtest::TestGroup admins{"vxset"};
    std::unique_ptr<hubtest::TestUser> admin;
    std::unique_ptr<hubtest::TestUser> plain;

    void SetUp() override {
        if (!admins.made()) GTEST_SKIP() << "the accounts are made as root";
        admin = std::make_unique<hubtest::TestUser>("vxsadm", admins.name());
        plain = std::make_unique<hubtest::TestUser>("vxsusr");
        ASSERT_TRUE(admin->made() && plain->made());
        install.set_setting("AdminGroup", admins.name());
        chmod(files.path().c_str(), 0777);
        // The settings files as an installation leaves them: root's.
        vxtest::write_file(install.path("config/hosts"), "edge1\n");
        vxtest::write_file(install.path("config/vx_mail.cf"), "[Mail]\nServer=mail.example\n");
        vxtest::write_file(install.path("config/failover.cf"), "[Failover]\n");
        vxtest::write_file(install.path("config/credstore"), "secret records");
        chmod(install.path("config/credstore").c_str(), 0600);
        vxtest::write_file(install.path("config/private.cf"), "not a settings file");
        chmod(install.path("config/private.cf").c_str(), 0600);
    }

    // A console's session under TLS, trusted as the account it names from
    // this (root's) socket.
    nodelink_session* open(const std::string& user, bool tls = true) {
        nodelink_session* session = nodelink_allocate_session(128);
        EXPECT_NE(session, nullptr);
        nodelink_set_session_connect_info(session, "127.0.0.1", server.port());
        nodelink_set_session_credentials(session, user.c_str(), nullptr, nullptr);
        nodelink_set_session_temp_dir(session, files.path().c_str());
        if (tls)
            nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
        EXPECT_EQ(nodelink_connect(session), 1) << user << ": " << err_get_error_msg();
        return session;
    }

    static void close(nodelink_session* session) {
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }

    // The host's copy of a file, or the refusal's text.
    std::string fetch(nodelink_session* session, const std::string& remote) {
        std::string local = files.file("fetched");
        fs::remove(local);
        err_clear_error_stack();
        if (nodelink_get_file(session, remote.c_str(), local.c_str(), 0) != 1)
            return "refused: " + std::string(err_get_error_msg());
        return vxtest::read_file(local);
    }

    // Puts a new text in place of the host's file; "" or the refusal.
    std::string replace(nodelink_session* session, const std::string& remote,
                        const std::string& text) {
        std::string local = files.file("to_put");
        vxtest::write_file(local, text);
        err_clear_error_stack();
        if (nodelink_put_file(session, local.c_str(), remote.c_str(), 0) == 1) return "";
        return "refused: " + std::string(err_get_error_msg());
    }
};

TEST_F(HostSettingsTest, AdministratorsFetchAndReplaceTheSettingsFilesThroughTheService) {
    nodelink_session* session = open(admin->name());
    const struct {
        const char* file;
        mode_t mode;
    } settings[] = {{"config/server.conf", 0644},
                    {"config/hosts", 0644},
                    {"config/vx_mail.cf", 0644},
                    {"config/failover.cf", 0644},
                    {"config/SSL/ssl_control.conf", 0644},
                    {"config/SSL/ssl_data.conf", 0644},
                    {"config/credstore", 0600}};
    for (const auto& setting : settings) {
        std::string path = install.path(setting.file);
        chmod(path.c_str(), setting.mode);
        // failover.cf comes rendered, its logon blank (below).
        if (std::string(setting.file) != "config/failover.cf") {
            EXPECT_EQ(fetch(session, path), vxtest::read_file(path)) << setting.file;
        }
        std::string text = std::string("changed by an administrator: ") + setting.file + "\n";
        EXPECT_EQ(replace(session, path, text), "") << setting.file;
        EXPECT_EQ(vxtest::read_file(path), text) << setting.file;
        FileFacts after = facts_of(path);
        EXPECT_EQ(after.uid, 0u) << setting.file << " stays root's";
        EXPECT_EQ(after.mode, setting.mode) << setting.file << " keeps its mode";
    }
    // A name that reaches a settings file by a detour is still that file.
    std::string detour = install.root() + "/logs/../config//hosts";
    EXPECT_EQ(replace(session, detour, "edge2\n"), "");
    EXPECT_EQ(vxtest::read_file(install.path("config/hosts")), "edge2\n");
    // A settings file that is missing is made root's.
    fs::remove(install.path("config/failover.cf"));
    EXPECT_EQ(replace(session, install.path("config/failover.cf"), "[Failover]\n"), "");
    EXPECT_EQ(facts_of(install.path("config/failover.cf")).uid, 0u);
    EXPECT_EQ(facts_of(install.path("config/failover.cf")).mode, 0600u) << "it holds a logon";
    // Other files of root's keep the connected user's rights.
    EXPECT_THAT(fetch(session, install.path("config/private.cf")), HasSubstr("Permission denied"));
    EXPECT_THAT(replace(session, install.path("config/private.cf"), "x"), HasSubstr("refused"));
    EXPECT_EQ(vxtest::read_file(install.path("config/private.cf")), "not a settings file");
    // The copy the answer carried is gone.
    for (const auto& entry : fs::recursive_directory_iterator(install.path("temp")))
        EXPECT_EQ(entry.path().filename().string().rfind("settings_", 0), std::string::npos)
            << entry.path();
    close(session);
}

TEST_F(HostSettingsTest, PlainUsersGetTheHostsRefusal) {
    nodelink_session* session = open(plain->name());
    std::string conf = install.path("config/server.conf");
    std::string before = vxtest::read_file(conf);
    EXPECT_EQ(fetch(session, conf), before) << "a file everyone may read";
    EXPECT_THAT(replace(session, conf, "[Vantorix Server]\n"), HasSubstr("refused"));
    EXPECT_EQ(vxtest::read_file(conf), before);
    EXPECT_THAT(fetch(session, install.path("config/credstore")), HasSubstr("Permission denied"));
    EXPECT_THAT(replace(session, install.path("config/hosts"), "rogue\n"), HasSubstr("refused"));
    EXPECT_EQ(vxtest::read_file(install.path("config/hosts")), "edge1\n");
    close(session);
}

TEST_F(HostSettingsTest, TheSystemsRegistryValuesAreWrittenForAdministratorsOnly) {
    nodelink_session* administrator = open(admin->name());
    nodelink_session* user = open(plain->name());
    EXPECT_EQ(nodelink_set_reg_key_value(user, "SOFTWARE\\Vantorix", "GroupAdminPriv", "1"), 0);
    EXPECT_EQ(machine_value("SOFTWARE\\Vantorix", "GroupAdminPriv"), "<unset>");
    ASSERT_EQ(
        nodelink_set_reg_key_value(administrator, "SOFTWARE\\Vantorix", "GroupAdminPriv", "1"), 1)
        << err_get_error_msg();
    EXPECT_EQ(machine_value("SOFTWARE\\Vantorix", "GroupAdminPriv"), "1");
    // Any other value of the system's keys is root's alone to change.
    EXPECT_EQ(nodelink_set_reg_key_value(administrator, "\\software\\corvalen\\Zephlane",
                                         "TcpNoDelay", "0"),
              0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("is changed by root only"));
    EXPECT_EQ(machine_value("SOFTWARE\\Corvalen\\Zephlane", "TcpNoDelay"), "<unset>");
    // Keys of other products are not the host's settings.
    EXPECT_EQ(nodelink_set_reg_key_value(administrator, "SOFTWARE\\VantorixOther", "A", "1"), 0);
    EXPECT_EQ(machine_value("SOFTWARE\\VantorixOther", "A"), "<unset>");

    close(administrator);
    close(user);
}

// The user hive a client reads is the service account's (root's), with the
// service's key pass phrases and root's own stored logons: root reads it,
// nobody else, an administrator neither over TLS nor in the clear.
TEST_F(HostSettingsTest, TheServicesPhrasesAreReadByRootOnly) {
    char* color = nullptr;
    ASSERT_EQ(keytables_encipher_ssl_pass_phrase("root's client phrase", &color), 1);
    const std::string stored = color;
    keytables_free(&color);
    const struct {
        const char* key;
        const char* name;
        std::string value;
    } values[] = {{"SOFTWARE\\Vantorix", "Color", stored},
                  {"SOFTWARE\\Vantorix", "Saturation", "enciphered"},
                  {"SOFTWARE\\Vantorix", "Hue", "enciphered too"},
                  {"SOFTWARE\\Vantorix", "password", "root's scrambled logon"},
                  {"SOFTWARE\\Corvalen\\Zephlane", "server_phrase", "engine phrase"}};
    for (const auto& value : values)
        ASSERT_TRUE(new_reg_set_key_value(value.key, value.name, REG_SZ, value.value.c_str(),
                                          static_cast<uint32_t>(value.value.size() + 1),
                                          REG_ROOT_CURRENT_USER, 0));
    nodelink_session* administrator = open(admin->name());
    nodelink_session* in_the_clear = open(admin->name(), false);
    nodelink_session* user = open(plain->name());
    nodelink_session* root = open("root");
    for (const auto& value : values) {
        std::string path = std::string(value.key) + "\\" + value.name;
        SCOPED_TRACE(path);
        for (nodelink_session* refused : {administrator, in_the_clear, user}) {
            char text[256] = {};
            err_clear_error_stack();
            EXPECT_EQ(nodelink_get_reg_key_value(refused, path.c_str(), text, sizeof text, 1), 0);
            EXPECT_THAT(err_get_error_msg(), HasSubstr("read by root only"));
            EXPECT_STREQ(text, "") << "not the service's value";
        }
        char text[256] = {};
        ASSERT_EQ(nodelink_get_reg_key_value(root, path.c_str(), text, sizeof text, 1), 1)
            << err_get_error_msg();
        EXPECT_EQ(text, value.value);
    }
    for (nodelink_session* session : {administrator, in_the_clear, user, root}) close(session);
}

// failover.cf bound to its tables, from a text or empty.
class FailoverSettings {
  public:
    explicit FailoverSettings(const std::string& text = "") {
        EXPECT_TRUE(conf_allocate_handle(&handle_) &&
                    conf_set_table(handle_, get_FailoverTable(), get_Num_Failover()) &&
                    conf_set_table(handle_, get_FailoverSchedTable(), get_Num_FailoverSched()) &&
                    conf_set_table(handle_, get_FailoverJobTable(), get_Num_FailoverJob()) &&
                    (text.empty() || conf_read_buffer_to_handle(handle_, text.c_str())))
            << err_get_error_msg();
    }
    ~FailoverSettings() { conf_free_handle(&handle_); }
    FailoverSettings(const FailoverSettings&) = delete;
    FailoverSettings& operator=(const FailoverSettings&) = delete;

    conf_handle* handle() { return handle_; }
    std::string text(int32_t key) {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, key, &value);
        err_clear_error_stack();
        return value != nullptr ? value : "";
    }
    int32_t number(int32_t key) {
        int32_t value = -1;
        conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }
    std::string rendered() {
        char* buffer = nullptr;
        int length = 0;
        EXPECT_TRUE(conf_write_buffer(handle_, &buffer, &length)) << err_get_error_msg();
        std::string text(buffer, static_cast<size_t>(length));
        conf_free_buffer(&buffer);
        return text;
    }

  private:
    conf_handle* handle_ = nullptr;
};

enum FailoverKey : int32_t {
    kGenerate = 1,
    kRunOption = 10401,
    kEveryMinutes = 10403,
    kTrigger = 10409,
    kSatelliteTrigger = 10410,
    kSatellite = 11801,
    kSatelliteUser = 11802,
    kSatelliteDomain = 11803,
    kSatellitePassword = 11804,
    kSourceDir = 52,
    kRemoteNode = 54,
    kTargetDir = 55,
    kRemoteCommand = 203,
    kUser = 602,
    kPassword = 603,
    kDomain = 604,
    kSatelliteTemp = 619,
    kInfoPort = 622,
    kAlternatePorts = 623,
};

// Root's failover job as root defined it: off, pointed at root's standby
// with root's logon there.
void write_roots_failover(const std::string& path) {
    FailoverSettings roots;
    conf_handle* h = roots.handle();
    ASSERT_TRUE(conf_set_int_field_by_const(h, kGenerate, 0) &&
                conf_set_int_field_by_const(h, kRunOption, 1) &&
                conf_set_string_field_by_const(h, kSatellite, "standby.example") &&
                conf_set_string_field_by_const(h, kSatelliteUser, "rootacct") &&
                conf_set_string_field_by_const(h, kSatellitePassword, "rootpw") &&
                conf_set_string_field_by_const(h, kRemoteNode, "standby.example") &&
                conf_set_string_field_by_const(h, kTargetDir, "/srv/standby") &&
                conf_set_string_field_by_const(h, kUser, "rootacct") &&
                conf_set_string_field_by_const(h, kPassword, "rootpw") &&
                conf_set_string_field_by_const(h, kDomain, "ROOTS") && conf_write(h, path.c_str()))
        << err_get_error_msg();
    chmod(path.c_str(), 0600);
}

// Root's failover job copies the installation (its CA key and every
// account's job files among it) to the standby failover.cf names, logs on
// there as it says and runs its remote command there: an administrator
// who is not root reads the settings without the logon and may turn the
// job on or off and change its schedule, never where it goes, as whom, or
// what runs there.
TEST_F(HostSettingsTest, AnAdministratorNeverRepointsRootsFailover) {
    const std::string path = install.path("config/failover.cf");
    write_roots_failover(path);
    nodelink_session* session = open(admin->name());

    std::string fetched = fetch(session, path);
    ASSERT_THAT(fetched, Not(HasSubstr("refused")));
    EXPECT_THAT(fetched, Not(HasSubstr("rootacct")));
    {
        FailoverSettings shown(fetched);
        EXPECT_EQ(shown.text(kRemoteNode), "standby.example");
        EXPECT_EQ(shown.text(kTargetDir), "/srv/standby");
        for (int32_t logon :
             {kUser, kPassword, kDomain, kSatelliteUser, kSatellitePassword, kSatelliteDomain})
            EXPECT_EQ(shown.text(logon), "") << logon << " is blank";
    }

    const std::string before = vxtest::read_file(path);
    const struct {
        int32_t key;
        const char* text;  // nullptr: a number
        int32_t number;
    } roots_keys[] = {
        {kSatellite, "mallory.example", 0},
        {kSatelliteUser, "mallory", 0},
        {kSatelliteDomain, "EVIL", 0},
        {kSatellitePassword, "malpw", 0},
        {kRemoteNode, "mallory.example", 0},
        {kTargetDir, "/home/mallory/loot", 0},
        {kRemoteCommand, "sh -c 'id>/tmp/x'", 0},
        {kUser, "mallory", 0},
        {kPassword, "malpw", 0},
        {kDomain, "EVIL", 0},
        {kSatelliteTemp, "/home/mallory", 0},
        {kInfoPort, nullptr, 4444},
        {kAlternatePorts, nullptr, 1},
        {kSourceDir, "/", 0},
        {kTrigger, "/etc/shadow", 0},
        {kSatelliteTrigger, "/etc/passwd", 0},
    };
    for (const auto& key : roots_keys) {
        SCOPED_TRACE(key.key);
        FailoverSettings wanted(fetched);
        ASSERT_TRUE(conf_set_int_field_by_const(wanted.handle(), kGenerate, 1));
        if (key.text != nullptr)
            ASSERT_TRUE(conf_set_string_field_by_const(wanted.handle(), key.key, key.text));
        else if (key.key == kAlternatePorts)
            ASSERT_TRUE(conf_set_bool_field_by_const(wanted.handle(), key.key, key.number));
        else
            ASSERT_TRUE(conf_set_int_field_by_const(wanted.handle(), key.key, key.number));
        EXPECT_THAT(replace(session, path, wanted.rendered()), HasSubstr("is root's to set"));
        EXPECT_EQ(vxtest::read_file(path), before) << "the file is untouched";
    }
    // Root's planner reads the file whole: a standby hidden behind a NUL or
    // the writer's end byte, past where a buffer's reader stops, is refused
    // too.
    for (const char end : {'\0', '\xFF'}) {
        std::string hidden = fetched;
        hidden.push_back(end);
        hidden += "\n[Replication]\nRemote node=mallory.example\n";
        EXPECT_THAT(replace(session, path, hidden), HasSubstr("past its end"));
        EXPECT_EQ(vxtest::read_file(path), before) << "the file is untouched";
    }

    // Turned on with a schedule of its own, the job keeps root's standby
    // and root's logon (the blank ones the fetch showed).
    FailoverSettings on(fetched);
    ASSERT_TRUE(conf_set_int_field_by_const(on.handle(), kGenerate, 1) &&
                conf_set_int_field_by_const(on.handle(), kRunOption, 2) &&
                conf_set_int_field_by_const(on.handle(), kEveryMinutes, 30));
    // Sent as the writer leaves a file on disk, ending in 0xFF and a NUL.
    ASSERT_EQ(replace(session, path, on.rendered() + std::string(1, '\0')), "");
    {
        FailoverSettings stored(vxtest::read_file(path));
        EXPECT_EQ(stored.number(kGenerate), 1);
        EXPECT_EQ(stored.number(kEveryMinutes), 30);
        EXPECT_EQ(stored.text(kRemoteNode), "standby.example");
        EXPECT_EQ(stored.text(kUser), "rootacct");
        EXPECT_EQ(stored.text(kPassword), "rootpw");
        EXPECT_EQ(stored.text(kDomain), "ROOTS");
        EXPECT_EQ(stored.text(kSatellitePassword), "rootpw");
    }
    EXPECT_EQ(facts_of(path).mode, 0600u);
    close(session);

    // Root reads the logon and points the job where it will.
    nodelink_session* root = open("root");
    FailoverSettings roots(fetch(root, path));
    EXPECT_EQ(roots.text(kUser), "rootacct");
    ASSERT_TRUE(conf_set_string_field_by_const(roots.handle(), kRemoteNode, "standby2.example"));
    EXPECT_EQ(replace(root, path, roots.rendered()), "");
    EXPECT_EQ(FailoverSettings(vxtest::read_file(path)).text(kRemoteNode), "standby2.example");
    close(root);
}

// The host sheet's management settings carry some of failover.cf's keys
// and the key pass phrases: an administrator who is not root reads the
// failover logon and the phrases blank, and its set keeps them and may
// not re-point the job; root reads and sets them all.
TEST_F(HostSettingsTest, TheManagementSettingsKeepRootsFailoverAndPhrases) {
    constexpr int32_t kAutoStartup = 231, kController = 232, kFoUser = 234, kFoPassword = 235;
    constexpr int32_t kColorRow = 272;  // the controller client role's phrase
    const std::string path = install.path("config/failover.cf");
    write_roots_failover(path);
    char* color = nullptr;
    ASSERT_EQ(keytables_encipher_ssl_pass_phrase("root's client phrase", &color), 1);
    const std::string stored_color = color;
    keytables_free(&color);
    ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "Color", REG_SZ, stored_color.c_str(),
                                      static_cast<uint32_t>(stored_color.size() + 1),
                                      REG_ROOT_CURRENT_USER, 0));
    auto get = [](nodelink_session* session, int* version) {
        char* buffer = nullptr;
        int length = 0;
        EXPECT_EQ(nodelink_get_manage_info(session, version, &buffer, &length), 1)
            << err_get_error_msg();
        std::string text =
            buffer != nullptr ? std::string(buffer, static_cast<size_t>(length)) : "";
        nodelink_free_buffer(buffer);
        return text;
    };
    auto row = [](const std::string& info, int32_t key) {
        conf_handle* h = nullptr;
        char* value = nullptr;
        EXPECT_TRUE(conf_allocate_handle(&h) &&
                    conf_set_table(h, get_ManageTable(), get_Num_ManageTable()) &&
                    conf_read_buffer_to_handle(h, info.c_str()));
        conf_get_string_field_by_const(h, key, &value);
        std::string text = value != nullptr ? value : "";
        conf_free_handle(&h);
        err_clear_error_stack();
        return text;
    };
    auto with = [](const std::string& info, int32_t key, const std::string& text, bool number) {
        conf_handle* h = nullptr;
        char* buffer = nullptr;
        int size = 0;
        EXPECT_TRUE(conf_allocate_handle(&h) &&
                    conf_set_table(h, get_ManageTable(), get_Num_ManageTable()) &&
                    conf_read_buffer_to_handle(h, info.c_str()) &&
                    (number ? conf_set_int_field_by_const(h, key, std::stoi(text))
                            : conf_set_string_field_by_const(h, key, text.c_str())) &&
                    conf_write_buffer(h, &buffer, &size))
            << err_get_error_msg();
        std::string changed =
            buffer != nullptr ? std::string(buffer, static_cast<size_t>(size)) : "";
        conf_free_buffer(&buffer);
        conf_free_handle(&h);
        return changed;
    };

    nodelink_session* session = open(admin->name());
    int version = 1;
    std::string info = get(session, &version);
    EXPECT_EQ(row(info, kController), "standby.example");
    EXPECT_EQ(row(info, kFoUser), "");
    EXPECT_EQ(row(info, kFoPassword), "");
    EXPECT_EQ(row(info, kColorRow), "") << "the phrase is root's";
    const std::string before = vxtest::read_file(path);
    for (int32_t key : {kController, kFoUser, kFoPassword}) {
        SCOPED_TRACE(key);
        std::string refused = with(info, key, "mallory", false);
        err_clear_error_stack();
        EXPECT_EQ(nodelink_set_manage_info(session, version, refused.data(),
                                           static_cast<int>(refused.size())),
                  0);
        EXPECT_THAT(err_get_error_msg(), HasSubstr("is root's to set"));
        EXPECT_EQ(vxtest::read_file(path), before);
    }
    std::string turned_on = with(info, kAutoStartup, "1", true);
    ASSERT_EQ(nodelink_set_manage_info(session, version, turned_on.data(),
                                       static_cast<int>(turned_on.size())),
              1)
        << err_get_error_msg();
    FailoverSettings stored(vxtest::read_file(path));
    EXPECT_EQ(stored.number(kGenerate), 1);
    EXPECT_EQ(stored.text(kUser), "rootacct");
    EXPECT_EQ(stored.text(kPassword), "rootpw");
    EXPECT_EQ(machine_value("SOFTWARE\\Vantorix", "Color", REG_ROOT_CURRENT_USER), stored_color)
        << "the blank phrase keeps the stored one";
    close(session);

    nodelink_session* root = open("root");
    std::string roots = get(root, &version);
    EXPECT_EQ(row(roots, kFoUser), "rootacct");
    EXPECT_EQ(row(roots, kColorRow), "root's client phrase");
    close(root);
}

// The trace of every connection is written by root where server.conf's
// "Debug File" says, with text a client chose in it: an administrator may
// name a file of the logs folder, never a place, and what root finds there
// in the file's stead is left alone.
// The host sheet's management settings (the set request) are held to the
// same rule as a settings file put back whole: an administrator who is not
// root names no key of root's outside the SSL folder, and a refused set
// changes none of the files it would have written.
TEST_F(HostSettingsTest, TheManagementSetNamesNoPlaceOfRoots) {
    constexpr int32_t kCtrlServerKeyRow = 253;  // the controller server role's key file
    constexpr int32_t kCtrlServerCaRow = 258;   // and its CA file
    vxtest::TempDir victims;
    std::string key = victims.file("root_key.pem");
    std::string control = install.path("config/SSL/ssl_control.conf");
    std::string conf = install.path("config/server.conf");
    nodelink_session* session = open(admin->name());
    int version = 1;
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(nodelink_get_manage_info(session, &version, &buffer, &length), 1)
        << err_get_error_msg();
    std::string settings(buffer, static_cast<size_t>(length));
    nodelink_free_buffer(buffer);
    auto with_key = [&](const std::string& file, int32_t row) {
        conf_handle* info = nullptr;
        char* text = nullptr;
        int size = 0;
        EXPECT_TRUE(conf_allocate_handle(&info) &&
                    conf_set_table(info, get_ManageTable(), get_Num_ManageTable()) &&
                    conf_read_buffer_to_handle(info, settings.c_str()) &&
                    conf_set_string_field_by_const(info, row, file.c_str()) &&
                    conf_write_buffer(info, &text, &size))
            << err_get_error_msg();
        std::string changed = text != nullptr ? std::string(text, static_cast<size_t>(size)) : "";
        conf_free_buffer(&text);
        conf_free_handle(&info);
        return changed;
    };
    const std::string control_before = fs::exists(control) ? vxtest::read_file(control) : "";
    const std::string conf_before = vxtest::read_file(conf);
    std::string refused = with_key(key, kCtrlServerKeyRow);
    err_clear_error_stack();
    EXPECT_EQ(nodelink_set_manage_info(session, version, refused.data(),
                                       static_cast<int>(refused.size())),
              0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("lie in " + install.path("config/SSL")));
    EXPECT_EQ(fs::exists(control) ? vxtest::read_file(control) : "", control_before);
    EXPECT_EQ(vxtest::read_file(conf), conf_before);
    // Nor is the SSL file itself, which would carry a CA of the
    // administrator's own among its lines.
    std::string itself = with_key(control, kCtrlServerCaRow);
    err_clear_error_stack();
    EXPECT_EQ(
        nodelink_set_manage_info(session, version, itself.data(), static_cast<int>(itself.size())),
        0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("one root put there"));
    EXPECT_EQ(fs::exists(control) ? vxtest::read_file(control) : "", control_before);
    // A key of the SSL folder is taken.
    std::string taken = with_key(install.path("config/SSL/qmt_server_key.pem"), kCtrlServerKeyRow);
    EXPECT_EQ(
        nodelink_set_manage_info(session, version, taken.data(), static_cast<int>(taken.size())), 1)
        << err_get_error_msg();
    EXPECT_THAT(vxtest::read_file(control), HasSubstr("qmt_server_key.pem"));
    close(session);
}

// Root's servers present the certificates and keys the SSL files name and
// trust the CAs they name; root's jobs check satellites against them before
// they send one an account's logon. An administrator who is not root names
// only a file root put there: root's alone along its whole path, a regular
// file (a directory for a CA directory), and never a settings file it can
// put back with a CA of its own among the lines. Whether a side checks the
// other's certificate is root's.
TEST_F(HostSettingsTest, AnAdministratorNeverChoosesWhomRootTrusts) {
    const std::string ssl = install.path("config/SSL");
    const std::string control = ssl + "/ssl_control.conf";
    const std::string data = ssl + "/ssl_data.conf";
    const std::string roots_ca = ssl + "/trusted_ca_cert.pem";
    // The member's CA as lines the settings reader skips: a member picks a
    // certificate none of whose lines holds '=' (a padded one would turn
    // the lines after it into a value, and the reader would refuse them).
    std::string members_pem;
    {
        std::istringstream pem(vxtest::read_file(install.pki().other_ca_cert));
        for (std::string line; std::getline(pem, line);)
            if (line.find('=') == std::string::npos) members_pem += line + "\n";
    }
    // Files below the SSL folder that root did not put there for this.
    const std::string members_file = ssl + "/members_ca.pem";
    vxtest::write_file(members_file, members_pem);
    ASSERT_EQ(chown(members_file.c_str(), admin->uid(), 0), 0);
    const std::string shared_file = ssl + "/shared_ca.pem";
    vxtest::write_file(shared_file, members_pem);
    chmod(shared_file.c_str(), 0664);
    const std::string link_to_settings = ssl + "/ca_link.pem";
    fs::create_symlink(control, link_to_settings);
    const std::string open_dir = ssl + "/open_certs";
    fs::create_directories(open_dir);
    chmod(open_dir.c_str(), 0777);
    const std::string roots_dir = ssl + "/certs";
    fs::create_directories(roots_dir);
    chmod(roots_dir.c_str(), 0755);

    struct Case {
        const char* what;
        std::string file;
        std::string section;
        std::string line;
        bool taken;
    };
    const std::string server = "[Server SSL Configuration]\n";
    const std::string client = "[Client SSL Configuration]\n";
    const std::string server_ca = "Server Use alternative CA=TRUE\nServer Use CA File=TRUE\n";
    const std::string client_ca = "Client Use alternative CA=TRUE\nClient Use CA File=TRUE\n";
    const Case cases[] = {
        {"the servers' CA is the file itself", control, server,
         server_ca + "Server CA File=" + control + "\n" + members_pem, false},
        {"the jobs' CA is the file itself", data, client,
         client_ca + "Client CA File=" + data + "\n" + members_pem, false},
        {"the other settings file", control, server, server_ca + "Server CA File=" + data + "\n",
         false},
        {"a root's link to a settings file", data, client,
         client_ca + "Client CA File=" + link_to_settings + "\n", false},
        {"a certificate and key in the file", control, server,
         "Server Use alternative cert and key=TRUE\nServer Certificate File=" + control +
             "\nServer Private Key File=" + control + "\n",
         false},
        {"the member's own file", data, client, "Client Certificate File=" + members_file + "\n",
         false},
        {"a file others may write", control, server,
         "Server Private Key File=" + shared_file + "\n", false},
        {"a CA folder others may write", data, client, "Client CA Directory=" + open_dir + "\n",
         false},
        {"a file that is not there", control, server, "Server CA File=" + ssl + "/missing.pem\n",
         false},
        {"the jobs stop checking satellites", data, client, "Server Authentication Type=0\n",
         false},
        {"the servers stop checking clients", control, server, "Client Authentication Type=0\n",
         false},
        {"another satellite name", data, client, "Server Expected Common Name=edge2\n", true},
        {"root's CA", data, client, client_ca + "Client CA File=" + roots_ca + "\n", true},
        {"root's key", control, server, "Server Private Key File=" + ssl + "/qmt_server_key.pem\n",
         true},
        {"root's CA folder", control, server, "Server CA Directory=" + roots_dir + "\n", true},
    };
    nodelink_session* session = open(admin->name());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install.write_ssl_conf(fs::path(c.file).filename().string(), "");
        const std::string before = vxtest::read_file(c.file);
        std::string refusal = replace(session, c.file, c.section + c.line);
        if (c.taken) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_THAT(refusal, AnyOf(HasSubstr("one root put there"), HasSubstr("is root's to set")));
        EXPECT_EQ(vxtest::read_file(c.file), before);
    }
    // What root named stays, though it would not be taken from another.
    install.write_ssl_conf("ssl_data.conf", "[Client SSL Configuration]\nClient CA File=" +
                                                shared_file + "\nServer Authentication Type=0\n");
    std::string roots = fetch(session, data);
    EXPECT_EQ(replace(session, data, roots + "Client Cipher=3DES\n"), "");
    close(session);
}

// A connection's trace names the accounts and hosts that connected: the
// one a thread draws a name for and the one server.conf names are root's
// alone, neither runnable nor readable by every account.
TEST_F(HostSettingsTest, AConnectionsTraceIsRootsAlone) {
    auto connect_once = [&] {
        {
            hubtest::Client client(server.port());
            hubtest::Request request;
            hubtest::connect_request(request, 1, "tracer", nullptr);
            hubtest::Answer answer;
            client.exchange(request, answer);
        }
        ASSERT_TRUE(server.wait_idle());
    };
    install.write_server_conf("Debug Mask=ALL\n");
    connect_once();
    std::vector<std::string> drawn;
    for (const auto& entry : fs::directory_iterator(install.path("logs")))
        if (entry.path().filename().string().find("connhub.log") != std::string::npos)
            drawn.push_back(entry.path().string());
    ASSERT_FALSE(drawn.empty()) << "the thread drew a trace";
    for (const std::string& trace : drawn) {
        EXPECT_EQ(facts_of(trace).mode, 0600u) << trace;
        EXPECT_EQ(facts_of(trace).uid, 0u) << trace;
    }
    install.write_server_conf("Debug Mask=ALL\nDebug File=named.log\n");
    connect_once();
    EXPECT_EQ(facts_of(install.path("logs/named.log")).mode, 0600u);
}

TEST_F(HostSettingsTest, AConnectionsTraceGoesIntoTheLogsFolderOnly) {
    vxtest::TempDir victims;  // root's own (0700)
    std::string preload = victims.file("ld.so.preload");
    std::string planted_target = victims.file("planted_target");
    vxtest::write_file(preload, "root's bytes\n");
    vxtest::write_file(planted_target, "more of root's bytes\n");
    fs::create_symlink(planted_target, install.path("logs/planted.log"));
    std::string conf = install.path("config/server.conf");
    auto connect_with_crafted_name = [&] {
        {
            hubtest::Client client(server.port());
            hubtest::Request request;
            hubtest::connect_request(request, 1, "x:/" + victims.path() + "/evil.so:y", nullptr);
            hubtest::Answer answer;
            client.exchange(request, answer);
        }
        ASSERT_TRUE(server.wait_idle());
    };

    nodelink_session* session = open(admin->name());
    std::string original = fetch(session, conf);
    ASSERT_THAT(original, HasSubstr("[Vantorix Server]"));
    for (const std::string& named :
         {preload, victims.file("created.log"), std::string("../../") + "created.log"}) {
        SCOPED_TRACE(named);
        EXPECT_THAT(replace(session, conf, original + "Debug Mask=ALL\nDebug File=" + named + "\n"),
                    HasSubstr("a trace file is a file name in the logs folder"));
        EXPECT_EQ(vxtest::read_file(conf), original);
    }
    // The schedulers' sections are refused alike, and so is a key file
    // outside the SSL folder.
    EXPECT_THAT(replace(session, conf,
                        original + "[Scheduler Active Server]\nDebug Mask=ALL\nDebug File=" +
                            preload + "\n"),
                HasSubstr("[Scheduler Active Server] Debug File names"));
    std::string control = install.path("config/SSL/ssl_control.conf");
    EXPECT_THAT(replace(session, control,
                        "[Server SSL Configuration]\nServer Private Key File=" + preload + "\n"),
                HasSubstr("lie in " + install.path("config/SSL")));
    EXPECT_EQ(replace(session, control,
                      "[Server SSL Configuration]\nServer Private Key File=" +
                          install.path("config/SSL/qmt_server_key.pem") + "\n"),
              "");
    // A name is taken; the link root finds under it is not followed.
    ASSERT_EQ(replace(session, conf, original + "Debug Mask=ALL\nDebug File=planted.log\n"), "");
    close(session);
    connect_with_crafted_name();
    EXPECT_EQ(vxtest::read_file(planted_target), "more of root's bytes\n");
    EXPECT_TRUE(fs::is_symlink(install.path("logs/planted.log")));

    // What root itself wrote as a path gives its last name in the folder.
    install.write_server_conf("Debug Mask=ALL\nDebug File=" + preload + "\n");
    connect_with_crafted_name();
    EXPECT_EQ(vxtest::read_file(preload), "root's bytes\n");
    EXPECT_THAT(vxtest::read_file(install.path("logs/ld.so.preload")), Not(IsEmpty()))
        << "the trace went to the logs folder";
    std::vector<std::string> in_victims;
    for (const auto& entry : fs::directory_iterator(victims.path()))
        in_victims.push_back(entry.path().filename().string());
    EXPECT_THAT(in_victims, UnorderedElementsAre("ld.so.preload", "planted_target"));
}

}  // namespace
