// A run of the snapshot producer in a temporary tree, with its own
// registry and installation root.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "keytables.h"
#include "snapshotlib.h"
#include "test_env.h"

namespace snaptest {

// The parameter file's keys by constant.
struct Params {
    // Keys from 200 up are written to the ul_params section, lower ones to the top level. The maps
    // hold one value per key, so a test that assigns a key again replaces the default.
    std::map<int32_t, std::string> strings;
    std::map<int32_t, int32_t> numbers;
    std::map<int32_t, std::vector<std::string>> lists;
};

// SetUp prepares the environment and paths. A test then takes defaults(), changes some keys,
// passes them to run() and reads the result back through items().
class Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both variables are set before the registry write below, and the program inherits them
        // through fork and execv.
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        setenv("VX_SYSTEM_DIR", dir.file("system").c_str(), 1);
        mkdir(dir.file("root").c_str(), 0755);
        mkdir(dir.file("root/temp").c_str(), 0755);
        std::string root = dir.file("root");
        // The size counts the terminating NUL. A failure here ends SetUp before tree and list are
        // set, and GoogleTest then skips the test body.
        ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                          static_cast<uint32_t>(root.size() + 1),
                                          REG_ROOT_LOCAL_MACHINE, 0));
        tree = dir.file("tree");
        mkdir(tree.c_str(), 0755);
        list = dir.file("list.txt");
        err_clear_error_stack();
    }

    // The keys every run needs; a test changes what it tests.
    Params defaults() const {
        Params p;
        p.strings[2] = tree;
        p.strings[6] = list;
        p.strings[18] = "/";
        p.strings[21] = "cross_platform";
        p.strings[22] = "cross_platform";
        p.strings[40] = dir.file("ignored.txt");
        p.numbers[24] = ML_METHOD_FS;
        p.numbers[10] = 1;
        p.numbers[15] = 1;
        p.numbers[16] = 1;
        p.numbers[29] = 0;
        p.lists[5] = {"*"};
        return p;
    }

    std::string write_params(const Params& p) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, ML_get_CommandFileTable(), ML_get_Num_CommandFile());
        conf_set_section(handle, "ul_params", ML_get_UlCommandFileTable(),
                         ML_get_Ul_Num_CommandFile());
        for (const auto& [constant, text] : p.strings) {
            // For example, strings[201] goes into ul_params, while strings[40] is set at the top
            // level.
            if (constant >= 200)
                conf_set_string_field_by_section(handle, "ul_params", constant, text.c_str());
            else
                conf_set_string_field_by_const(handle, constant, text.c_str());
        }
        for (const auto& [constant, number] : p.numbers) {
            // The map doesn't tell integer keys from boolean ones, so a constant the integer
            // setter refuses is tried as a boolean.
            if (!conf_set_int_field_by_const(handle, constant, number))
                conf_set_bool_field_by_const(handle, constant, number);
        }
        for (const auto& [constant, items] : p.lists) {
            // The pointers borrow from p.lists and the array ends with a null pointer, so it is
            // valid only within this pass of the loop.
            std::vector<char*> pointers;
            for (const std::string& item : items)
                pointers.push_back(const_cast<char*>(item.c_str()));
            pointers.push_back(nullptr);
            conf_set_ml_string_field_by_const(handle, constant, pointers.data(), "x");
        }
        // The path is the same for each call, so a second run in one test replaces the first run's
        // parameters.
        std::string path = dir.file("params.rpl");
        EXPECT_TRUE(conf_write(handle, path.c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
        return path;
    }

    // Runs the program and gives its exit status.
    int run_program(const std::vector<std::string>& arguments) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv = {const_cast<char*>(VX_SNAPSHOTTER)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VX_SNAPSHOTTER, argv.data());
            // Reached only when execv fails. _exit ends the child without running the exit
            // handlers it shares with the test process, and the caller sees 127.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal gives -1, which no normal exit status can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int run(const Params& p) { return run_program({write_params(p)}); }

    void file(const std::string& relative, const std::string& content, time_t mtime = 1700000000) {
        std::string path = tree + "/" + relative;
        vxtest::write_file(path, content);
        // Access and modification time are both fixed, so list lines don't depend on when the test
        // runs.
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // mkdir makes one level only, so a parent must be created before its child, as "sub" before
    // "sub/deep".
    void directory(const std::string& relative) { mkdir((tree + "/" + relative).c_str(), 0755); }

    // The list without its header, line by line.
    std::vector<std::string> items() const {
        std::string text = vxtest::read_file(list);
        std::vector<std::string> lines;
        size_t end_of_header = text.find("END\r\n");
        // The 5 skips "END" and its line end. Without that marker, reading starts at the first
        // byte, so header text would be returned as items.
        size_t at = end_of_header == std::string::npos ? 0 : end_of_header + 5;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            // A last line without its line end is dropped: "END\r\na\r\nb" gives just "a".
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    vxtest::TempDir dir;
    std::string tree;
    std::string list;
};

}  // namespace snaptest
