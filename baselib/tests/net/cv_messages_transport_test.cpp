// Message transport: the bytes on the wire, attachments into files,
// restart, bounded chunk headers, names beneath a base directory, and a
// message over TLS.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "baselib.h"
#include "test_env.h"
#include "test_net.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Appends the value high byte first, the byte order of the numbers in the stream: the shifts run
// 24, 16, 8, 0, so 0x01020304 becomes 1, 2, 3, 4.
void put32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Puts the CRC-32 of the items in front of them, high byte first, which is how a message body and
// the attachment information start. The checksum covers the items but not itself, so n bytes of
// items give n + 4 bytes.
Bytes sealed(const Bytes& items) {
    Bytes body;
    put32(body, static_cast<uint32_t>(crc32(0, items.data(), static_cast<uInt>(items.size()))));
    body.insert(body.end(), items.begin(), items.end());
    return body;
}

// Builds one chunk: a header of ten bytes, then the data. The header holds a two-byte first field,
// the data size in four bytes, a two-byte third field and the two-byte kind. The defaults 1 and 2
// are the field values the receiver accepts; the tests of bad headers pass others. Fifty bytes of
// data thus make a chunk of 60.
Bytes chunk(int kind, const Bytes& data, int first = 1, int third = 2) {
    Bytes out = {0, static_cast<unsigned char>(first)};
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(),
               {0, static_cast<unsigned char>(third), 0, static_cast<unsigned char>(kind)});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The left side is taken by value, so a chain of + grows a copy and the operands can be used again
// in the next case.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Stays -1 if the handle gives no socket, so a later socket call fails instead of hitting
// descriptor 0.
int socket_of(cv_net_handle* handle) {
    int fd = -1;
    cv_net_get_socket(handle, &fd);
    return fd;
}

// The kinds and sizes of the chunks in a captured stream.
std::vector<std::pair<int, uint32_t>> chunk_list(const Bytes& wire) {
    std::vector<std::pair<int, uint32_t>> chunks;
    size_t at = 0;
    // Goes on only while a whole header of ten bytes is left, so the reads up to offset 9 stay
    // inside the stream. The size comes from the header alone: a chunk whose data is cut short is
    // still listed with its full size.
    while (at + 10 <= wire.size()) {
        // The bytes are widened to uint32_t before the shift; a plain unsigned char would be
        // promoted to int, and a high byte of 0x80 or more would reach the sign bit.
        uint32_t size = (uint32_t{wire[at + 2]} << 24) | (uint32_t{wire[at + 3]} << 16) |
                        (uint32_t{wire[at + 4]} << 8) | wire[at + 5];
        chunks.emplace_back(wire[at + 9], size);
        at += 10 + size;
    }
    return chunks;
}

