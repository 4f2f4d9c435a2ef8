// The consoles' performance requests: objects, counters and instances from
// this host or from the definition file, the sampled paths, and the values
// of one path within a window, read from ring files as the sampler keeps
// them.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

using hubtest::Answer;
using hubtest::Request;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr int kRecordWidth = 30;

class PerformanceTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    std::unique_ptr<hubtest::Client> client;
    vxtest::TempDir files;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        server = std::make_unique<hubtest::Server>();
        client = hubtest::log_on(server->port(), files.path(), 1);
    }

    // A ring file of the sampler's records (texts padded with NUL bytes).
    std::string ring(const std::string& name, const std::vector<std::string>& records) {
        std::string path = files.file(name);
        fifo_handle* queue =
            fifo_create(static_cast<int>(records.size()) + 1, kRecordWidth, path.c_str());
        EXPECT_NE(queue, nullptr);
        for (const std::string& text : records) {
            char record[kRecordWidth] = {};
            std::memcpy(record, text.data(), std::min(text.size(), sizeof record));
            EXPECT_EQ(fifo_add(queue, record), 1);
        }
        fifo_destroy(queue, 0);
        return path;
    }

    void sampled(const std::vector<std::pair<std::string, std::string>>& paths_and_rings) {
        std::string text = "[Performance Information]\nPerformance Paths=_ml_END\n";
        for (const auto& entry : paths_and_rings) text += entry.first + "\n";
        text += "_ml_END\nPerformance Description=_ml_END\n";
        for (size_t i = 0; i < paths_and_rings.size(); ++i)
            text += "counter " + std::to_string(i) + "\n";
        text += "_ml_END\n[Performance Sampling]\nPerformance File Names=_ml_END\n";
        for (const auto& entry : paths_and_rings) text += entry.second + "\n";
        text += "_ml_END\n";
        vxtest::write_file(install.path("config/performance.cf"), text);
    }

    // Runs a request; its failure text, or "" with the answer past 1 and 201.
    std::string ask(Request& request, Answer& answer) {
        std::string failure = hubtest::run(*client, request, answer);
        if (failure.empty()) {
            EXPECT_EQ(answer.code(), 201);
        }
        return failure;
    }

    struct Values {
        std::vector<std::string> values;
        uint32_t lower = 0;
        uint32_t upper = 0;
    };
    std::string query(const std::string& path, uint32_t lower, uint32_t upper, Values* out) {
        Request request;
        request.code(2).code(1085).text(1086, path).integer(1087, lower).integer(1088, upper);
        Answer answer;
        std::string failure = ask(request, answer);
        if (!failure.empty()) return failure;
        EXPECT_EQ(answer.code(), 1089);
        EXPECT_EQ(answer.code(), 1090);
        uint32_t count = answer.integer();
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(answer.code(), 1091);
            out->values.push_back(answer.text());
        }
        EXPECT_EQ(answer.code(), 1092);
        out->lower = answer.integer();
        EXPECT_EQ(answer.code(), 1093);
        out->upper = answer.integer();
        return "";
    }
};

TEST_F(PerformanceTest, ObjectsComeFromThisHostUnlessTheDefinitionFixesThem) {
    auto objects = [&](std::string* list) {
        Request request;
        request.code(2).code(1094);
        Answer answer;
        std::string failure = ask(request, answer);
        if (failure.empty()) {
            EXPECT_EQ(answer.code(), 1095);
            EXPECT_EQ(answer.code(), 1096);
            *list = answer.text();
        }
        return failure;
    };
    std::string list;
    ASSERT_EQ(objects(&list), "");
    EXPECT_THAT(list, HasSubstr("Processor\nMemory\n"));
    EXPECT_THAT(list, HasSubstr("Network Interface\n"));

    std::string definitions = install.path("config/performance_def.cf");
    vxtest::write_file(definitions,
                       "[Performance Definition]\nPredefined Objects=_ml_END\nMemory\nSystem\n"
                       "_ml_END\nUse List=TRUE\n");
    ASSERT_EQ(objects(&list), "");
    EXPECT_EQ(list, "Memory\nSystem");
    vxtest::write_file(definitions, "[Performance Definition]\nUse List=TRUE\n");
    EXPECT_NE(objects(&list), "") << "an empty fixed list is not the host's";
}

