// Counter paths read from this host's /proc: what parses, what exists,
// and values that need one collection or two.
#include "perfcounters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using vxperf::Status;

TEST(PerfCountersTest, PathsParseOrSayWhy) {
    struct Case {
        const char* path;
        Status status;
        const char* object;
        const char* instance;
        const char* counter;
    } cases[] = {
        {"\\Processor(_Total)\\% Processor Time", Status::kOk, "Processor", "_Total",
         "% Processor Time"},
        {"\\Memory\\Available Bytes", Status::kOk, "Memory", "", "Available Bytes"},
        {"\\Process((sd-pam))\\Working Set", Status::kOk, "Process", "(sd-pam)", "Working Set"},
        {"", Status::kNoCounterName, "", "", ""},
        {"Memory\\Available Bytes", Status::kBadCounterName, "", "", ""},
        {"\\\\host\\Memory\\Available Bytes", Status::kBadCounterName, "", "", ""},
        {"\\Memory\\", Status::kBadCounterName, "", "", ""},
        {"\\Processor()\\% Idle Time", Status::kBadCounterName, "", "", ""},
        {"\\Processor(0\\% Idle Time", Status::kBadCounterName, "", "", ""},
    };
    for (const Case& c : cases) {
        vxperf::CounterPath parsed;
        ASSERT_EQ(vxperf::parse_path(c.path, &parsed), c.status) << c.path;
        if (c.status != Status::kOk) continue;
        EXPECT_EQ(parsed.object, c.object);
        EXPECT_EQ(parsed.instance, c.instance);
        EXPECT_EQ(parsed.counter, c.counter);
    }
}

TEST(PerfCountersTest, ObjectsListTheirCountersAndInstances) {
    std::vector<std::string> objects = vxperf::objects();
    for (const char* object :
         {"Processor", "Memory", "PhysicalDisk", "Network Interface", "Process", "System"}) {
        EXPECT_NE(std::find(objects.begin(), objects.end(), object), objects.end()) << object;
    }
    std::vector<std::string> names;
    ASSERT_TRUE(vxperf::instances("Processor", &names));
    EXPECT_NE(std::find(names.begin(), names.end(), "_Total"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "0"), names.end());
    ASSERT_TRUE(vxperf::instances("Network Interface", &names));
    EXPECT_NE(std::find(names.begin(), names.end(), "lo"), names.end());
    ASSERT_TRUE(vxperf::instances("Memory", &names));
    EXPECT_TRUE(names.empty()) << "Memory has no instances";
    ASSERT_TRUE(vxperf::counters("System", &names));
    EXPECT_NE(std::find(names.begin(), names.end(), "Context Switches/sec"), names.end());
    EXPECT_FALSE(vxperf::counters("Cache", &names));
}

TEST(PerfCountersTest, AddingRefusesWhatThisHostHasNot) {
    vxperf::Query query;
    EXPECT_EQ(query.add("\\Cache\\Copy Reads/sec"), Status::kNoObject);
    EXPECT_EQ(query.add("\\Memory\\Pool Paged Bytes"), Status::kNoCounter);
    EXPECT_EQ(query.add("\\Processor(99999)\\% Idle Time"), Status::kNoInstance);
    EXPECT_EQ(query.add("\\Memory(_Total)\\Available Bytes"), Status::kNoInstance);
    EXPECT_EQ(query.add("\\Processor\\% Idle Time"), Status::kNoInstance);
    EXPECT_STREQ(vxperf::adding_text(Status::kNoCounter), "The specified counter was not found.");
}

TEST(PerfCountersTest, RatesNeedTwoCollectionsAndInstantsOne) {
    vxperf::Query query;
    const std::string busy = "\\Processor(_Total)\\% Processor Time";
    const std::string available = "\\Memory\\Available Bytes";
    const std::string received = "\\Network Interface(lo)\\Bytes Received/sec";
    const std::string threads = "\\Process(_Total)\\Thread Count";
    for (const std::string& path : {busy, available, received, threads}) {
        ASSERT_EQ(query.add(path), Status::kOk) << path;
    }
    EXPECT_FALSE(query.explain(busy).empty());
    double value = -1;
    EXPECT_EQ(query.value(available, &value), Status::kInvalidData) << "nothing collected yet";
    ASSERT_TRUE(query.collect());
    EXPECT_EQ(query.value(available, &value), Status::kOk);
    EXPECT_GT(value, 0);
    EXPECT_EQ(query.value(busy, &value), Status::kInvalidData) << "a rate needs a second look";
    // Two collections apart in time: the processors have ticked meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(query.collect());
    ASSERT_EQ(query.value(busy, &value), Status::kOk);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
    ASSERT_EQ(query.value(received, &value), Status::kOk);
    EXPECT_GE(value, 0);
    ASSERT_EQ(query.value(threads, &value), Status::kOk);
    EXPECT_GE(value, 1);
}

}  // namespace
