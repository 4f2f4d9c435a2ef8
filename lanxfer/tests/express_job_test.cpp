// A job's transfer on the express engine, as a job run does it: the job
// engine's express streams run the real lanxfer client, whose sessions the
// real connection server (plain, in-process on loopback) hands to lanxfer's
// server mode.
#include <keytables.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "file_list.h"
#include "gmock/gmock.h"
#include "hub_test.h"
#include "transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

// The fixture puts both ends of the transfer on this machine: source_ and target_ lie under the
// same job root and the remote node is the loopback address. The tests can therefore read what
// arrived straight from target_ instead of asking the server.
class ExpressJob : public jobtest::TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        install_ = std::make_unique<hubtest::Installation>();
        server_ = std::make_unique<hubtest::Server>();
        keytables_names_clean();
        // The job engine and the connection server find lanxfer alike.
        const char* image = keytables_get_express_image_name();
        // A null name would be undefined behaviour in the path made from it below. A failed ASSERT
        // here leaves SetUp, and the test body is then not run.
        ASSERT_NE(image, nullptr);
        fs::create_directories(fs::path(image).parent_path());
        // create_symlink throws when the name is already taken, so the image path has to be free
        // at each SetUp.
        fs::create_symlink(LANXFER_PROGRAM, image);
        source_ = job_.root() + "/source";
        target_ = job_.root() + "/target";
        fs::create_directories(source_ + "/sub");
        fs::create_directories(target_);
        fs::create_directories(job_.root() + "/satellite_job/temp");
        job_.set_bool(jcf::kUseExpressTransfer, true);
        job_.set_bool(jcf::kUseSSL, false);
        job_.set_text(jcf::kRemoteNode, "127.0.0.1");
        job_.set_bool(jcf::kUseAlternatePorts, true);
        // The port is known only from the server made above, so the server has to exist before the
        // job's settings are written.
        job_.set_int(jcf::kSatelliteInfoPort, server_->port());
        job_.set_text(jcf::kUserName, "root");
        job_.set_text(jcf::kPassword, "");
        job_.set_text(jcf::kDomain, "");
        job_.set_text(jcf::kSourceDir, source_);
        job_.set_text(jcf::kTargetDir, target_);
        job_.set_text(jcf::kRemoteDir, job_.root() + "/satellite_job");
        job_.set_int(jcf::kMultiStreamsActualNumber, 1);
        job_.set_bool(jcf::kDebug, true);
        // The settings are saved and read back before the engine gets job_.job(). A test that
        // changes a setting later has to repeat this pair before its transfer.
        job_.save();
        job_.reload();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        ASSERT_EQ(core_report_init(), 1);
        ASSERT_EQ(core_debug_init(job_.job()), 1);
    }

    // Declared before server_ and so destroyed after it, as members go in reverse order: the
    // server never outlives its installation.
    std::unique_ptr<hubtest::Installation> install_;
    std::unique_ptr<hubtest::Server> server_;
    std::string source_, target_;
};

TEST_F(ExpressJob, TheListArrivesThroughTheHandedSessions) {
    vxtest::write_file(source_ + "/a.txt", "alpha");
    vxtest::write_file(source_ + "/sub/b.bin", std::string(200000, 'b'));
    // The list holds full source paths, one to a line. The part after source_ is kept below
    // target_, and SetUp makes no "sub" folder there, so the transfer has to make it for b.bin.
    job_.write("source_transfer.rpl", source_ + "/a.txt\n" + source_ + "/sub/b.bin\n");
    ASSERT_EQ(
        upload_from_list(job_.job(), "source_transfer.rpl", source_.c_str(), target_.c_str(), 1, 2),
        1)
        << err_get_error_msg() << job_.read("transfer.log");
    EXPECT_EQ(vxtest::read_file(target_ + "/a.txt"), "alpha");
    EXPECT_EQ(vxtest::read_file(target_ + "/sub/b.bin"), std::string(200000, 'b'));
    // An ack line is the file's size in bytes, a space and its source path, in the list's order
    // here: "alpha" gives 5.
    EXPECT_EQ(job_.read("express_ack.rpl"),
              "5 " + source_ + "/a.txt\n200000 " + source_ + "/sub/b.bin\n");
}