// Gives each test a message to send, out_, and one to receive into, in_, joined by loopback
// connections that live for a single transfer. Capturing and feeding are separate steps, so a test
// can compare the bytes, change them, or write them by hand before in_ sees them.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        ASSERT_EQ(cvm_allocate_handle(&out_), 1);
        ASSERT_EQ(cvm_allocate_handle(&in_), 1);
        fs::create_directory(inbox_);
        // Attachments that carry no target name become files in here. As nothing else uses this
        // directory, the tests can take an empty inbox_ as proof that no such file was left
        // behind.
        cvm_set_temp_dir(in_, inbox_.c_str());
    }
    void TearDown() override {
        cvm_free_handle(&out_);
        cvm_free_handle(&in_);
    }

    // Everything cvm_send puts on the wire for out_.
    Bytes capture(int end_flag = 1, int* sent = nullptr) {
        // The message is sent by a second thread while this one drains the socket. Doing both in
        // one thread would block as soon as a message outgrew the socket buffers.
        vxtest::Connection link;
        int result = 0;
        std::thread sender([&] {
            // The error stack is copied on the sending thread, right after the send and before the
            // disconnect, so what the tests look at is the result of cvm_send itself.
            result = cvm_send(out_, link.client, end_flag);
            send_error_ = err_get_error_msg();
            send_code_ = err_get_error_code(0);
            // Closing the connection is what makes recv below return 0. Without it the loop would
            // wait forever after the last byte, also when the send failed and wrote nothing.
            cv_net_disconnect(link.client);
        });
        Bytes wire;
        unsigned char buffer[65536];
        ssize_t n = 0;
        while ((n = recv(socket_of(link.server), buffer, sizeof buffer, 0)) > 0)
            wire.insert(wire.end(), buffer, buffer + n);
        // The join comes before result is read: it ends the other thread's writes to result,
        // send_error_ and send_code_.
        sender.join();
        if (sent != nullptr) *sent = result;
        return wire;
    }

    // Feeds raw bytes to cvm_recv on in_; `close_after` ends the stream.
    int receive(const Bytes& wire, int* full_success = nullptr) {
        vxtest::Connection link;
        // The bytes are fed from a second thread, since a long stream may not fit into the socket
        // buffers before the receiver starts to read.
        std::thread feeder([&] {
            size_t at = 0;
            while (at < wire.size()) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return. The
                // receiver may give up in the middle of a refused stream, and SIGPIPE would then
                // end the whole test program.
                ssize_t n =
                    send(socket_of(link.client), wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            // Closes only the sending direction after the last byte. A stream that stops inside a
            // chunk then reaches the receiver as an end of data, not as an endless wait.
            shutdown(socket_of(link.client), SHUT_WR);
        });
        int result = cvm_recv_with_success_indication(in_, link.server, full_success);
        feeder.join();
        return result;
    }

    // The attachment element at in_'s position, after its code.
    struct Received {
        std::string name;
        // Starts at 9, so a mode that the call never filled in cannot pass for the 0 or 1 the
        // tests expect.
        uint32_t mode = 9;
        uint32_t status = 9;
        std::string status_text;
    };
    // Reads the code first and the attachment after it, which moves in_ on to the next element.
    // Repeated calls therefore return the attachments in the order they were put into the message,
    // and elements in front of them must be skipped beforehand.
    Received next_attachment() {
        Received got;
        int16_t code = 0;
        EXPECT_EQ(cvm_get_code(in_, &code), 1);
        char* name = nullptr;
        char* text = nullptr;
        EXPECT_EQ(cvm_get_att_and_status(in_, &name, &got.mode, &got.status, &text), 1)
            << err_get_error_msg();
        // Either pointer may be null and becomes an empty string. Both texts are copied before
        // cv_free releases them, so Received owns what it returns.
        got.name = name != nullptr ? name : "";
        got.status_text = text != nullptr ? text : "";
        cv_free(&name);
        cv_free(&text);
        return got;
    }

    std::string send_error_;  // the sending thread's error stack
    int send_code_ = 0;
    vxtest::TempDir dir_;
    // Built from dir_, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string inbox_ = dir_.file("inbox");
    cvm_message* out_ = nullptr;
    cvm_message* in_ = nullptr;
};

