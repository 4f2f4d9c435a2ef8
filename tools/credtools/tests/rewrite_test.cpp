// The rewrite of one file: every field kind on a small fixture file, read
// back after the rewrite.
#include <sys/stat.h>

#include <functional>

#include "credtools_fixture.h"
#include "keytables.h"
#include "plantables.h"

namespace {

using credtest::local_name;
using credtest::Request;
using credtest::stack_has;

struct Table {
    const cf_key_def* rows;
    int count;
};

// A handle that frees itself, bound to a table or to none.
struct Handle {
    conf_handle* h = nullptr;
    explicit Handle(const Table* table) {
        conf_allocate_handle(&h);
        if (table != nullptr) conf_set_table(h, table->rows, table->count);
    }
    ~Handle() { conf_free_handle(&h); }
};

class RewriteTest : public credtest::Fixture {
  protected:
    std::string path(const std::string& name) { return dir.file(name); }

    void write(const std::string& file, const Table* table,
               const std::function<void(conf_handle*)>& fill) {
        Handle handle(table);
        fill(handle.h);
        ASSERT_TRUE(conf_write(handle.h, file.c_str())) << err_get_error_msg();
    }
    std::string field(const std::string& file, const Table* table, int32_t constant) {
        Handle handle(table);
        char* value = nullptr;
        EXPECT_TRUE(conf_read_file_to_handle(handle.h, file.c_str())) << err_get_error_msg();
        EXPECT_TRUE(conf_get_string_field_by_const(handle.h, constant, &value));
        return value != nullptr ? value : "";
    }
    std::vector<std::string> list(const std::string& file, const Table* table, int32_t constant) {
        Handle handle(table);
        char** values = nullptr;
        EXPECT_TRUE(conf_read_file_to_handle(handle.h, file.c_str()));
        EXPECT_TRUE(conf_get_ml_string_field_by_const(handle.h, constant, &values));
        std::vector<std::string> out;
        for (char** v = values; v != nullptr && *v != nullptr; ++v) out.emplace_back(*v);
        return out;
    }
    std::string named(const std::string& file, const char* section, const char* name) {
        Handle handle(nullptr);
        char* value = nullptr;
        EXPECT_TRUE(conf_read_file_to_handle(handle.h, file.c_str()));
        EXPECT_TRUE(conf_get_string_field(handle.h, section, name, &value)) << section << name;
        return value != nullptr ? value : "";
    }
    bool rewrite(const std::string& file, const Table* table, uint32_t mask, Request& request) {
        Handle handle(table);
        err_clear_error_stack();
        return cf_read_update_and_write(handle.h, mask, &request.params, file.c_str(), 1) != 0;
    }
};

void set(conf_handle* h, int32_t constant, const std::string& value) {
    ASSERT_TRUE(conf_set_string_field_by_const(h, constant, value.c_str()))
        << constant << err_get_error_msg();
}

void set_list(conf_handle* h, int32_t constant, std::vector<std::string> values) {
    std::vector<char*> pointers;
    for (std::string& v : values) pointers.push_back(v.data());
    pointers.push_back(nullptr);
    ASSERT_TRUE(conf_set_ml_string_field_by_const(h, constant, pointers.data(), nullptr));
}

std::string enciphered(const std::string& plain) {
    char text[3001];
    EXPECT_TRUE(encrypt_passwd(plain.c_str(), text, sizeof text));
    return text;
}

std::string deciphered(const std::string& text) {
    char plain[3001];
    EXPECT_TRUE(decrypt_passwd(text.c_str(), plain, sizeof plain)) << err_get_error_msg();
    return plain;
}

struct PlainCase {
    const char* name;
    std::function<Table()> table;
    uint32_t mask;
    int32_t password, machine, user, domain;  // machine -1: the local computer
};

TEST_F(RewriteTest, PlainFieldsOfEveryKind) {
    const PlainCase cases[] = {
        {"replication job",
         [] {
             return Table{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
         },
         E_RPL_ZEPHLANE_PASS, 603, 54, 602, 604},
        {"scheduler owner",
         [] {
             return Table{get_plantables_file_table(), get_Num_PlantablesFile()};
         },
         E_PLANTABLES_USER_PASS, 10803, -1, 10801, 10802},
        {"scheduler satellite",
         [] {
             return Table{get_plantables_file_table(), get_Num_PlantablesFile()};
         },
         E_PLANTABLES_SATELLITE_USER_PASS, 11804, 11801, 11802, 11803},
        {"scheduler on demand",
         [] {
             return Table{get_plantables_file_table(), get_Num_PlantablesFile()};
         },
         E_PLANTABLES_DEMAND_PASS, 12003, -1, 12001, 12002},
        {"distribution submit",
         [] {
             return Table{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
         },
         E_SPRD_SUBMIT_PASS, 112, -1, 111, 113},
        {"edge rollback",
         [] {
             return Table{GetEdgeRolbckTable(), GetEdgeRolbckNum()};
         },
         E_ERB_REMOTE_PASS, 553, 601, 602, 603},
        {"distribution rollback",
         [] {
             return Table{GetDstrbRolbckTable(), GetDstrbRolbckNum()};
         },
         E_DRB_SUBMIT_PASS, 552, -1, 551, 553},
        {"express transfer",
         [] {
             return Table{vxe_get_cf_table(), vxe_get_cf_keys_number()};
         },
         E_VXE_CF_USER_PASS, 5, 3, 4, 6},
        {"remote kill list",
         [] {
             return Table{get_RemoteKillList(), get_Num_RemoteKillList()};
         },
         E_REMOTE_KILL_LIST_SESSION_USER_PASS, 4, 1, 3, 2},
    };
    Request request({"hosta", local_name()}, "alice", "corp", "Old-Pw", "New-Pw");
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = c.table();
        for (const char* user : {"ALICE", "bob"}) {
            std::string file = path(std::string(c.name) + "." + user + ".cf");
            write(file, &table, [&](conf_handle* h) {
                set(h, c.password, "Old-Pw");
                if (c.machine >= 0) set(h, c.machine, "HostA");
                set(h, c.user, user);
                set(h, c.domain, "Corp");
            });
            ASSERT_TRUE(rewrite(file, &table, c.mask, request)) << err_get_error_msg();
            EXPECT_EQ(field(file, &table, c.password), user[0] == 'A' ? "New-Pw" : "Old-Pw")
                << user;
        }
    }
}

TEST_F(RewriteTest, FileIsWrittenOnlyWhenSomethingChangedAndKeepsItsMode) {
    Table table{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
    Request request({"hosta"}, "alice", "", "old", "new");
    std::string file = path("job.cf");
    auto fill = [&](const char* password) {
        write(file, &table, [&](conf_handle* h) {
            set(h, 603, password);
            set(h, 54, "hosta");
            set(h, 602, "alice");
        });
        chmod(file.c_str(), 0640);
    };
    struct stat before {
    }, after{};
    fill("new");  // already the new password: nothing to write
    stat(file.c_str(), &before);
    ASSERT_TRUE(rewrite(file, &table, E_RPL_ZEPHLANE_PASS, request));
    stat(file.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);

    fill("old");
    stat(file.c_str(), &before);
    ASSERT_TRUE(rewrite(file, &table, E_RPL_ZEPHLANE_PASS, request));
    stat(file.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);
    // Owner and group stay; a file with enciphered values is never looser.
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & ~before.st_mode & 0777, 0u);
    EXPECT_EQ(field(file, &table, 603), "new");
    // The file keeps the password enciphered, never in the clear.
    EXPECT_EQ(vxtest::read_file(file).find("=new"), std::string::npos);

    fill("OLD");  // the old password in other letter case: an error, file as it was
    std::string content = vxtest::read_file(file);
    EXPECT_FALSE(rewrite(file, &table, E_RPL_ZEPHLANE_PASS, request));
    EXPECT_TRUE(stack_has(CREDTOOLS_ERR_PNM));
    EXPECT_EQ(vxtest::read_file(file), content);
}

TEST_F(RewriteTest, ParallelListsChangeOnlyTheMatchingElement) {
    Table table{keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
    Request request({"hostb"}, "alice", "", "old", "new");
    std::string file = path("dist.cf");
    write(file, &table, [&](conf_handle* h) {
        set_list(h, 104, {"hosta", "hostb", "hostc"});
        set_list(h, 251, {"alice", "alice", "alice"});
        set_list(h, 253, {"", "", ""});
        set_list(h, 252, {"p1", "old", "p3"});
    });
    ASSERT_TRUE(rewrite(file, &table, E_SPRD_EDGES_PASS, request)) << err_get_error_msg();
    EXPECT_EQ(list(file, &table, 252), (std::vector<std::string>{"p1", "new", "p3"}));

    write(file, &table, [&](conf_handle* h) {
        set_list(h, 104, {"hosta", "hostb"});
        set_list(h, 251, {"alice", "alice", "alice"});
        set_list(h, 253, {"", "", ""});
        set_list(h, 252, {"p1", "old", "p3"});
    });
    std::string content = vxtest::read_file(file);
    EXPECT_FALSE(rewrite(file, &table, E_SPRD_EDGES_PASS, request));
    EXPECT_TRUE(stack_has(CREDTOOLS_ERR_LNM));
    EXPECT_EQ(vxtest::read_file(file), content);

    Table multicast{GetMCGenericTable(), GetMCGenericNum()};
    std::string mc = path("mc.cf");
    write(mc, &multicast, [&](conf_handle* h) {
        set_list(h, 4, {"hostb"});
        set_list(h, 5, {"alice"});
        set_list(h, 7, {""});
        set_list(h, 6, {"old"});
    });
    ASSERT_TRUE(rewrite(mc, &multicast, E_MCGEN_PASS, request)) << err_get_error_msg();
    EXPECT_EQ(list(mc, &multicast, 6), (std::vector<std::string>{"new"}));
}

TEST_F(RewriteTest, EraserPasswordKeepsItsPrefix) {
    Table table{GetEraserTable(), GetEraserNum()};
    Request request({"hosta"}, "alice", "", "old", "new");
    struct Case {
        const char* unique_name;
        std::string stored;  // "" below: the file's own path and "old"
        bool ok;
        std::string expected;
    } cases[] = {
        {"U123", "U123old", true, "U123new"},
        {"", "", true, ""},
        {"U123", "U12", false, "U12"},          // shorter than its prefix
        {"U123", "X123old", false, "X123old"},  // not beginning with it
    };
    for (Case& c : cases) {
        std::string file = path("erase.cf");
        std::string stored = c.stored.empty() ? file + "old" : c.stored;
        std::string expected = c.expected.empty() ? file + "new" : c.expected;
        write(file, &table, [&](conf_handle* h) {
            set(h, 2, stored);
            set(h, 1, "alice");
            set(h, 4, "hosta");
            set(h, 18, c.unique_name);
        });
        EXPECT_EQ(rewrite(file, &table, E_VX_ERASER_PASS, request), c.ok) << c.unique_name;
        EXPECT_EQ(field(file, &table, 2), expected);
    }
}

TEST_F(RewriteTest, NodeFileKeepsTheEncipheredText) {
    Table table{keytables_get_em_node_table(), keytables_get_em_node_table_keys_number()};
    Request request({"hosta"}, "alice", "corp", "old", "new");
    std::string file = path("node.nvo");
    write(file, &table, [&](conf_handle* h) {
        set(h, 74, enciphered("old"));
        set(h, 73, "alice");
        set(h, 75, "corp");
        set(h, 62, "hosta");
    });
    ASSERT_TRUE(rewrite(file, &table, E_EM_NODE_LOGON_PASS, request)) << err_get_error_msg();
    EXPECT_EQ(deciphered(field(file, &table, 74)), "new");
}

TEST_F(RewriteTest, TklServiceConfiguration) {
    Request request({local_name()}, "alice", "corp", "old", "new");
    std::string file = path("tkl.cf");
    vxtest::write_file(file, "[TKL Service]\nUsername=corp\\alice\nPassword=" + enciphered("old") +
                                 "\nPort=100\n");
    ASSERT_TRUE(rewrite(file, nullptr, E_TKL_SERVICE_PASS, request)) << err_get_error_msg();
    EXPECT_EQ(deciphered(named(file, "TKL Service", "Password")), "new");
    EXPECT_EQ(named(file, "TKL Service", "Port"), "100");
}

TEST_F(RewriteTest, TklDriveMappings) {
    Request request({"server1"}, "alice", "corp", "old", "new");
    const std::string logon = "lu";
    auto mapping = [&](const char* section, const std::string& resource, const std::string& plain,
                       const std::string& length) {
        std::string text = std::string("[") + section + "]\nResource Path=" + resource +
                           "\nConnect As User=corp\\alice\nLogon User=" + logon +
                           "\nLength=" + length + "\n";
        if (!plain.empty()) text += "Connect As Password=" + enciphered(plain) + "\n";
        return text;
    };
    const std::string share = "\\\\server1\\share";
    const std::string before = std::to_string(logon.size() + share.size());
    std::string file = path("map.cf");
    vxtest::write_file(file, mapping("Drive F", share, logon + share + "old", before) +
                                 mapping("Drive G", share, "", before));
    ASSERT_TRUE(rewrite(file, nullptr, E_TKL_MAP_DRIVE_PASS, request)) << err_get_error_msg();
    EXPECT_EQ(deciphered(named(file, "Drive F", "Connect As Password")), logon + share + "new");
    EXPECT_EQ(named(file, "Drive F", "Length"), before);
    EXPECT_EQ(named(file, "Drive G", "Resource Path"), share);

    struct Bad {
        const char* name;
        std::string resource, plain, length;
        int code;
    } bad[] = {
        {"drive letter path", "F:\\data", logon + "F:\\data" + "old", "9", CREDTOOLS_ERR_SSCANF},
        {"shorter than Length", share, "ab", before, CREDTOOLS_ERR_GEN},
        {"negative Length", share, logon + share + "old", "-3", CREDTOOLS_ERR_GEN},
    };
    for (const Bad& b : bad) {
        vxtest::write_file(file, mapping("Drive F", b.resource, b.plain, b.length));
        std::string content = vxtest::read_file(file);
        EXPECT_FALSE(rewrite(file, nullptr, E_TKL_MAP_DRIVE_PASS, request)) << b.name;
        EXPECT_TRUE(stack_has(b.code)) << b.name << ": " << err_get_error_msg();
        EXPECT_EQ(vxtest::read_file(file), content) << b.name;
    }
}

}  // namespace
