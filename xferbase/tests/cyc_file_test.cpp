// The cyclic file: its bytes, wrapping, growing and shrinking, damaged
// headers and several processes on one queue.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "xb_fixture.h"

namespace {

class CycFileTest : public xbtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        path = dir.file("queue");
        ASSERT_TRUE(cyc_file_allocate_handle(&handle));
    }
    void TearDown() override { cyc_file_free_handle(handle); }

    bool write(const std::string& data, int* extended = nullptr) {
        int grown = 0;
        int ok = cyc_file_write_buffer_to_file(handle, data.data(),
                                               static_cast<uint32_t>(data.size()), &grown);
        if (extended != nullptr) *extended = grown;
        return ok != 0;
    }
    std::string read() {
        void* buffer = nullptr;
        uint32_t length = 0;
        if (!cyc_file_read_buffer_from_file(handle, &buffer, &length)) return "<failed>";
        std::string data(static_cast<const char*>(buffer), length);
        free(buffer);
        return buffer == nullptr ? "<empty>" : data;
    }
    std::vector<uint32_t> pointers() {
        uint32_t hn = 0, hp = 0, tn = 0, tp = 0;
        cyc_file_get_pointers(handle, &hn, &hp, &tn, &tp);
        return {hn, hp, tn, tp};
    }

    std::string path;
    cyc_file_handle* handle = nullptr;
};

std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

TEST_F(CycFileTest, NewFileAndFirstBufferBytes) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 2000, 7)) << errors();
    std::string content = vxtest::read_file(path);
    ASSERT_EQ(content.size(), 2001u);
    std::string header;
    for (uint32_t v : {1u, 36u, 2000u, 7u, 1000u, 1u, 1000u, 1u, 0u}) header += le32(v);
    EXPECT_EQ(content.substr(0, 36), header);
    EXPECT_EQ(read(), "<empty>");
    ASSERT_TRUE(write("abc"));
    EXPECT_EQ(vxtest::read_file(path).substr(1000, 7), std::string("\3\0\0\0abc", 7));
    EXPECT_EQ(pointers(), (std::vector<uint32_t>{1, 1000, 2, 1007}));
    EXPECT_EQ(read(), "abc");
    EXPECT_EQ(cyc_file_buffers_left(handle), 1);
    EXPECT_FALSE(cyc_file_init_handle(handle, dir.file("small").c_str(), 1999, 0));
    EXPECT_NE(errors().find("file size is below minimum"), std::string::npos);
}

TEST_F(CycFileTest, WrappingAtTheEndOfTheDataArea) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 2000, 0));
    ASSERT_TRUE(write("abc"));
    EXPECT_EQ(read(), "abc");
    ASSERT_TRUE(write(std::string(989, 'a')));  // from 1007: ends exactly at S
    EXPECT_EQ(pointers()[3], 2000u);
    EXPECT_EQ(read(), std::string(989, 'a'));
    ASSERT_TRUE(write("xy"));
    EXPECT_EQ(vxtest::read_file(path).substr(1000, 6), std::string("\2\0\0\0xy", 6));
    EXPECT_EQ(read(), "xy");
    // A length field that straddles S.
    ASSERT_TRUE(write(std::string(988, 'b')));  // from 1006 to 1998
    EXPECT_EQ(read(), std::string(988, 'b'));
    ASSERT_TRUE(write("hello"));
    EXPECT_EQ(read(), "hello");
}

TEST_F(CycFileTest, FullQueueRefusesOrGrows) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 2000, 0));
    ASSERT_TRUE(write(std::string(900, 'a')));
    EXPECT_FALSE(write(std::string(100, 'b')));
    EXPECT_NE(errors().find("cyc_file_write_buffer_to_file - not enough space in file"),
              std::string::npos);

    ASSERT_TRUE(cyc_file_realloc(handle, 2000, 1000, 1));
    int extended = 0;
    ASSERT_TRUE(write(std::string(100, 'b'), &extended)) << errors();
    EXPECT_EQ(extended, 1);
    int flag = 0;
    ASSERT_TRUE(cyc_file_was_file_extended(handle, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(vxtest::read_file(path).size(), 3001u);
    EXPECT_EQ(read(), std::string(900, 'a'));
    EXPECT_EQ(read(), std::string(100, 'b'));
}

TEST_F(CycFileTest, GrowingAWrappedQueueKeepsItsOrder) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 2000, 0));
    ASSERT_TRUE(write(std::string(600, 'a')));
    ASSERT_TRUE(write(std::string(200, 'b')));
    EXPECT_EQ(read(), std::string(600, 'a'));
    ASSERT_TRUE(write(std::string(500, 'c')));  // wraps to the start
    for (int in_place : {1, 0}) {
        ASSERT_TRUE(cyc_file_realloc(handle, 2300 + 100 * in_place, 0, in_place)) << errors();
        EXPECT_EQ(read(), std::string(200, 'b'));
        EXPECT_EQ(read(), std::string(500, 'c'));
        ASSERT_TRUE(write(std::string(200, 'b')));
        ASSERT_TRUE(write(std::string(500, 'c')));
    }
}