// Pins the stream byte for byte, then feeds the same bytes to the receiver. A change on both sides
// that still fits together would pass a round trip, but not this comparison.
TEST_F(TransportTest, GoldenBytesOfEveryElementAndAttachments) {
    std::string source = dir_.file("report.bin");
    vxtest::write_file(source, "BIN");
    ASSERT_TRUE(
        cvm_insert_code(out_, 0x0100) && cvm_set_int(out_, 1, 0x01020304) &&
        cvm_set_bool(out_, 2, 1) && cvm_set_short(out_, 3, 0x0506) &&
        cvm_set_string(out_, 4, "ok") && cvm_set_void(out_, 5, "\x07\x08", 2) &&
        cvm_set_buffer_as_att(out_, 6, "abc", 3, 0) &&
        cvm_set_att_with_target_fn(out_, 7, source.c_str(), "t.bin", 1, 1, 0x5F000000, 0, 0, 1));
    int sent = 0;
    Bytes wire = capture(1, &sent);
    ASSERT_EQ(sent, 1) << send_error_;

    // Each item is a two-byte code, a type byte and the value. The name has type 2 and length 6,
    // five letters and the closing zero; the two numbers have type 0 and four bytes each. 0xFF
    // 0xFE ends the list, as it ends the body.
    Bytes info =
        sealed({0,    0,   2, 0,    0, 0, 6, 't', '.', 'b', 'i', 'n', 0,  // name on the target
                0,    1,   0, 0,    0, 0, 1,                              // replace
                0,    2,   0, 0x5F, 0, 0, 0,                              // Unix time
                0xFF, 0xFE});
    // The string's length counts its closing zero, so "ok" has 3, while the binary value has 2 for
    // its two bytes. An attachment element holds just a number, counted from 0 in the order the
    // attachments are sent; the data travels in chunks of its own.
    Bytes body = sealed({0x01, 0x00,                              // bare code
                         0,    1,    0, 1, 2, 3, 4,               // integer
                         0,    2,    1, 1,                        // boolean
                         0,    3,    5, 5, 6,                     // short
                         0,    4,    2, 0, 0, 0, 3, 'o', 'k', 0,  // string
                         0,    5,    3, 0, 0, 0, 2, 7,   8,       // binary
                         0,    6,    4, 0, 0, 0, 0,               // text attachment 0
                         0,    7,    6, 0, 0, 0, 1,               // binary attachment 1
                         0xFF, 0xFE});
    // The attachments go ahead of the body that refers to them, and the information chunk goes
    // directly ahead of the data it describes. The buffer has no target name and so no information
    // chunk.
    Bytes expected =
        chunk(CVM_CHUNK_TEXT_ATT_LAST, text_bytes("abc")) + chunk(CVM_CHUNK_ATT_INFO_LAST, info) +
        chunk(CVM_CHUNK_BINARY_ATT_LAST, text_bytes("BIN")) + chunk(CVM_CHUNK_LAST, body);
    EXPECT_THAT(wire, ElementsAreArray(expected));

    // And back: the body's elements, the buffer in a temporary file, the
    // named file under its name.
    cvm_set_base_dir(in_, dir_.path().c_str());
    int full = 0;
    ASSERT_EQ(receive(wire, &full), 1) << err_get_error_msg();
    EXPECT_EQ(full, 1);
    uint32_t count = 0;
    cvm_get_number_of_attachments(in_, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cvm_verify_type(in_, 0x0100), 1);
    // Steps over the integer, boolean, short, string and binary elements. The bare code in front
    // of them was already used up by cvm_verify_type.
    for (int i = 0; i < 5; ++i) {
        int16_t code = 0;
        cvm_get_code(in_, &code);
        EXPECT_EQ(cvm_skip_element(in_), 1);
    }
    Received text = next_attachment();
    EXPECT_EQ(text.mode, 0u);
    EXPECT_EQ(vxtest::read_file(text.name), "abc");
    EXPECT_EQ(fs::path(text.name).parent_path(), fs::path(inbox_));
    // A file made for an unnamed attachment must not be readable by other users.
    EXPECT_EQ(fs::status(text.name).permissions() & fs::perms::others_read, fs::perms::none);
    Received binary = next_attachment();
    // The name comes back as it was sent, still relative; the file itself is looked up beneath the
    // base directory.
    EXPECT_EQ(binary.name, "t.bin");
    EXPECT_EQ(binary.mode, 1u);
    EXPECT_EQ(binary.status, uint32_t{CVM_ATT_WRITTEN});
    EXPECT_EQ(vxtest::read_file(dir_.file("t.bin")), "BIN");
}

