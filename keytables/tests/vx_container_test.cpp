// Job containers: the container file and its job table, copies, renames,
// stray job files, and names that must stay inside their directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

class Containers : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }

    // A container of the given jobs written to disk.
    void make(const std::string& dir, const std::string& name, int jobs) {
        fs::create_directories(dir);
        container_handle* h = nullptr;
        ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), name.c_str()), 1) << error();
        for (int i = 0; i < jobs; ++i) {
            std::string base = "job" + std::to_string(i);
            ASSERT_EQ(add_container_job(h, base.c_str(), ("Job " + base).c_str(), "desc", i % 2),
                      1);
            vxtest::write_file(dir + "/" + base + ".cf", "[Job]\n");
        }
        ASSERT_EQ(set_container_job_names(h), 1) << error();
        ASSERT_EQ(set_container_description(h, "the jobs"), 1);
        ASSERT_EQ(close_container_file(h), 1) << error();
        container_free_handle(h);
    }

    static std::string error() { return err_get_error_msg(); }
    std::string path(const std::string& name) const { return dir_.file(name); }

    vxtest::TempDir dir_;
};

TEST_F(Containers, ANewContainerIsEmptyAndOpenAndWritesNothingUnchanged) {
    std::string dir = path("a/b/C1");
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), "C1"), 1) << error();
    EXPECT_EQ(get_container_number_of_jobs(h), 0);
    ASSERT_EQ(close_container_file(h), 1) << error();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(dir + "/C1.mcf"));
    container_free_handle(h);
}

TEST_F(Containers, JobTableRoundTripsThroughTheFile) {
    std::string dir = path("C2");
    make(dir, "C2", 3);
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), "C2"), 1) << error();
    ASSERT_EQ(get_container_number_of_jobs(h), 3);
    container_job* job = nullptr;
    ASSERT_EQ(get_container_job_data(h, 1, &job), 1);
    EXPECT_STREQ(job->file_name, "job1");
    EXPECT_STREQ(job->job_name, "Job job1");
    EXPECT_EQ(job->job_type, 1);
    EXPECT_EQ(container_get_job(h, 3), nullptr);
    char* description = nullptr;
    ASSERT_EQ(get_container_description(h, &description), 1);
    EXPECT_STREQ(description, "the jobs");

    ASSERT_EQ(remove_container_job(h, 1), 1);
    ASSERT_EQ(container_arrange_job_table(h), 1);
    EXPECT_EQ(get_container_number_of_jobs(h), 2);
    EXPECT_STREQ(container_get_job(h, 1), "job2");
    container_free_handle(h);
}

TEST_F(Containers, OnlyTheExactTextTrueIsAnUpload) {
    std::string dir = path("C3");
    fs::create_directories(dir);
    std::ofstream(dir + "/C3.mcf") << "[Jobs]\nJob files=_ml_1\na\nb\nc\n_ml_1\n"
                                   << "Job types=_ml_2\nTRUE\ntrue\nyes\n_ml_2\n";
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), "C3"), 1) << error();
    ASSERT_EQ(get_container_number_of_jobs(h), 3);
    int types[3];
    for (int i = 0; i < 3; ++i) {
        container_job* job = nullptr;
        get_container_job_data(h, i, &job);
        types[i] = job->job_type;
    }
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[1], 0);
    EXPECT_EQ(types[2], 0);
    container_free_handle(h);
}