TEST_F(CycFileTest, ShrinkingThatDoesNotFitLeavesTheFile) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 4000, 0));
    ASSERT_TRUE(write(std::string(1500, 'a')));
    std::string before = vxtest::read_file(path);
    EXPECT_FALSE(cyc_file_realloc(handle, 2000, 0, 1));
    EXPECT_FALSE(cyc_file_realloc(handle, 2000, 0, 0));
    EXPECT_EQ(vxtest::read_file(path), before);
    ASSERT_TRUE(write("tail"));
    EXPECT_EQ(read(), std::string(1500, 'a'));
    ASSERT_TRUE(cyc_file_realloc(handle, 2000, 0, 1)) << errors();
    EXPECT_EQ(read(), "tail");
    EXPECT_EQ(vxtest::read_file(path).size(), 2001u);
}

TEST_F(CycFileTest, SpecificBuffersAndDropping) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 3000, 0));
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(write(text));
    void* buffer = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
    ASSERT_TRUE(cyc_file_read_specific_buffer(handle, 2, &buffer, &length, &position));
    EXPECT_EQ(std::string(static_cast<char*>(buffer), length), "two");
    EXPECT_EQ(position, 1007u);
    free(buffer);
    EXPECT_FALSE(cyc_file_read_specific_buffer(handle, 4, &buffer, &length, &position));
    EXPECT_NE(errors().find("buffer num is not in file"), std::string::npos);
    ASSERT_TRUE(cyc_file_remove_oldest_buffers(handle, 2));
    EXPECT_EQ(read(), "three");
    ASSERT_TRUE(cyc_file_reset_file(handle));
    EXPECT_EQ(pointers(), (std::vector<uint32_t>{1, 1000, 1, 1000}));
}

TEST_F(CycFileTest, DamagedHeadersAreRefused) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 2000, 0));
    std::string content = vxtest::read_file(path);
    for (auto [offset, value] :
         {std::pair<size_t, uint32_t>{8, 1999}, {16, 999}, {24, 2001}, {28, 1000000}}) {
        std::string damaged = content;
        damaged.replace(offset, 4, le32(value));
        vxtest::write_file(path, damaged);
        EXPECT_EQ(read(), "<failed>") << offset;
        EXPECT_NE(errors().find("error reading from file <" + path + ">"), std::string::npos);
    }
    std::string bad_length = content;
    bad_length.replace(28, 4, le32(2));  // one buffer...
    bad_length.replace(24, 4, le32(1010));
    bad_length.replace(1000, 4, le32(500000));  // ...whose length is beyond the data
    vxtest::write_file(path, bad_length);
    EXPECT_EQ(read(), "<failed>");
}

TEST_F(CycFileTest, ProcessesShareOneQueue) {
    ASSERT_TRUE(cyc_file_init_handle(handle, path.c_str(), 20000, 0));
    constexpr int kWriters = 3;
    constexpr int kEach = 200;
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            cyc_file_handle* mine = nullptr;
            cyc_file_allocate_handle(&mine);
            cyc_file_init_handle(mine, path.c_str(), 20000, 0);
            for (int i = 0; i < kEach;) {
                std::string text = "w" + std::to_string(w) + "-" + std::to_string(i);
                if (cyc_file_write_buffer_to_file(mine, text.data(),
                                                  static_cast<uint32_t>(text.size()), nullptr))
                    ++i;
                else
                    usleep(100);  // full: the readers make room
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (int r = 0; r < 2; ++r) {
        pid_t pid = fork();
        if (pid == 0) {
            close(pipes[0]);
            cyc_file_handle* mine = nullptr;
            cyc_file_allocate_handle(&mine);
            cyc_file_init_handle(mine, path.c_str(), 20000, 0);
            for (int idle = 0; idle < 20000;) {
                void* buffer = nullptr;
                uint32_t length = 0;
                if (!cyc_file_read_buffer_from_file(mine, &buffer, &length)) _exit(1);
                if (buffer == nullptr) {
                    ++idle;
                    usleep(100);
                    continue;
                }
                idle = 0;
                std::string line(static_cast<char*>(buffer), length);
                line += '\n';
                if (::write(pipes[1], line.data(), line.size()) < 0) _exit(1);
                free(buffer);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(pipes[1]);
    std::string received;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(pipes[0], chunk, sizeof chunk)) > 0)
        received.append(chunk, static_cast<size_t>(got));
    close(pipes[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::multiset<std::string> lines;
    for (size_t at = 0; at < received.size();) {
        size_t end = received.find('\n', at);
        lines.insert(received.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(kWriters * kEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(lines.count("w" + std::to_string(w) + "-" + std::to_string(i)), 1u);
    }
}

}  // namespace
