// The password file: records round trip enciphered, name comparisons,
// removal that never loses records, and writers that do not race.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

struct Record {
    std::string user, password, system_password, comment;
    int flags;
    bool operator==(const Record&) const = default;
};

std::string text_of(const char* text) {
    return text != nullptr ? text : "<none>";
}

class PasswordFile : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        ASSERT_EQ(gf_make_path((root + "/config").c_str(), 0755), 1);
        file_ = keytables_get_password_file_name();
        temp_file_ = keytables_get_password_temp_file_name();
        err_clear_error_stack();
    }
    void TearDown() override { keytables_names_clean(); }

    static std::vector<Record> records_of(const std::string& file, int network_order = 0) {
        std::vector<Record> out;
        FILE* in = fopen(file.c_str(), "rb");
        if (in == nullptr) return out;
        password_record record{};
        while (vxp_next_record_em(in, &record, network_order)) {
            out.push_back({text_of(record.user_name), text_of(record.password),
                           text_of(record.system_password), text_of(record.comment), record.flags});
            cv_free(&record.user_name);
            cv_free(&record.password);
            cv_free(&record.system_password);
            cv_free(&record.comment);
        }
        fclose(in);
        return out;
    }
    void add_three() {
        ASSERT_EQ(vxp_add_record("john@corp", "secret-1", nullptr, "first", 0), 1)
            << err_get_error_msg();
        ASSERT_EQ(vxp_add_record("mary", "secret-2", "system-2", nullptr, 4), 1);
        ASSERT_EQ(vxp_add_record("sys", nullptr, "system-3", nullptr, 0), 1);
    }

    vxtest::TempDir dir_;
    std::string file_, temp_file_;
};

TEST_F(PasswordFile, RecordsRoundTripEncipheredAndOwnerOnly) {
    vxtest::write_file(file_, "");
    EXPECT_EQ(records_of(file_), std::vector<Record>{});
    EXPECT_EQ(vxp_check_record("john@corp"), 0);

    add_three();
    EXPECT_EQ(records_of(file_), (std::vector<Record>{
                                     {"john@corp", "secret-1", "<none>", "first", 0},
                                     {"mary", "secret-2", "system-2", "<none>", 4},
                                     {"sys", "<none>", "system-3", "<none>", 0},
                                 }));
    std::string bytes = vxtest::read_file(file_);
    for (const char* plain : {"john", "secret", "system", "first"})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
    struct stat facts {};
    ASSERT_EQ(stat(file_.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

TEST_F(PasswordFile, NetworkOrderSizeWords) {
    add_three();
    // The same records with their size words in network order.
    std::string bytes = vxtest::read_file(file_);
    for (size_t at = 0; at + 4 <= bytes.size();) {
        uint32_t size = static_cast<unsigned char>(bytes[at]) |
                        static_cast<unsigned char>(bytes[at + 1]) << 8 |
                        static_cast<unsigned char>(bytes[at + 2]) << 16 |
                        static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
        std::swap(bytes[at], bytes[at + 3]);
        std::swap(bytes[at + 1], bytes[at + 2]);
        at += 4 + size;
    }
    std::string swapped = dir_.file("network");
    vxtest::write_file(swapped, bytes);
    EXPECT_EQ(records_of(swapped, 1).size(), 3u);
}

TEST_F(PasswordFile, NameComparisons) {
    add_three();
    EXPECT_EQ(vxp_check_record("JOHN@Corp"), 1);
    EXPECT_EQ(vxp_check_record("nobody"), 0);

    char system_password[16], password[16];
    ASSERT_EQ(vxp_get_system_password("MARY", system_password, sizeof system_password, password,
                                      sizeof password, 0),
              1);
    EXPECT_STREQ(system_password, "system-2");
    EXPECT_STREQ(password, "secret-2");
    EXPECT_EQ(vxp_get_system_password("MARY", system_password, sizeof system_password, password,
                                      sizeof password, 1),
              0);
    EXPECT_STREQ(err_get_error_text(0), "User <MARY> does not exist in Vantorix's database.");
    ASSERT_EQ(vxp_get_system_password("sys", system_password, sizeof system_password, password,
                                      sizeof password, 1),
              1);
    EXPECT_STREQ(password, "");
    // A buffer too small for the stored text fails rather than cut it.
    char small[8];
    EXPECT_EQ(vxp_get_system_password("mary", small, sizeof small, password, sizeof password, 0),
              0);
    EXPECT_STREQ(small, "");

    ASSERT_EQ(vxp_remove_record("John@corp"), 1);
    EXPECT_EQ(records_of(file_).size(), 3u) << "removal compares exactly";
    ASSERT_EQ(vxp_remove_record("john@corp"), 1);
    EXPECT_EQ(records_of(file_).size(), 2u);
    ASSERT_EQ(vxp_update_record("mary", "new", nullptr, "c", 0), 1);
    EXPECT_EQ(records_of(file_).back(), (Record{"mary", "new", "<none>", "c", 0}));
}

TEST_F(PasswordFile, TemporaryFlagWritesTheWorkFile) {
    add_three();
    std::string before = vxtest::read_file(file_);
    ASSERT_EQ(vxp_add_record("late", "pw", nullptr, nullptr, 0x10), 1);
    EXPECT_EQ(vxtest::read_file(file_), before);
    EXPECT_EQ(records_of(temp_file_),
              (std::vector<Record>{{"late", "pw", "<none>", "<none>", 0x10}}));
}

TEST_F(PasswordFile, AnUnreadableRecordFailsTheRemovalAndLosesNothing) {
    add_three();
    std::string bytes = vxtest::read_file(file_);
    uint32_t first = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1])
                                                                << 8;
    bytes[4 + first + 4 + 10] ^= 0x55;  // inside the second record's body
    vxtest::write_file(file_, bytes);
    EXPECT_EQ(vxp_remove_record("sys"), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("vx password database file is corrupted."),
              std::string::npos);
    EXPECT_EQ(vxtest::read_file(file_), bytes);
    EXPECT_EQ(vxp_add_record("more", "pw", nullptr, nullptr, 0), 1);
}

TEST_F(PasswordFile, ConcurrentWritersKeepEveryRecord) {
    ASSERT_EQ(vxp_add_record("victim", "pw", nullptr, nullptr, 0), 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 15; ++i) {
                std::string name = "user" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_EQ(vxp_add_record(name.c_str(), "pw", nullptr, nullptr, 0), 1);
            }
            keytables_names_clean();
        });
    }
    writers.emplace_back([] {
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(vxp_update_record("victim", "pw", nullptr, nullptr, 0), 1);
        keytables_names_clean();
    });
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(records_of(file_).size(), 46u);
}

TEST_F(PasswordFile, KeyNumbersDifferBetweenRecords) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(vxp_add_record("same", "pw", nullptr, nullptr, 0), 1);
    FILE* in = fopen(file_.c_str(), "rb");
    password_record record{};
    std::vector<int> keys;
    while (vxp_next_record(in, &record)) {
        keys.push_back(record.key_number);
        EXPECT_GE(record.key_number, 0);
        EXPECT_LE(record.key_number, 32767);
        cv_free(&record.user_name);
        cv_free(&record.password);
    }
    fclose(in);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_FALSE(keys[0] == keys[1] && keys[1] == keys[2] && keys[2] == keys[3]);
}

}  // namespace