TEST_F(TransportTest, ChunkBoundaries) {
    struct Case {
        const char* name;
        std::function<void(cvm_message*)> build;
        std::vector<std::pair<int, uint32_t>> chunks;
    };
    std::string big = dir_.file("big"), empty = dir_.file("empty");
    vxtest::write_file(big, std::string(65536, 'x'));
    vxtest::write_file(empty, "");
    // One data byte more than a single chunk can take. The body adds 4 bytes of checksum and 7 of
    // element head (code 2, type 1, length 4), so 32757 data bytes give exactly 32768 and 32758
    // give 32769.
    Bytes filler(32768 - 4 - 7 + 1, 0);
    auto filler_size = [&](int less) { return static_cast<uint32_t>(filler.size() - less); };
    // The expected pairs are kind and size. A body of exactly 32768 bytes goes out as one closing
    // chunk, but a file of two full blocks gets a third, empty one to close it. The body of an
    // attachment message is 11 bytes: 4 of checksum, 2 of code, 1 of type and 4 of attachment
    // number.
    const Case cases[] = {
        {"body of 32768 bytes",
         [&](cvm_message* m) { cvm_set_void(m, 1, filler.data(), filler_size(1)); },
         {{0, 32768}}},
        {"body of 32769 bytes",
         [&](cvm_message* m) { cvm_set_void(m, 1, filler.data(), filler_size(0)); },
         {{1, 32768}, {0, 1}}},
        {"file of two full blocks",
         [&](cvm_message* m) { cvm_set_att(m, 1, big.c_str(), 1); },
         {{4, 32768}, {4, 32768}, {5, 0}, {0, 11}}},
        {"empty file",
         [&](cvm_message* m) { cvm_set_att(m, 1, empty.c_str(), 0); },
         {{3, 0}, {0, 11}}},
        {"empty buffer",
         [&](cvm_message* m) { cvm_set_buffer_as_att(m, 1, nullptr, 0, 1); },
         {{5, 0}, {0, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // out_ is reused from case to case, so the elements and attachments of the previous one
        // have to go first.
        cvm_init_handle(out_);
        c.build(out_);
        // These messages are sent with end flag 0, so they are signed by hand and their bodies
        // lack the closing 0xFF 0xFE. That is why the sizes above count no bytes for it.
        cvm_sign_message(out_);
        Bytes wire = capture(0);
        EXPECT_EQ(chunk_list(wire), c.chunks);
        ASSERT_EQ(receive(wire), 1) << err_get_error_msg();
    }
    // The last receive made an empty file.
    ASSERT_EQ(cvm_verify_type(in_, 1), 1);
    char* name = nullptr;
    ASSERT_EQ(cvm_get_att(in_, &name, nullptr), 1);
    // An attachment without data still produces a file, so the caller can open the name it was
    // given.
    EXPECT_EQ(fs::file_size(name), 0u);
    cv_free(&name);
}

TEST_F(TransportTest, NewerTargetIsKeptAndOlderOneReplaced) {
    std::string source = dir_.file("new.txt");
    std::string kept = dir_.file("kept.txt");
    std::string replaced = dir_.file("replaced.txt");
    vxtest::write_file(source, "new data");
    vxtest::write_file(kept, "newer copy");
    vxtest::write_file(replaced, "older copy");
    chmod(replaced.c_str(), 0640);
    // Taken after the files were written, so the sent time is not earlier than that of
    // replaced.txt, and that file counts as the older one.
    auto now = static_cast<uint32_t>(time(nullptr));
    // Moves both the access and the modification time of kept.txt one hour past the time sent with
    // the attachment.
    timespec later[2] = {{now + 3600, 0}, {now + 3600, 0}};
    utimensat(AT_FDCWD, kept.c_str(), later, 0);
    ASSERT_TRUE(
        cvm_set_att_with_target_fn(out_, 1, source.c_str(), kept.c_str(), 1, 1, now, 0, 0, 1) &&
        cvm_set_att_with_target_fn(out_, 2, source.c_str(), replaced.c_str(), 0, 1, now, 0, 0, 1));
    int full = 0;
    ASSERT_EQ(receive(capture(), &full), 1) << err_get_error_msg();
    // Keeping a newer target is not a failure: the receive still reports full success, and only
    // the status of the element tells the two outcomes apart.
    EXPECT_EQ(full, 1);
    Received first = next_attachment();
    EXPECT_EQ(first.status, uint32_t{CVM_ATT_TARGET_NEWER});
    EXPECT_EQ(vxtest::read_file(kept), "newer copy");
    Received second = next_attachment();
    EXPECT_EQ(second.status, uint32_t{CVM_ATT_WRITTEN});
    EXPECT_EQ(vxtest::read_file(replaced), "new data");
    // The replaced file keeps the permissions of the old one, 0640 here, rather than those of a
    // freshly created file.
    EXPECT_EQ(fs::status(replaced).permissions(), fs::perms(0640));
    // The four entries are inbox, new.txt, kept.txt and replaced.txt; a temporary file left beside
    // a target would make five.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()),
              4);  // no leftovers
}

TEST_F(TransportTest, RestartStartsOverAndDropsTheHalfAttachment) {
    ASSERT_TRUE(cvm_set_int(out_, 1, 77));
    Bytes message = capture();
    // One restart arrives before anything else, the other while an attachment is still open. The
    // same complete message follows in both cases and must come out as if nothing had preceded it.
    Bytes restarts[] = {
        chunk(CVM_CHUNK_RESTART, {}) + message,
        chunk(CVM_CHUNK_BINARY_ATT_MORE, text_bytes("half")) + chunk(CVM_CHUNK_RESTART, {}) +
            message,
    };
    for (const Bytes& wire : restarts) {
        ASSERT_EQ(receive(wire), 1) << err_get_error_msg();
        // The count starts at 9, so the 0 expected below has to be written by the call.
        uint32_t value = 0, count = 9;
        EXPECT_EQ(cvm_get_int_by_code(in_, 1, &value), 1);
        EXPECT_EQ(value, 77u);
        cvm_get_number_of_attachments(in_, &count);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_TRUE(fs::is_empty(inbox_));
}

// Attachments without a name on the target become files of the receiver:
// a restart or a failed receive removes those of the message, and one
// message brings no more of them than the setting MaxMessageAttachments.
TEST_F(TransportTest, AttachmentFilesOfARestartedOrFailedMessageAreRemoved) {
    // Both directories are moved into the test's own, so the setting written below stays out of
    // the registry of the machine.
    setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    ASSERT_TRUE(cvm_set_int(out_, 1, 77));
    Bytes message = capture();
    Bytes empties;
    // Fifty finished attachments without data or name; each one makes a file in inbox_, so there
    // is something to remove.
    for (int i = 0; i < 50; ++i) empties = empties + chunk(CVM_CHUNK_BINARY_ATT_LAST, {});

    ASSERT_EQ(receive(empties + chunk(CVM_CHUNK_RESTART, {}) + message), 1) << err_get_error_msg();
    EXPECT_TRUE(fs::is_empty(inbox_));
    // Two bytes are too short for the checksum of four, so the message fails after all its
    // attachments have arrived.
    EXPECT_EQ(receive(empties + chunk(CVM_CHUNK_LAST, {1, 2})), 0);
    EXPECT_TRUE(fs::is_empty(inbox_));

    // The size 3 counts the closing zero of "10". From here on the fifty attachments are too many,
    // while the single one further down is within the bound.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "MaxMessageAttachments", REG_SZ, "10", 3, 0, 0),
        1);
    err_clear_error_stack();
    EXPECT_EQ(receive(empties + message), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_BADHEAD) << err_get_error_msg();
    EXPECT_TRUE(fs::is_empty(inbox_));
    // Within the bound the files are the caller's.
    ASSERT_EQ(receive(chunk(CVM_CHUNK_BINARY_ATT_LAST, text_bytes("kept")) + message), 1);
    EXPECT_FALSE(fs::is_empty(inbox_));
    // The setting is deleted while VX_REGISTRY_DIR still points to the test's directory; after the
    // unsetenv the call would address another registry.
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "MaxMessageAttachments", 0), 1);
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}

