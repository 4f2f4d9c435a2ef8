// The multicast family with the installed programs themselves: receivers
// of both generations get a file multicast to them and report through
// their exit files, a waiting receiver is killed, and the fan-out edge
// takes a file it can reach. The receivers run in a network namespace of
// the test's own (as root), so no datagram leaves the machine and no other
// test's multicast reaches them.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"

namespace {

using hubtest::Answer;
using hubtest::Request;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr const char kNoExitMessage[] = "No exit message from Multicast Server";

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// A parameter file written through the key tables its program reads.
class ParameterFile {
  public:
    explicit ParameterFile(const std::vector<std::pair<const cf_key_def*, int>>& tables) {
        EXPECT_EQ(conf_allocate_handle(&handle_), 1);
        for (const auto& [rows, count] : tables) EXPECT_EQ(conf_set_table(handle_, rows, count), 1);
    }
    ~ParameterFile() { conf_free_handle(&handle_); }
    ParameterFile(const ParameterFile&) = delete;
    ParameterFile& operator=(const ParameterFile&) = delete;
    operator conf_handle*() const { return handle_; }

    ParameterFile& set(int32_t constant, int32_t value) {
        EXPECT_EQ(conf_set_int_field_by_const(handle_, constant, value), 1) << constant;
        return *this;
    }
    ParameterFile& set(int32_t constant, const std::string& value) {
        EXPECT_EQ(conf_set_string_field_by_const(handle_, constant, value.c_str()), 1) << constant;
        return *this;
    }
    void write(const std::string& path) {
        ASSERT_EQ(conf_write(handle_, path.c_str()), 1) << err_get_error_msg();
    }

  private:
    conf_handle* handle_ = nullptr;
};

// The programs lie where an installation keeps them, in its J5 part.
class ProgramsTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    vxtest::TempDir work;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        install.set_j5_root("J5");
        hubtest::Installation::place_programs({
            {keytables_get_mc_srv_image_name(), MCASTRECEIVER},
            {keytables_get_g2_mc_srv_image_name(), MCASTRECEIVER2},
            {keytables_get_fanoutedge_image_name(), FANOUTEDGE},
        });
        server = std::make_unique<hubtest::Server>();
        client = hubtest::log_on(server->port(), files.path(), 64);
    }

    struct Checked {
        uint32_t state = 99;
        uint32_t status = 99;
        std::string message;
    };
    // A check (144 or 147): its failure text, empty when it succeeded.
    std::string check(int16_t kind, const std::string& id, const std::string& exit_file,
                      Checked* out) {
        Request request;
        request.code(12).code(kind).text(141, id).text(145, exit_file);
        Answer answer;
        std::string failure = hubtest::run(*client, request, answer);
        if (!failure.empty()) return failure;
        EXPECT_EQ(answer.code(), 208);
        if (kind == 144) {
            EXPECT_EQ(answer.code(), 310);
            out->state = answer.integer();
        }
        EXPECT_EQ(answer.code(), 311);
        out->status = answer.integer();
        EXPECT_EQ(answer.code(), 312);
        out->message = answer.text();
        return "";
    }

    std::unique_ptr<hubtest::Client> client;
};

// ---- the receivers, in a namespace of their own --------------------------

constexpr int32_t kPort = 8910;
constexpr int32_t kPacketSize = 1024;

class ReceiverTest : public ProgramsTest {
  protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) {
            skip_reason_ = "a private network namespace needs root";
        } else if (unshare(CLONE_NEWNET) != 0) {
            skip_reason_ = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        } else if (std::system("ip link set lo up && ip link set lo multicast on && "
                               "ip route add 224.0.0.0/4 dev lo") != 0) {
            skip_reason_ = "cannot route multicast over the namespace's loopback";
        }
    }
    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ProgramsTest::SetUp();
    }

    static ParameterFile multicast_parameters() {
        return ParameterFile(
            {{GetMCGenericTable(), GetMCGenericNum()}, {GetMCVXTable(), GetMCVXNum()}});
    }

    // Creates a receiver of the generation that wants file 1 as `target`
    // from the group; its unique id.
    std::string create_receiver(int generation, const std::string& group, int32_t session,
                                const std::string& target) {
        ParameterFile parameters = multicast_parameters();
        int32_t wanted = 1;
        const char* names[] = {target.c_str(), nullptr};
        EXPECT_EQ(conf_set_ml_int_field_by_const(parameters, 203, &wanted, 1, nullptr), 1);
        EXPECT_EQ(
            conf_set_ml_string_field_by_const(parameters, 9, const_cast<char**>(names), nullptr),
            1);
        parameters.set(204, group)
            .set(205, kPort)
            .set(207, session)
            .set(208, 120)  // Server Timeout: the kill or the session ends it first
            .set(211, work.path())
            .set(213, kPacketSize);
        std::string path = files.file("receiver" + std::to_string(session) + ".par");
        parameters.write(path);
        Request request;
        request.code(12).code(142).text(140, work.path());
        request.file(139, path);
        request.integer(148, static_cast<uint32_t>(generation));
        Answer answer;
        EXPECT_EQ(hubtest::run(*client, request, answer), "");
        EXPECT_EQ(answer.code(), 208);
        EXPECT_EQ(answer.code(), 318);
        return answer.text();
    }

    // Members of the group on this namespace's interfaces, as the kernel
    // lists them (the address's bytes in reverse, in hexadecimal).
    static int group_members(const std::string& group) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        std::sscanf(group.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        char hex[9] = {};
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", d, c, b, a);
        std::ifstream igmp("/proc/net/igmp");
        std::string word;
        int members = 0;
        while (igmp >> word) {
            int count = 0;
            if (word == hex && igmp >> count) members += count;
        }
        return members;
    }

    void send(const std::string& group, int32_t session, const std::string& source) {
        ParameterFile parameters = multicast_parameters();
        parameters.set(204, group)
            .set(205, kPort)
            .set(207, session)
            .set(212, 3)  // Send Factor: later passes fill what a busy machine dropped
            .set(213, kPacketSize);
        ASSERT_EQ(vx_mc_client_init(parameters), 1) << err_get_error_msg();
        parameters.set(206, 1).set(3, source);
        ASSERT_EQ(vx_mc_send_file(parameters), 1) << err_get_error_msg();
        EXPECT_EQ(vx_mc_end_of_data(), 1);
        EXPECT_EQ(vx_mc_client_close(), 1);
    }

    std::string exit_file() const { return work.file(MC_EXIT_FILE_NAME); }

    static inline std::string skip_reason_;
};

