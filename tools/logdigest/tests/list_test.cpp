#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "actions.h"
#include "baselib.h"
#include "file_list.h"
#include "file_template.h"
#include "test_env.h"

namespace logdigest {
namespace {

// One standard upload: size, copy, end time, and the next line that lets
// the file's list line out.
const char kUpload[] =
    "12:00:00 Starting transfer\n"
    "File size : 1234 bytes\n"
    "ZLANE-S-FILE_COPIED, file '/src/a.txt', Zephlaned to file '\\\\node1\\dst\\a.txt'\n"
    "Transfer ended at : Fri Dec 18 00:56:46 2026  \n"
    "\n"
    "12:00:01 next\n";

class ListTest : public ::testing::Test {
  protected:
    // The list made from the logs with the template text.
    std::string list(const std::vector<std::string>& logs, const std::string& form_text,
                     ListOptions options = ListOptions()) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        FileTemplate form = parse_template(form_text);
        ListWriter writer(out, form, options);
        int n = 0;
        for (const std::string& text : logs) {
            std::string path = dir_.file("log" + std::to_string(++n));
            vxtest::write_file(path, text);
            EXPECT_TRUE(writer.add_log(path));
        }
        writer.finish();
        fclose(out);
        std::string result(buffer, size);
        free(buffer);
        return result;
    }

