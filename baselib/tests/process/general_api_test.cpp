// Process handles: the handle table, typed parameters, copies and errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

class ApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api_clean();
        err_clear_error_stack();
    }
    void TearDown() override { api_clean(); }

    GAhandle allocate(int kind = API_KIND_SHR) {
        GAhandle handle = -1;
        EXPECT_EQ(api_allocate_handle(&handle, kind), 1);
        return handle;
    }
};

std::vector<api_param_record> all_params(GAhandle handle) {
    std::vector<api_param_record> out;
    api_param_record record;
    EXPECT_EQ(api_param_iterator_init_reset(handle), 1);
    while (api_param_iterator_next(&record)) out.push_back(record);
    return out;
}

bool fd_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST_F(ApiTest, HandlesCountFromOneReuseTheLowestAndRestartWhenAllAreFreed) {
    std::vector<GAhandle> handles;
    for (int i = 0; i < 6; ++i) handles.push_back(allocate());  // grows past one step
    EXPECT_EQ(handles, (std::vector<GAhandle>{1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(api_free_handle(3), 1);
    EXPECT_EQ(api_free_handle(5), 1);
    EXPECT_EQ(allocate(), 3);
    EXPECT_EQ(allocate(), 5);
    EXPECT_EQ(allocate(), 7);

    for (GAhandle h : {1, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(api_free_handle(h), 1);
    EXPECT_EQ(allocate(), 1);  // the table was dropped with its last handle
}

TEST_F(ApiTest, UnknownKindFailsWithoutTakingAnEntry) {
    GAhandle handle = 42;
    EXPECT_EQ(api_allocate_handle(&handle, 7), 0);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(err_get_error_code(0), API_ERR_BADPAR);
    EXPECT_EQ(allocate(), 1);
    EXPECT_EQ(allocate(), 2);
}

TEST_F(ApiTest, InactiveHandlesFailWithNotActiveAndSetTheThreadsLastError) {
    GAhandle live = allocate();
    GAhandle freed = allocate();
    api_free_handle(freed);
    int32_t value = 0;
    for (GAhandle bad : {0, -1, freed, 99}) {
        SCOPED_TRACE(bad);
        err_clear_error_stack();
        EXPECT_EQ(api_set_int_param(bad, 1, 5), 0);
        EXPECT_EQ(err_get_error_code(0), API_ERR_NOTACTIVE);
        EXPECT_EQ(api_get_int_param(bad, 1, &value), 0);
        EXPECT_EQ(api_set_shr_function(bad, 3), 0);
        EXPECT_EQ(api_get_last_error_code(bad), API_ERR_NOTACTIVE);
        EXPECT_EQ(api_get_last_system_error_code(bad), -1);
    }
    // A live handle keeps its own record, untouched by the thread's.
    EXPECT_EQ(api_get_last_error_code(live), -1);
    EXPECT_STREQ(api_get_last_error_msg(live), "");
    EXPECT_EQ(api_free_handle(99), 0);  // ignored
}

TEST_F(ApiTest, KindsGetTheirPresetParameters) {
    struct Case {
        int kind;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {API_KIND_SHR, {API_PAR_MAJOR, API_PAR_MINOR}},
        {API_KIND_SHR_SIDE, {API_PAR_IMAGE_MAJOR, API_PAR_IMAGE_MINOR}},
        {API_KIND_SHR_ASYNC, {API_PAR_MAJOR, API_PAR_MINOR}},
        {API_KIND_SHR_CHANNEL, {API_PAR_MAJOR, API_PAR_MINOR}},
        {API_KIND_CHANNEL, {}},
        {API_KIND_USER, {}},
        {API_KIND_USER_KEEP, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        GAhandle handle = allocate(c.kind);
        std::vector<int> ids;
        for (const api_param_record& r : all_params(handle)) {
            ids.push_back(r.id);
            int32_t value;
            std::memcpy(&value, r.value, sizeof value);
            EXPECT_EQ(value, 1);
        }
        EXPECT_EQ(ids, c.ids);
        api_free_handle(handle);
    }
}

TEST_F(ApiTest, ParametersKeepTypeSizeAndValue) {
    GAhandle h = allocate(API_KIND_CHANNEL);
    const char bytes[] = {1, 0, 2};
    ASSERT_EQ(api_set_char_param(h, 1, 'x'), 1);
    ASSERT_EQ(api_set_short_param(h, 2, -2), 1);
    ASSERT_EQ(api_set_int_param(h, 3, -70000), 1);
    ASSERT_EQ(api_set_long_param(h, 4, 123456789), 1);
    ASSERT_EQ(api_set_str_param(h, 5, "text"), 1);
    ASSERT_EQ(api_set_void_param(h, 6, bytes, 3), 1);

    char c = 0;
    int16_t s = 0;
    int32_t i = 0;
    int32_t l = 0;
    const char* text = nullptr;
    const void* data = nullptr;
    EXPECT_TRUE(api_get_char_param(h, 1, &c) && c == 'x');
    EXPECT_TRUE(api_get_short_param(h, 2, &s) && s == -2);
    EXPECT_TRUE(api_get_int_param(h, 3, &i) && i == -70000);
    EXPECT_TRUE(api_get_long_param(h, 4, &l) && l == 123456789);
    EXPECT_TRUE(api_get_str_param(h, 5, &text));
    EXPECT_STREQ(text, "text");
    ASSERT_TRUE(api_get_void_param(h, 6, &data));
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);

    std::vector<std::pair<int, int>> type_size;
    for (const api_param_record& r : all_params(h)) type_size.emplace_back(r.type, r.size);
    EXPECT_EQ(type_size, (std::vector<std::pair<int, int>>{{API_PARAM_CHAR, 1},
                                                           {API_PARAM_SHORT, 2},
                                                           {API_PARAM_INT, 4},
                                                           {API_PARAM_LONG, 4},
                                                           {API_PARAM_STR, 5},
                                                           {API_PARAM_VOID, 3}}));
    int size = -1;
    EXPECT_EQ(api_get_param(h, 77, API_PARAM_INT, &i, &size), 0);  // absent: quiet
    EXPECT_EQ(size, 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(ApiTest, NumbersAreReadAtTheWidthTheyWereStoredWith) {
    GAhandle h = allocate(API_KIND_CHANNEL);
    api_set_char_param(h, 1, static_cast<char>(-3));
    api_set_short_param(h, 2, 300);
    api_set_int_param(h, 3, 0x12345678);
    int32_t wide = 0;
    EXPECT_TRUE(api_get_int_param(h, 1, &wide));
    EXPECT_EQ(wide, -3);
    EXPECT_TRUE(api_get_long_param(h, 2, &wide));
    EXPECT_EQ(wide, 300);
    int16_t narrow = 0;
    EXPECT_TRUE(api_get_short_param(h, 3, &narrow));
    EXPECT_EQ(narrow, 0x5678);
}

TEST_F(ApiTest, NewestOfAnIdWinsAndRemovalUncoversTheOlder) {
    GAhandle h = allocate(API_KIND_CHANNEL);
    api_set_str_param(h, API_PAR_USER, "first");
    api_set_int_param(h, 500, 5);
    api_set_str_param(h, API_PAR_USER, "second");
    api_set_int_param(h, 600, 6);
    const char* user = nullptr;
    EXPECT_TRUE(api_get_str_param(h, API_PAR_USER, &user));
    EXPECT_STREQ(user, "second");

    EXPECT_EQ(api_remove_param(h, API_PAR_USER), 1);
    EXPECT_TRUE(api_get_str_param(h, API_PAR_USER, &user));
    EXPECT_STREQ(user, "first");
    // Parameters after the removed one stay reachable, in their order.
    int32_t value = 0;
    EXPECT_TRUE(api_get_int_param(h, 600, &value));
    EXPECT_EQ(value, 6);
    api_set_str_param(h, API_PAR_USER, "third");
    EXPECT_TRUE(api_get_str_param(h, API_PAR_USER, &user));
    EXPECT_STREQ(user, "third");
    EXPECT_EQ(api_remove_param(h, 12345), 0);
}

TEST_F(ApiTest, NullValuesAreFoundWithSizeZero) {
    GAhandle h = allocate(API_KIND_CHANNEL);
    ASSERT_EQ(api_set_str_param(h, 1, nullptr), 1);
    ASSERT_EQ(api_set_void_param(h, 2, nullptr, 10), 1);
    const void* value = &value;
    int size = -1;
    EXPECT_EQ(api_get_param(h, 1, API_PARAM_STR, &value, &size), 1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0);
    value = &value;
    EXPECT_EQ(api_get_param(h, 2, API_PARAM_VOID, &value, &size), 1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(ApiTest, CopiesTakeAllOrOnlyTheApplicationsParameters) {
    GAhandle from = allocate(API_KIND_SHR);  // holds 10000 and 10001
    for (int id : {9999, 11000, 11001}) api_set_int_param(from, id, id);
    GAhandle app = allocate(API_KIND_CHANNEL);
    GAhandle all = allocate(API_KIND_CHANNEL);
    ASSERT_EQ(api_copy_handle_app_params(from, app), 1);
    ASSERT_EQ(api_copy_handle(from, all), 1);

    auto ids = [](GAhandle h) {
        std::vector<int> out;
        for (const api_param_record& r : all_params(h)) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(app), (std::vector<int>{9999, 11001}));
    EXPECT_EQ(ids(all), (std::vector<int>{10000, 10001, 9999, 11000, 11001}));
    int32_t value = 0;
    EXPECT_TRUE(api_get_int_param(app, 11001, &value));
    EXPECT_EQ(value, 11001);
}

TEST_F(ApiTest, SettingsLandInTheirParameters) {
    GAhandle h = allocate(API_KIND_USER);
    ASSERT_EQ(api_set_log_filename(h, "/tmp/out.log", 1), 1);
    ASSERT_EQ(api_set_errlog_filename(h, "/tmp/err.log", 0), 1);
    ASSERT_EQ(api_set_shr_function(h, 12), 1);
    ASSERT_EQ(api_set_user_image_params(h, "-a b"), 1);
    ASSERT_EQ(api_set_str_param(h, API_PAR_USER, "alice"), 1);
    const char* text = nullptr;
    int32_t value = -1;
    EXPECT_TRUE(api_get_str_param(h, API_PAR_LOG, &text));
    EXPECT_STREQ(text, "/tmp/out.log");
    EXPECT_TRUE(api_get_int_param(h, API_PAR_LOG_APPEND, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(api_get_int_param(h, API_PAR_ERRLOG_APPEND, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(api_get_int_param(h, API_PAR_FUNCTION, &value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(api_get_str_param(h, API_PAR_USER_PARAMS, &text));
    EXPECT_STREQ(text, "-a b");

    const char* user = nullptr;
    const char* directory = "unset";
    EXPECT_EQ(api_get_context(h, &user, &directory), 1);
    EXPECT_STREQ(user, "alice");
    EXPECT_EQ(directory, nullptr);

    int pid = -1;
    EXPECT_EQ(api_get_pid(h, &pid), 1);
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(api_get_pid(h, nullptr), 0);
    EXPECT_EQ(api_set_user_image_mode(h, 3), 0);
    EXPECT_EQ(api_get_last_error_code(h), API_ERR_BADPAR);
}

TEST_F(ApiTest, ImageNamesAreCutToTheirLimit) {
    GAhandle h = allocate();
    const char* name = nullptr;
    EXPECT_EQ(api_get_shr_image_name(h, &name), 0);  // none set yet
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    std::string longest(API_IMAGE_NAME_MAX + 50, 'n');
    ASSERT_EQ(api_set_shr_image_name(h, longest.c_str()), 1);
    ASSERT_EQ(api_get_shr_image_name(h, &name), 1);
    EXPECT_EQ(std::strlen(name), static_cast<size_t>(API_IMAGE_NAME_MAX));
}

TEST_F(ApiTest, PasswordIsStoredScrambledWithItsLengthAndNeverDumped) {
    GAhandle h = allocate();
    const char* secret = "correct horse battery";
    ASSERT_EQ(api_set_password(h, secret), 1);
    ASSERT_EQ(api_set_str_param(h, API_PAR_CLEAR_PASSWORD, "clear-secret"), 1);
    ASSERT_EQ(api_set_str_param(h, API_PAR_CLEAR_PASSWORD, "clear-secret-2"), 1);
    const void* stored = nullptr;
    int size = 0;
    ASSERT_EQ(api_get_param(h, API_PAR_PASSWORD, API_PARAM_VOID, &stored, &size), 1);
    EXPECT_EQ(size, static_cast<int>(std::strlen(secret)) + 1);
    EXPECT_NE(std::memcmp(stored, secret, std::strlen(secret)), 0);
    std::string clear(static_cast<const char*>(stored), size);
    my_decrypt(clear.data(), size - 1, SCRAMBLER_RUNNER_KEY, SCRAMBLER_RUNNER_KEY_LENGTH);
    EXPECT_STREQ(clear.c_str(), secret);
    int32_t length = 0;
    EXPECT_TRUE(api_get_int_param(h, API_PAR_PASSWORD_LEN, &length));
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(secret)));
    // A replaced clear password leaves no older copy behind.
    EXPECT_EQ(api_remove_param(h, API_PAR_CLEAR_PASSWORD), 1);
    EXPECT_EQ(api_remove_param(h, API_PAR_CLEAR_PASSWORD), 0);

    api_set_str_param(h, API_PAR_CLEAR_PASSWORD, "clear-secret-3");
    api_set_str_param(h, API_PAR_USER, "bob");
    api_set_str_param(h, 7, nullptr);
    vxtest::TempDir dir;
    std::string path = dir.file("dump");
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    dbg_set_debug_output(out);
    dbg_push_debug_mask();
    dbg_add_debug_mask("API_DUMP");
    EXPECT_EQ(ga_dump(h), 1);
    dbg_pop_debug_mask();
    dbg_set_debug_output(nullptr);
    std::fclose(out);
    std::string dump = vxtest::read_file(path);
    EXPECT_EQ(dump.find("clear-secret"), std::string::npos);
    EXPECT_NE(dump.find("\tparam_id - 10000 , param_value - 1\n"), std::string::npos);
    EXPECT_NE(dump.find("\tparam_id - 10010 , param_value - bob\n"), std::string::npos);
    EXPECT_NE(dump.find("\tparam_id - 7 , param_value - NULL\n"), std::string::npos);
    EXPECT_NE(dump.find("\tparam_id - 10027 , param_address - "), std::string::npos);
}

TEST_F(ApiTest, ChannelsShareThePipesOfTheirHandleWithoutOwningThem) {
    int p1[2];
    int p2[2];
    ASSERT_EQ(pipe2(p1, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(p2, O_CLOEXEC), 0);
    GAhandle owner = allocate(API_KIND_SHR_CHANNEL);
    int32_t ends1[2] = {p1[0], p1[1]};
    int32_t ends2[2] = {p2[0], p2[1]};
    api_set_void_param(owner, API_PAR_PIPE1, ends1, sizeof ends1);
    api_set_void_param(owner, API_PAR_PIPE2, ends2, sizeof ends2);
    ASSERT_EQ(api_copy_pipes_from_handle(owner), 1);

    GAhandle channel = -1;
    ASSERT_EQ(api_allocate_channel(&channel, owner), 1);
    GAhandle copy = allocate(API_KIND_CHANNEL);
    ASSERT_EQ(api_copy_pipes_to_handle(owner, copy), 1);
    const void* bytes = nullptr;
    ASSERT_TRUE(api_get_void_param(copy, API_PAR_PIPE2, &bytes));
    EXPECT_EQ(std::memcmp(bytes, ends2, sizeof ends2), 0);

    EXPECT_EQ(api_free_channel(owner), 0);  // not a channel
    ASSERT_EQ(api_free_channel(channel), 1);
    for (int fd : {p1[0], p1[1], p2[0], p2[1]}) EXPECT_TRUE(fd_open(fd));
    ASSERT_EQ(api_free_handle(owner), 1);
    for (int fd : {p1[0], p1[1], p2[0], p2[1]}) EXPECT_FALSE(fd_open(fd));

    GAhandle bare = allocate(API_KIND_SHR_SIDE);
    EXPECT_EQ(api_copy_pipes_from_handle(bare), 0);
    EXPECT_EQ(api_get_last_error_code(bare), API_ERR_INTERR);
}

TEST_F(ApiTest, CleanChannelDropsEveryParameter) {
    GAhandle h = allocate(API_KIND_SHR);
    api_set_int_param(h, 1, 1);
    ASSERT_EQ(api_clean_channel(h), 1);
    EXPECT_TRUE(all_params(h).empty());
    api_set_int_param(h, 2, 2);
    EXPECT_EQ(all_params(h).size(), 1u);
}

TEST_F(ApiTest, TablesBelongToTheirThread) {
    GAhandle mine = allocate();
    api_set_int_param(mine, 1, 11);
    std::thread([] {
        GAhandle theirs = -1;
        EXPECT_EQ(api_allocate_handle(&theirs, API_KIND_CHANNEL), 1);
        EXPECT_EQ(theirs, 1);
        int32_t value = 0;
        EXPECT_EQ(api_get_int_param(theirs, 1, &value), 0);  // not the other thread's
    }).join();
    int32_t value = 0;
    EXPECT_TRUE(api_get_int_param(mine, 1, &value));
    EXPECT_EQ(value, 11);
}

}  // namespace
