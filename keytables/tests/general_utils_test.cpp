// Shared helpers: components, report kinds, report lines, the line reader,
// ports, texts, locations, time conversion and trace switches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

class Utils : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        err_clear_error_stack();
    }
    void TearDown() override { keytables_names_clean(); }
    void set_root(const std::string& root) {
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    void make(const std::string& relative, bool directory = false) {
        std::string path = dir_.path();
        size_t start = 0;
        while (true) {
            size_t slash = relative.find('/', start);
            if (slash == std::string::npos) break;
            mkdir((path + "/" + relative.substr(0, slash)).c_str(), 0755);
            start = slash + 1;
        }
        if (directory) {
            mkdir(dir_.file(relative).c_str(), 0755);
        } else {
            vxtest::write_file(dir_.file(relative), "");
        }
    }
    vxtest::TempDir dir_;
};

TEST_F(Utils, InstalledComponentsByTheirMarkers) {
    uint32_t mask = 0;
    EXPECT_EQ(keytables_get_installed_components(nullptr), 0);
    ASSERT_EQ(keytables_get_installed_components(&mask), 1);
    EXPECT_EQ(mask, 0x0001u) << "no root at all";

    set_root(dir_.file("inst"));
    keytables_names_clean();
    make("inst/controller/bin/jobengine");
    make("inst/console/bin/qmt");
    ASSERT_EQ(keytables_get_installed_components(&mask), 1);
    EXPECT_EQ(mask, 0x000Au);
    make("inst/satellite/jobs", true);
    ASSERT_EQ(keytables_get_installed_components(&mask), 1);
    EXPECT_EQ(mask, 0x000Eu);
}

TEST_F(Utils, ReportKindsAndStreamReports) {
    make("job/report.log");
    make("job/001_transfer.log");
    conf_handle* job = nullptr;
    conf_allocate_handle(&job);
    conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    ASSERT_EQ(core_update_reports(job, dir_.file("job").c_str()), 1);
    int32_t mask = 0;
    conf_get_int_field_by_const(job, 801, &mask);
    EXPECT_EQ(mask, 0x0001);
    char** names = nullptr;
    conf_get_ml_string_field_by_const(job, 802, &names);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "001_transfer.log");
    EXPECT_EQ(names[1], nullptr);

    make("job/transfer.log");
    make("job/recorder_report.log");
    ASSERT_EQ(core_update_reports(job, dir_.file("job").c_str()), 1);
    conf_get_int_field_by_const(job, 801, &mask);
    EXPECT_EQ(mask, 0x0103);
    conf_get_ml_string_field_by_const(job, 802, &names);
    EXPECT_TRUE(names == nullptr || names[0] == nullptr) << "emptied once transfer.log exists";
    conf_free_handle(&job);

    // More stream reports than the old fixed array held.
    for (int i = 0; i < 150; ++i) make("many/" + std::to_string(i) + "_transfer.log");
    int many_mask = 0;
    char** many = nullptr;
    ASSERT_EQ(check_report_kinds(dir_.file("many").c_str(), &many_mask, &many), 1);
    EXPECT_EQ(ml_list_count(many), 150);
    ml_free(many);
}

TEST_F(Utils, RunningAsLines) {
    const struct {
        const char *user, *domain, *demanding, *demanding_domain, *line;
    } cases[] = {
        {"ann", "", "", "", "running as <ann>"},
        {"ann", "corp", "", "x", "running as <corp\\ann>"},
        {"ann", "CORP", "ANN", "corp", "running as <CORP\\ann>"},
        {"ann", "corp", "bob", "lab", "running as <corp\\ann>, demanded by <lab\\bob>"},
        {"ann", "corp", "bob", nullptr, "running as <corp\\ann>, demanded by <bob>"},
        {"ann", nullptr, "bob", "lab", "running as <ann>, demanded by <lab\\bob>"},
        {"ann", "", "bob", "", "running as <ann>, demanded by <bob>"},
    };
    for (const auto& c : cases) {
        char line[128];
        ASSERT_EQ(build_running_as_report_line(c.user, c.domain, c.demanding, c.demanding_domain,
                                               line, sizeof line),
                  1);
        EXPECT_STREQ(line, c.line);
    }
    char small[12];
    ASSERT_EQ(build_running_as_report_line("someone", "", "", "", small, sizeof small), 1);
    EXPECT_STREQ(small, "running as ") << "cut to the buffer";
    EXPECT_EQ(build_running_as_report_line("ann", "", nullptr, "", small, sizeof small), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("is_same_user_run_and_demand"),
              std::string::npos);
}

TEST_F(Utils, TrimmedLinesSkipBlanksAndRefuseOverlongLines) {
    const std::string path = dir_.file("lines");
    vxtest::write_file(path, "\n  \r\n  first line \t \r\nlast");
    FILE* in = fopen(path.c_str(), "r");
    char line[KEYTABLES_INPUT_LINE_SIZE] = "untouched";
    int eof = -1;
    ASSERT_EQ(get_one_trimmed_input_line(line, &eof, in, 1), 1);
    EXPECT_EQ(eof, 0);
    EXPECT_STREQ(line, "first line \t");
    ASSERT_EQ(get_one_trimmed_input_line(line, &eof, in, 1), 1);
    EXPECT_STREQ(line, "last") << "a last line without a newline keeps its last character";
    ASSERT_EQ(get_one_trimmed_input_line(line, &eof, in, 1), 1);
    EXPECT_EQ(eof, 1);
    EXPECT_STREQ(line, "last") << "buffer untouched at the end";
    fclose(in);

    vxtest::write_file(path, std::string(8000, 'a') + "\nEND\n");
    in = fopen(path.c_str(), "r");
    EXPECT_EQ(get_one_trimmed_input_line(line, &eof, in, 0), 0) << "no tail read as a line";
    fclose(in);
}