TEST_F(TransportTest, RestartIsSentOnlyToPeersThatKnowIt) {
    // Adding a file that does not exist succeeds. The file is opened when the message is sent, so
    // the error shows up there.
    ASSERT_EQ(cvm_set_att(out_, 1, dir_.file("missing").c_str(), 1), 1);
    int sent = 1;
    // The peer's version has not been set, so nothing at all is written: such a peer might not
    // understand a restart chunk.
    EXPECT_TRUE(capture(0, &sent).empty());
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(send_code_, CVM_ERR_ATTOPEN);
    EXPECT_THAT(send_error_, HasSubstr("file does not exist"));
    // With the version known, the same failure sends one restart chunk, a bare header of ten
    // bytes, which tells the receiver to drop what it has.
    cvm_set_remote_version(out_, CVM_PROTOCOL_VERSION);
    EXPECT_EQ(capture(0, &sent), chunk(CVM_CHUNK_RESTART, {}));
    EXPECT_EQ(send_code_, CVM_ERR_ATTOPEN);  // the failure, not the restart, is reported
}

TEST_F(TransportTest, BadHeadersAndOversizedChunksAreRefused) {
    struct Case {
        const char* name;
        Bytes wire;
        int code;
        const char* text;
    };
    // A header that announces 0xFFFFFFFF bytes with none behind it. The refusal must rest on the
    // size field, before any data is read.
    Bytes head_only = chunk(CVM_CHUNK_LAST, {});
    head_only[2] = head_only[3] = head_only[4] = head_only[5] = 0xFF;
    Bytes big_attachment = chunk(CVM_CHUNK_BINARY_ATT_LAST, Bytes(40000, 1));
    // The whole chunk would be 110 bytes; cut to 60 it keeps its header and 50 of the 100 data
    // bytes.
    Bytes cut = chunk(CVM_CHUNK_LAST, Bytes(100, 0));
    cut.resize(60);
    // A null text means that just the code is checked. In the last case the restart follows a body
    // chunk and does not start over: it ends the body, whose checksum then fails, hence
    // CVM_ERR_CRC.
    const Case cases[] = {
        {"first field 3", chunk(0, {}, 3), CVM_ERR_BADHEAD,
         "bad header received, got code <3> instead <CVM_MSG_SIZE_CODE>"},
        {"third field 5", chunk(0, {}, 1, 5), CVM_ERR_BADHEAD,
         "bad header received, got code <5> instead <CVM_LAST_MSG_CODE>"},
        {"kind 9", chunk(9, {}), CVM_ERR_UNKTYP, "unknown message type (9)"},
        {"body chunk of 4 GiB", head_only, CVM_ERR_BADHEAD, nullptr},
        {"body chunk of 32769 bytes", chunk(CVM_CHUNK_MORE, Bytes(32769, 0)), CVM_ERR_BADHEAD,
         nullptr},
        {"attachment chunk above the buffer", big_attachment, CVM_ERR_BADHEAD, nullptr},
        {"restart with data", chunk(CVM_CHUNK_RESTART, {1}), CVM_ERR_BADHEAD, nullptr},
        {"body chunk after a half attachment",
         chunk(CVM_CHUNK_TEXT_ATT_MORE, {1}) + chunk(CVM_CHUNK_LAST, {}), CVM_ERR_BADHEAD, nullptr},
        {"short body", chunk(CVM_CHUNK_LAST, {1, 2}), CVM_ERR_CRC, nullptr},
        {"empty body", chunk(CVM_CHUNK_LAST, {}), CVM_ERR_CRC, nullptr},
        {"empty body after a restart", chunk(CVM_CHUNK_RESTART, {}) + chunk(CVM_CHUNK_LAST, {}),
         CVM_ERR_CRC, nullptr},
        {"stream ends inside a chunk", cut, CVM_ERR_RECV, nullptr},
        {"restart ends a two-chunk body",
         chunk(CVM_CHUNK_MORE, Bytes(32768, 0)) + chunk(CVM_CHUNK_RESTART, {}), CVM_ERR_CRC,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the stack, so entry 0 belongs to this case and not to the one before.
        err_clear_error_stack();
        EXPECT_EQ(receive(c.wire), 0);
        EXPECT_EQ(err_get_error_code(0), c.code) << err_get_error_msg();
        if (c.text != nullptr) {
            EXPECT_STREQ(err_get_error_text(0), c.text);
        }
    }
    EXPECT_TRUE(fs::is_empty(inbox_));
}

// A handle's own limits are checked on the chunk header: a stream that ends
// right after the refused header fails on the limit, not on the missing
// data, so nothing of the refused chunk was waited for or buffered.
TEST_F(TransportTest, ReceiveLimitsRefuseAtTheHeader) {
    // Allows bodies of up to 100 bytes and no attachments at all.
    ASSERT_EQ(cvm_set_recv_limits(in_, 100, 0), 1);
    Bytes header_of_200 = chunk(CVM_CHUNK_LAST, Bytes(200, 0));
    header_of_200.resize(10);
    // The limit applies to the sum of the chunks: 64 bytes pass alone, but a second 64 would make
    // 128, so the second header is refused.
    Bytes second_header = chunk(CVM_CHUNK_MORE, Bytes(64, 0));
    second_header.resize(10);
    // Ten bytes are well below 100, so this header and the next are refused for being attachments,
    // not for their size.
    Bytes attachment_header = chunk(CVM_CHUNK_BINARY_ATT_MORE, Bytes(10, 0));
    attachment_header.resize(10);
    Bytes info_header = chunk(CVM_CHUNK_ATT_INFO_LAST, Bytes(10, 0));
    info_header.resize(10);
    const std::pair<const char*, Bytes> cases[] = {
        {"body above the limit", header_of_200},
        {"second chunk passes the limit", chunk(CVM_CHUNK_MORE, Bytes(64, 0)) + second_header},
        {"attachment piece", attachment_header},
        {"attachment information", info_header},
    };
    for (const auto& [name, wire] : cases) {
        SCOPED_TRACE(name);
        err_clear_error_stack();
        EXPECT_EQ(receive(wire), 0);
        EXPECT_EQ(err_get_error_code(0), CVM_ERR_BADHEAD) << err_get_error_msg();
    }
    EXPECT_TRUE(fs::is_empty(inbox_));
    // Within the limits a message passes; lifted, attachments pass again.
    cvm_set_int(out_, 7, 42);
    // This body has 13 bytes: 4 of checksum, 7 for the integer element and 2 for the end mark.
    EXPECT_EQ(receive(capture()), 1) << err_get_error_msg();
    ASSERT_EQ(cvm_set_recv_limits(in_, CVM_MAX_MESSAGE_SIZE, 1), 1);
    cvm_init_handle(out_);
    cvm_set_buffer_as_att(out_, 8, "data", 4, 1);
    EXPECT_EQ(receive(capture()), 1) << err_get_error_msg();
    EXPECT_EQ(cvm_set_recv_limits(in_, 3, 1), 0) << "smaller than the checksum";
}

TEST_F(TransportTest, FailedTransferLeavesTheTargetAsItWas) {
    std::string target = dir_.file("target.txt");
    vxtest::write_file(target, "old");
    // Writes the information by hand: the target's absolute name, then the item that allows
    // replacing it. The name's length goes into the last of its four length bytes, so the path
    // with its closing zero must stay below 256 bytes.
    Bytes info =
        sealed(Bytes{0, 0, 2} + Bytes{0, 0, 0, static_cast<unsigned char>(target.size() + 1)} +
               text_bytes(target) + Bytes{0, 0, 1, 0, 0, 0, 0, 1, 0xFF, 0xFE});
    // The data chunk says that more follows, but the stream ends there. The new content must
    // therefore not have touched the target yet.
    Bytes wire =
        chunk(CVM_CHUNK_ATT_INFO_LAST, info) + chunk(CVM_CHUNK_BINARY_ATT_MORE, text_bytes("new"));
    EXPECT_EQ(receive(wire), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_RECV);
    EXPECT_EQ(vxtest::read_file(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()),
              2);  // inbox, target
}

TEST_F(TransportTest, NamesOutsideTheBaseDirectoryAreRefused) {
    std::string base = dir_.file("base");
    fs::create_directories(base + "/sub");
    // A link inside the base directory that leads out of it; checking the name for ".." alone
    // would not catch escape/x.
    fs::create_directory_symlink(dir_.path(), base + "/escape");
    cvm_set_base_dir(in_, base.c_str());
    std::string source = dir_.file("payload");
    vxtest::write_file(source, "data");
    const char* refused[] = {"/tmp/x", "../x", "sub/../../x", "escape/x"};
    // Names of this host: "\" and ":" are bytes of an element, never a root
    // or a step up.
    const char* inside[] = {"sub/inside", "C:\\x", "\\\\host\\share\\x", "sub/..\\..\\x"};
    for (const char* name : refused)
        cvm_set_att_with_target_fn(out_, 1, source.c_str(), name, 1, 0, 0, 0, 0, 1);
    for (const char* name : inside)
        cvm_set_att_with_target_fn(out_, 2, source.c_str(), name, 1, 0, 0, 0, 0, 1);
    int full = 1;
    // A refused name does not fail the message. The receive returns 1, the loss shows in full, and
    // the status of each element says which attachment it was.
    ASSERT_EQ(receive(capture(), &full), 1) << err_get_error_msg();
    EXPECT_EQ(full, 0);
    // The elements are read in the order they were added, so the refused names have to be checked
    // before the accepted ones.
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        Received got = next_attachment();
        EXPECT_EQ(got.status, uint32_t{CVM_ATT_WRITE_FAILED});
        EXPECT_THAT(got.status_text, HasSubstr("error creating"));
    }
    for (const char* name : inside) {
        EXPECT_EQ(next_attachment().status, uint32_t{CVM_ATT_WRITTEN}) << name;
        EXPECT_EQ(vxtest::read_file(base + "/" + name), "data") << name;
    }
    // Three of the refused names, ../x, sub/../../x and escape/x, all lead to this one path.
    EXPECT_FALSE(fs::exists(dir_.file("x")));
    // Another program may own a /tmp/x, so only a file with the payload in it counts as written by
    // this test.
    EXPECT_FALSE(fs::exists("/tmp/x") && vxtest::read_file("/tmp/x") == "data");
}