TEST_F(PerformanceTest, CountersAndInstancesOfAnObject) {
    auto items = [&](const std::string& object, std::string* counters, std::string* instances) {
        Request request;
        request.code(2).code(1097).text(1098, object);
        Answer answer;
        std::string failure = ask(request, answer);
        if (!failure.empty()) return failure;
        EXPECT_EQ(answer.code(), 1099);
        counters->clear();
        instances->clear();
        for (int16_t code = answer.code(); code == 1100 || code == 1101; code = answer.code()) {
            (code == 1100 ? *counters : *instances) = answer.text();
        }
        return std::string();
    };
    std::string counters;
    std::string instances;
    ASSERT_EQ(items("Processor", &counters, &instances), "");
    EXPECT_THAT(counters, HasSubstr("% Processor Time\n"));
    EXPECT_THAT(instances, HasSubstr("_Total\n"));
    ASSERT_EQ(items("Memory", &counters, &instances), "");
    EXPECT_THAT(counters, HasSubstr("Available Bytes\n"));
    EXPECT_EQ(instances, "") << "no instance list is sent for Memory";
    EXPECT_THAT(items("Cache", &counters, &instances),
                HasSubstr("The specified object could not be found on the specified machine."));

    vxtest::write_file(install.path("config/performance_def.cf"),
                       "[Performance Definition]\nUse List=FALSE\n[Cache]\n"
                       "Predefined Counters=_ml_END\nCopy Reads/sec\n_ml_END\nUse List=TRUE\n");
    ASSERT_EQ(items("Cache", &counters, &instances), "");
    EXPECT_EQ(counters, "Copy Reads/sec");
    EXPECT_EQ(instances, "");

    Request nameless;
    nameless.code(2).code(1097);
    Answer answer;
    EXPECT_THAT(ask(nameless, answer), HasSubstr("performance object"));
}

TEST_F(PerformanceTest, SampledPathsAreListedWithTheirDescriptions) {
    Request request;
    request.code(2).code(1080);
    Answer answer;
    EXPECT_NE(ask(request, answer), "") << "no performance file";

    sampled({{"\\Memory\\Available Bytes", files.file("a.perf")},
             {"\\System\\Threads", files.file("b.perf")}});
    Request again;
    again.code(2).code(1080);
    Answer listed;
    ASSERT_EQ(ask(again, listed), "");
    EXPECT_EQ(listed.code(), 1081);
    EXPECT_EQ(listed.code(), 1082);
    EXPECT_EQ(listed.text(), "\\Memory\\Available Bytes\n\\System\\Threads");
    EXPECT_EQ(listed.code(), 1083);
    EXPECT_EQ(listed.text(), "counter 0\ncounter 1");
    EXPECT_EQ(listed.code(), 1084);
    EXPECT_EQ(listed.text(), "") << "no scales";
}

TEST_F(PerformanceTest, ValuesOfAWindowComeNewestFirst) {
    const std::string path = "\\Processor(_Total)\\% Processor Time";
    std::string samples =
        ring("cpu.perf", {" 1000,12.5 ", " 1060,-1 ", "no time", " 1120, ", " 1180,7 "});
    std::string empty = ring("empty.perf", {});
    sampled({{path, samples}, {"\\Memory\\Available Bytes", empty}});

    struct Case {
        uint32_t lower, upper;
        std::vector<std::string> values;
        uint32_t answered_lower, answered_upper;
    } cases[] = {
        {0, 0, {"7", "-1", "-1", "12.5"}, 1000, 1180},
        {1060, 1120, {"-1", "-1"}, 1060, 1120},
        {1100, 0, {"7", "-1"}, 1120, 1180},
        {0, 1000, {"12.5"}, 1000, 1000},
        {2000, 3000, {}, 2000, 3000},
    };
    for (const Case& c : cases) {
        Values got;
        ASSERT_EQ(query(path, c.lower, c.upper, &got), "");
        EXPECT_EQ(got.values, c.values) << c.lower << ".." << c.upper;
        EXPECT_EQ(got.lower, c.answered_lower) << c.lower << ".." << c.upper;
        EXPECT_EQ(got.upper, c.answered_upper) << c.lower << ".." << c.upper;
    }
    Values none;
    ASSERT_EQ(query("\\Memory\\Available Bytes", 5, 6, &none), "");
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(none.lower, 5u);

    Values unknown;
    EXPECT_THAT(query("\\Memory\\Cache Bytes", 0, 0, &unknown), HasSubstr("is not sampled"));
    EXPECT_THAT(query("\\processor(_Total)\\% Processor Time", 0, 0, &unknown),
                HasSubstr("is not sampled"))
        << "paths compare exactly";
    fs::remove(samples);
    EXPECT_THAT(query(path, 0, 0, &unknown), HasSubstr("cannot open the samples"));
}

}  // namespace
