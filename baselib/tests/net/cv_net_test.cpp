// Socket handles on loopback: connections, transfers and their time-outs,
// failures and their error stacks, selection groups, socket hand-over and
// packed handles.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"
#include "test_net.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Lists the stack from entry 0, the outermost error, down to its cause. Comparing the whole list
// also catches entries that should not be there.
std::vector<int> error_codes() {
    std::vector<int> codes;
    for (int i = 0; i < err_get_stack_depth(); ++i) codes.push_back(err_get_error_code(i));
    return codes;
}

// Starts each test with an empty error stack, as the tests compare its depth and positions.
class NetTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
};

TEST_F(NetTest, WholeBuffersTravelBothWays) {
    vxtest::Connection link;
    // One MiB is meant to exceed what a socket takes at once, so both calls have to carry on after
    // partial transfers. The sender runs on its own thread, or it could block before anyone reads.
    std::vector<char> out(1 << 20);
    // As 7 is odd, the pattern repeats only after 256 bytes, so pieces that are lost or swapped
    // show up in the comparison.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 7);
    std::thread sender([&] {
        int count = 0;
        EXPECT_EQ(cv_net_send(link.client, out.data(), static_cast<int>(out.size()), &count), 1);
        EXPECT_EQ(count, static_cast<int>(out.size()));
    });
    std::vector<char> in(out.size());
    int count = 0;
    EXPECT_EQ(cv_net_recv(link.server, in.data(), static_cast<int>(in.size()), &count), 1);
    sender.join();
    EXPECT_EQ(count, static_cast<int>(in.size()));
    EXPECT_EQ(in, out);
    EXPECT_EQ(cv_net_is_active(link.server), 1);
}

TEST_F(NetTest, PeerClosingEarlyFailsTheReceiveAndClosesTheHandle) {
    vxtest::Connection link;
    ASSERT_EQ(cv_net_send(link.client, "abcd", 4, nullptr), 1);
    ASSERT_EQ(cv_net_disconnect(link.client), 1);
    char buffer[10];
    int count = 0;
    // Ten bytes are asked for and four arrive before the end. The call fails, yet count still
    // tells how many bytes are in the buffer.
    EXPECT_EQ(cv_net_recv(link.server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_RECV);
    EXPECT_EQ(err_get_error_code(1), ERR_SYS_ERRMSG);
    EXPECT_EQ(cv_net_is_active(link.server), 0);
    // The failed receive has closed the handle, so this one stops at once. The stack holds its two
    // errors only; those of the previous call are gone.
    EXPECT_EQ(cv_net_recv(link.server, buffer, 1, &count), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CV_NET_ERR_RECV, CV_NET_ERR_NOTACT}));
}