TEST_F(TransportTest, MessageWithAttachmentOverTls) {
    vxtest::TestPki pki(dir_.path());
    cve_ssl_handle* ends[2] = {};
    for (auto*& end : ends) {
        ASSERT_EQ(cve_allocate_ssl_handle(&end), 1);
        cve_set_ca_file(end, pki.ca_cert.c_str());
    }
    // Only the server end, ends[1], shows a certificate; the client checks it against the CA file
    // that both ends were given.
    cve_set_certificate_file(ends[1], pki.server_cert.c_str());
    cve_set_private_key(ends[1], pki.server_key.c_str(), nullptr);
    ASSERT_TRUE(cve_init_ssl_handle(ends[0]) && cve_init_ssl_handle(ends[1]))
        << err_get_error_msg();
    vxtest::Connection link;
    cv_net_handle* nets[2] = {link.client, link.server};
    // Each side of the handshake waits for the other, so accept and connect have to run at the
    // same time.
    std::thread server([&] { EXPECT_EQ(cve_accept(ends[1], link.server), 1); });
    ASSERT_EQ(cve_connect(ends[0], link.client), 1) << err_get_error_msg();
    server.join();
    for (int i = 0; i < 2; ++i) {
        // The hooks go in after the handshake. From here cv_net_send and cv_net_recv pass through
        // TLS, with the TLS handle taken from the hook data, and the message code above them stays
        // the same.
        cv_net_set_hook_data(nets[i], ends[i]);
        cv_net_set_hook_routine(nets[i], CV_NET_HOOK_SEND, cve_hook_send);
        cv_net_set_hook_routine(nets[i], CV_NET_HOOK_RECV, cve_hook_recv);
        cv_net_set_hook_state(nets[i], 1);
    }
    // Takes four chunks, three of 32768 bytes and one of 1696, so the attachment crosses chunk
    // borders under TLS.
    std::string payload(100000, 'p');
    ASSERT_TRUE(
        cvm_set_buffer_as_att(out_, 1, payload.data(), static_cast<uint32_t>(payload.size()), 1) &&
        cvm_set_string(out_, 2, "over tls"));
    std::thread sender([&] { EXPECT_EQ(cvm_send(out_, link.client, 1), 1); });
    ASSERT_EQ(cvm_recv(in_, link.server), 1) << err_get_error_msg();
    sender.join();
    Received att = next_attachment();
    EXPECT_EQ(vxtest::read_file(att.name), payload);
    char* text = nullptr;
    EXPECT_EQ(cvm_get_string_by_code(in_, 2, &text), 1);
    EXPECT_STREQ(text, "over tls");
    cv_free(&text);
    for (auto* end : ends) cve_free_ssl_handle(end);
}

