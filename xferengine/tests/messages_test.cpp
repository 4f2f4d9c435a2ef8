// The wire: frames byte for byte, the readers' refusals of damaged frames,
// and the block coders.
#include "wire/messages.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/network.h"
#include "xferengine.h"

namespace {

std::string hex(const unsigned char* data, size_t length) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::vector<unsigned char> unhex(const std::string& text) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The engine's network layer on one end of a socket pair; the test reads
// and writes raw bytes on the other end.
class WireTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        init_error_handler(-1);
        zl::m_reset_defaults();
        m_set_partner_major(0);
        m_set_partner_minor(46);
        m_set_partner_protocol(27);
        zl::zl_msg_init_layer();
        zl::zl_msg_reset();
        zl::net_adopt_socket(fds[0], nullptr);
    }
    void TearDown() override {
        zl::close_connection();
        close(fds[1]);
        zl::err_leave_run();
    }
    // One whole frame from the peer's end.
    std::string frame() {
        unsigned char header[8];
        if (!read_all(header, 8)) return {};
        uint32_t length =
            (uint32_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        std::vector<unsigned char> body(length - 8);
        if (!read_all(body.data(), body.size())) return {};
        return hex(header, 8) + hex(body.data(), body.size());
    }
    bool read_all(unsigned char* out, size_t length) {
        size_t done = 0;
        while (done < length) {
            ssize_t got = read(fds[1], out + done, length - done);
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }
    void feed(const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // A new connection after a failure closed the old one.
    void reconnect() {
        close(fds[1]);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        zl::err_leave_run();
        init_error_handler(-1);
        zl::net_adopt_socket(fds[0], nullptr);
    }
    int fds[2] = {-1, -1};
};

TEST_F(WireTest, GoldenFrames) {
    unsigned char header[8];
    zl::write_header(header, zl::kMsgBeMaster, zl::kClassNormal, 20);
    EXPECT_EQ(hex(header, 8), "00000014020117c7");
    zl::send_ZLANE_INIT(-1, 0);
    EXPECT_EQ(frame(), "0000001e4401d12600000201000001000402ffffffff0200040200000000");
    zl::send_ACK(1);
    EXPECT_EQ(frame(), "000000105104a3f60100040200000001");
    zl::send_NACK();
    EXPECT_EQ(frame(), "0000000e520443da000002010000");
}

// Frames kept back leave unchanged and in order with the next frame, and
// before the side reads: it may be about to wait for the answer to them.
TEST_F(WireTest, HeldFramesLeaveBeforeTheNextFrameAndBeforeAnyRead) {
    zl::send_write_from_model(7, 1234);
    const std::string reference = frame();
    zl::send_ACK(1);
    const std::string ack = frame();
    auto waiting = [&](int milliseconds) {
        pollfd p{fds[1], POLLIN, 0};
        return poll(&p, 1, milliseconds) == 1;
    };
    for (int round = 0; round < 2; ++round) {
        zl::net_hold_next_frame();
        zl::send_write_from_model(7, 1234);
        zl::net_hold_next_frame();
        zl::send_write_from_model(7, 1234);
        EXPECT_FALSE(waiting(0)) << "kept back";
        if (round == 0) {
            zl::send_ACK(1);
        } else {
            zl::net_send_held();
        }
        EXPECT_EQ(frame(), reference);
        EXPECT_EQ(frame(), reference);
        if (round == 0) {
            EXPECT_EQ(frame(), ack);
        }
    }
    zl::net_hold_next_frame();
    zl::send_write_from_model(7, 1234);
    std::string seen;
    std::thread peer([&] {
        if (waiting(5000)) seen = frame();
        feed(unhex(ack));
    });
    unsigned char buffer[64];
    EXPECT_EQ(zl::get_msg(buffer), 16);
    peer.join();
    EXPECT_EQ(seen, reference);
}

TEST_F(WireTest, BuiltFramesReadBack) {
    struct Case {
        const char* name;
        void (*send)();
        int code;
        void (*check)(const zl::Records&);
    } cases[] = {
        {"init answer", [] { zl::send_ZLANE_INIT_ANS(1, -1); }, zl::kMsgZlaneInitAns,
         [](const zl::Records& r) { EXPECT_EQ(r.init_a, 1); }},
        {"query ack", [] { zl::send_ACK_ANS(7); }, zl::kMsgAckAns,
         [](const zl::Records& r) { EXPECT_EQ(r.ack_number, 7); }},
        {"nack answer", [] { zl::send_NACK_ANS(8, 13); }, zl::kMsgNackAns,
         [](const zl::Records& r) {
             EXPECT_EQ(r.nack_category, 8);
             EXPECT_EQ(r.nack_code, 13);
         }},
        {"inform", [] { zl::send_INFORM("hello", 2); }, zl::kMsgInform,
         [](const zl::Records& r) {
             EXPECT_EQ(r.inform_text.value_or(""), "hello");
             EXPECT_EQ(r.inform_severity, 2);
         }},
        {"rename with a new file's mode", [] { zl::send_RENAME("/t/.a.zlpart", "/t/a", 0664); },
         zl::kMsgRename,
         [](const zl::Records& r) {
             EXPECT_EQ(r.rename_new.value_or(""), "/t/a");
             EXPECT_EQ(r.rename_new_file_mode, 0664);
         }},
        {"rename of an older partner", [] { zl::send_RENAME("/t/.a.zlpart", "/t/a"); },
         zl::kMsgRename, [](const zl::Records& r) { EXPECT_EQ(r.rename_new_file_mode, -1); }},
        {"terminate",
         [] {
             int32_t exit_info[3] = {7, 2, 5};
             zl::send_TERMINATE(4, 1, 0, exit_info);
         },
         zl::kMsgTerminate,
         [](const zl::Records& r) {
             EXPECT_EQ(r.term_summary, 4);
             EXPECT_EQ(r.term_no_recover, 1);
             EXPECT_EQ(r.term_exit[0], 7);
             EXPECT_EQ(r.term_exit[2], 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        std::vector<unsigned char> bytes = unhex(frame());
        feed(bytes);
        unsigned char* buffer = zl::bu_net_buf(nullptr);
        ASSERT_EQ(zl::get_protocol_msg(c.code, buffer), 1) << err_get_error_msg();
        c.check(zl::msg_records());
    }
}

// A failed one-message file's answer carries the receiver's errors for it,
// which the reader adds to its own stack; a successful answer, or one of
// a partner that sends none, adds nothing.
TEST_F(WireTest, AFailedFilesAnswerCarriesItsErrors) {
    errno = ENOSPC;
    err_set_system_error(0);
    err_add_error(zl::kZlWrtOut, "/full/.a.zlpart");
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    ASSERT_TRUE(err_get_stack_desc(&entries, &bytes, &count));
    const std::vector<err_stack_entry> errors(entries, entries + count);
    err_clear_error_stack();
    struct Case {
        int32_t success;
        const std::vector<err_stack_entry>* errors;
        bool carried;
    } cases[] = {{0, &errors, true}, {1, &errors, false}, {0, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.success);
        err_clear_error_stack();
        zl::send_FILE_TRANSFER_ANS("/full/a", "", 0, c.success, c.errors);
        feed(unhex(frame()));
        ASSERT_EQ(zl::get_protocol_msg(zl::kMsgFileTransferAns, zl::bu_net_buf(nullptr)), 1)
            << err_get_error_msg();
        EXPECT_EQ(zl::msg_records().file_transfer_ans.success, c.success);
        EXPECT_EQ(zl::msg_take_carried_errors(), c.carried);
        std::string stack = err_get_error_msg();
        if (c.carried) {
            EXPECT_NE(stack.find("No space left on device"), std::string::npos) << stack;
            EXPECT_NE(stack.find("error writing output file /full/.a.zlpart"), std::string::npos)
                << stack;
        } else {
            EXPECT_EQ(stack, "");
        }
    }
}

// A stray byte before a frame (a keep-alive) is skipped.
TEST_F(WireTest, StrayBytesBeforeAFrameAreSkipped) {
    zl::send_ACK_ANS(3);
    std::vector<unsigned char> bytes = unhex(frame());
    bytes.insert(bytes.begin(), 0x00);
    feed(bytes);
    ASSERT_EQ(zl::get_protocol_msg(zl::kMsgAckAns, zl::bu_net_buf(nullptr)), 1);
    EXPECT_EQ(zl::msg_records().ack_number, 3);
}

TEST_F(WireTest, ABodyThatDoesNotParseIsAProtocolFailure) {
    // An ACK_ANS frame whose one field claims more bytes than the body has.
    std::vector<unsigned char> bytes = unhex(
        "0000001021010000"
        "0100040200000001");
    bytes[11] = 0x40;
    unsigned char header[8];
    zl::write_header(header, zl::kMsgAckAns, zl::kClassNormal, 16);
    std::copy(header, header + 8, bytes.begin());
    feed(bytes);
    EXPECT_THROW(zl::get_protocol_msg(zl::kMsgAckAns, zl::bu_net_buf(nullptr)), zl::RunEnded);
    int status = 0;
    int command = 0;
    err_get_last_status(zl::kOperationError, &status, &command);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(command, 1);
}

TEST_F(WireTest, AFrameLengthOutsideTheLimitsIsAReceiveFailure) {
    for (uint32_t length : {4u, 70000u}) {
        SCOPED_TRACE(length);
        unsigned char header[8];
        zl::write_header(header, zl::kMsgAckAns, zl::kClassNormal, length);
        feed(std::vector<unsigned char>(header, header + 8));
        EXPECT_THROW(zl::get_msg(zl::bu_net_buf(nullptr)), zl::RunEnded);
        int status = 0;
        int operation = 0;
        err_get_last_status(zl::kNetworkError, &status, &operation);
        EXPECT_EQ(operation, zl::kNetReceive);
        reconnect();
    }
}

class CoderTest : public ::testing::TestWithParam<int> {};

TEST_P(CoderTest, BlocksRoundTripAndDamageIsDetected) {
    int method = GetParam();
    zl::compress_init_adaptive();
    zl::compress_set_method(method);
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "block " + std::to_string(i % 53) + " text ";
    text.resize(zl::kBlockSize);
    std::vector<unsigned char> packed(zl::kBlockSize + 16);
    std::vector<unsigned char> back(zl::kBlockSize);
    for (int round = 0; round < 3; ++round) {
        int total = zl::zl_compress(reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()), packed.data());
        ASSERT_GT(total, 1);
        if (method != zl::kMethodStored) {
            EXPECT_LT(total, static_cast<int>(text.size()) / 2);
        }
        int produced = zl::zl_uncompress(packed.data(), total, back.data());
        ASSERT_EQ(produced, static_cast<int>(text.size()));
        EXPECT_EQ(std::string(back.begin(), back.end()), text);
    }
    // Unknown methods and damaged payloads are damaged packets, never more
    // than a block of output.
    unsigned char unknown[3] = {2, 1, 2};
    EXPECT_EQ(zl::zl_uncompress(unknown, 3, back.data()), -1);
    unknown[0] = 9;
    EXPECT_EQ(zl::zl_uncompress(unknown, 3, back.data()), -1);
    zl::compress_free_adaptive();
}

INSTANTIATE_TEST_SUITE_P(Methods, CoderTest,
                         ::testing::Values(zl::kMethodLzhuf, zl::kMethodLzw, zl::kMethodStored,
                                           zl::kMethodAdaptive));

// Random data do not shrink: the block goes stored, and both adaptive
// models restart, so later blocks still decode.
TEST(AdaptiveTest, StoredBlocksKeepBothSidesInStep) {
    zl::compress_init_adaptive();
    zl::compress_set_method(zl::kMethodAdaptive);
    std::string text(30000, 'a');
    std::string noise;
    for (int i = 0; i < 30000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    std::vector<unsigned char> packed(40000);
    std::vector<unsigned char> back(zl::kBlockSize);
    for (const std::string& block : {text, noise, text, text}) {
        int total = zl::zl_compress(reinterpret_cast<const unsigned char*>(block.data()),
                                    static_cast<int>(block.size()), packed.data());
        int produced = zl::zl_uncompress(packed.data(), total, back.data());
        ASSERT_EQ(produced, static_cast<int>(block.size()));
        EXPECT_EQ(std::string(back.begin(), back.begin() + produced), block);
    }
    zl::compress_free_adaptive();
}

// What a peer reads: one raw inflater kept across the adaptive blocks,
// started afresh after each stored block. Large blocks are coded in pieces
// side by side; they must still be one stream, referring back across
// pieces and blocks: a block that repeats earlier text shrinks to a few
// references, and every block decodes to its bytes.
TEST(AdaptiveTest, BlocksAreOneStreamAPlainInflaterReads) {
    std::mt19937 random(135);
    std::string pattern(20000, ' ');
    for (char& c : pattern) c = static_cast<char>('a' + random() % 26);
    std::string repeated;
    while (repeated.size() < 3 * size_t{zl::kBlockSize}) repeated += pattern;
    std::string noise(zl::kBlockSize, ' ');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        std::string block;
        int method;         // the method byte the block goes with
        size_t most_bytes;  // the coded block's largest size
    };
    const size_t full = zl::kBlockSize;
    std::vector<Case> cases = {
        {repeated.substr(0, full), zl::kMethodAdaptive, full * 2 / 5},
        {repeated.substr(full, full), zl::kMethodAdaptive, full / 20},
        {repeated.substr(2 * full, 5000), zl::kMethodAdaptive, 200},
        {noise, zl::kMethodStored, full + 1},
        // After the stored block both sides start afresh.
        {repeated.substr(0, full), zl::kMethodAdaptive, full * 2 / 5},
        {repeated.substr(7, 40000), zl::kMethodAdaptive, 40000 / 20},
    };
    zl::compress_init_adaptive();
    zl::compress_set_method(zl::kMethodAdaptive);
    z_stream peer{};
    ASSERT_EQ(inflateInit2(&peer, -15), Z_OK);
    std::vector<unsigned char> packed(zl::kBlockSize + 16);
    std::vector<unsigned char> back(zl::kBlockSize);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        int total = zl::zl_compress(reinterpret_cast<const unsigned char*>(c.block.data()),
                                    static_cast<int>(c.block.size()), packed.data());
        ASSERT_EQ(packed[0], c.method);
        EXPECT_LE(static_cast<size_t>(total - 1), c.most_bytes);
        if (c.method == zl::kMethodStored) {
            ASSERT_EQ(inflateReset(&peer), Z_OK);
            continue;
        }
        peer.next_in = packed.data() + 1;
        peer.avail_in = static_cast<uInt>(total - 1);
        peer.next_out = back.data();
        peer.avail_out = static_cast<uInt>(back.size());
        int rc = inflate(&peer, Z_SYNC_FLUSH);
        ASSERT_TRUE(rc == Z_OK || rc == Z_BUF_ERROR) << rc;
        EXPECT_EQ(peer.avail_in, 0u);
        ASSERT_EQ(back.size() - peer.avail_out, c.block.size());
        EXPECT_EQ(std::string(back.begin(), back.begin() + c.block.size()), c.block);
    }
    inflateEnd(&peer);
    zl::compress_free_adaptive();
}

// The threads that code the pieces of a block do not survive fork: a child
// codes its blocks all the same, and never waits for the parent's threads.
TEST(AdaptiveTest, AForkedChildCodesLargeBlocks) {
    std::string text;
    for (int i = 0; i < 9000; ++i) text += "row " + std::to_string(i % 701) + "; ";
    text.resize(zl::kBlockSize);
    auto round_trip = [&] {
        zl::compress_init_adaptive();
        zl::compress_set_method(zl::kMethodAdaptive);
        std::vector<unsigned char> packed(zl::kBlockSize + 16);
        std::vector<unsigned char> back(zl::kBlockSize);
        bool good = true;
        for (int round = 0; round < 4 && good; ++round) {
            int total = zl::zl_compress(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()), packed.data());
            int produced = zl::zl_uncompress(packed.data(), total, back.data());
            good = packed[0] == zl::kMethodAdaptive && produced == static_cast<int>(text.size()) &&
                   std::equal(text.begin(), text.end(), back.begin());
        }
        zl::compress_free_adaptive();
        return good;
    };
    ASSERT_TRUE(round_trip());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        _exit(round_trip() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A name of this host travels as its bytes: ":" in a Linux name is part of
// the name, not the end of a node or a drive, alone or beside bytes the
// form escapes anyway.
TEST(StandardNames, ColonsInLinuxNamesComeBack) {
    ASSERT_TRUE(std_acc_init(STD_OS_UNIX));
    const std::string names[] = {
        ":/f",      ":",           "a:b",     "c:",       "C:/x",       "sub/:/f",
        "/src/:/f", "/src/x:/y:z", "h::d:/f", ":\\:.txt", "caf\xe9:/f", "plain/name.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto standard = zl::to_standard_name(name.c_str());
        ASSERT_TRUE(standard.has_value());
        auto back = zl::to_local_name(standard->c_str(), 0);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, name) << *standard;
    }
    // A name the form keeps travels as ever, without an escape mark.
    auto plain = zl::to_standard_name("sub/plain.txt");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->find("#E"), std::string::npos) << *plain;
}

}  // namespace