TEST_F(NetTest, PartialFlagReturnsTheFirstPiece) {
    vxtest::Connection link;
    // With this flag the receive returns as soon as it has some data. The same four bytes and the
    // same close that failed the test above now give success.
    ASSERT_EQ(cv_net_add_flags(link.server, CV_NET_FLAG_RETURN_PARTIAL), 1);
    ASSERT_EQ(cv_net_send(link.client, "abcd", 4, nullptr), 1);
    ASSERT_EQ(cv_net_disconnect(link.client), 1);
    char buffer[10];
    int count = 0;
    EXPECT_EQ(cv_net_recv(link.server, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(count, 4);
}

TEST_F(NetTest, StalledPeerEndsTheReceiveAtItsTimeout) {
    vxtest::Connection link;
    // Has to follow the connect: on a handle that is not open the call fails with
    // CV_NET_ERR_NOTACT.
    ASSERT_EQ(cv_net_set_recv_timeout(link.server, 1), 1);
    ASSERT_EQ(cv_net_send(link.client, "ab", 2, nullptr), 1);
    char buffer[10];
    int count = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cv_net_recv(link.server, buffer, sizeof buffer, &count), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    // The two bytes that came before the time-out are still counted.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_RECV);
    EXPECT_LT(waited, std::chrono::seconds(10));  // bounded, not a timing check
}

TEST_F(NetTest, RefusedConnectLeavesHintSystemTextAndConnf) {
    uint16_t port = 0;
    {
        // The listener picks a port and gives it up at the end of the block, so the connect goes
        // to a port where nobody listens.
        vxtest::Listener closed_again;
        port = closed_again.port;
    }
    cv_net_handle* client = vxtest::client_for(port);
    EXPECT_EQ(cv_net_connect(client), 0);
    // From the outside in: entry 0 says that the connect failed, entry 1 gives the system's text,
    // and entry 2 holds the hint for the user.
    ASSERT_EQ(err_get_stack_depth(), 3);
    std::string hint = "> Make sure \"server\" is started on \"127.0.0.1\", listening to port " +
                       std::to_string(port);
    EXPECT_STREQ(err_get_error_text(2), hint.c_str());
    // 111 is ECONNREFUSED on Linux.
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_111 "));
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_CONNF);
    EXPECT_EQ(cv_net_is_active(client), 0);
    cv_net_set_svc_name(client, "vxserver");
    // A handle whose connect failed can be used for another try, and the hint now carries the
    // service name set in between.
    EXPECT_EQ(cv_net_connect(client), 0);
    EXPECT_THAT(err_get_error_text(2), HasSubstr("\"vxserver\" is started"));
    cv_net_free_handle(client);
}

TEST_F(NetTest, ConnectTimeoutEndsAConnectThatIsNeverAnswered) {
    // A listener whose accept queue is full drops further connection requests.
    vxtest::Listener listener;
    // A backlog of 0 makes the queue as short as the system allows, and nobody accepts from it.
    ASSERT_EQ(cv_net_listen(listener.handle, 0), 1);
    std::vector<cv_net_handle*> fillers;
    bool dropped = false;
    // How many connections the system still completes is not fixed, so clients are added until one
    // is not answered, eight at the most. Each stays open to keep its place in the queue.
    for (int i = 0; i < 8 && !dropped; ++i) {
        cv_net_handle* client = vxtest::client_for(listener.port);
        cv_net_set_connect_timeout(client, 1);
        dropped = cv_net_connect(client) == 0;
        fillers.push_back(client);
    }
    ASSERT_TRUE(dropped) << "the accept queue never filled";
    EXPECT_EQ(error_codes(), (std::vector<int>{CV_NET_ERR_CONNF, CV_NET_ERR_CONNTO}));
    EXPECT_STREQ(err_get_error_text(1), "connection timed out (1 seconds)");
    EXPECT_EQ(cv_net_is_active(fillers.back()), 0);
    cv_net_set_connect_timeout(fillers.back(), -1);  // keeps the earlier value
    // A second time-out shows that the -1 was ignored and did not turn into an endless wait.
    EXPECT_EQ(cv_net_connect(fillers.back()), 0);
    EXPECT_EQ(err_get_error_code(1), CV_NET_ERR_CONNTO);
    for (cv_net_handle* client : fillers) cv_net_free_handle(client);
}

TEST_F(NetTest, NamesAndArgumentChecks) {
    uint32_t address = 0;
    EXPECT_EQ(cv_net_resolve_hostname("127.0.0.1", &address), 1);
    // The address is in network byte order, hence the htonl.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(cv_net_resolve_hostname("localhost", &address), 1);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    // This address has all bits set, the same value as INADDR_NONE, and is reported as a name that
    // cannot be resolved.
    EXPECT_EQ(cv_net_resolve_hostname("255.255.255.255", &address), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CV_NET_ERR_RESHOST, ERR_SYS_ERRMSG}));
    EXPECT_STREQ(err_get_error_text(0), "failed to resolve hostname <255.255.255.255>");

    cv_net_handle* handle = nullptr;
    ASSERT_EQ(cv_net_allocate_handle(CV_NET_TCP, &handle), 1);
    // The service name is unknown, but the port beside it is not 0 and serves as the fallback. The
    // call succeeds; with port 0 below there is nothing to fall back on and it fails.
    cv_net_remote_info unknown_service{"127.0.0.1", "no-such-vantorix-service", 2837};
    EXPECT_EQ(cv_net_set_remote_info(handle, 0, &unknown_service), 1);
    EXPECT_EQ(err_get_error_code(0), ERR_SYS_ERRMSG);  // the failed look-up stays on the stack
    unknown_service.port = 0;
    EXPECT_EQ(cv_net_set_remote_info(handle, 0, &unknown_service), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "could not resolve port setting for service <no-such-vantorix-service>");
    EXPECT_EQ(cv_net_set_remote_info(handle, 1, &unknown_service), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_BADINFO);
    EXPECT_EQ(cv_net_set_hook_routine(handle, 2, nullptr), 0);
    EXPECT_STREQ(err_get_error_text(0), "hook code 2 is invalid");
    EXPECT_EQ(cv_net_set_io_mode(handle, 3), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_BADIO);
    EXPECT_EQ(cv_net_set_recv_timeout(handle, 5), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_NOTACT);
    EXPECT_EQ(cv_net_send(handle, "x", 1, nullptr), 0);
    EXPECT_EQ(error_codes(), (std::vector<int>{CV_NET_ERR_SEND, CV_NET_ERR_NOTACT}));
    cv_net_handle* other = nullptr;
    EXPECT_EQ(cv_net_allocate_handle(2, &other), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_BADPROT);
    EXPECT_EQ(cv_net_is_active(nullptr), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_BADSESS);
    // The handle's own sizes are kept even while it is not open.
    for (auto* set_size : {cv_net_set_send_size, cv_net_set_recv_size}) {
        EXPECT_EQ(set_size(handle, 65536), 1);
        EXPECT_EQ(set_size(nullptr, 65536), 0);
        EXPECT_STREQ(err_get_error_text(0), "invalid session argument");
    }
    cv_net_free_handle(handle);
}

