// The job credential: made from the id and password, read back only for
// the same id, under the phrase setting; damaged texts are refused with a
// reason that holds no secret.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Vantorix";

class JobCredential : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
    }

    static void set_phrase(const std::string& phrase) {
        ASSERT_EQ(new_reg_set_key_value(kKey, "JobCredKeyPhrase", REG_SZ, phrase.c_str(),
                                        static_cast<uint32_t>(phrase.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1)
            << err_get_error_msg();
    }

    static std::string make(const char* id, const char* password) {
        char* text = nullptr;
        EXPECT_EQ(keytables_make_job_credential(id, password, &text), 1) << err_get_error_msg();
        std::string credential = text != nullptr ? text : "";
        keytables_free(&text);
        return credential;
    }

    // The password, or "<refused: reason>".
    static std::string read(const std::string& credential, const char* id) {
        err_clear_error_stack();
        char* password = nullptr;
        if (!keytables_read_job_credential(credential.c_str(), id, &password)) {
            EXPECT_EQ(password, nullptr);
            return std::string("<refused: ") + err_get_error_msg() + ">";
        }
        std::string text = password;
        keytables_free(&password);
        return text;
    }

    // A credential as the scheduler has always written it, under the phrase.
    static std::string enciphered(const std::string& plain, const char* phrase) {
        unsigned char* cipher = nullptr;
        int size =
            cv_desenc(plain.c_str(), static_cast<int16_t>(plain.size() + 1), phrase, &cipher);
        std::string text(static_cast<size_t>(size) * 8 / 5 + 2, '\0');
        nl_EncodeBlock(text.data(), cipher, size);
        cv_free(&cipher);
        return text.c_str();
    }

    vxtest::TempDir dir_;
};

TEST_F(JobCredential, TheCredentialGivesBackThePasswordOfItsJob) {
    EXPECT_EQ(read(make("ctl_job17_1", "s3cret"), "ctl_job17_1"), "s3cret");
    EXPECT_EQ(read(make("ctl_job17_1", ""), "ctl_job17_1"), "") << "an owner without password";
    std::string spaced = "pass with spaces and \xc3\xa9";
    EXPECT_EQ(read(make("j", spaced.c_str()), "j"), spaced);
    EXPECT_EQ(read(enciphered("ctl_job17_1s3cret", "Kebrun"), "ctl_job17_1"), "s3cret")
        << "a credential of an earlier scheduler reads as before";
}

TEST_F(JobCredential, AnotherJobsCredentialIsRefused) {
    std::string credential = make("ctl_job17_1", "s3cret");
    for (const char* id : {"ctl_job18_1", "ctl_job17_10", "CTL_JOB17_1"}) {
        SCOPED_TRACE(id);
        std::string answer = read(credential, id);
        EXPECT_NE(answer.find("the job credential is not this job's"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("s3cret"), std::string::npos) << "no secret in the reason";
    }
}

TEST_F(JobCredential, ADamagedOrMissingCredentialIsRefused) {
    std::string good = make("ctl_job17_1", "s3cret");
    std::string flipped = good;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string text;
        const char* reason;  // nullptr: refused, whichever check sees it
    } cases[] = {
        {"outside the alphabet", good.substr(0, 4) + "!" + good.substr(5),
         "not in its enciphered form"},
        {"a character changed", flipped, nullptr},
        {"cut short", good.substr(0, good.size() - 6), "cannot decipher the job credential"},
        {"one character", "0", "not in its enciphered form"},
        {"empty", "", "the job credential is missing"},
        {"far too long", std::string(200000, 'A'), "the job credential is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = read(c.text, "ctl_job17_1");
        EXPECT_EQ(answer.rfind("<refused: ", 0), 0u) << answer;
        if (c.reason != nullptr) {
            EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
        }
    }
    char* password = nullptr;
    EXPECT_EQ(keytables_read_job_credential(nullptr, "ctl_job17_1", &password), 0);
    EXPECT_EQ(keytables_read_job_credential(good.c_str(), "", &password), 0)
        << "an empty id would match every credential";
    char* text = nullptr;
    EXPECT_EQ(keytables_make_job_credential("ctl_job17_1", std::string(40000, 'p').c_str(), &text),
              0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(JobCredential, ThePhraseSettingIsUsedWhenSet) {
    std::string under_default = make("ctl_job17_1", "s3cret");
    set_phrase("site phrase");
    std::string under_site = make("ctl_job17_1", "s3cret");
    EXPECT_NE(under_site, under_default);
    EXPECT_EQ(read(under_site, "ctl_job17_1"), "s3cret");
    EXPECT_EQ(read(enciphered("ctl_job17_1s3cret", "site phrase"), "ctl_job17_1"), "s3cret");
    EXPECT_NE(read(under_default, "ctl_job17_1").find("cannot decipher"), std::string::npos);
    set_phrase("");
    EXPECT_EQ(read(under_default, "ctl_job17_1"), "s3cret") << "an empty setting is the default";
}

}  // namespace
