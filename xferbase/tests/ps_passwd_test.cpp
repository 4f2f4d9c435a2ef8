// The password file: records, the hash file, listing and logins.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "xb_fixture.h"

namespace {

// A stand-in cipher: reversible, so the stored bytes can be checked.
int flip(const unsigned char* in, int length, unsigned char* out, int* out_length, const char*,
         const char*, int) {
    if (length > *out_length) return 0;
    for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(in[i] ^ 0x5A);
    *out_length = length;
    return 1;
}

class PasswdTest : public xbtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        binaries = dir.file("bin");
        mkdir(binaries.c_str(), 0755);
        // Each test runs on a thread of its own: the file names are fixed
        // per thread at its first use.
        set_value("Zephlane\\CurrentVersion", "Binaries Directory", binaries);
        ps_set_encrypt_routine(nullptr, nullptr);
    }

    template <typename Body>
    void on_thread(Body body) {
        std::thread worker(body);
        worker.join();
    }

    std::string file(const char* name) const { return binaries + "/" + name; }

    std::string binaries;
};

TEST_F(PasswdTest, RecordLayoutIsByteExact) {
    on_thread([&] {
        ASSERT_TRUE(ps_add_record("alice", "pw", nullptr, 0, nullptr, "", 0)) << errors();
        std::string content = vxtest::read_file(file("cv_passwd"));
        std::string hash = cr_one_way_str("pw", "CVPSWD");
        // user (1), hash (2) and flags (5), each as code, size, type, value.
        ASSERT_GE(content.size(), 2u);
        size_t length =
            (static_cast<unsigned char>(content[0]) << 8) | static_cast<unsigned char>(content[1]);
        EXPECT_EQ(length + 2, content.size());
        EXPECT_EQ(static_cast<unsigned char>(content[2]), 1);
        EXPECT_NE(content.find("alice"), std::string::npos);
        EXPECT_NE(content.find(hash), std::string::npos);
        EXPECT_LT(content.find("alice"), content.find(hash));
        struct stat status {};
        ASSERT_EQ(stat(file("cv_passwd").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    });
}

TEST_F(PasswdTest, AddReadModifyRemove) {
    on_thread([&] {
        zltime expires{static_cast<int32_t>(time(nullptr) + 3600), 0};
        ASSERT_TRUE(ps_add_record("  alice ", "secret", nullptr, 0, &expires, "first user", 0));
        ASSERT_TRUE(ps_add_record("bob", "other", nullptr, 0, nullptr, nullptr, 0));
        int found = 0;
        ps_record record;
        ASSERT_TRUE(ps_read_record("alice", &found, &record));
        ASSERT_TRUE(found);
        EXPECT_STREQ(record.comment, "first user");
        EXPECT_EQ(record.flags, static_cast<uint32_t>(PS_FLAG_EXPIRES));
        EXPECT_EQ(record.expiration.seconds, expires.seconds);
        EXPECT_TRUE(ps_check_login("alice", "secret", 1));
        EXPECT_FALSE(ps_check_login("alice", "Secret", 1));
        EXPECT_NE(errors().find("PASSWD-E-REFUSED, login incorrect"), std::string::npos);

        ASSERT_TRUE(
            ps_modify_record("alice", "changed", nullptr, 0, nullptr, nullptr, 0, PS_FLAG_EXPIRES));
        ASSERT_TRUE(ps_read_record("alice", &found, &record));
        EXPECT_EQ(record.flags, 0u);
        EXPECT_STREQ(record.comment, "first user");
        EXPECT_TRUE(ps_check_login("alice", "changed", 0));
        EXPECT_FALSE(ps_modify_record("carol", "x", nullptr, 0, nullptr, nullptr, 0, 0));
        EXPECT_NE(errors().find("PASSWD-E-NOTFND, no matching record found"), std::string::npos);

        ASSERT_TRUE(ps_remove_record("B*"));
        ASSERT_TRUE(ps_check_record("bob", &found));
        EXPECT_FALSE(found);
        EXPECT_FALSE(ps_remove_record("nobody"));
        ASSERT_TRUE(ps_check_record("alice", &found));
        EXPECT_TRUE(found);
    });
}

TEST_F(PasswdTest, ExpiredRecordsAreRefusedAndMarkedInTheList) {
    on_thread([&] {
        zltime past{static_cast<int32_t>(time(nullptr) - 10), 0};
        ASSERT_TRUE(ps_add_record("old", "pw", nullptr, 0, &past, "gone", 0));
        ASSERT_TRUE(ps_add_record("new", "pw", nullptr, 0, nullptr, "here", 0));
        EXPECT_FALSE(ps_check_login("old", "pw", 0));
        vxtest::StreamCapture capture(1);
        ASSERT_TRUE(ps_list(nullptr));
        std::string text = capture.stop();
        char when[ZL_ASCII_SIZE];
        conv_zephlane_to_ascii(&past, when);
        std::string expected =
            " Username      Comment                        Expiration\n"
            " ------------- ------------------------------ -----------------------------\n"
            "*old           gone                           " +
            std::string(when) + " new           here                           \n";
        EXPECT_EQ(text, expected);
    });
}

TEST_F(PasswdTest, MissingFileIsNotFoundAndListsOnlyTheHeader) {
    on_thread([&] {
        int found = 1;
        EXPECT_TRUE(ps_check_record("alice", &found));
        EXPECT_FALSE(found);
        vxtest::StreamCapture capture(1);
        EXPECT_TRUE(ps_list("*"));
        std::string text = capture.stop();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    });
}

TEST_F(PasswdTest, HashFileStaysCurrentAfterChanges) {
    on_thread([&] {
        ASSERT_TRUE(cvph_set_hash_size(1));  // every user in one bucket
        ASSERT_TRUE(ps_add_record("alice", "a", nullptr, 0, nullptr, nullptr, 0));
        ASSERT_TRUE(ps_add_record("bob", "b", nullptr, 0, nullptr, nullptr, 0));
        ASSERT_TRUE(cvph_rehash()) << errors();
        std::string hash = vxtest::read_file(file("cv_passwd.hash"));
        ASSERT_EQ(hash.size(), 140u + 8u + 8u);
        EXPECT_EQ(hash.substr(0, 12), std::string("\1\0\0\0\0\0\0\0\1\0\0\0", 12));
        EXPECT_EQ(hash.substr(140, 8), std::string("\x94\0\0\0\2\0\0\0", 8));

        // Added after the hash file was built: still found through it.
        ASSERT_TRUE(ps_add_record("carol", "c", nullptr, 0, nullptr, nullptr, 0));
        EXPECT_TRUE(ps_check_login("carol", "c", 0));
        EXPECT_TRUE(ps_check_login("alice", "a", 0));
        ASSERT_TRUE(ps_remove_record("alice"));
        EXPECT_FALSE(ps_check_login("alice", "a", 0));
        EXPECT_TRUE(ps_check_login("bob", "b", 0));
    });
}

TEST_F(PasswdTest, DamagedHashFileFallsBackToTheScan) {
    on_thread([&] {
        ASSERT_TRUE(ps_add_record("alice", "a", nullptr, 0, nullptr, nullptr, 0));
        for (const std::string& junk :
             {std::string("short"), std::string(140, '\0'),
              std::string("\1\0\0\0\0\0\0\0\1\0\0\0", 12) + std::string(128, '\0') +
                  std::string("\xff\xff\xff\x0f\x10\0\0\0", 8)}) {
            vxtest::write_file(file("cv_passwd.hash"), junk);
            EXPECT_TRUE(ps_check_login("alice", "a", 0));
        }
    });
}

TEST_F(PasswdTest, SystemPasswordsAreEncipheredThroughTheRoutine) {
    on_thread([&] {
        EXPECT_EQ(ps_read_system_password_crypt("alice"), nullptr);
        ps_set_encrypt_routine(flip, flip);
        ASSERT_TRUE(ps_add_record("alice", "a", "  sys-secret-that-is-longer-than-29 ", 0, nullptr,
                                  nullptr, PS_FLAG_ENCIPHER));
        const char* plain = ps_read_system_password_crypt("alice");
        ASSERT_NE(plain, nullptr);
        EXPECT_STREQ(plain, "sys-secret-that-is-longer-t");
        EXPECT_EQ(vxtest::read_file(file("cv_passwd")).find("sys-secret"), std::string::npos);
        // Dropping the flag drops the stored system password.
        ASSERT_TRUE(
            ps_modify_record("alice", nullptr, nullptr, 0, nullptr, nullptr, 0, PS_FLAG_ENCIPHER));
        EXPECT_EQ(ps_read_system_password_crypt("alice"), nullptr);
        EXPECT_TRUE(ps_check_login("alice", "a", 0));
        ps_set_encrypt_routine(nullptr, nullptr);
    });
}

TEST_F(PasswdTest, TemporaryWorkModeUsesItsOwnFile) {
    on_thread([&] {
        ps_set_temp_work_mode(1);
        ASSERT_TRUE(ps_add_record("alice", "a", nullptr, 0, nullptr, nullptr, 0));
        EXPECT_EQ(access(file("cv_passwd.tmp_work").c_str(), F_OK), 0);
        EXPECT_NE(access(file("cv_passwd").c_str(), F_OK), 0);
    });
}

TEST_F(PasswdTest, ConcurrentWritersLoseNoRecord) {
    constexpr int kProcesses = 4;
    constexpr int kEach = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kEach && ok; ++i) {
                std::string name = "u" + std::to_string(p) + "_" + std::to_string(i);
                ok = ps_add_record(name.c_str(), "pw", nullptr, 0, nullptr, nullptr, 0) &&
                     (i % 5 != 4 ||
                      ps_modify_record(name.c_str(), "pw2", nullptr, 0, nullptr, "changed", 0, 0));
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    on_thread([&] {
        for (int p = 0; p < kProcesses; ++p) {
            for (int i = 0; i < kEach; ++i) {
                std::string name = "u" + std::to_string(p) + "_" + std::to_string(i);
                EXPECT_TRUE(ps_check_login(name.c_str(), i % 5 == 4 ? "pw2" : "pw", 0)) << name;
            }
        }
    });
}

TEST_F(PasswdTest, LocalPasswordCheckIsTheRuleEnginesDefault) {
    on_thread([&] {
        ASSERT_TRUE(ps_add_record("alice", "secret", nullptr, 0, nullptr, nullptr, 0));
        EXPECT_TRUE(ps_local_password_check("alice", "secret"));
        EXPECT_FALSE(ps_local_password_check("alice", "wrong"));
        EXPECT_EQ(errors().find("REFUSED"), std::string::npos);
    });
}

}  // namespace