TEST_F(NetTest, SocketsAreCloseOnExec) {
    vxtest::Connection link;
    for (cv_net_handle* handle : {link.client, link.server}) {
        int fd = -1;
        cv_net_get_socket(handle, &fd);
        // Holds for the connecting and the accepted socket alike: a program started by exec must
        // not inherit either.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
}

// A send hook that turns the text into capitals and passes it on. It works on a copy, because the
// caller's buffer may be a string literal, as in the test below.
int upper_hook(cv_net_handle* handle, void* buffer, int size, int* count) {
    std::string text(static_cast<char*>(buffer), static_cast<size_t>(size));
    for (char& c : text) c = static_cast<char>(toupper(c));
    // The hook is switched off around the inner send; otherwise cv_net_send would call it again
    // without end. It is switched on again whether the send worked or not.
    cv_net_set_hook_state(handle, 0);
    int ok = cv_net_send(handle, text.data(), size, count);
    cv_net_set_hook_state(handle, 1);
    return ok;
}

TEST_F(NetTest, HooksReplaceThePlainSend) {
    vxtest::Connection link;
    cv_net_set_hook_routine(link.client, CV_NET_HOOK_SEND, upper_hook);
    cv_net_set_hook_state(link.client, 1);
    ASSERT_EQ(cv_net_send(link.client, "quiet", 5, nullptr), 1);
    // Six zeroed bytes for five received ones, so the text ends in a zero for the comparison.
    char buffer[6] = {};
    ASSERT_EQ(cv_net_recv(link.server, buffer, 5, nullptr), 1);
    EXPECT_STREQ(buffer, "QUIET");
}

TEST_F(NetTest, SelectionGroupGivesEachReadyMemberOnce) {
    vxtest::Connection first;
    vxtest::Connection second;
    cv_net_selection_group* group = nullptr;
    ASSERT_EQ(cv_net_allocate_selection_group(&group), 1);
    int ready = -1;
    cv_net_handle* handle = nullptr;
    uint32_t events = 0;
    ASSERT_EQ(cv_net_add_to_selection_group(group, first.server, CV_NET_SELECT_READ), 1);
    // A time-out of 0 looks once and returns. Having nothing ready is a success with a count of 0.
    ASSERT_EQ(cv_net_select(group, 0, &ready), 1);
    EXPECT_EQ(ready, 0);
    // After a select without events the first call succeeds and gives a null handle.
    EXPECT_EQ(cv_net_get_next_event(group, &handle, &events), 1);
    EXPECT_EQ(handle, nullptr);

    // An idle connection has room to send, so the second member is writable at once; the byte sent
    // below makes it readable too.
    ASSERT_EQ(cv_net_add_to_selection_group(group, second.server,
                                            CV_NET_SELECT_READ | CV_NET_SELECT_WRITE),
              1);
    ASSERT_EQ(cv_net_send(second.client, "x", 1, nullptr), 1);
    ASSERT_EQ(cv_net_select(group, 2000, &ready), 1);
    EXPECT_EQ(ready, 2);  // readable and writable count once each
    ASSERT_EQ(cv_net_get_next_event(group, &handle, &events), 1);
    EXPECT_EQ(handle, second.server);
    EXPECT_EQ(events, uint32_t{CV_NET_SELECT_READ | CV_NET_SELECT_WRITE});
    // Both events came with the single handle above, so although ready was 2, there is no second
    // member to fetch and asking for one is an error.
    EXPECT_EQ(cv_net_get_next_event(group, &handle, &events), 0);
    EXPECT_EQ(err_get_error_code(0), CV_NET_ERR_INCNST);

    EXPECT_EQ(cv_net_remove_from_selection_group(group, first.server), 1);
    EXPECT_EQ(cv_net_remove_from_selection_group(group, first.server), 0);
    EXPECT_EQ(cv_net_get_number_of_members(group), 1);
    cv_net_free_selection_group(group);
}

TEST_F(NetTest, GroupsGrowBeyondTheirSlotsAndSelectHighDescriptors) {
    // Descriptors above 1023 break select; poll takes them.
    std::vector<int> padding;
    // A new descriptor gets the lowest free number, so once 1100 are held, the sockets opened
    // later lie above 1023.
    for (int i = 0; i < 1100; ++i) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        padding.push_back(fd);
    }
    if (padding.size() < 1100) {
        // Gives the descriptors back before skipping, as the other tests run in the same process.
        for (int fd : padding) close(fd);
        GTEST_SKIP() << "descriptor limit too low";
    }
    // The connections are held by pointer, so their handles stay valid for the group while the
    // vector grows.
    std::vector<std::unique_ptr<vxtest::Connection>> links;
    cv_net_selection_group* group = nullptr;
    ASSERT_EQ(cv_net_allocate_selection_group(&group), 1);
    for (int i = 0; i < 6; ++i) {
        links.push_back(std::make_unique<vxtest::Connection>());
        ASSERT_EQ(cv_net_add_to_selection_group(group, links.back()->server, CV_NET_SELECT_READ),
                  1);
    }
    EXPECT_EQ(cv_net_get_number_of_members(group), 6);
    int high = -1;
    cv_net_get_socket(links.back()->server, &high);
    EXPECT_GT(high, 1023);
    ASSERT_EQ(cv_net_send(links.back()->client, "x", 1, nullptr), 1);
    int ready = 0;
    ASSERT_EQ(cv_net_select(group, 2000, &ready), 1);
    EXPECT_EQ(ready, 1);
    cv_net_handle* handle = nullptr;
    uint32_t events = 0;
    ASSERT_EQ(cv_net_get_next_event(group, &handle, &events), 1);
    EXPECT_EQ(handle, links.back()->server);
    // The group goes first, while the handles it refers to still exist.
    cv_net_free_selection_group(group);
    links.clear();
    for (int fd : padding) close(fd);
}