TEST_F(TransportTest, OrderlyTlsCloseInsideAChunkIsAReceiveError) {
    vxtest::TestPki pki(dir_.path());
    cve_ssl_handle* server_end = nullptr;
    ASSERT_EQ(cve_allocate_ssl_handle(&server_end), 1);
    cve_set_ca_file(server_end, pki.ca_cert.c_str());
    cve_set_certificate_file(server_end, pki.server_cert.c_str());
    cve_set_private_key(server_end, pki.server_key.c_str(), nullptr);
    ASSERT_EQ(cve_init_ssl_handle(server_end), 1);
    vxtest::Connection link;
    // The peer is plain OpenSSL: it sends half a chunk and closes in order.
    std::thread peer([&] {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, socket_of(link.client));
        // The chunk is 50 bytes long and 30 are written: the header and 20 of the 40 data bytes it
        // announces.
        Bytes half = chunk(CVM_CHUNK_LAST, Bytes(40, 0));
        if (SSL_connect(ssl) == 1) {
            SSL_write(ssl, half.data(), 30);
            // Sends the TLS close notice, so the receiver sees a regular end of the connection. It
            // must still report an error, because the announced data is incomplete.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        SSL_CTX_free(context);
    });
    ASSERT_EQ(cve_accept(server_end, link.server), 1) << err_get_error_msg();
    cv_net_set_hook_data(link.server, server_end);
    // Only the receive hook is needed, since this side sends no message.
    cv_net_set_hook_routine(link.server, CV_NET_HOOK_RECV, cve_hook_recv);
    cv_net_set_hook_state(link.server, 1);
    EXPECT_EQ(cvm_recv(in_, link.server), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_RECV);
    peer.join();
    cve_free_ssl_handle(server_end);
}

}  // namespace
