// Enciphered logs read back by their format: the file identifier, header
// records, and lines under keys that follow the line count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

std::string md5_of(const std::string& text) {
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()),
              static_cast<unsigned int>(text.size()));
    MD5Final(&context);
    return std::string(reinterpret_cast<const char*>(context.digest), 16);
}

const std::string kKeyText = "Vantorix.Log";  // the setting's default

struct Log {
    bool identified = false;
    std::vector<std::string> records;  // plain texts in file order
};

// Reads a log the way its readers do: the key starts as the base key at
// each header and takes the digits of every line's number.
Log read_log(const std::string& file) {
    std::string bytes = vxtest::read_file(file);
    Log log;
    size_t at = 0;
    std::string base = md5_of(kKeyText + kKeyText + kKeyText);
    if (bytes.compare(0, 16, md5_of(kKeyText)) == 0) {
        log.identified = true;
        at = 16;
    }
    std::string key = base;
    unsigned sequence = 0;
    while (at + 2 <= bytes.size()) {
        size_t length =
            static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
        std::string cipher = bytes.substr(at + 2, length);
        at += 2 + length;
        // A record is a header when the base key opens it.
        std::string line_key = key;
        std::string digits = std::to_string((sequence + 1) % 65535);
        line_key.replace(0, digits.size(), digits);
        for (const std::string* candidate : {&base, &line_key}) {
            unsigned char* plain = nullptr;
            std::string phrase = candidate->substr(0, candidate->find('\0'));
            int got = cv_desdec(reinterpret_cast<const unsigned char*>(cipher.data()),
                                static_cast<int32_t>(cipher.size()), phrase.c_str(), &plain);
            if (got <= 0) continue;
            std::string text(reinterpret_cast<char*>(plain), static_cast<size_t>(got));
            cv_free(&plain);
            if (candidate == &base && text[0] == 'H') {
                key = base;
                sequence = 0;
            } else {
                key = line_key;
                ++sequence;
            }
            log.records.push_back(text);
            break;
        }
    }
    return log;
}

class EncLog : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    }
    vxtest::TempDir dir_;
    std::string file_ = dir_.file("debug.rpl");
};

TEST_F(EncLog, HeadersAndLinesUnderTheirKeys) {
    enc_log* log = cvg_allocate_handle(file_.c_str(), CVG_OM_CREATE);
    ASSERT_NE(log, nullptr);
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(cvg_printf(log, "line %d", i), 1);
    cvg_free_handle(log);
    log = cvg_allocate_handle(file_.c_str(), CVG_OM_APPEND);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(cvg_printf(log, "%s", "after"), 1);
    cvg_free_handle(log);

    Log read = read_log(file_);
    EXPECT_TRUE(read.identified);
    ASSERT_EQ(read.records.size(), 13u) << "two headers, eleven lines";
    std::string header = std::string("H1") + md5_of(kKeyText + kKeyText + kKeyText);
    EXPECT_EQ(read.records[0], header);
    EXPECT_EQ(read.records[1], std::string("Dline 1\0", 8));
    EXPECT_EQ(read.records[10], std::string("Dline 10\0", 9)) << "the tenth key begins \"10\"";
    EXPECT_EQ(read.records[11], header);
    EXPECT_EQ(read.records[12], std::string("Dafter\0", 7));
    EXPECT_EQ(vxtest::read_file(file_).find("line"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(stat(file_.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

TEST_F(EncLog, LongTextsAreCutAt1998Characters) {
    enc_log* log = cvg_allocate_handle(file_.c_str(), CVG_OM_APPEND);
    ASSERT_NE(log, nullptr);
    std::string whole(1998, 'w');
    ASSERT_EQ(cvg_printf(log, "%s", whole.c_str()), 1);
    ASSERT_EQ(cvg_printf(log, "%s", std::string(2500, 'x').c_str()), 1);
    cvg_free_handle(log);
    Log read = read_log(file_);
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[1], "D" + whole + std::string(1, '\0'));
    EXPECT_EQ(read.records[2], "D" + std::string(1998, 'x') + std::string(1, '\0'));
}

TEST_F(EncLog, OpenModes) {
    EXPECT_EQ(cvg_allocate_handle(file_.c_str(), 2), nullptr);
    EXPECT_EQ(cvg_allocate_handle(nullptr, CVG_OM_CREATE), nullptr);
    EXPECT_EQ(cvg_printf(nullptr, "x"), 0);
    enc_log* log = cvg_allocate_handle(file_.c_str(), CVG_OM_READONLY);
    ASSERT_NE(log, nullptr);
    cvg_free_handle(log);
    EXPECT_EQ(vxtest::read_file(file_), "") << "read-only writes nothing";
    vxtest::write_file(file_, "old contents");
    log = cvg_allocate_handle(file_.c_str(), CVG_OM_CREATE);
    ASSERT_NE(log, nullptr);
    cvg_free_handle(log);
    EXPECT_EQ(read_log(file_).records.size(), 1u) << "create starts afresh";
}

}  // namespace
