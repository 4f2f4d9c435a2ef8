// Multicast of files: senders and receivers on loopback inside a private
// network namespace, so no datagram leaves the machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

constexpr int32_t kSession = 119;
constexpr uint16_t kPort = 8910;
constexpr char kGroupHex[] = "070605EA";  // 234.5.6.7 as /proc/net/igmp shows it

constexpr cf_key_def kTable[] = {
    {200, "Multicast Engine Params", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {MC_KEY_SOURCE_FILE, "Source File", CF_TYPE_STRING, "", 0, 1, nullptr},
    {MC_KEY_TARGET_FILES_LIST, "Target Files List", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
    {MC_KEY_TTL, "TTL", CF_TYPE_INT, nullptr, 5, 1, nullptr},
    {MC_KEY_TARGET_INDEXES, "Target Indexes", CF_TYPE_ML_INT, nullptr, 0, 1, nullptr},
    {MC_KEY_ADDRESS, "Multicast Address", CF_TYPE_STRING, "234.5.6.7", 0, 1, nullptr},
    {MC_KEY_PORT, "Multicast Port", CF_TYPE_INT, nullptr, 8910, 1, nullptr},
    {MC_KEY_FILE_SEQUENCE_NUMBER, "File Sequence Number", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {MC_KEY_SESSION_ID, "Session ID", CF_TYPE_INT, nullptr, 119, 1, nullptr},
    {MC_KEY_SERVER_TIMEOUT, "Server Timeout", CF_TYPE_INT, nullptr, 180, 1, nullptr},
    {MC_KEY_LAST_SENT_PACKET, "Last Sent Packet", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {MC_KEY_CF_NAME, "CF Name", CF_TYPE_STRING, "", 0, 1, nullptr},
    {MC_KEY_EXIT_FILE, "Exit File", CF_TYPE_STRING, "", 0, 1, nullptr},
    {MC_KEY_SEND_FACTOR, "Send Factor", CF_TYPE_INT, nullptr, 1, 1, nullptr},
    {MC_KEY_PACKET_SIZE, "Packet Size", CF_TYPE_INT, nullptr, 64512, 1, nullptr},
    {MC_KEY_DEBUG_FILE, "Debug File", CF_TYPE_STRING, "", 0, 1, nullptr},
    {MC_KEY_DEBUG_MASK, "Debug Mask", CF_TYPE_STRING, "VX_MC", 0, 1, nullptr},
    {MC_KEY_SEND_INTERVAL, "Send Interval", CF_TYPE_INT, nullptr, 1, 1, nullptr},
};

class Config {
  public:
    Config() {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, kTable, static_cast<int>(sizeof kTable / sizeof kTable[0]));
    }
    ~Config() { conf_free_handle(&handle_); }
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    operator conf_handle*() const { return handle_; }

    Config& set(int constant, int32_t value) {
        EXPECT_EQ(conf_set_int_field_by_const(handle_, constant, value), 1) << constant;
        return *this;
    }
    Config& set(int constant, const std::string& value) {
        EXPECT_EQ(conf_set_string_field_by_const(handle_, constant, value.c_str()), 1) << constant;
        return *this;
    }
    Config& wanted(const std::vector<int32_t>& indexes, const std::vector<std::string>& names) {
        std::vector<char*> list;
        for (const std::string& name : names) list.push_back(const_cast<char*>(name.c_str()));
        list.push_back(nullptr);
        EXPECT_EQ(conf_set_ml_int_field_by_const(handle_, MC_KEY_TARGET_INDEXES, indexes.data(),
                                                 static_cast<int32_t>(indexes.size()), nullptr),
                  1);
        EXPECT_EQ(conf_set_ml_string_field_by_const(handle_, MC_KEY_TARGET_FILES_LIST, list.data(),
                                                    nullptr),
                  1);
        return *this;
    }

  private:
    conf_handle* handle_ = nullptr;
};

// Users of the group on this namespace's interfaces.
int group_users() {
    std::ifstream igmp("/proc/net/igmp");
    std::string word;
    int users = 0;
    while (igmp >> word) {
        if (word == kGroupHex) {
            int count = 0;
            igmp >> count;
            users += count;
        }
    }
    return users;
}

bool wait_for_users(int count) {
    for (int i = 0; i < 1000; ++i) {
        if (group_users() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(engine());
    return bytes;
}

// One receiving side, run on a thread of its own with its own settings.
struct Receiver {
    Receiver(const vxtest::TempDir& dir, const std::string& name, int drop_every,
             std::vector<int32_t> indexes, int timeout = 20)
        : root(dir.file(name)), drop(drop_every), indexes(std::move(indexes)), timeout(timeout) {
        mkdir(root.c_str(), 0755);
    }
    std::string file(int32_t index) const { return root + "/file" + std::to_string(index); }
    std::string exit_text() const { return vxtest::read_file(root + "/" MC_EXIT_FILE_NAME); }

    void start(int32_t packet_size) {
        thread = std::thread([this, packet_size] {
            Config config;
            std::vector<std::string> names;
            for (int32_t index : indexes) names.push_back(file(index));
            config.wanted(indexes, names)
                .set(MC_KEY_PACKET_SIZE, packet_size)
                .set(MC_KEY_SERVER_TIMEOUT, timeout)
                .set(MC_KEY_EXIT_FILE, root);
            vx_mc_set_test_drop(drop);
            result = mcastreceiver(config);
            if (!result) error = err_get_error_msg();
        });
    }
    void join() {
        if (thread.joinable()) thread.join();
    }

    std::string root;
    int drop;
    std::vector<int32_t> indexes;
    int timeout;
    std::thread thread;
    int result = -1;
    std::string error;
};

class MulticastTest : public ::testing::Test {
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
        err_clear_error_stack();
    }

    // Sends the files as numbers 1, 2, ... then ends the session.
    void send(const std::vector<std::string>& sources, int32_t factor, int32_t packet_size,
              const std::string& address = "234.5.6.7") {
        Config config;
        config.set(MC_KEY_SEND_FACTOR, factor)
            .set(MC_KEY_PACKET_SIZE, packet_size)
            .set(MC_KEY_ADDRESS, address)
            .set(MC_KEY_CF_NAME, dir_.file("sender.cf"));
        ASSERT_EQ(vx_mc_client_init(config), 1) << err_get_error_msg();
        for (size_t i = 0; i < sources.size(); ++i) {
            config.set(MC_KEY_FILE_SEQUENCE_NUMBER, static_cast<int32_t>(i + 1))
                .set(MC_KEY_SOURCE_FILE, sources[i]);
            ASSERT_EQ(vx_mc_send_file(config), 1) << err_get_error_msg();
        }
        EXPECT_EQ(vx_mc_end_of_data(), 1);
        EXPECT_EQ(vx_mc_client_close(), 1);
    }

    std::string source(const std::string& name, const std::string& content) {
        std::string path = dir_.file(name);
        vxtest::write_file(path, content);
        return path;
    }

    static inline std::string skip_reason_;
    vxtest::TempDir dir_;
};

TEST_F(MulticastTest, RepeatsFillWhatTheFirstPassMissed) {
    const int32_t packet_size = 1000;
    std::vector<std::string> contents = {random_bytes(25 * packet_size + 321, 1), "",
                                         random_bytes(packet_size, 2), random_bytes(4000, 3)};
    std::vector<std::string> sources;
    for (size_t i = 0; i < contents.size(); ++i) {
        sources.push_back(source("source" + std::to_string(i + 1), contents[i]));
    }

    // One pass: the receiver that drops every third datagram misses data;
    // the one that drops nothing has every file. File 4 is nobody's.
    Receiver lossy(dir_, "lossy1", 3, {1, 2, 3});
    Receiver whole(dir_, "whole", 0, {1, 2, 3});
    lossy.start(packet_size);
    whole.start(packet_size);
    ASSERT_TRUE(wait_for_users(2));
    send(sources, 1, packet_size);
    lossy.join();
    whole.join();
    ASSERT_EQ(whole.result, 1) << whole.error;
    for (int32_t index : {1, 2, 3}) {
        EXPECT_EQ(vxtest::read_file(whole.file(index)), contents[index - 1]) << index;
        struct stat facts {};
        ASSERT_EQ(stat(whole.file(index).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0644u);
    }
    EXPECT_NE(access(whole.file(4).c_str(), F_OK), 0);
    EXPECT_EQ(whole.exit_text(),
              "Status From Multicast Server = 1\n"
              "Exit Message From Multicast Server = Multicast completed successfuly\n");
    EXPECT_NE(vxtest::read_file(lossy.file(1)), contents[0]);

    // Two passes: the second fills every gap of the first.
    Receiver repaired(dir_, "lossy2", 3, {1, 2, 3});
    repaired.start(packet_size);
    ASSERT_TRUE(wait_for_users(1));
    send(sources, 2, packet_size);
    repaired.join();
    ASSERT_EQ(repaired.result, 1) << repaired.error;
    for (int32_t index : {1, 2, 3}) {
        EXPECT_EQ(vxtest::read_file(repaired.file(index)), contents[index - 1]) << index;
    }
}

TEST_F(MulticastTest, SilenceEndsTheReceiverWithTimeout) {
    Receiver receiver(dir_, "quiet", 0, {1}, 1);
    receiver.start(1000);
    receiver.join();
    EXPECT_EQ(receiver.result, 0);
    std::string text = receiver.exit_text();
    EXPECT_EQ(
        text.rfind("Status From Multicast Server = 0\nExit Message From Multicast Server = ", 0),
        0u)
        << text;
    EXPECT_NE(text.find("got timeout in receive operation"), std::string::npos) << text;
}

TEST_F(MulticastTest, DebugFileLogsTheSessionUnderItsMask) {
    std::string logs = dir_.file("logs");
    mkdir(logs.c_str(), 0755);
    std::thread receiver([&] {
        Config config;
        config.set(MC_KEY_DEBUG_FILE, logs)
            .set(MC_KEY_ADDRESS, "999.1.1.1")
            .set(MC_KEY_SERVER_TIMEOUT, 1);
        EXPECT_EQ(mcastreceiver(config), 0);
    });
    receiver.join();
    std::string log = vxtest::read_file(logs + "/" MC_DEBUG_FILE_NAME);
    EXPECT_NE(log.find("<999.1.1.1> replaced by 234.5.6.7"), std::string::npos) << log;
    EXPECT_NE(log.find("session ended in failure"), std::string::npos) << log;
}

// A socket of the test's own that sends hand-made datagrams to the group.
class RawSender {
  public:
    RawSender() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        target_.sin_family = AF_INET;
        target_.sin_port = htons(kPort);
        inet_pton(AF_INET, "234.5.6.7", &target_.sin_addr);
    }
    ~RawSender() { close(fd_); }
    void send(uint32_t session, uint16_t type, uint32_t file, uint32_t packet, uint32_t packets,
              const std::string& data = "") {
        std::string datagram(20, '\0');
        auto put32 = [&](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i) datagram[at + i] = static_cast<char>(value >> (24 - 8 * i));
        };
        put32(0, session);
        datagram[4] = static_cast<char>(type >> 8);
        datagram[5] = static_cast<char>(type);
        put32(8, file);
        put32(12, packet);
        put32(16, packets);
        datagram += data;
        ASSERT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0,
                         reinterpret_cast<sockaddr*>(&target_), sizeof target_),
                  static_cast<ssize_t>(datagram.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

  private:
    int fd_;
    sockaddr_in target_{};
};

TEST_F(MulticastTest, ReceiverTakesOnlyDatagramsItCanTrust) {
    const std::string a(10, 'A'), b(10, 'B'), x(10, 'X');
    Receiver receiver(dir_, "picky", 0, {7, 8, 9});
    receiver.start(10);
    ASSERT_TRUE(wait_for_users(1));
    RawSender raw;
    raw.send(5, MC_FILE_START, 7, 0, 3);  // another session
    raw.send(kSession, MC_FILE_START, 7, 0, 3);
    raw.send(kSession, MC_FILE_START, 7, 0, 3);  // a repeat
    raw.send(kSession, MC_DATA, 7, 0, 3, a);
    raw.send(kSession, MC_DATA, 7, 5, 3, x);                     // beyond the announced count
    raw.send(kSession, MC_DATA, 7, 1, 9, x);                     // another count than announced
    raw.send(5, MC_DATA, 7, 1, 3, x);                            // another session
    raw.send(kSession, MC_DATA, 7, 1, 3, std::string(11, 'X'));  // longer than a packet
    raw.send(kSession, MC_DATA, 7, 1, 3, b);
    raw.send(kSession, MC_DATA, 7, 2, 3, "CC");
    raw.send(kSession, MC_FILE_END, 7, 0, 3);
    // File 8's start was missed: packet 3 of 20 is early enough (20 / 3 = 6).
    for (uint32_t packet : {3u, 0u, 1u, 2u}) {
        raw.send(kSession, MC_DATA, 8, packet, 20,
                 std::string(10, static_cast<char>('0' + packet)));
    }
    raw.send(kSession, MC_FILE_END, 7, 0, 3);  // a late end of file 7 leaves file 8 open
    raw.send(kSession, MC_DATA, 8, 4, 20, "4");
    raw.send(kSession, MC_FILE_END, 8, 0, 20);
    // File 9 is first heard at packet 3 of 12 (12 / 3 = 4): too much is lost.
    raw.send(kSession, MC_DATA, 9, 3, 12, x);
    raw.send(kSession, MC_DATA, 9, 4, 12, x);
    raw.send(kSession, MC_FILE_END, 9, 0, 12);
    raw.send(5, MC_SESSION_END, 0, 0, 0);
    raw.send(kSession, MC_SESSION_END, 0, 0, 0);
    receiver.join();

    ASSERT_EQ(receiver.result, 1) << receiver.error;
    EXPECT_EQ(vxtest::read_file(receiver.file(7)), a + b + "CC");
    EXPECT_EQ(vxtest::read_file(receiver.file(8)), std::string(10, '0') + std::string(10, '1') +
                                                       std::string(10, '2') + std::string(10, '3') +
                                                       "4");
    EXPECT_NE(access(receiver.file(9).c_str(), F_OK), 0);
}

// Packet numbers are unsigned 32-bit: one past 2^31 inside the announced
// count is written at its 64-bit position instead of ending the receive.
TEST_F(MulticastTest, PacketNumbersPast2To31AreWrittenInPlace) {
    Receiver receiver(dir_, "far", 0, {7});
    receiver.start(4);
    ASSERT_TRUE(wait_for_users(1));
    RawSender raw;
    const uint32_t far = 0x80000005u;
    raw.send(kSession, MC_FILE_START, 7, 0, 0xFFFFFFFFu);
    raw.send(kSession, MC_DATA, 7, 0, 0xFFFFFFFFu, "head");
    raw.send(kSession, MC_DATA, 7, far, 0xFFFFFFFFu, "tail");
    raw.send(kSession, MC_FILE_END, 7, 0, 0xFFFFFFFFu);
    raw.send(kSession, MC_SESSION_END, 0, 0, 0);
    receiver.join();
    ASSERT_EQ(receiver.result, 1) << receiver.error;
    struct stat facts {};
    ASSERT_EQ(stat(receiver.file(7).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_size, (int64_t{far} + 1) * 4);
    int fd = open(receiver.file(7).c_str(), O_RDONLY | O_CLOEXEC);
    char tail[4] = {};
    EXPECT_EQ(pread(fd, tail, 4, int64_t{far} * 4), 4);
    close(fd);
    EXPECT_EQ(std::string(tail, 4), "tail");
    unlink(receiver.file(7).c_str());
}

// The header fields of one datagram that a listening socket heard.
struct Heard {
    uint16_t type;
    uint32_t file;
    uint32_t packet;
    uint32_t packets;
    size_t data;
    bool operator==(const Heard&) const = default;
};

std::vector<Heard> listen_until_session_end(int fd, int ends) {
    std::vector<Heard> heard;
    std::vector<unsigned char> buffer(70000);
    pollfd entry{fd, POLLIN, 0};
    while (ends > 0 && poll(&entry, 1, 10000) > 0) {
        ssize_t length = recv(fd, buffer.data(), buffer.size(), 0);
        if (length < 20) break;
        auto get32 = [&](size_t at) {
            return (uint32_t{buffer[at]} << 24) | (uint32_t{buffer[at + 1]} << 16) |
                   (uint32_t{buffer[at + 2]} << 8) | buffer[at + 3];
        };
        Heard one{static_cast<uint16_t>((buffer[4] << 8) | buffer[5]), get32(8), get32(12),
                  get32(16), static_cast<size_t>(length - 20)};
        if (get32(0) != static_cast<uint32_t>(kSession)) continue;
        heard.push_back(one);
        if (one.type == MC_SESSION_END) --ends;
    }
    return heard;
}

TEST_F(MulticastTest, SenderPutsRepeatsAndPassesOnTheWire) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ip_mreq request{};
    inet_pton(AF_INET, "234.5.6.7", &request.imr_multiaddr);
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request), 0);

    // An address outside the multicast range falls back to the default group.
    std::vector<std::string> sources = {source("empty", ""), source("one", std::string(100, 'p'))};
    std::thread sender([&] { send(sources, 2, 100, "10.1.2.3"); });
    std::vector<Heard> heard = listen_until_session_end(fd, 10);
    sender.join();
    close(fd);

    std::vector<Heard> expected;
    for (int i = 0; i < 5; ++i) expected.push_back({MC_FILE_START, 1, 0, 1, 0});
    for (int i = 0; i < 5; ++i) expected.push_back({MC_FILE_END, 1, 0, 1, 0});
    for (int i = 0; i < 5; ++i) expected.push_back({MC_FILE_START, 2, 0, 2, 0});
    for (int pass = 0; pass < 2; ++pass) expected.push_back({MC_DATA, 2, 0, 2, 100});
    for (int i = 0; i < 5; ++i) expected.push_back({MC_FILE_END, 2, 0, 2, 0});
    for (int i = 0; i < 10; ++i) expected.push_back({MC_SESSION_END, 0, 0, 0, 0});
    EXPECT_EQ(heard, expected);

    // The sender left its progress in "CF Name", the pass start back at 0.
    std::string progress = vxtest::read_file(dir_.file("sender.cf"));
    EXPECT_NE(progress.find("Last Sent Packet"), std::string::npos) << progress;
}

TEST_F(MulticastTest, BadSettingsAreRefused) {
    EXPECT_EQ(vx_mc_client_init(nullptr), 0);
    EXPECT_EQ(err_get_error_code(0), MC_ERR_INPUT);
    EXPECT_EQ(mcastreceiver(nullptr), 0);

    struct Case {
        int constant;
        int32_t value;
    };
    for (Case c : {Case{MC_KEY_PACKET_SIZE, 0}, Case{MC_KEY_PACKET_SIZE, 65488},
                   Case{MC_KEY_SEND_FACTOR, 0}, Case{MC_KEY_PORT, 70000}}) {
        Config config;
        config.set(c.constant, c.value);
        err_clear_error_stack();
        EXPECT_EQ(vx_mc_client_init(config), 0) << c.constant;
        EXPECT_EQ(err_get_error_code(0), MC_ERR_INPUT) << c.constant;
    }

    Config config;
    config.set(MC_KEY_SOURCE_FILE, dir_.file("missing"));
    err_clear_error_stack();
    EXPECT_EQ(vx_mc_send_file(config), 0);  // never set up
    EXPECT_EQ(err_get_error_code(0), MC_ERR_SOCKET_START);
    ASSERT_EQ(vx_mc_client_init(config), 1);
    EXPECT_EQ(vx_mc_send_file(config), 0);
    EXPECT_EQ(err_get_error_code(0), MC_ERR_FNEXIST);
    EXPECT_EQ(vx_mc_end_of_data(), 0);  // the failure released the session
    EXPECT_EQ(vx_mc_client_close(), 1);
}

}  // namespace
