// The recorder as the job engine runs it: a parameter file, the picture
// lists in its working directory, a target tree; then its exit file, its
// stats file and the packed originals, unpacked again.
#include "recorder.h"

#include <baselib.h>
#include <gtest/gtest.h>
#include <keytables.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "recordings.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, so a comparison with "" does not tell an
// empty file from an absent one.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Missing parent directories are made first, so a test can name a nested path directly. The
// unnamed stream closes at the end of its statement, which puts the text in place before a program
// started next reads it.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Each test gets its own temporary tree with a job directory and a seeded target. The directory
// for recordings is only named, not created, so a test can tell whether the recorder made it.
class Recorder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vx-recorder-XXXXXX";
        // A fatal failure in SetUp skips the test body, so no test works with an empty root_.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        work_ = root_ / "job";
        target_ = root_ / "target";
        records_ = root_ / "records";
        fs::create_directories(work_);
        write_file(target_ / "keep.txt", "old contents");
        write_file(target_ / "sub dir/gone.bin", std::string(70000, 'x'));
        write_file(target_ / "later.txt", "deleted after");
        fs::create_directories(target_ / "a dir");
        // The link's target is relative and leads to keep.txt, a regular file. A check that
        // follows links would take "link" for a file; the tests below expect it to be treated as a
        // link.
        fs::create_symlink("keep.txt", target_ / "link");
    }
    void TearDown() override { fs::remove_all(root_); }

    // recorder_parms.rpl as the engine writes it.
    std::string parameters(int version, const std::string& recording_dir,
                           const std::string& unique_dir = "ctl_sat_job1_100", int type = 0) {
        conf_handle* file = nullptr;
        std::string path = (work_ / "recorder_parms.rpl").string();
        // The chain stops at the first call that fails. It is an EXPECT because an ASSERT needs a
        // function that returns void; the path is returned either way.
        EXPECT_TRUE(conf_allocate_handle(&file) &&
                    conf_set_table(file, GetRolbckRecTable(), GetRolbckRecNum()) &&
                    conf_set_int_field_by_const(file, 1, version) &&
                    conf_set_string_field_by_const(file, 2, work_.c_str()) &&
                    conf_set_string_field_by_const(file, 3, recording_dir.c_str()) &&
                    conf_set_string_field_by_const(file, 4, "job1") &&
                    conf_set_string_field_by_const(file, 13, target_.c_str()) &&
                    conf_set_int_field_by_const(file, 16, type) &&
                    conf_set_string_field_by_const(file, 17, unique_dir.c_str()) &&
                    conf_write(file, path.c_str()));
        conf_free_handle(&file);
        return path;
    }

    // The single quotes keep a path with blanks as one argument. The result is the program's own
    // exit status, or -1 when it was ended by a signal or no shell could be started.
    int run(const std::string& parameters_path) {
        std::string command = std::string(CHANGELOGGER) + " '" + parameters_path + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the result the recorder leaves for the engine, which is not its process status: in
    // these tests a success is 1 here with status 0, a refusal 2 here with status 1. The result
    // stays -1 when the file cannot be read.
    int exit_code() const {
        conf_handle* file = nullptr;
        int32_t code = -1;
        const cf_key_def rows[] = {
            {1, "Exit Info", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
            {2, "Exit Code", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
        };
        if (conf_allocate_handle(&file) && conf_set_table(file, rows, 2) &&
            conf_read_file_to_handle(file, (work_ / rollback::kExitFile).c_str()))
            conf_get_int_field_by_const(file, 2, &code);
        conf_free_handle(&file);
        return code;
    }

    // Reads one number of the stats file through the pack's own key table, so the PACK_ constants
    // serve as keys. As in exit_code(), -1 is left when the file cannot be read.
    int32_t stats_int(int32_t key) const {
        conf_handle* file = nullptr;
        int32_t value = -1;
        if (conf_allocate_handle(&file) &&
            conf_set_table(file, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
            conf_read_file_to_handle(file, (work_ / rollback::kStatsFile).c_str()))
            conf_get_int_field_by_const(file, key, &value);
        conf_free_handle(&file);
        return value;
    }

    fs::path root_, work_, target_, records_;
};

TEST_F(Recorder, ChoosesTheReplacedAndDeletedFilesThatExist) {
    // Of these lines only the first is taken. The others are a new file, a directory, a link, a
    // name that climbs out, an absolute name, a name with a "./" part and an action other than R.
    write_file(work_ / "source_action.rpl",
               "R F 12 keep.txt\nT F 3 new.txt\nR D 0 a dir\nR F 4 link\nR F 1 ../outside\n"
               "R F 1 /etc/passwd\nR F 1 ./keep.txt\nM F 1 later.txt\n");
    // later.txt is chosen through its A line here, not through the M line above. keep.txt comes up
    // a second time and is still expected once, at its first place; "missing" has no file in the
    // target.
    write_file(work_ / "target_action.rpl",
               "B F 70000 sub dir/gone.bin\nA F 13 later.txt\nA F 12 keep.txt\nA F 5 missing\n"
               "B D 0 a dir\n");
    EXPECT_EQ(rollback::files_to_record(work_, target_),
              (std::vector<std::string>{"keep.txt", "sub dir/gone.bin", "later.txt"}));
}

// A backslash is a byte of a name and blanks at a name's ends are its own:
// such names are recorded as they stand, the additions too.
TEST_F(Recorder, TakesNamesWithBackslashesAndEdgeBlanksAsTheyStand) {
    // Only "/" separates the parts of a name, so "x\..\y" and "..\x" are single names that do not
    // climb. One blank ends the size field and what follows belongs to the name: the name of three
    // blanks gives "R F 3" and four blanks. "\xff" is no valid UTF-8.
    const std::vector<std::string> names = {"a\\b",    "c:\\x",    " ",     "   ", " . ",
                                            "d\\/in ", "x\\..\\y", "..\\x", "\xff"};
    std::string replaced;
    for (const std::string& name : names) {
        write_file(target_ / name, "old");
        replaced += "R F 3 " + name + "\n";
    }
    write_file(work_ / "source_action.rpl", replaced + "T F 1 new \\ name/ x \n");
    write_file(work_ / "target_action.rpl", "");
    EXPECT_EQ(rollback::files_to_record(work_, target_), names);
    EXPECT_EQ(rollback::files_to_add(work_, target_), std::vector<std::string>{"new \\ name/ x "});
    EXPECT_EQ(rollback::directories_to_create(work_, target_),
              std::vector<std::string>{"new \\ name"});
}

// The names a run creates where the target holds nothing: the files and
// links it transfers anew, not what is there already in any form.
TEST_F(Recorder, ChoosesTheFilesTheRunAdds) {
    // "new dir" is a directory and left to directories_to_create. keep.txt, "a dir" and "link" are
    // already there, while nothing is at keep.txt/under although keep.txt is a file. new.txt is
    // listed twice and expected once.
    write_file(work_ / "source_action.rpl",
               "T F 3 new.txt\nT L 0 new link\nT D 0 new dir\nT F 1 new dir/f.txt\n"
               "T F 1 keep.txt\nT F 1 a dir\nT F 1 link\nT F 1 keep.txt/under\nR F 1 other.txt\n"
               "T F 1 ../outside\nT F 1 /etc/new\nT F 1 new.txt\nA F 1 gone.txt\n");
    write_file(work_ / "target_action.rpl", "B F 70000 sub dir/gone.bin\n");
    EXPECT_EQ(rollback::files_to_add(work_, target_),
              (std::vector<std::string>{"new.txt", "new link", "new dir/f.txt", "keep.txt/under"}));
}

// The directories a run creates: the new ones the list names and those made
// on the way to what it adds, parents first; none the target holds already.
TEST_F(Recorder, ChoosesTheDirectoriesTheRunCreates) {
    // deep/er/f.txt needs "deep" and then "deep/er", so the later line for "deep" adds nothing.
    // "sub dir" exists, which leaves "sub dir/x" from the link's path. keep.txt/under adds none,
    // as keep.txt is there already.
    write_file(work_ / "source_action.rpl",
               "T D 0 new dir\nT F 1 new dir/f.txt\nT F 1 deep/er/f.txt\nT L 0 sub dir/x/link\n"
               "T D 0 a dir\nT D 0 a dir/inner\nT F 1 keep.txt/under\nT D 0 ../outside\n"
               "R D 0 replaced\nT D 0 deep\n");
    EXPECT_EQ(rollback::directories_to_create(work_, target_),
              (std::vector<std::string>{"new dir", "deep", "deep/er", "sub dir/x", "a dir/inner"}));
}

TEST_F(Recorder, PacksTheOriginalsIntoAnInstanceOfTheRunsDirectory) {
    write_file(work_ / "source_action.rpl", "R F 12 keep.txt\nT F 3 new.txt\n");
    write_file(work_ / "target_action.rpl", "B F 70000 sub dir/gone.bin\n");
    // Job type 2 places the instance in a directory named after the job id, below the run's
    // directory: ctl_sat_job1_100/job1/1.
    ASSERT_EQ(run(parameters(1, records_.string(), "ctl_sat_job1_100", 2)), 0)
        << read_file(work_ / rollback::kReportFile);
    EXPECT_EQ(exit_code(), 1);
    EXPECT_EQ(stats_int(PACK_PROCESS_STATUS), 1) << "the end comes after the exit file";
    // The two are keep.txt and gone.bin, the files the run replaces and deletes. new.txt has no
    // original to pack and is only named in the list of added files.
    EXPECT_EQ(stats_int(PACK_FILES_TOTAL), 2);
    fs::path run_dir = records_ / "ctl_sat_job1_100" / "job1";
    fs::path instance = run_dir / "1";
    EXPECT_EQ(read_file(instance / rollback::kNamesFile), "keep.txt\nsub dir/gone.bin\n");
    EXPECT_EQ(read_file(instance / rollback::kAddedFile), "new.txt\n");
    EXPECT_EQ(read_file(instance / rollback::kCreatedDirsFile), "");
    time_t when = 0;
    ASSERT_TRUE(rollback::read_recorded_at(instance.string(), &when)) << err_get_error_msg();
    // parameters() sets no start time in field 5, so the recorded time is expected near the
    // present; ten minutes leave room for a slow machine.
    EXPECT_NEAR(static_cast<double>(when), static_cast<double>(time(nullptr)), 600.0);

    // A second start of the same run (a retry) keeps the first recording.
    write_file(target_ / "keep.txt", "changed by the first attempt");
    // The retry finds keep.txt already changed, so its own instance 2 cannot hold the true
    // original. That is why instance 1 has to survive; it is the one unpacked below.
    ASSERT_EQ(run(parameters(1, records_.string(), "ctl_sat_job1_100", 2)), 0);
    std::vector<rollback::Instance> instances;
    ASSERT_TRUE(rollback::read_instances(run_dir.string(), &instances));
    // Has to be an ASSERT, since the next lines index both entries.
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0].number, 1);
    EXPECT_EQ(instances[1].number, 2);
    EXPECT_EQ(instances[1].job_id, "job1");
    EXPECT_TRUE(fs::exists(run_dir / "2" / rollback::kPackFile));

    // What the recording holds comes back unchanged.
    fs::create_directories(root_ / "restored");
    conf_handle* unpack = nullptr;
    std::string cf = (root_ / "unpack.cf").string();
    // The names end with a null pointer, while the indexes are passed with their count. Indexes
    // start at 1 and follow the order of the names file: keep.txt is 1, gone.bin is 2.
    const char* names[] = {"keep.txt", "sub dir/gone.bin", nullptr};
    int32_t indexes[] = {1, 2};
    ASSERT_TRUE(
        conf_allocate_handle(&unpack) &&
        conf_set_table(unpack, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
        conf_set_string_field_by_const(unpack, PACK_TARGET_PATH, (root_ / "restored").c_str()) &&
        conf_set_ml_int_field_by_const(unpack, PACK_FILE_INDEXES, indexes, 2, nullptr) &&
        conf_set_ml_string_field_by_const(unpack, PACK_FILES_NAMES, const_cast<char**>(names),
                                          nullptr) &&
        conf_write(unpack, cf.c_str()));
    conf_free_handle(&unpack);
    // unpack_list reports success as 1, unlike a process status.
    ASSERT_EQ(unpack_list(cf.c_str(), (instance / rollback::kPackFile).c_str()), 1)
        << err_get_error_msg();
    EXPECT_EQ(read_file(root_ / "restored/keep.txt"), "old contents");
    EXPECT_EQ(read_file(root_ / "restored/sub dir/gone.bin"), std::string(70000, 'x'));
}

TEST_F(Recorder, RefusesWhatItCannotRecordSafely) {
    // In each case one field is wrong and the rest are usable, so the reason reported can come
    // from that field alone.
    struct Case {
        int version;
        std::string recording_dir, unique_dir, reason;
    } cases[] = {
        {2, records_.string(), "u", "version 2 is not supported"},
        {1, "records", "u", "is not an absolute path"},
        {1, records_.string(), "../u", "is not a single name"},
        {1, records_.string(), "..", "is not a single name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Without this, the code 2 left by the case before could pass for the result of this one.
        fs::remove(work_ / rollback::kExitFile);
        EXPECT_EQ(run(parameters(c.version, c.recording_dir, c.unique_dir)), 1);
        EXPECT_EQ(exit_code(), 2);
        EXPECT_NE(read_file(work_ / rollback::kReportFile).find(c.reason), std::string::npos)
            << read_file(work_ / rollback::kReportFile);
    }
    // A refusal has to come before anything is created: neither the recording directory nor
    // root_/u, which is where records/../u would lead.
    EXPECT_FALSE(fs::exists(records_));
    EXPECT_FALSE(fs::exists(root_ / "u"));
}

}  // namespace