// The file-list exit tools read the express report as they read any
// transfer log: one line per file sent, none for a file that failed.
TEST_F(ExpressJob, TheFileListToolsReadTheReport) {
    vxtest::write_file(source_ + "/a.txt", "alpha");
    vxtest::write_file(source_ + "/sub/b.bin", std::string(1000, 'b'));
    job_.write("source_transfer.rpl",
               source_ + "/a.txt\n" + source_ + "/gone.txt\n" + source_ + "/sub/b.bin\n");
    job_.set_bool(jcf::kAbortTransferOnError, false);
    job_.save();
    job_.reload();
    // The result is not checked. That b.bin, the last name in the list, arrives shows that the run
    // went on past gone.txt.
    upload_from_list(job_.job(), "source_transfer.rpl", source_.c_str(), target_.c_str(), 1, 2);
    std::string report = job_.read("transfer.log");
    ASSERT_EQ(vxtest::read_file(target_ + "/sub/b.bin"), std::string(1000, 'b')) << report;
    EXPECT_THAT(report, ::testing::HasSubstr("gone.txt>: cannot find"));
    // The fields follow the template "%n|%d|%z|%s" below: node, target path, size, source path.
    // The full and the simple form must both give this same text.
    std::string expected = "127.0.0.1|" + target_ + "/a.txt|5|" + source_ + "/a.txt\n" +
                           "127.0.0.1|" + target_ + "/sub/b.bin|1000|" + source_ + "/sub/b.bin\n";
    for (bool full : {true, false}) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        logdigest::FileTemplate form = logdigest::parse_template("%n|%d|%z|%s\n");
        logdigest::ListOptions options;
        options.full = full;
        logdigest::ListWriter writer(out, form, options);
        for (const std::string& log : logdigest::transfer_logs(job_.dir()))
            EXPECT_TRUE(writer.add_log(log));
        writer.finish();
        // The stream's buffer and size are dependable only after a flush or close, so the writer
        // finishes first, then the stream is closed, and only then is the text compared. The
        // buffer is the caller's to free, once for each round.
        fclose(out);
        EXPECT_EQ(std::string(buffer, size), expected) << (full ? "full" : "simple") << "\n"
                                                       << report;
        free(buffer);
    }
}

// The job's bandwidth limit, value and unit, reaches the express engine;
// with no style set the job has none.
TEST_F(ExpressJob, TheJobsBandwidthLimitReachesTheEngine) {
    vxtest::write_file(source_ + "/a.txt", "alpha");
    job_.write("source_transfer.rpl", source_ + "/a.txt\n");
    struct Case {
        int32_t style;
        // Style 1 with "64" and "KB" gives 64 * 1024 = 65536 bytes a second. A null text means
        // that the log must not mention a limit at all.
        const char* expected;
    } cases[] = {{1, "Bandwidth limit <64KB>: 65536 bytes a second"}, {0, nullptr}};
    for (const Case& c : cases) {
        job_.set_int(jcf::kBandWidthStyle, c.style);
        // Value and unit are set in both rounds, so the second one shows that style 0 alone turns
        // the limit off.
        job_.set_text(jcf::kBandWidth, "64");
        job_.set_text(jcf::kBandWidthExtention, "KB");
        job_.save();
        job_.reload();
        // Both rounds share one job directory. A limit line left in the log from the first would
        // fail the second round's check, and a.txt left in the ack list would count as already
        // sent. Removing a file that is not there is no error, so the first round passes here too.
        fs::remove(job_.path("transfer.log"));
        fs::remove(job_.path("express_ack.rpl"));
        ASSERT_EQ(upload_from_list(job_.job(), "source_transfer.rpl", source_.c_str(),
                                   target_.c_str(), 1, 2),
                  1)
            << job_.read("transfer.log");
        if (c.expected)
            EXPECT_THAT(job_.read("transfer.log"), ::testing::HasSubstr(c.expected));
        else
            EXPECT_THAT(job_.read("transfer.log"),
                        ::testing::Not(::testing::HasSubstr("Bandwidth limit")));
    }
}

}  // namespace