TEST_F(NetTest, HandOverReachesOnlyTheTargetProcess) {
    vxtest::TempDir dir;
    vxtest::Connection link;
    std::string file = dir.file("socket.ho");
    // The file is made for one process id, which is known only after the fork. The child therefore
    // waits on this pipe until the file is written.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t child = fork();
    if (child == 0) {
        // The target: waits for the file, picks the socket up and answers on it.
        char go = 0;
        // Each step of the child has its own exit code, 2, 3 or 4, so the status printed at the
        // end tells which one failed. _exit leaves without running the parent's exit handlers in
        // the child.
        if (read(ready[0], &go, 1) != 1) _exit(2);
        int fd = -1;
        if (!cv_net_get_socket_from_file(&fd, file.c_str())) _exit(3);
        cv_net_handle* handle = nullptr;
        cv_net_allocate_handle(CV_NET_TCP, &handle);
        cv_net_override_socket(handle, fd);
        _exit(cv_net_send(handle, "from child", 10, nullptr) ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(cv_net_save_socket_for_process(link.server, child, file.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(file).size(), size_t{CV_NET_HANDOVER_FILE_SIZE});
    // This process is not the target: it is turned away.
    int stolen = -1;
    // Tried before the child gets its go, so the refusal happens while the file is still waiting
    // for its real target.
    EXPECT_EQ(cv_net_get_socket_from_file(&stolen, file.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_SYS_ERRMSG);
    cv_net_disconnect(link.server);  // the giver need not keep its copy
    // Sent after the parent has closed its own handle, so the child answers on a connection that
    // the giver no longer holds.
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    char buffer[11] = {};
    EXPECT_EQ(cv_net_recv(link.client, buffer, 10, nullptr), 1);
    EXPECT_STREQ(buffer, "from child");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(cv_net_get_socket_from_file(&stolen, dir.file("missing").c_str()), 0);
}

TEST_F(NetTest, PackedHandleComesBackWithItsFields) {
    cv_net_handle* handle = vxtest::client_for(2837, "localhost");
    cv_net_set_svc_name(handle, "vxserver");
    cv_net_set_io_mode(handle, CV_NET_IO_NON_BLOCKING);
    void* packed = nullptr;
    uint32_t size = 0;
    // The packed bytes are compared after a second packing. This covers each packed field without
    // a getter for it: a field lost while unpacking would change the bytes.
    ASSERT_EQ(cv_net_pack_handle(handle, &packed, &size), 1);
    cv_net_handle* copy = nullptr;
    ASSERT_EQ(cv_net_unpack_to_handle(packed, size, &copy), 1);
    void* repacked = nullptr;
    uint32_t resize = 0;
    ASSERT_EQ(cv_net_pack_handle(copy, &repacked, &resize), 1);
    ASSERT_EQ(resize, size);
    EXPECT_EQ(std::memcmp(packed, repacked, size), 0);
    // Flips one bit near the end; unpacking must notice it by the checksum and not build a handle
    // from damaged data.
    static_cast<unsigned char*>(packed)[size - 3] ^= 1;
    cv_net_handle* bad = nullptr;
    EXPECT_EQ(cv_net_unpack_to_handle(packed, size, &bad), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_CRC);
    // The packed blocks belong to the caller and go back through cv_free, the handles through
    // cv_net_free_handle.
    cv_free(&packed);
    cv_free(&repacked);
    cv_net_free_handle(copy);
    cv_net_free_handle(handle);
}

}  // namespace
