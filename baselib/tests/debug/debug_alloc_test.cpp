// Debugging allocator: tracking, the leak report, unknown and repeated
// frees, dumps, and the plain behaviour while it is off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

std::string heap_line(const char* module, int line, long size, const void* block) {
    char text[160];
    std::snprintf(text, sizeof text, "%-30s %5d (%5ld) unfreed malloc %016" PRIXPTR "\n", module,
                  line, size, reinterpret_cast<uintptr_t>(block));
    return text;
}

std::string kind_line(const char* module, int line, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%-30s %5d %s \n", module, line, what);
    return text;
}

std::string hex(const void* block) {
    char text[32];
    std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(block));
    return text;
}

class DebugAllocTest : public ::testing::Test {
  protected:
    vxtest::TempDir dir;
    std::string report = dir.file("malloc.log");

    void SetUp() override { ASSERT_EQ(cv_malloc_init(report.c_str()), 1); }
    void TearDown() override { cv_malloc_end(); }

    std::string end_and_read() {
        EXPECT_EQ(cv_malloc_end(), 1);
        return vxtest::read_file(report);
    }
};

TEST_F(DebugAllocTest, ReportListsWhatIsStillHeld) {
    auto* a = static_cast<unsigned char*>(cv_debug_malloc("mod_a.c", 11, 10));
    void* b = cv_debug_malloc("mod_b.c", 22, 20);
    char* c = cv_debug_strdup("mod_c.c", 33, "hello");
    ASSERT_TRUE(a && b && c);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a[10 + i], i) << "guard byte " << i;
    cv_debug_free("mod_b.c", 44, b);
    std::string text = end_and_read();

    EXPECT_NE(text.find("=====================DEBUG MALLOC END=========================\n"
                        "INFO HEADER : chain len 2, pid " +
                        std::to_string(getpid()) + "\nINFO REASON : MALLOC END\nTIME        : "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PEAK MEM 36, CURRENT MEM 16\n\nUNFREED MEMORY :\n" +
                        heap_line("mod_c.c", 33, 6, c) + heap_line("mod_a.c", 11, 10, a) +
                        "ENDOF UNFREED MEMORY\n===========================================\n"
                        "==============================================================\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("mod_b.c"), std::string::npos);
    // Tracked blocks are plain heap blocks: freeing them needs no allocator.
    std::free(a);
    cv_debug_free("x.c", 1, c);
}

TEST_F(DebugAllocTest, RepeatedFreeNamesTheEarlierOne) {
    void* block = cv_debug_malloc("alloc.c", 5, 8);
    cv_debug_free("first.c", 10, block);
    cv_debug_free("second.c", 20, block);  // must not reach free() again
    cv_debug_free("null.c", 30, nullptr);
    void* other = cv_debug_malloc("alloc.c", 6, 8);
    void* holder = other;
    cv_debug_cv_free("cv.c", 40, &holder);
    EXPECT_EQ(holder, nullptr);
    holder = other;
    cv_debug_new_reg_free("reg.c", 50, &holder);
    EXPECT_EQ(holder, nullptr);
    std::string text = end_and_read();

    EXPECT_NE(text.find("free of unmalloced space in line second.c/20. ptr=" + hex(block) +
                        " (ml_s=0, ml_e=1)\n   previous free in line first.c/10. ptr=" +
                        hex(block) + "\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("free of NULL space in line null.c/30\n"), std::string::npos);
    EXPECT_NE(text.find("new_reg_free of unmalloced space in line reg.c/50. ptr=" + hex(other) +
                        " (ml_s=0, ml_e=2)\n   previous new_reg_free"),
              std::string::npos)
        << "the history finds the cv_free; the texts are new_reg_free's\n"
        << text;
    EXPECT_NE(text.find("PEAK MEM 8, CURRENT MEM 0\n"), std::string::npos);
}

TEST_F(DebugAllocTest, HistoryKeepsTheLast999Frees) {
    void* first = cv_debug_malloc("loop.c", 1, 4);
    cv_debug_free("loop.c", 2, first);
    // Of another size, so that no block takes the first one's place.
    for (int i = 0; i < 999; ++i) cv_debug_free("loop.c", 3, cv_debug_malloc("loop.c", 4, 1000));
    cv_debug_free("again.c", 5, first);
    std::string text = end_and_read();
    EXPECT_NE(text.find("free of unmalloced space in line again.c/5. ptr=" + hex(first) +
                        " (ml_s=1, ml_e=0)\n\n"),
              std::string::npos)
        << text.substr(0, 400);
}

TEST_F(DebugAllocTest, StreamsDescriptorsAndLists) {
    std::string path = dir.file("data.txt");
    FILE* kept = cv_debug_fopen("open.c", 7, path.c_str(), "w");
    FILE* closed = cv_debug_fsopen("open.c", 8, path.c_str(), "r", 0);
    ASSERT_TRUE(kept && closed);
    EXPECT_NE(fcntl(fileno(kept), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(cv_debug_fclose("close.c", 9, closed), 0);
    FILE* untracked = std::fopen(path.c_str(), "r");
    EXPECT_EQ(cv_debug_fclose("close.c", 10, untracked), 0);
    int fd = cv_debug_open("open.c", 11, path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(cv_debug_fopen("open.c", 12, dir.file("missing/x").c_str(), "r"), nullptr);

    ll_list* list = cv_debug_ll_init_list("list.c", 13);
    ll_list* gone = cv_debug_ll_init_list("list.c", 14);
    cv_debug_ll_dispose_list("list.c", 15, &gone);
    EXPECT_EQ(gone, nullptr);
    ll_list* foreign = ll_init_list();
    cv_debug_ll_dispose_list("list.c", 16, &foreign);
    std::string text = end_and_read();

    EXPECT_NE(text.find("fclose of unopened space in line close.c/10\n"), std::string::npos);
    EXPECT_NE(text.find("free on unallocated ll_list handle line list.c/16\n"), std::string::npos);
    EXPECT_NE(text.find("UNFREED MEMORY :\n" + kind_line("list.c", 13, "unfreed ll_list handle") +
                        kind_line("open.c", 11, "unclosed fopen") +
                        kind_line("open.c", 7, "unclosed fopen") + "ENDOF UNFREED MEMORY\n"),
              std::string::npos)
        << text;
    std::fclose(kept);
    close(fd);
    ll_dispose_list(&list);
}

TEST_F(DebugAllocTest, CommandLineContexts) {
    ASSERT_EQ(cli_init(), 1);
    cli_context_handle kept = cv_debug_cli_get_context_handle("ctx.c", 1);
    cli_context_handle freed = cv_debug_cli_get_context_handle("ctx.c", 2);
    ASSERT_TRUE(kept && freed);
    EXPECT_EQ(cv_debug_cli_free_context_handle("ctx.c", 3, freed), 1);
    cli_context_handle foreign = cli_get_context_handle();
    EXPECT_EQ(cv_debug_cli_free_context_handle("ctx.c", 4, foreign), 1);
    std::string text = end_and_read();
    EXPECT_NE(text.find("free on unallocated context handle line ctx.c/4\n"), std::string::npos);
    EXPECT_NE(text.find("UNFREED MEMORY :\n" + kind_line("ctx.c", 1, "unfreed context handle") +
                        "ENDOF UNFREED MEMORY\n"),
              std::string::npos)
        << text;
    cli_free_context_handle(kept);
    cli_clean_up();
}

TEST_F(DebugAllocTest, ReallocAndTemporaryNames) {
    auto* block = static_cast<unsigned char*>(cv_debug_realloc("re.c", 1, nullptr, 10));
    block = static_cast<unsigned char*>(cv_debug_realloc("re.c", 2, block, 50));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(block[50 + i], i);
    void* foreign = std::malloc(4);
    void* moved = cv_debug_realloc("re.c", 3, foreign, 30);
    ASSERT_NE(moved, nullptr);

    char* name = cv_debug_tempnam("tmp.c", 4, dir.path().c_str(), "prefixlong");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).rfind(dir.path() + "/prefi", 0), 0u) << name;
    struct stat info {};
    ASSERT_EQ(stat(name, &info), 0) << "the name's file exists";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    size_t name_size = std::strlen(name) + 1;
    std::string text = end_and_read();

    EXPECT_NE(text.find("realloc of unmalloced space in line re.c/3\n"), std::string::npos);
    long total = 50 + 30 + static_cast<long>(name_size);
    EXPECT_NE(text.find("PEAK MEM " + std::to_string(total) + ", CURRENT MEM " +
                        std::to_string(total) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(heap_line("re.c", 2, 50, block)), std::string::npos) << text;
    std::free(block);
    std::free(moved);
    std::free(name);
}

TEST_F(DebugAllocTest, DumpsWhenAskedTo) {
    cv_malloc_set_dump(1);
    vxtest::StreamCapture out(1);
    EXPECT_EQ(cv_debug_malloc("big.c", 9, SIZE_MAX), nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 10000; ++i) blocks.push_back(cv_debug_malloc("many.c", i, 1));
    std::string printed = out.stop();
    ASSERT_EQ(cv_malloc_dump_info("checkpoint"), 1);
    std::string text = end_and_read();

    EXPECT_NE(printed.find("CALLED FROM : file big.c line 9\nDUMP REASON : malloc failed\nTIME"),
              std::string::npos)
        << printed.substr(0, 300);
    EXPECT_NE(printed.find("DUMP HEADER : chain len 10000, pid"), std::string::npos);
    EXPECT_NE(printed.find("DUMP REASON : chain length - history\n"), std::string::npos);
    EXPECT_NE(text.find("Malloc failed in big.c/9!!!!\n"), std::string::npos);
    EXPECT_NE(text.find("PS - CALLED FROM : file many.c line 9999\nVmSize:"), std::string::npos);
    EXPECT_NE(text.find("VmRSS:"), std::string::npos);
    char newest[64];
    std::snprintf(newest, sizeof newest, "%8" PRIXPTR " %8ld many.c/9999\n",
                  reinterpret_cast<uintptr_t>(blocks.back()), 1L);
    EXPECT_NE(text.find(newest), std::string::npos);
    EXPECT_NE(text.find("INFO REASON : checkpoint\n"), std::string::npos);
    for (void* block : blocks) std::free(block);
}

TEST(DebugAllocOffTest, WrappersArePlainAndSilent) {
    vxtest::TempDir dir;
    EXPECT_EQ(cv_malloc_end(), 0);
    EXPECT_EQ(cv_malloc_dump_info("x"), 0);
    vxtest::StreamCapture out(1);
    void* block = cv_debug_malloc("m.c", 1, 16);
    block = cv_debug_realloc("m.c", 2, block, 32);
    char* copy = cv_debug_strdup("m.c", 3, "text");
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(cv_debug_strdup("m.c", 3, nullptr), nullptr);
    cv_debug_free("m.c", 4, block);
    cv_debug_cv_free("m.c", 5, &copy);
    EXPECT_EQ(copy, nullptr);
    cv_debug_free("m.c", 6, nullptr);
    FILE* stream = cv_debug_fopen("m.c", 7, dir.file("f").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(cv_debug_fclose("m.c", 8, stream), 0);
    ll_list* list = cv_debug_ll_init_list("m.c", 9);
    cv_debug_ll_dispose_list("m.c", 10, &list);
    EXPECT_EQ(out.stop(), "");
}

TEST(DebugAllocOffTest, OnlyTheSwitchingThreadIsTracked) {
    vxtest::TempDir dir;
    std::string report = dir.file("r.log");
    ASSERT_EQ(cv_malloc_init(report.c_str()), 1);
    void* elsewhere = nullptr;
    std::thread([&] { elsewhere = cv_debug_malloc("thread.c", 1, 64); }).join();
    void* here = cv_debug_malloc("main.c", 2, 8);
    cv_debug_free("main.c", 3, here);
    ASSERT_EQ(cv_malloc_end(), 1);
    std::string text = vxtest::read_file(report);
    EXPECT_NE(text.find("PEAK MEM 8, CURRENT MEM 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("thread.c"), std::string::npos);
    std::free(elsewhere);
}

TEST(DebugAllocOffTest, UnopenableReportStillTurnsItOn) {
    vxtest::TempDir dir;
    vxtest::StreamCapture err(2);
    ASSERT_EQ(cv_malloc_init(dir.file("no/such/dir.log").c_str()), 1);
    std::string said = err.stop();
    EXPECT_EQ(said, "error opening debug malloc file: No such file or directory\n");
    void* block = cv_debug_malloc("m.c", 1, 4);
    cv_debug_free("m.c", 2, block);
    cv_debug_free("m.c", 3, block);  // reported nowhere, and not freed twice
    EXPECT_EQ(cv_malloc_end(), 1);
    EXPECT_EQ(cv_malloc_init(std::string(300, 'x').c_str()), 1);
    EXPECT_EQ(cv_malloc_end(), 1);
}

}  // namespace
