#include <gtest/gtest.h>

#include <string>

#include "mail_message.h"
#include "smtp_send.h"

namespace notifier {
namespace {

TEST(Subject, TokensAreReplacedWhereTheyStand) {
    struct Case {
        const char* subject;
        const char* id;
        const char* status;
        const char* expected;
    } cases[] = {
        {"Job $job_id ended $status", "J7", "SUCCESS", "Job J7 ended SUCCESS"},
        {"Job $job_id ended $status, see the log", "J7", "ERROR",
         "Job J7 ended ERROR, see the log"},
        {"$status before $job_id", "J7", "ERROR", "$status before J7"},
        {"No id, $status stays", "J7", "ERROR", "No id, $status stays"},
        {"Job $job_id ended $status", nullptr, "ERROR", "Job $job_id ended $status"},
        {"Job $job_id ended $status", "J7", nullptr, "Job J7 ended $status"},
        {"$job_id $job_id $status $status", "1", "ok", "1 $job_id ok $status"},
        {"", "J7", "ok", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substitute_subject(c.subject, c.id, c.status), c.expected) << c.subject;
}

TEST(Subject, ALongResultIsCutAt511Characters) {
    std::string id(600, 'x');
    std::string subject = substitute_subject("Job $job_id", id.c_str(), "ok");
    EXPECT_EQ(subject.size(), 511u);
    EXPECT_EQ(subject.substr(0, 5), "Job x");
}

TEST(Addresses, BracketsAreAddedOnlyWhereMissing) {
    EXPECT_EQ(bracketed("a@x"), "<a@x>");
    EXPECT_EQ(bracketed("<a@x>"), "<a@x>");
    EXPECT_EQ(smtp_url("mail.example"), "smtp://mail.example");
    EXPECT_EQ(smtp_url("mail.example:2525"), "smtp://mail.example:2525");
    EXPECT_EQ(smtp_url("smtps://mail.example"), "smtps://mail.example");
}

TEST(Attachments, ImagesAreTypedByExtension) {
    EXPECT_STREQ(attachment_type("/a/b.GIF"), "image/gif");
    EXPECT_STREQ(attachment_type("b.bmp"), "image/bmp");
    EXPECT_STREQ(attachment_type("b.tif"), "image/tiff");
    EXPECT_STREQ(attachment_type("b.jpg"), "image/jpeg");
    EXPECT_STREQ(attachment_type("report.log"), "application/octet-stream");
    EXPECT_STREQ(attachment_type(".jpg.txt"), "application/octet-stream");
}

}  // namespace
}  // namespace notifier
