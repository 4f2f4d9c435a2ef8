// The report copies of the console's viewers: kept in a folder of the
// console's own, removed at its exit, and removed at a later start when a
// console left them (a crash), never when they are another account's or a
// running console's.
#include "shell/report_copies.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "keytables.h"
#include "shell/local_files.h"
#include "shell/thread_info.h"
#include "shell/thread_list.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

class ReportCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        const std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
        const char* temp = keytables_get_temp_dir();
        ASSERT_NE(temp, nullptr);
        fs::create_directories(temp);
        CString work;
        ASSERT_TRUE(GetConsoleWorkDirectory(work)) << err_get_error_msg();
        work_ = work.utf8_string();
    }
    void TearDown() override {
        RemoveOwnReportCopies();
        keytables_names_clean();
    }
    // A copy as the session receives it, in the console's work directory.
    std::string Received(const std::string& name) const {
        const std::string path = work_ + "/" + name;
        vxtest::write_file(path, "report text");
        return path;
    }
    // A console in a child: it keeps a copy and tells where, then ends as
    // `end` says (a crash: no exit of its own) or waits until it is killed.
    struct Console {
        pid_t pid = -1;
        std::string copy;
    };
    Console StartConsole(const std::string& name, bool waits) const {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        Console console;
        console.pid = fork();
        if (console.pid == 0) {
            close(ends[0]);
            const std::string kept =
                KeepReportCopy(CString::FromUTF8(Received(name))).utf8_string();
            if (write(ends[1], kept.data(), kept.size()) < 0) _exit(2);
            close(ends[1]);
            if (waits) pause();
            _exit(0);  // no exit of the console's: as after a crash
        }
        close(ends[1]);
        char block[4096];
        for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
            console.copy.append(block, static_cast<size_t>(got));
        close(ends[0]);
        if (!waits) waitpid(console.pid, nullptr, 0);
        return console;
    }

    vxtest::TempDir dir_;
    std::string work_;
};

TEST_F(ReportCopies, ACopyInTheWorkDirectoryIsTheConsolesUntilItsExit) {
    const std::string received = Received("cvm1A.tmp");
    const std::string kept = KeepReportCopy(CString::FromUTF8(received)).utf8_string();
    const std::string folder = OwnReportCopiesFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(folder));
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(work_));
    EXPECT_FALSE(fs::exists(received));
    EXPECT_EQ(vxtest::read_file(kept), "report text");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A copy received elsewhere is shown where it is.
    const std::string elsewhere = dir_.file("cvm2B.tmp");
    vxtest::write_file(elsewhere, "x");
    EXPECT_EQ(KeepReportCopy(CString::FromUTF8(elsewhere)).utf8_string(), elsewhere);

    RemoveOwnReportCopies();
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(ReportCopies, TheStartRemovesOnlyWhatAnEndedConsoleOfTheAccountLeft) {
    // This console's own, and another that still runs.
    const std::string mine =
        KeepReportCopy(CString::FromUTF8(Received("cvmMINE.tmp"))).utf8_string();
    Console running = StartConsole("cvmLIVE.tmp", true);
    ASSERT_TRUE(fs::exists(running.copy)) << running.copy;
    // One that crashed.
    Console crashed = StartConsole("cvmDEAD.tmp", false);
    ASSERT_TRUE(fs::exists(crashed.copy)) << crashed.copy;
    // Another account's folder, unheld, and a link named like a folder.
    const std::string others = work_ + "/reports-other";
    fs::create_directories(others);
    vxtest::write_file(others + "/.held", "");
    vxtest::write_file(others + "/cvmOTHER.tmp", "theirs");
    for (const std::string& path : {others + "/.held", others + "/cvmOTHER.tmp", others})
        ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    const std::string target = dir_.file("elsewhere");
    fs::create_directories(target);
    vxtest::write_file(target + "/.held", "");
    vxtest::write_file(target + "/kept.txt", "not the console's");
    fs::create_directory_symlink(target, work_ + "/reports-link");

    EXPECT_EQ(RemoveLeftReportCopies(work_), 1);
    EXPECT_FALSE(fs::exists(crashed.copy));
    EXPECT_FALSE(fs::exists(fs::path(crashed.copy).parent_path()));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(running.copy));
    EXPECT_TRUE(fs::exists(others + "/cvmOTHER.tmp"));
    EXPECT_TRUE(fs::exists(target + "/kept.txt"));
    EXPECT_TRUE(fs::is_symlink(work_ + "/reports-link"));

    // Once the running one has ended (killed), the next start removes its.
    kill(running.pid, SIGKILL);
    waitpid(running.pid, nullptr, 0);
    EXPECT_EQ(RemoveLeftReportCopies(work_), 1);
    EXPECT_FALSE(fs::exists(running.copy));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_EQ(RemoveLeftReportCopies(work_), 0);
    fs::remove_all(others);
}

// The console's process end removes the copies of the viewers left open,
// and its folder, without anyone calling for it.
TEST_F(ReportCopies, TheProcessEndRemovesTheCopiesOfViewersLeftOpen) {
    const std::string elsewhere = dir_.file("cvmLEFT.tmp");
    // The parent's viewer: a forked child's end leaves it alone.
    const std::string parents = dir_.file("cvmPARENT.tmp");
    vxtest::write_file(parents, "report text");
    auto parentRecord = std::make_shared<CThreadInfo>();
    parentRecord->kind = kThreadKindReport;
    parentRecord->fileToDelete = CString::FromUTF8(parents);
    ViewersLeftOpen().push_back(parentRecord);
    std::string kept;
    {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            const std::string copy =
                KeepReportCopy(CString::FromUTF8(Received("cvmEXIT.tmp"))).utf8_string();
            vxtest::write_file(elsewhere, "report text");
            for (const std::string& file : {copy, elsewhere}) {
                auto record = std::make_shared<CThreadInfo>();
                record->kind = kThreadKindReport;
                record->fileToDelete = CString::FromUTF8(file);
                ViewersLeftOpen().push_back(record);
            }
            if (write(ends[1], copy.data(), copy.size()) < 0) _exit(2);
            close(ends[1]);
            std::exit(0);
        }
        close(ends[1]);
        char block[4096];
        for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
            kept.append(block, static_cast<size_t>(got));
        close(ends[0]);
        waitpid(child, nullptr, 0);
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(fs::path(kept).parent_path()));
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(parents)) << "a child's end removed its parent's copy";
    std::erase(ViewersLeftOpen(), parentRecord);
    parentRecord.reset();
    EXPECT_FALSE(fs::exists(parents));
}

}  // namespace
