// Typed messages: wire form, reading back, bounds and the packed error stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"

namespace {

using Bytes = std::vector<uint8_t>;

class GmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gm_clean();
        err_clear_error_stack();
        buffer_.assign(4096, 0xEE);
        gm_init_message_sized(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    }
    void TearDown() override { gm_clean(); }

    Bytes message() const { return Bytes(buffer_.begin(), buffer_.begin() + gm_get_message_len()); }
    int take_apart() {
        Bytes copy = message();
        return gm_disassemble_message(copy.data(), static_cast<int>(copy.size()));
    }

    Bytes buffer_;
};

TEST_F(GmTest, ElementsHaveTheirWireForm) {
    struct Case {
        const char* name;
        int (*add)();
        Bytes wire;
    };
    const Case cases[] = {
        {"int", [] { return gm_add_int_to_message(5, 1); }, {5, 0, 4, 2, 0, 0, 0, 1}},
        {"char", [] { return gm_add_char_to_message(1, 'A'); }, {1, 0, 1, 0, 'A'}},
        {"short", [] { return gm_add_short_to_message(2, 0x0102); }, {2, 0, 2, 1, 1, 2}},
        {"long",
         [] { return gm_add_long_to_message(3, -2); },
         {3, 0, 4, 3, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"string", [] { return gm_add_str_to_message(4, "ab"); }, {4, 0, 3, 4, 'a', 'b', 0}},
        {"null string", [] { return gm_add_str_to_message(4, nullptr); }, {4, 0, 0, 4}},
        {"bytes", [] { return gm_add_void_to_message(6, "\x01\x02", 2); }, {6, 0, 2, 5, 1, 2}},
        {"null bytes", [] { return gm_add_void_to_message(6, nullptr, 9); }, {6, 0, 0, 5}},
        {"stream",
         []() -> int {
             return gm_init_message_stream(9, GM_SHORT) && gm_add_short_to_message(9, 7) &&
                    gm_add_short_to_message(9, 8) && gm_close_stream();
         },
         {9, 0, 2, 6, 1, 9, 0, 2, 1, 0, 7, 9, 0, 2, 1, 0, 8}},
        {"string stream",
         []() -> int {
             return gm_init_message_stream(9, GM_STRING) && gm_add_str_to_message(9, "a") &&
                    gm_add_str_to_message(9, "bc") && gm_close_stream();
         },
         {9, 0, 5, 6, 4, 9, 0, 2, 4, 'a', 0, 9, 0, 3, 4, 'b', 'c', 0}},
        {"structure",
         []() -> int {
             return gm_init_struct(3, 1) && gm_add_char_to_message(0, 'x') &&
                    gm_add_char_to_message(1, 'y') && gm_close_struct();
         },
         {3, 0, 2, 7, 1, 0, 0, 1, 0, 'x', 1, 0, 1, 0, 'y'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gm_init_message_sized(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
        ASSERT_TRUE(c.add());
        EXPECT_EQ(message(), c.wire);
    }
}

TEST_F(GmTest, ElementsReadBackByCode) {
    const char bytes[] = {0, 1, 2};
    ASSERT_TRUE(gm_add_char_to_message(1, 'c') && gm_add_short_to_message(2, -300) &&
                gm_add_int_to_message(3, -100000) && gm_add_long_to_message(4, 2000000000) &&
                gm_add_str_to_message(5, "text") && gm_add_str_to_message(6, nullptr) &&
                gm_add_void_to_message(7, bytes, 3));
    ASSERT_EQ(take_apart(), 1);
    char c = 0;
    int16_t s = 0;
    int32_t i = 0;
    int32_t l = 0;
    const char* text = nullptr;
    const void* data = nullptr;
    int size = 0;
    EXPECT_TRUE(gm_get_char_param(1, &c) && c == 'c');
    EXPECT_TRUE(gm_get_short_param(2, &s) && s == -300);
    EXPECT_TRUE(gm_get_int_param(3, &i) && i == -100000);
    EXPECT_TRUE(gm_get_long_param(4, &l) && l == 2000000000);
    EXPECT_TRUE(gm_get_str_param(5, &text));
    EXPECT_STREQ(text, "text");
    text = "not null";
    EXPECT_TRUE(gm_get_str_param(6, &text));
    EXPECT_EQ(text, nullptr);
    ASSERT_TRUE(gm_get_void_param_sized(7, &data, &size));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    EXPECT_FALSE(gm_get_int_param(8, &i));
    // A number or bytes where a text belongs (a peer's damaged field) end in
    // no NUL of their own: they are no text, or a reader would run past them.
    EXPECT_FALSE(gm_get_str_param(3, &text));
    EXPECT_FALSE(gm_get_str_param(7, &text));
    gm_clean();
    EXPECT_FALSE(gm_get_char_param(1, &c));
}

TEST_F(GmTest, StreamsArriveAsOneArrayAndEmptyOnesAsNothing) {
    ASSERT_TRUE(gm_init_message_stream(10, GM_INT));
    for (int32_t v : {1, -2, 300000}) ASSERT_TRUE(gm_add_int_to_message(10, v));
    ASSERT_TRUE(gm_close_stream());
    ASSERT_TRUE(gm_init_message_stream(11, GM_STRING) && gm_add_str_to_message(11, "ab") &&
                gm_add_str_to_message(11, "") && gm_add_str_to_message(11, "c") &&
                gm_close_stream());
    ASSERT_TRUE(gm_init_message_stream(12, GM_CHAR) && gm_close_stream());
    ASSERT_TRUE(gm_add_int_to_message(13, 99));
    ASSERT_EQ(take_apart(), 1);

    const void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(gm_get_void_param_sized(10, &data, &size));
    ASSERT_EQ(size, 12);
    int32_t ints[3];
    std::memcpy(ints, data, sizeof ints);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -2);
    EXPECT_EQ(ints[2], 300000);
    ASSERT_TRUE(gm_get_void_param_sized(11, &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string("ab\0\0c\0", 6));
    EXPECT_FALSE(gm_get_void_param(12, &data));
    int32_t after = 0;
    EXPECT_TRUE(gm_get_int_param(13, &after) && after == 99);
}

TEST_F(GmTest, StructureElementsAreAddressedThroughTheirStructure) {
    ASSERT_TRUE(gm_init_struct(3, 1) && gm_add_int_to_message(0, 10) &&
                gm_add_int_to_message(1, 11) && gm_close_struct());
    ASSERT_TRUE(gm_add_int_to_message(1, 21));  // after the structure: plain code 1
    ASSERT_EQ(take_apart(), 1);
    int32_t value = 0;
    EXPECT_TRUE(gm_get_int_param(1, &value) && value == 21);
    // By the full parameter number, without a selection.
    EXPECT_TRUE(gm_get_int_param(768, &value) && value == 10);
    EXPECT_TRUE(gm_get_int_param(769, &value) && value == 11);
    gm_start_struct(3);
    EXPECT_TRUE(gm_get_int_param(1, &value) && value == 11);
    EXPECT_TRUE(gm_get_int_param(0, &value) && value == 10);
    gm_stop_struct();
    EXPECT_TRUE(gm_get_int_param(1, &value) && value == 21);
}

TEST_F(GmTest, StreamsInsideAStructureKeepTheStructuresCount) {
    ASSERT_TRUE(gm_init_struct(4, 1) && gm_init_message_stream(2, GM_CHAR) &&
                gm_add_char_to_message(2, 'a') && gm_add_char_to_message(2, 'b') &&
                gm_close_stream() && gm_add_int_to_message(5, 45) && gm_close_struct());
    ASSERT_TRUE(gm_add_int_to_message(5, 5));
    ASSERT_EQ(take_apart(), 1);
    int32_t value = 0;
    EXPECT_TRUE(gm_get_int_param(5, &value) && value == 5);
    gm_start_struct(4);
    EXPECT_TRUE(gm_get_int_param(5, &value) && value == 45);
    gm_stop_struct();
}

TEST_F(GmTest, TimeValuesTravelAsStructures) {
    zltime now{1700000000, 7200};
    zltime_old old{1, 2, 3, 4, 5, 106, 6, 7, 1};
    ASSERT_TRUE(gm_add_date_to_message(20, &now));
    ASSERT_TRUE(gm_add_old_date_to_message(21, &old));
    ASSERT_TRUE(gm_add_int_to_message(22, 0));
    ASSERT_EQ(take_apart(), 1);

    zltime got{};
    zltime_old got_old{};
    ASSERT_TRUE(gm_get_date_param(20, &got));
    EXPECT_EQ(got.seconds, now.seconds);
    EXPECT_EQ(got.offset, now.offset);
    ASSERT_TRUE(gm_get_old_date_param(21, &got_old));
    EXPECT_EQ(std::memcmp(&got_old, &old, sizeof old), 0);

    // Missing elements: nothing read, outputs untouched.
    zltime untouched{1, 2};
    zltime_old untouched_old{9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(gm_get_date_param(22, &untouched));
    EXPECT_FALSE(gm_get_old_date_param(20, &untouched_old));  // holds only two
    EXPECT_EQ(untouched.seconds, 1);
    EXPECT_EQ(untouched_old.tm_sec, 9);
}

TEST_F(GmTest, ElementsThatDoNotFitFailTheMessage) {
    std::vector<uint8_t> small(13, 0xEE);
    gm_init_message_sized(small.data(), 13);
    EXPECT_TRUE(gm_add_int_to_message(1, 1));       // 8 bytes
    EXPECT_FALSE(gm_add_str_to_message(2, "abc"));  // 8 more
    EXPECT_FALSE(gm_add_char_to_message(3, 'x'));   // 5 more would fit, but the message is broken
    EXPECT_EQ(gm_get_message_len(), 8);
    EXPECT_EQ(small[8], 0xEE);
    EXPECT_EQ(gm_end_message(), -1);

    gm_init_message_sized(small.data(), 12);
    EXPECT_TRUE(gm_add_int_to_message(1, 1));
    EXPECT_FALSE(gm_add_char_to_message(2, 'x'));  // 13 bytes of 12
    gm_init_message_sized(small.data(), 13);
    EXPECT_TRUE(gm_add_int_to_message(1, 1) && gm_add_char_to_message(2, 'x'));
    EXPECT_EQ(gm_end_message(), 13);
}

TEST_F(GmTest, ValuesBeyondTheSizeFieldAreRefused) {
    std::vector<uint8_t> big(70000);
    gm_init_message_sized(big.data(), static_cast<uint32_t>(big.size()));
    std::string text(65535, 'x');  // 65536 bytes with its NUL
    EXPECT_FALSE(gm_add_str_to_message(1, text.c_str()));
    gm_init_message_sized(big.data(), static_cast<uint32_t>(big.size()));
    text.pop_back();
    EXPECT_TRUE(gm_add_str_to_message(1, text.c_str()));
    gm_init_message_sized(big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_FALSE(gm_init_message_stream(1, GM_VOID));
    gm_init_message_sized(big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_TRUE(gm_init_struct(1, 1));
    EXPECT_FALSE(gm_init_struct(2, 1));  // no nesting
}

TEST_F(GmTest, MalformedMessagesFailWithoutReadingPastTheirEnd) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"short header", {5, 0, 4}},
        {"value past end", {5, 0, 4, 2, 0, 0}},
        {"unknown type", {5, 0, 0, 8}},
        {"negative type", {5, 0, 0, 0xFF}},
        {"int of two bytes", {5, 0, 2, 2, 0, 1}},
        {"unterminated string", {5, 0, 2, 4, 'a', 'b'}},
        {"stream of structures", {5, 0, 1, 6, 7, 5, 0, 1, 0, 'x'}},
        {"stream element of another code", {5, 0, 1, 6, 0, 6, 0, 1, 0, 'x'}},
        {"stream element of another type", {5, 0, 1, 6, 0, 5, 0, 2, 1, 0, 1}},
        {"string stream longer than its count", {5, 0, 2, 6, 4, 5, 0, 4, 4, 'a', 'b', 'c', 0}},
        {"structure without its value", {5, 0, 2, 7}},
        {"stream without its type", {5, 0, 2, 6}},
    };
    for (const auto& [name, wire] : cases) {
        SCOPED_TRACE(name);
        // A heap copy of the exact size, so a read beyond it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[wire.size()]);
        std::memcpy(exact.get(), wire.data(), wire.size());
        EXPECT_EQ(gm_disassemble_message(exact.get(), static_cast<int>(wire.size())), 0);
    }
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(GmTest, AStreamCutShortKeepsWhatArrived) {
    const Bytes wire = {5, 0, 3, 6, 0, 5, 0, 1, 0, 'a', 5, 0, 1, 0, 'b'};
    ASSERT_EQ(gm_disassemble_message(wire.data(), static_cast<int>(wire.size())), 1);
    const void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(gm_get_void_param_sized(5, &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "ab");
}

// User routines for messages with a header.
std::vector<Bytes> g_sent;
Bytes g_user_buffer(64);
bool g_no_buffer = false;

void* user_buffer() {
    return g_no_buffer ? nullptr : g_user_buffer.data();
}
int user_header(void* buffer, unsigned char code, signed char type, int) {
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = code;
    out[1] = static_cast<uint8_t>(type);
    return 1;
}
int user_send(void* buffer, int length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    g_sent.emplace_back(bytes, bytes + length);
    return 7;
}

TEST_F(GmTest, UserRoutinesGiveTheBufferWriteTheHeaderAndSendOnce) {
    g_sent.clear();
    gm_init_sized(user_buffer, user_header, user_send, 2, 16);
    ASSERT_EQ(gm_init_message_buf(0x1AB, -3), 1);
    ASSERT_TRUE(gm_add_int_to_message(5, 1));
    EXPECT_EQ(gm_close_message(), 7);
    EXPECT_EQ(gm_close_message(), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], (Bytes{0xAB, 0xFD, 5, 0, 4, 2, 0, 0, 0, 1}));

    // A message that outgrew the buffer is not sent.
    ASSERT_EQ(gm_init_message_buf(1, 1), 1);
    EXPECT_TRUE(gm_add_int_to_message(5, 1));
    EXPECT_FALSE(gm_add_int_to_message(6, 1));
    EXPECT_EQ(gm_close_message(), 0);
    EXPECT_EQ(g_sent.size(), 1u);

    g_no_buffer = true;
    EXPECT_EQ(gm_init_message_buf(1, 1), 0);
    g_no_buffer = false;
    gm_init(nullptr, nullptr, nullptr, 0);
}

TEST_F(GmTest, ReceivedParametersFreedElsewhereAreNotMistakenForOurs) {
    ASSERT_TRUE(gm_add_int_to_message(1, 5));
    ASSERT_EQ(take_apart(), 1);
    api_clean();  // drops every handle of the thread, the received one too
    GAhandle other = -1;
    ASSERT_EQ(api_allocate_handle(&other, API_KIND_CHANNEL), 1);
    api_set_int_param(other, 1, 77);
    int32_t value = 0;
    EXPECT_FALSE(gm_get_int_param(1, &value));
    gm_clean();
    EXPECT_TRUE(api_get_int_param(other, 1, &value));  // still there
    api_free_handle(other);
}

class GmErrorStackTest : public GmTest {};

std::vector<std::pair<int, std::string>> stack_entries() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    std::vector<std::pair<int, std::string>> out;
    if (!err_get_stack_desc(&entries, &bytes, &count)) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(entries[i].code, entries[i].text);
    return out;
}

TEST_F(GmErrorStackTest, PacksInItsLayoutAndUnpacksOnAnotherThread) {
    err_set_error(ERR_GEN_PARAMS, "f", "x");
    err_add_text_error("second entry");
    auto before = stack_entries();
    ASSERT_EQ(before.size(), 2u);

    std::vector<uint8_t> packed(GM_PACKED_ERROR_STACK_MAX);
    int length = gm_pack_error_stack(packed.data(), 1);
    ASSERT_GT(length, 0);
    packed.resize(length);

    ASSERT_EQ(gm_disassemble_message(packed.data(), length), 1);
    int32_t version = -1;
    int32_t count = -1;
    EXPECT_TRUE(gm_get_int_param(GM_ERR_STACK_VERSION, &version) && version == 0);
    EXPECT_TRUE(gm_get_int_param(GM_ERR_STACK_COUNT, &count) && count == 2);
    const void* codes = nullptr;
    int size = 0;
    ASSERT_TRUE(gm_get_void_param_sized(GM_ERR_STACK_CODES, &codes, &size));
    ASSERT_EQ(size, 8);
    int32_t first_code = 0;
    std::memcpy(&first_code, codes, 4);
    EXPECT_EQ(first_code, ERR_GEN_PARAMS);  // oldest first
    gm_clean();

    std::vector<std::pair<int, std::string>> after;
    std::thread([&] {
        err_clear_error_stack();
        EXPECT_EQ(gm_unpack_error_stack(packed.data(), length), 1);
        after = stack_entries();
    }).join();
    EXPECT_EQ(after, before);
}

TEST_F(GmErrorStackTest, AFullStackFitsTheBufferMadeForIt) {
    err_clear_error_stack();
    std::string text(ERR_ENTRY_TEXT_SIZE + 100, 't');
    for (int i = 0; i < ERR_MAX_ENTRIES + 2; ++i) err_add_text_error(text.c_str());
    auto before = stack_entries();
    ASSERT_EQ(before.size(), static_cast<size_t>(ERR_MAX_ENTRIES));
    ASSERT_EQ(before[0].second.size(), static_cast<size_t>(ERR_ENTRY_TEXT_SIZE - 1));

    std::vector<uint8_t> packed(GM_PACKED_ERROR_STACK_MAX);
    EXPECT_EQ(gm_pack_error_stack(packed.data(), 1), GM_PACKED_ERROR_STACK_MAX);
    err_clear_error_stack();
    ASSERT_EQ(gm_unpack_error_stack(packed.data(), GM_PACKED_ERROR_STACK_MAX), 1);
    EXPECT_EQ(stack_entries(), before);

    // Into a message of the caller's that is too small, it fails.
    std::vector<uint8_t> small(1000);
    gm_init_message_sized(small.data(), 1000);
    EXPECT_EQ(gm_pack_error_stack(nullptr, 0), -1);
}

TEST_F(GmErrorStackTest, MessagesWithoutAStackAreRefused) {
    ASSERT_TRUE(gm_add_int_to_message(GM_ERR_STACK_VERSION, 0));
    Bytes no_count = message();
    ASSERT_TRUE(gm_add_int_to_message(GM_ERR_STACK_COUNT, 1));
    Bytes no_streams = message();
    ASSERT_TRUE(gm_add_int_to_message(7, 0));
    gm_init_message_sized(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    ASSERT_TRUE(gm_add_int_to_message(GM_ERR_STACK_COUNT, 0));
    Bytes empty = message();

    EXPECT_EQ(gm_unpack_error_stack(no_count.data(), static_cast<int>(no_count.size())), 0);
    EXPECT_EQ(gm_unpack_error_stack(no_streams.data(), static_cast<int>(no_streams.size())), 0);
    EXPECT_EQ(gm_unpack_error_stack(empty.data(), static_cast<int>(empty.size())), 1);
    EXPECT_EQ(err_get_stack_depth(), 0);
}

}  // namespace