    vxtest::TempDir dir_;
};

TEST_F(ListTest, LogsOfEachKindGiveOneLinePerTransferredFile) {
    struct Case {
        const char* name;
        std::string log;
        const char* expected;
    } cases[] = {
        {"standard upload", kUpload, "node1|dst\\a.txt|1234|2026-12-18 00:56:46|/src/a.txt\n"},
        {"a log ending right after the end time", std::string(kUpload, sizeof kUpload - 17), ""},
        {"download",
         "File size : 7\n"
         "ZLANE-S-FILE_COPIED, file '\\\\far\\data\\b.txt', Zephlaned to file '/local/b.txt'\n"
         "Transfer ended at : Mon Jan  5 01:02:03 2026\nx\n",
         "far|/local/b.txt|7|2026-01-05 01:02:03|data\\b.txt\n"},
        {"temporary output renamed into place",
         "Temporary output\nFile size : 9\n"
         "ZLANE-S-FILE_COPIED, file '/s', Zephlaned to file '\\\\n\\tmp\\x.tmp'\n"
         "Transfer ended at : Tue Feb  3 04:05:06 2026\n"
         "ZLANE-I-RENAME, renamed to 'final.txt'\nnext\n",
         "n|final.txt|9|2026-02-03 04:05:06|/s\n"},
        {"temporary output dropped",
         "Temporary output\nFile size : 9\n"
         "ZLANE-S-FILE_COPIED, file '/s', Zephlaned to file '\\\\n\\tmp\\x.tmp'\n"
         "Transfer ended at : Tue Feb  3 04:05:06 2026\nSource File name : gone\nnext\n",
         ""},
        {"express, the node kept for the second file",
         "12:00:00 LAN transfer to node <lan1>\n"
         "Source File name : /a\nTarget File name : /b\nFile size : 5\n"
         "Transfer ended at : Wed Mar  4 05:06:07 2026\nnext\n"
         "Source File name : /c\nTarget File name : /d\nFile size : 6\n"
         "Transfer ended at : Wed Mar  4 05:06:08 2026\nnext\n",
         "lan1|/b|5|2026-03-04 05:06:07|/a\nlan1|/d|6|2026-03-04 05:06:08|/c\n"},
        {"multicast",
         "12:00:00 Going to transfer data using multicast\n"
         "Source File name : /m\nFile size : 3\nTransfer ended at : Thu Apr  2 00:00:01 2026\n"
         "next\n",
         "||3|2026-04-02 00:00:01|/m\n"},
        {"fountain, a failed file dropped",
         "12:00:00 Going to transfer using Fountain Engine\n"
         "Source File name : /f1\nTransfer failed with error 5\n"
         "Source File name : /f2\nTarget File name : /t2\nFile size : 4\nnext\n",
         "|/t2|4||/f2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(list({c.log}, "%n|%d|%z|%q|%s"), c.expected) << c.name;
}

TEST_F(ListTest, VariablesTheTemplateAndQuotingForTheShell) {
    ListOptions options;
    options.computer = "ctl";
    options.job_name = "nightly";
    EXPECT_EQ(list({kUpload}, "%% %x %c %j %t", options),
              "% %x ctl nightly Fri Dec 18 00:56:46 2026\n");
    options.shell_quoted = true;
    std::string quoted = std::string(kUpload);
    quoted.replace(quoted.find("/src/a.txt"), 10, "/src/it's $(id).txt");
    EXPECT_EQ(list({quoted}, "cp %s /x", options), "cp '/src/it'\\''s $(id).txt' /x\n");
    options.full = false;
    EXPECT_EQ(list({kUpload}, "%j|%c", options), "%j|'ctl'\n") << "no %j in the simple command";
}

TEST_F(ListTest, TheHeaderIsWrittenOnceAndEachLogGetsItsBlock) {
    std::string form = "HEADER\nFiles moved:\nBODY\n- %d\nFOOTER\nend\n";
    EXPECT_EQ(list({kUpload, kUpload}, form),
              "Files moved:\n\n- dst\\a.txt\n\n- dst\\a.txt\n\nend\n");
}

TEST_F(ListTest, TemplatesAreReadWhereKeywordsAreExpected) {
    struct Case {
        const char* text;
        std::vector<std::string> header;
        const char* body;
        std::vector<std::string> footer;
    } cases[] = {
        {"just %d\nsecond line ignored\n", {}, "just %d", {}},
        {"HEADER\nh1\nh2\nBODY\nb %d\nFOOTER\nf1\nBODY\n", {"h1", "h2"}, "b %d", {"f1", "BODY"}},
        {"BODY\nb\nnot a footer\nFOOTER\nf\n", {}, "b", {}},
        {"FOOTER\nf\nBODY\nb\n", {}, kDefaultBody, {"f", "BODY", "b"}},
        {"HEADER\nonly a header\n", {"only a header"}, kDefaultBody, {}},
        {"HEADER\nh\nFOOTER\nf\n", {"h"}, kDefaultBody, {"f"}},
        {"BODY\n", {}, kDefaultBody, {}},
        {"", {}, kDefaultBody, {}},
        {"BODY\r\nCRLF %d\r\n", {}, "CRLF %d", {}},
    };
    for (const Case& c : cases) {
        FileTemplate form = parse_template(c.text);
        EXPECT_EQ(form.header, c.header) << c.text;
        EXPECT_EQ(form.body, c.body) << c.text;
        EXPECT_EQ(form.footer, c.footer) << c.text;
    }
}

TEST_F(ListTest, NumberedLogsAreReadInTurnUpToTheFirstGap) {
    for (const char* name : {"001_transfer.log", "002_transfer.log", "004_transfer.log"})
        vxtest::write_file(dir_.file(name), "");
    std::vector<std::string> logs = transfer_logs(dir_.path());
    EXPECT_EQ(logs, (std::vector<std::string>{dir_.file("001_transfer.log"),
                                              dir_.file("002_transfer.log")}));
    vxtest::write_file(dir_.file("transfer.log"), "");
    EXPECT_EQ(transfer_logs(dir_.path()), std::vector<std::string>{dir_.file("transfer.log")});
}

TEST_F(ListTest, AListFileIsNeverReachedThroughALink) {
    std::string target = dir_.file("elsewhere");
    vxtest::write_file(target, "keep");
    std::filesystem::create_symlink(target, dir_.file("transfer_1.log"));
    EXPECT_EQ(open_list_file(dir_.file("transfer_1.log"), 0600), nullptr);
    EXPECT_EQ(vxtest::read_file(target), "keep");
    vxtest::write_file(dir_.file("transfer_2.log"), "old content");
    FILE* reused = open_list_file(dir_.file("transfer_2.log"), 0700);
    ASSERT_NE(reused, nullptr);
    fclose(reused);
    EXPECT_EQ(vxtest::read_file(dir_.file("transfer_2.log")), "");
    EXPECT_EQ(std::filesystem::status(dir_.file("transfer_2.log")).permissions(),
              std::filesystem::perms::owner_all);
}

TEST_F(ListTest, AListStillRunningAfterTheWaitIsStoppedAndFails) {
    gf_init();
    vxtest::write_file(dir_.file("quick.bat"), "echo done > quick.out\n");
    EXPECT_TRUE(execute_list(dir_.file("quick.bat"), dir_.path(), 10));
    EXPECT_EQ(vxtest::read_file(dir_.file("quick.out")), "done\n");
    vxtest::write_file(dir_.file("slow.bat"), "sleep 30\necho late > slow.out\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(execute_list(dir_.file("slow.bat"), dir_.path(), 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("slow.out")));
}

}  // namespace
}  // namespace logdigest
