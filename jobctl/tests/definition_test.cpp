// Job definitions: the job verbs' rows, the merge of qualifiers into a
// definition, the version conversions, the checks and the parameters.
#include <gmock/gmock.h>

#include "fake_hub.h"
#include "jobctl_command_table.h"
#include "jobctl_definition.h"
#include "jobctl_env.h"
#include "jobctl_submit.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

// What a run needs, so that the checks pass unless a test takes it away.
const char* const kComplete =
    " -satellite=target -user=u -password=p -source_directory=/s -target_directory=/t";

class Definitions : public JobctlTest {
  protected:
    void SetUp() override {
        JobctlTest::SetUp();
        definition_ = new_job_definition();
        ASSERT_NE(definition_, nullptr);
    }
    void TearDown() override {
        conf_free_handle(&definition_);
        cli_clean_up();
        jobctl_set_application_type(0x121);
        JobctlTest::TearDown();
    }
    // Parses a line of the job verbs.
    int parse(const std::string& line) {
        cli_init();
        cli_set_parse_mode(1);
        cli_set_command_table(command_table(), VERB_COUNT);
        return cli_dcl_parse(line.c_str());
    }
    // Parses and merges a submit line into the definition.
    int merge(const std::string& qualifiers, double version = 0, int mask = 0x16) {
        if (!parse("submit" + qualifiers)) return -1;
        return integrate_command_line_arguments_with_template_settings(definition_, mask, version);
    }
    std::string text(const char* name, const char* section = nullptr) {
        char* value = nullptr;
        conf_get_string_field_by_const(definition_, job_key(name, section).constant, &value);
        return value != nullptr ? value : "";
    }
    int number(const job_field& field) {
        int32_t value = -99;
        if (field.type == CF_TYPE_BOOL)
            conf_get_bool_field_by_const(definition_, field.constant, &value);
        else
            conf_get_int_field_by_const(definition_, field.constant, &value);
        return value;
    }
    std::vector<std::string> lines(const job_field& field) {
        char** list = nullptr;
        std::vector<std::string> values;
        conf_get_ml_string_field_by_const(definition_, field.constant, &list);
        for (int i = 0; list != nullptr && list[i] != nullptr; ++i) values.push_back(list[i]);
        return values;
    }
    bool recorded(const job_field& field) {
        int* list = field.sched ? get_sched_wanted_fields() : get_wanted_fields();
        int count = field.sched ? get_sched_wanted_fields_count() : get_wanted_fields_count();
        for (int i = 0; i < count; ++i)
            if (list[i] == field.constant) return true;
        return false;
    }

    conf_handle* definition_ = nullptr;
};

TEST_F(Definitions, TheJobVerbsRowsAcceptAndRefuseAsTheyShould) {
    const struct {
        const char* line;
        int parsed;
    } cases[] = {
        {"submit -include_files=([a,b]) -exclude=x", 0},
        {"submit -wait_interval=5", 0},
        {"submit -wait -wait_interval=5", 1},
        {"submit -upload -download", 0},
        {"defaults -in_defaults_location=local", 0},
        {"defaults -in_defaults_location=local -out_defaults_location=controller_common", 1},
        {"rollback -run_option=daily", 0},
        {"submit -run_option=daily", 1},
        {"submit -include_files=([a,b,c])", 0},
        {"submit -include_files=([a,b][c,d])", 1},
        {"submit -include_files=(a,b)", 1},
        {"submit -transfer_streams=101", 0},
        {"submit -directory_permissions=755", 1},
        {"submit -directory_permissions=858", 0},
        {"submit DIR=/data X=1", 1},
        {"update DIR=/data", 0},
        {"update -job_id=3 -in_template=x", 0},
        {"template -out_template=t -get_defaults", 1},
    };
    for (const auto& c : cases) {
        err_clear_error_stack();
        EXPECT_EQ(parse(c.line), c.parsed) << c.line << ": " << error();
        cli_clean_up();
    }
    EXPECT_EQ(parse("submit -include_files=([a,b][c,d,e])"), 0);
    EXPECT_EQ(err_get_error_code(1), 4367) << error();
}