TEST_F(ReceiverTest, EachGenerationReceivesTheFileAndReportsThroughItsExitFile) {
    std::string content;
    for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
    std::string source = files.file("source.bin");
    vxtest::write_file(source, content);
    struct Case {
        int generation;
        const char* group;
        int32_t session;
    } cases[] = {{1, "234.5.6.7", 301}, {2, "234.5.6.8", 302}};
    for (const Case& c : cases) {
        SCOPED_TRACE("generation " + std::to_string(c.generation));
        std::string target = work.file("received" + std::to_string(c.generation));
        std::string id = create_receiver(c.generation, c.group, c.session, target);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(eventually([&] { return group_members(c.group) > 0; }, 60000))
            << "the receiver joins the group";

        Checked waiting;
        ASSERT_EQ(check(144, id, exit_file(), &waiting), "");
        EXPECT_EQ(waiting.state, 0u);
        EXPECT_EQ(waiting.message, kNoExitMessage);

        send(c.group, c.session, source);
        ASSERT_TRUE(eventually([&] { return fs::exists(exit_file()); }, 60000));
        Checked ended;
        ASSERT_EQ(check(144, id, exit_file(), &ended), "");
        EXPECT_EQ(ended.state, 1u);
        EXPECT_EQ(ended.status, 1u);
        EXPECT_EQ(ended.message, "Multicast completed successfuly\n");
        EXPECT_EQ(vxtest::read_file(target), content);
        EXPECT_FALSE(fs::exists(exit_file())) << "read once, then deleted";
    }
}

TEST_F(ReceiverTest, AKilledReceiverEndsWithoutAnExitFile) {
    std::string id = create_receiver(2, "234.5.6.9", 303, work.file("never"));
    ASSERT_TRUE(eventually([&] { return group_members("234.5.6.9") > 0; }, 60000));
    Request kill;
    kill.code(12).code(143).text(141, id);
    Answer answer;
    ASSERT_EQ(hubtest::run(*client, kill, answer), "");
    EXPECT_EQ(answer.code(), 208);
    pid_t pid = static_cast<pid_t>(std::stoull(id.substr(0, 16), nullptr, 16));
    EXPECT_TRUE(eventually(
        [&] {
            std::string stat = vxtest::read_file("/proc/" + std::to_string(pid) + "/stat");
            return stat.empty() || stat.find(") Z") != std::string::npos;
        },
        30000));
    EXPECT_TRUE(eventually([] { return group_members("234.5.6.9") == 0; }, 30000))
        << "the group is left with the process";
    EXPECT_FALSE(fs::exists(exit_file()));
}

// ---- the fan-out edge -----------------------------------------------------

class FanOutEdgeTest : public ProgramsTest {};

TEST_F(FanOutEdgeTest, TakesAFileItCanReachAndRefusesOtherSources) {
    std::string source = files.file("edge-source");
    vxtest::write_file(source, "fanned out\n");
    struct Case {
        std::string url;
        uint32_t status;
        const char* message;
    } cases[] = {
        {"file://" + source, 1, "received"},
        {source, 1, "received"},
        {"http://center/edge-source", 0, "is not a file this host can reach"},
        {"file://" + files.file("missing"), 0, "failed to copy"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string target = work.file("edge-target" + std::to_string(++n));
        std::string exit_file = work.file("edge-exit" + std::to_string(n));
        ParameterFile parameters({{GetMCDFTable(), GetMCDFNum()}});
        parameters.set(114, c.url).set(115, target).set(123, exit_file);
        std::string sent = files.file("edge.par");
        parameters.write(sent);
        std::string placed = work.file("edge" + std::to_string(n) + ".par");
        Request request;
        request.code(12).code(146).file(139, sent).text(186, placed);
        Answer answer;
        ASSERT_EQ(hubtest::run(*client, request, answer), "");
        EXPECT_EQ(answer.code(), 208);
        EXPECT_EQ(answer.code(), 319);
        std::string id = answer.text();
        ASSERT_TRUE(eventually([&] { return fs::exists(exit_file); }, 60000));
        Checked ended;
        ASSERT_EQ(check(147, id, exit_file, &ended), "");
        EXPECT_EQ(ended.status, c.status);
        EXPECT_THAT(ended.message, HasSubstr(c.message));
        EXPECT_EQ(fs::exists(target), c.status == 1);
        if (c.status == 1) {
            EXPECT_EQ(vxtest::read_file(target), "fanned out\n");
        }
    }
}

}  // namespace