TEST_F(Containers, AThousandJobsAtMost) {
    std::string dir = path("Full");
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), "Full"), 1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(add_container_job(h, ("j" + std::to_string(i)).c_str(), "n", "d", 0), 1);
    err_clear_error_stack();
    EXPECT_EQ(add_container_job(h, "j1000", "n", "d", 0), 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(get_container_number_of_jobs(h), 1000);
    ASSERT_EQ(set_container_job_names(h), 1);
    ASSERT_EQ(close_container_file(h), 1) << error();
    container_free_handle(h);

    // A file listing more than the table holds is refused, not cut.
    std::ofstream out(dir + "/Full.mcf", std::ios::app);
    out.close();
    std::string text = vxtest::read_file(dir + "/Full.mcf");
    size_t at = text.find("j999\r\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "extra\r\n");
    vxtest::write_file(dir + "/Full.mcf", text);
    h = nullptr;
    EXPECT_EQ(container_allocate_handle(&h, dir.c_str(), "Full"), 0);
    EXPECT_NE(error().find("more than 1000 job files"), std::string::npos) << error();
    container_free_handle(h);
}

TEST_F(Containers, RenameAndCopyGiveTheNewDirectorysNameToTheContainer) {
    make(path("A"), "A", 2);
    ASSERT_EQ(container_rename(path("A").c_str(), path("B").c_str()), 1) << error();
    EXPECT_FALSE(fs::exists(path("A")));
    EXPECT_TRUE(fs::exists(path("B/B.mcf")));
    EXPECT_FALSE(fs::exists(path("B/A.mcf")));
    EXPECT_TRUE(fs::exists(path("B/job0.cf")));
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, path("B").c_str(), "B"), 1);
    EXPECT_NE(vxtest::read_file(path("B/B.mcf")).find("Container name=B"), std::string::npos);
    container_free_handle(h);

    vxtest::write_file(path("secret"), "outside");
    fs::create_symlink(path("secret"), path("B/link.cf"));
    ASSERT_EQ(container_copy(path("B").c_str(), path("C").c_str()), 1) << error();
    EXPECT_TRUE(fs::exists(path("C/C.mcf")));
    EXPECT_TRUE(fs::exists(path("C/job1.cf")));
    EXPECT_FALSE(fs::exists(path("C/link.cf"))) << "a link is not followed into the copy";
}

TEST_F(Containers, StrayJobFilesGoButNothingElse) {
    std::string dir = path("S");
    make(dir, "S", 2);
    vxtest::write_file(dir + "/stray.cf", "[Job]\n");
    vxtest::write_file(path("keep-me"), "outside");
    fs::create_symlink(path("keep-me"), dir + "/pointer.cf");
    fs::create_directories(dir + "/subdir");
    container_handle* h = nullptr;
    ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), "S"), 1);
    ASSERT_EQ(container_job_files_remove(h), 1) << error();
    container_free_handle(h);
    EXPECT_FALSE(fs::exists(dir + "/stray.cf"));
    EXPECT_TRUE(fs::exists(dir + "/job0.cf"));
    EXPECT_TRUE(fs::exists(dir + "/S.mcf"));
    EXPECT_TRUE(fs::is_symlink(dir + "/pointer.cf"));
    EXPECT_TRUE(fs::is_directory(dir + "/subdir"));
    EXPECT_EQ(vxtest::read_file(path("keep-me")), "outside");
}

TEST_F(Containers, NamesThatWouldLeaveTheDirectoryAreRefused) {
    container_handle* h = nullptr;
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(container_allocate_handle(&h, path("X").c_str(), name), 0) << name;
        EXPECT_NE(error().find("container_name"), std::string::npos) << error();
        container_free_handle(h);
        h = nullptr;
    }
    ASSERT_EQ(container_allocate_handle(&h, path("X").c_str(), "X"), 1);
    EXPECT_EQ(add_container_job(h, "../escape", "n", "d", 0), 0);
    EXPECT_EQ(create_container_job_filename(h, "../escape"), nullptr);
    container_free_handle(h);

    fs::create_directories(path("Y"));
    std::ofstream(path("Y/Y.mcf")) << "[Jobs]\nJob files=_ml_1\n../../etc/passwd\n_ml_1\n";
    EXPECT_EQ(container_allocate_handle(&h, path("Y").c_str(), "Y"), 0);
    container_free_handle(h);
}

TEST_F(Containers, EachHandleKeepsItsOwnPaths) {
    container_handle* first = nullptr;
    container_handle* second = nullptr;
    ASSERT_EQ(container_allocate_handle(&first, "/d1", "one"), 1);
    ASSERT_EQ(container_allocate_handle(&second, "/d2", "two"), 1);
    const char* one = get_container_filename(first);
    const char* two = get_container_filename(second);
    EXPECT_STREQ(one, "/d1/one.mcf");
    EXPECT_STREQ(two, "/d2/two.mcf");
    EXPECT_STREQ(create_container_job_filename(first, "j"), "/d1/j.cf");
    EXPECT_STREQ(one, "/d1/one.mcf") << "another path call does not overwrite it";
    container_free_handle(first);
    container_free_handle(second);
}

}  // namespace