TEST_F(Definitions, SwitchesListsAndFilesAsTheMergeWritesThem) {
    ASSERT_EQ(merge(std::string(kComplete) + " -nodownload -all_files -file_specs=*.c "
                                             "-ads_specs=(a,b) -max_transfer_age=5 "
                                             "-nouse_max_transfer_age -compare_after_transfer",
                    0, 0),
              1)
        << error();
    EXPECT_EQ(number(job_key("IsUpload")), 1) << "the negated download uploads";
    EXPECT_EQ(number(job_key("All Files")), 1);
    EXPECT_EQ(text("File specs"), "");
    EXPECT_EQ(number(job_key("Ads Detection Type")), 3);
    EXPECT_EQ(lines(job_key("Mac Specs")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(number(job_key("Transfer only files modified during last")), 5);
    EXPECT_EQ(number(job_key("Use transfer only files modified during last time")), 0);
    EXPECT_EQ(text("Verification"), "COMPARE");
    EXPECT_EQ(text("Password", "Zephlane Qualifiers"), "p");
    EXPECT_TRUE(recorded(job_key("Remote node")));
    EXPECT_TRUE(recorded(job_key("Use Alternate Ports")));

    // Without a conversion of the filter (mask 0) the old fields stay as
    // written.
    ASSERT_EQ(merge(std::string(kComplete) + " -noall_files -file_specs=*.h", 0, 0), 1) << error();
    EXPECT_EQ(text("File specs"), "*.h");
    ASSERT_EQ(merge(std::string(kComplete) + " -file_specs=*.txt", 0, 0), 1) << error();
    EXPECT_EQ(text("File specs"), "*.txt");
    EXPECT_EQ(number(job_key("All Files")), 0);
}

TEST_F(Definitions, IncludeListsAreMultiListsAndAnEmptyOneEmptiesBoth) {
    ASSERT_EQ(merge(std::string(kComplete) + " -include_files=([docs,*.txt][src,*.c])"), 1)
        << error();
    EXPECT_EQ(lines(job_key("Include Non Recursive")), (std::vector<std::string>{"docs", "src"}));
    EXPECT_EQ(lines(job_key("Include Recursive")), (std::vector<std::string>{"*.txt", "*.c"}));
    EXPECT_EQ(number(job_key("Filter Version")), 1);
    ASSERT_EQ(merge(std::string(kComplete) + " -all_files -include_files=\"\""), 1) << error();
    EXPECT_TRUE(lines(job_key("Include Non Recursive")).empty());
    EXPECT_TRUE(recorded(job_key("Include Recursive")));
}

// A list written as lines takes a quoted item whole, its quotes removed:
// blanks, commas and parentheses are part of the name.
TEST_F(Definitions, QuotedListItemsBecomeOneLineEach) {
    ASSERT_EQ(merge(std::string(kComplete) +
                        " -exclude=(\"sp ace.txt\",\"comma,name.txt\", \"paren(1).txt\",*.tmp)",
                    0, 0),
              1)
        << error();
    EXPECT_EQ(lines(job_key("Exclude")),
              (std::vector<std::string>{"sp ace.txt", "comma,name.txt", "paren(1).txt", "*.tmp"}));
    ASSERT_EQ(merge(std::string(kComplete) + " -exclude_files=([,\"a,b]c\"][dir/,*.bak])", 0, 0), 1)
        << error();
    EXPECT_EQ(lines(job_key("Exclude Non Recursive")), (std::vector<std::string>{"", "dir/"}));
    EXPECT_EQ(lines(job_key("Exclude Recursive")), (std::vector<std::string>{"a,b]c", "*.bak"}));
}

TEST_F(Definitions, RunOptionsDailyTimesAndPreCommandTolerance) {
    EXPECT_EQ(merge(std::string(kComplete) + " -run_option=continuous_update"), 0);
    EXPECT_THAT(error(), HasSubstr("continuous update jobs are not supported by qmt"));
    jobctl_set_application_type(0x2);
    ASSERT_EQ(merge(std::string(kComplete) + " -run_option=continuous_update"), 1) << error();
    EXPECT_EQ(number(sched_key("Run Type")), 1);
    EXPECT_EQ(number(sched_key("Run Option")), 2);
    EXPECT_EQ(number(sched_key("Terminate After")), 0);
    EXPECT_EQ(number(sched_key("Job Priority")), -1);
    jobctl_set_application_type(0x121);

    ASSERT_EQ(merge(std::string(kComplete) + " -daily=(0830,2015)"), 1) << error();
    EXPECT_EQ(number(sched_key("Run Option")), 3);
    EXPECT_EQ(lines(sched_key("Multiple Daily")), (std::vector<std::string>{"0830", "2015"}));

    ASSERT_EQ(merge(std::string(kComplete) + " -cmds_valid_for=90"), 1) << error();
    EXPECT_EQ(number(job_key("Tolerance Pre Commands")), 0);
    EXPECT_FALSE(recorded(job_key("Tolerance Pre Commands")));
    ASSERT_EQ(
        merge(std::string(kComplete) + " -pre_controller_command=/bin/true -cmds_valid_for=90"), 1)
        << error();
    EXPECT_EQ(number(job_key("Tolerance Pre Commands")), 90);
    EXPECT_EQ(text("Local Command", "Pre Commands"), "/bin/true");
}

TEST_F(Definitions, VersionLimitsPasswordsAndBandwidth) {
    std::string line = std::string(kComplete) + " -user_sorted_list=/l -list_source=console";
    EXPECT_EQ(merge(line, 2.018), 0);
    EXPECT_THAT(error(), HasSubstr("\"Pre-Sorted File list\" option is not supported"));
    EXPECT_EQ(merge(line, 0), 1) << error();
    EXPECT_EQ(number(job_key("UDL Style")), 1);

    EXPECT_EQ(merge(std::string(kComplete) + " -scrambled_password=NOT5BIT!"), 0);
    EXPECT_THAT(error(), HasSubstr("error decrypting <scrambled_password>"));
    std::string scrambled;
    ASSERT_TRUE(scramble_password("from scrambled", &scrambled));
    ASSERT_EQ(merge(std::string(kComplete) + " -scrambled_password=" + scrambled), 1) << error();
    EXPECT_EQ(text("Password", "Zephlane Qualifiers"), "from scrambled");

    ASSERT_EQ(
        merge(std::string(kComplete) + " -bandwidth_style=relative -bandwidth_extention=KBytes"), 1)
        << error();
    EXPECT_EQ(number(job_key("BandWidth Style")), 2);
    EXPECT_EQ(text("BandWidth Extention"), "%");
}

TEST_F(Definitions, BandwidthKeepsTheLimitGivenWithItsStyle) {
    struct {
        const char* qualifiers;
        int style;
        const char *limit, *extension;
    } cases[] = {
        {"-bandwidth=10 -bandwidth_style=absolute -bandwidth_extention=MBytes", 1, "10", "MB"},
        {"-bandwidth=3 -bandwidth_style=absolute -bandwidth_extention=Kbits", 1, "3", "Kb"},
        {"-bandwidth=50 -bandwidth_style=relative", 2, "50", "%"},
        {"-bandwidth=64Kb -bandwidth_style=expression", 3, "64Kb", ""},
        {"-bandwidth=10", 3, "10", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qualifiers);
        conf_free_handle(&definition_);
        definition_ = new_job_definition();
        ASSERT_EQ(merge(std::string(kComplete) + " " + c.qualifiers), 1) << error();
        EXPECT_EQ(number(job_key("BandWidth Style")), c.style);
        EXPECT_EQ(text("BandWidth"), c.limit);
        EXPECT_EQ(text("BandWidth Extention"), c.extension);
    }
}

TEST_F(Definitions, TheIgnoredIntervalIsReportedOnlyWhenOneWasGiven) {
    struct {
        const char* qualifiers;
        bool reported;
    } cases[] = {
        {"", false},
        {" -run_option=daily", false},
        {" -every=30", true},
        {" -every=120 -run_option=daily", true},
        {" -run_option=every -every=30", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qualifiers);
        conf_free_handle(&definition_);
        definition_ = new_job_definition();
        ASSERT_EQ(merge(std::string(kComplete) + c.qualifiers), 1) << error();
        EXPECT_EQ(error().find("schedule interval (\"every\") ignored") != std::string::npos,
                  c.reported)
            << error();
    }
}

TEST_F(Definitions, AFailedMergeKeepsTheWantedCountsOfTheOneBefore) {
    ASSERT_EQ(merge(std::string(kComplete)), 1) << error();
    int count = get_wanted_fields_count();
    EXPECT_GT(count, 0);
    EXPECT_EQ(merge(std::string(kComplete) + " -run_option=continuous_update"), 0);
    EXPECT_EQ(get_wanted_fields_count(), count);
}

TEST_F(Definitions, ConversionMasksByVersion) {
    EXPECT_EQ(get_convert_mask_by_version(nullptr, 2.010), 0x16);
    for (auto [minor, mask] : {std::pair{10, 0x3F}, std::pair{15, 0x3E}, std::pair{18, 0x36},
                               std::pair{20, 0x36}, std::pair{27, 0x16}}) {
        nltest::FakeHub::Options options;
        options.minor = minor;
        nltest::FakeHub hub(options);
        session_handle session = nullptr;
        jobctl_allocate_session(&session, 2);
        jobctl_set_credentials(session, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0);
        ASSERT_EQ(jobctl_connect(session), 1) << error();
        EXPECT_EQ(get_convert_mask_by_version(session, server_version(session)), mask) << minor;
        jobctl_disconnect(session);
        jobctl_free_session(&session);
    }
    EXPECT_EQ(check_conversions(definition_, 2.027, 0), 1);
    EXPECT_EQ(api_get_email_mask_from_list("general,recorder"), 0x1);
    EXPECT_EQ(api_get_mask_from_list("abort,error"), 0x6);
    wanted_list wanted;
    api_set_report_ml_string(definition_, "transfer,general",
                             job_key("Success Application Include Files").constant, &wanted);
    EXPECT_EQ(lines(job_key("Success Application Include Files")),
              (std::vector<std::string>{"transfer.log", "report.log"}));
    EXPECT_EQ(wanted.size(), 1u);
}

// ---- Checks ---------------------------------------------------------------------------------

class Checks : public Definitions {
  protected:
    // Sets what a run needs, then lets the test change the definition.
    void complete() {
        conf_set_string_field_by_const(definition_, job_key("Remote node").constant, "t");
        conf_set_string_field_by_const(definition_, job_key("User Name").constant, "u");
        conf_set_string_field_by_const(definition_, job_key("Password").constant, "p");
        conf_set_string_field_by_const(definition_, job_key("Source dir").constant, "/s");
        conf_set_string_field_by_const(definition_, job_key("Target dir").constant, "/t");
    }
    void set(const job_field& field, int value) {
        if (field.type == CF_TYPE_BOOL)
            conf_set_bool_field_by_const(definition_, field.constant, value);
        else
            conf_set_int_field_by_const(definition_, field.constant, value);
    }
    void set(const job_field& field, const char* value) {
        conf_set_string_field_by_const(definition_, field.constant, value);
    }
    int check(int verb = VERB_SUBMIT, double version = 0) {
        return check_integrated_cf_validity(definition_, verb, version);
    }
};

TEST_F(Checks, NothingToCopyIsRefusedBeforeHostsAndCredentials) {
    set(job_key("All Files"), 0);
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(error(), HasSubstr("QMTAPI-E-AFT"));
    set(job_key("All Files"), 1);
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(error(), HasSubstr("QMTAPI-E-HNS"));
}

TEST_F(Checks, SchedulesExitProceduresAndStreams) {
    complete();
    set(sched_key("Run Option"), 1);
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(error(), HasSubstr("QMTAPI-E-OTNS"));
    set(sched_key("Run Option"), 0);
    set(sched_key("Hold Until"), 1700000000);
    EXPECT_EQ(check(), 1) << error();
    EXPECT_THAT(error(), HasSubstr("QMTAPI-I-OTI"));

    set(job_key("Success Exit Command Name"), "__FULL_FILE_LIST__");
    set(job_key("File List Success Action Type"), "none");
    set(job_key("File List Success Template"), "t");
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(error(),
                HasSubstr("target directory not specified for \"file list\" success exit"));
    set(job_key("Success Exit Command Name"), "");

    set(job_key("Transfer Multi Streams Number"), 100);
    EXPECT_EQ(check(), 1) << error();
    set(job_key("Transfer Multi Streams Number"), 101);
    EXPECT_EQ(check(), 0);
    EXPECT_THAT(error(), HasSubstr("QMTAPI-E-STREAM, invalid number of transfer streams (101)"));
}

TEST_F(Checks, SharesVersionsAndContinuousUpdate) {
    complete();
    set(job_key("Source Share"), "share1");
    set(job_key("Source NAS Name"), "filer");
    EXPECT_EQ(check(VERB_SUBMIT), 0);
    EXPECT_THAT(error(), HasSubstr("QMTAPI-E-SRCD"));
    EXPECT_EQ(check(VERB_UPDATE), 1) << error();
    EXPECT_EQ(text("Source dir"), "") << "emptied for an update";

    set(job_key("RT skip snapshot"), 1);
    EXPECT_EQ(check(VERB_SUBMIT, 2.021), 0);
    EXPECT_THAT(error(), HasSubstr("\"skip_snapshot\" option is not supported"));
    EXPECT_EQ(check(VERB_SUBMIT, 0), 1) << error();
}

// A relative source would fail every run and be retried; an absolute one
// that is absent is left to the run.
TEST_F(Checks, ARelativeSourceIsRefusedAtSubmit) {
    complete();
    for (const char* source : {"/no/such/folder", "C:\\data", "\\\\filer\\share", "$(DIR)/sub"}) {
        set(job_key("Source dir"), source);
        EXPECT_EQ(check(), 1) << source << ": " << error();
    }
    for (const char* source : {"src", "./src", "../src", "C:data"}) {
        set(job_key("Source dir"), source);
        EXPECT_EQ(check(), 0) << source;
        EXPECT_THAT(error(), HasSubstr(std::string("FIL-E-NRELPATH, path <") + source +
                                       "> cannot be a relative path - must start with </>"));
        EXPECT_EQ(check_source_directory(definition_), 0) << source;
    }
    set(job_key("Source dir"), "/s");
    EXPECT_EQ(check_source_directory(definition_), 1);
}

// ---- Parameters -------------------------------------------------------------------------------

TEST_F(Definitions, ParametersReplaceTheirPlaceholdersInJobTextsOnly) {
    conf_set_string_field_by_const(definition_, job_key("Source dir").constant, "$(DIR)/sub");
    const char* excludes[] = {"$(DIR)/a", "b", "$(DIR)/c", nullptr};
    conf_set_ml_string_field_by_const(definition_, job_key("Exclude").constant,
                                      const_cast<char**>(excludes), nullptr);
    conf_set_string_field_by_const(definition_, sched_key("Filename").constant, "$(DIR)");
    ASSERT_EQ(parse("submit DIR=/data \"x=$(x)\" \"a = b\""), 1) << error();
    conf_set_string_field_by_const(definition_, job_key("Target dir").constant, "$(x)$(a )");
    ASSERT_EQ(parameter_processing(definition_), 1) << error();
    EXPECT_EQ(text("Source dir"), "/data/sub");
    EXPECT_EQ(lines(job_key("Exclude")), (std::vector<std::string>{"/data/a", "b", "/data/c"}));
    EXPECT_EQ(text("Target dir"), "$(x)b") << "a value is not searched again";
    char* filename = nullptr;
    conf_get_string_field_by_const(definition_, sched_key("Filename").constant, &filename);
    EXPECT_STREQ(filename, "$(DIR)");

    for (const char* bad : {"a=", "=b"}) {
        cli_clean_up();
        ASSERT_EQ(parse(std::string("submit ") + bad), 1);
        EXPECT_EQ(parameter_processing(definition_), 0) << bad;
        EXPECT_THAT(error(), HasSubstr(std::string("(<parameter_processing>/<") + bad + ">)"));
    }
    std::string out;
    EXPECT_EQ(replace_name_with_value_throughout_string("a==b", "a", "v", &out, false), 0);
    EXPECT_EQ(replace_name_with_value_throughout_string("$(n)-$(n)", "n", "$(n)", &out, false), 2);
    EXPECT_EQ(out, "$(n)-$(n)");
}

}  // namespace
}  // namespace jctest
