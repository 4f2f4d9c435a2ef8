// The scanner's delete mode: what it appends, and where its failure goes.
#include "delete_mode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

// The time is set after the write, which would otherwise make the file new again.
void make_file(const std::string& path, time_t age_seconds) {
    vxtest::write_file(path, "x");
    time_t when = time(nullptr) - age_seconds;
    struct utimbuf times {
        when, when
    };
    utime(path.c_str(), &times);
}

// Sorted, because a directory walk returns its entries in no fixed order.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each file that must stay out fails for one reason: its age, a hidden name or an excluded
// directory. The two expected ones are 7200 seconds old against a minimum of 3600.
TEST(DeleteMode, AppendsOldEnoughFilesThatPassTheFilter) {
    vxtest::TempDir dir;
    const std::string tree = dir.file("tree");
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    mkdir((tree + "/skip").c_str(), 0755);
    make_file(tree + "/old.log", 7200);
    make_file(tree + "/new.log", 0);
    make_file(tree + "/.hidden", 7200);
    mkdir((tree + "/.cache").c_str(), 0755);  // hidden: not entered, as the snapshots
    // Old enough and not hidden by its own name, so only staying out of .cache keeps it off the
    // list.
    make_file(tree + "/.cache/old.log", 7200);
    make_file(tree + "/sub/old.txt", 7200);
    // The same holds here for the excluded directory name.
    make_file(tree + "/skip/old.log", 7200);
    // The link reaches the file check as a name of its own, and its fresh time fails the age test.
    symlink("/etc", (tree + "/link").c_str());  // new, and never followed

    const std::string output = dir.file("delete_list.rpl");
    // A line written beforehand shows that the mode appends and does not truncate.
    vxtest::write_file(output, "ignore_all_delete_errors\n");
    // No file specifications are given, so any name that is not excluded or hidden is taken.
    vxtest::write_file(dir.file("dirwatch.cf1"),
                       "[Scanner Params]\nComputer Type=1\nMinimal Purge Age=3600\n"
                       "Output File=" +
                           output +
                           "\nexclude=EOL\nskip\nEOL\n"
                           "Recursive Directories List=EOL\n" +
                           tree + "\nEOL\n");
    ASSERT_TRUE(dirwatch::run_delete_mode(dir.file("dirwatch.cf1"))) << err_get_error_msg();
    // The expected lines stand in sorted order, as lines_of returns them.
    EXPECT_EQ(lines_of(vxtest::read_file(output)),
              (std::vector<std::string>{tree + "/old.log", tree + "/sub/old.txt",
                                        "ignore_all_delete_errors"}));
}

// The listed directory does not exist, so the walk cannot start and its error text, which holds
// the path, must reach the parameter file.
TEST(DeleteMode, FailureTextGoesToTheParameterFile) {
    vxtest::TempDir dir;
    const std::string params = dir.file("dirwatch.cf");
    vxtest::write_file(params, "[Scanner Params]\nComputer Type=1\nOutput File=" + dir.file("out") +
                                   "\nRecursive Directories List=EOL\n" + dir.file("missing") +
                                   "\nEOL\n");
    EXPECT_FALSE(dirwatch::run_delete_mode(params));

    // A fresh handle reads the file again, so the check sees what was written to disk.
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, GetScannerTable(), GetScannerNum());
    ASSERT_EQ(conf_read_file_to_handle(handle, params.c_str()), 1);
    char* text = nullptr;
    // 32 is the key of the multi-line exit message.
    ASSERT_EQ(conf_get_ml_string_field_by_const_as_string(handle, 32, &text), 1);
    EXPECT_NE(std::string(text).find(dir.file("missing")), std::string::npos) << text;
    cv_free(&text);
    conf_free_handle(&handle);
}

}  // namespace