TEST_F(Utils, PortsAndTexts) {
    for (int port : {0, 65535}) EXPECT_EQ(is_port_valid(port), 1);
    for (int port : {-1, 65536}) {
        EXPECT_EQ(is_port_valid(port), 0);
        EXPECT_NE(std::string(err_get_error_msg())
                      .find("value '" + std::to_string(port) + "' is not allowed port number"),
                  std::string::npos);
    }
    EXPECT_STREQ(enum_to_state(7, 0), "Scheduled");
    EXPECT_STREQ(enum_to_state(7, 1), "Continuous Update");
    EXPECT_STREQ(enum_to_state(5, 0), "Interuptted");
    EXPECT_STREQ(enum_to_state(11, 0), "N.A.");
    EXPECT_STREQ(enum_to_hold_state(0), "Hold");
    EXPECT_STREQ(enum_to_hold_state(3), "Hold [Administrative]");
    EXPECT_STREQ(enum_to_core_stage(11), "Split Transfer Lists");
    EXPECT_STREQ(enum_to_core_stage(19), "N.A.");
    EXPECT_STREQ(enum_to_core_stage(-1), "N.A.");
    EXPECT_STREQ(enum_to_core_j5_stage(2), "Gather Edge Information");
    EXPECT_STREQ(enum_to_sprd_stage(12), "Planning");
    EXPECT_STREQ(enum_to_rollback_sprd_stage(110), "Cleanup");
    EXPECT_STREQ(enum_to_rollback_stage(40), "N.A.");
    char text[] = "Last_MSG";
    EXPECT_EQ(remove_underscore(text), text + 8);
    EXPECT_STREQ(text, "Last MSG");

    char os[KEYTABLES_OS_STRING_SIZE];
    ASSERT_EQ(get_os_string(os), 1);
    EXPECT_EQ(std::string(os).rfind("Linux ", 0), 0u) << os;
}

TEST_F(Utils, LocationsAndTheirRecord) {
    EXPECT_EQ(keytables_get_container_location(0, 1), 2048u);
    EXPECT_EQ(keytables_get_container_location(1, 1), 128u);
    EXPECT_EQ(keytables_get_container_location(1, 0), 8u);
    EXPECT_EQ(keytables_get_template_location(1, 0), 1u);
    EXPECT_EQ(keytables_get_j5_container_location(0, 0), 2147483648u);
    EXPECT_EQ(keytables_get_j5_template_location(1, 1), 16777216u);

    int location = -1;
    EXPECT_EQ(keytables_get_j5_preferences_location(&location), 0);
    EXPECT_EQ(location, 0);
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "preference location", REG_SZ,
                                    "Local", 6, REG_ROOT_CURRENT_USER, 0),
              1);
    ASSERT_EQ(keytables_get_j5_preferences_location(&location), 1);
    EXPECT_EQ(location, 1) << "only \"local\" is local";

    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_location_table(), keytables_get_location_keys_number());
    const int32_t record[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(keytables_set_object_locations(handle, record), 1);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(conf_write_buffer(handle, &buffer, &length), 1);
    int32_t back[5] = {};
    ASSERT_EQ(keytables_get_object_locations(back, buffer), 1) << err_get_error_msg();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], record[i]);
    conf_free_buffer(&buffer);
    conf_free_handle(&handle);

    int32_t partial[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(keytables_get_object_locations(partial, "[Location]\nTemplate location=4\n"), 1);
    EXPECT_EQ(partial[1], 4);
    EXPECT_EQ(partial[3], 0) << "Template type takes its default";
}

TEST_F(Utils, TimeConversionAndTraceSwitches) {
    EXPECT_EQ(console_to_controller_time(0, 60), 0);
    EXPECT_EQ(controller_to_console_time(0, 60), 0);
    EXPECT_EQ(console_to_controller_time(1000, 781), 1000);
    EXPECT_EQ(controller_to_console_time(1000, 781), 1000);

    const char* saved = getenv("TZ");
    std::string old = saved ? saved : "";
    setenv("TZ", "UTC-2", 1);  // two hours east of GMT, no daylight saving
    const time_t t = time(nullptr);
    EXPECT_EQ(console_to_controller_time(t, 0), t + 7200);
    EXPECT_EQ(controller_to_console_time(t, 0), t - 7200);

    // A console with daylight saving (one hour east of GMT in winter, two
    // in summer) against a controller on GMT: each moment converts with
    // the console's offset of that moment, whatever the season today, and
    // the two conversions undo each other.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    const time_t winter = 1767268800;  // 2026-01-01 12:00 GMT
    const time_t summer = 1782907200;  // 2026-07-01 12:00 GMT
    EXPECT_EQ(controller_to_console_time(winter, 0), winter - 3600);
    EXPECT_EQ(controller_to_console_time(summer, 0), summer - 7200);
    for (time_t when : {winter, summer}) {
        EXPECT_EQ(console_to_controller_time(controller_to_console_time(when, 0), 0), when);
        EXPECT_EQ(controller_to_console_time(console_to_controller_time(when, 0), 0), when);
    }
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    EXPECT_EQ(keytables_trace_enabled(), 0);
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "TraceFlag", REG_SZ, "1", 2,
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    EXPECT_EQ(keytables_trace_enabled(), 0) << "a text is no switch";
    int32_t on = 1;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "TraceRollbackFlag", REG_DWORD, &on,
                                    4, REG_ROOT_LOCAL_MACHINE, 0),
              1);
    EXPECT_EQ(keytables_rollback_trace_enabled(), 1);
    EXPECT_EQ(keytables_j5_trace_enabled(), 0);
}

}  // namespace
