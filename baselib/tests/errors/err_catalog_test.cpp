// Message catalog texts: conversions match what callers pass, and every
// format is one that the error stack can format safely.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "baselib.h"

namespace {

// Messages formatted with the arguments their callers pass. Every case
// passes two texts; a format that takes fewer leaves the rest unused, so the
// expected text shows how many it consumes.
TEST(ErrorCatalogTextTest, FormatsTakeTheCallersArguments) {
    struct Case {
        uint32_t code;
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {0x1029, "daily", "x", "loosing data in new to old \"daily\" conversion."},
        {0x102A, "daily", "x", "failed in \"daily\" old to new conversion."},
        {0x1501, "conf_copy_handle #1", "x", "cannot malloc <conf_copy_handle #1>"},
        {0x820F, "Job Name", "x", "did not find field by name <Job Name>."},
        {0x1902, "C:\\data\\f", "x", "unsupported unicode file name <C:\\data\\f>"},
        {0x1909, "D:\\base", "Please verify access",
         "user defined base directory does not exist or cannot be accessed <D:\\base>\nPlease "
         "verify access"},
        {0x3114, "x", "x", "error reading context file"},
        {0x3153, "in.dat", "node::out.dat", "verification of in.dat against node::out.dat failed"},
        {0x315F, "out.tmp", "out.dat", "failed to rename temporary file out.tmp to out.dat"},
        {0x3168, "x", "x", "zlaned internal protocol error"},
        {0x3171, "hostb", "x", "connection to node hostb is not allowed"},
        {0x31DF, "mon_init", "mon_api",
         "Failed to map \"mon_init\" routine address, in \"mon_api\" DLL"},
        {0x31E1, "scan", "x", "Zephlane probe (scan) operation was finished successfully"},
        {0x31E9, "uid", "x", "Failed to get uid for this operation."},
        {0x31EE, "*NULL*", "x", "error retrieving remote log file *NULL*"},
        {0x6203, "Vantorix Server", "x", "\"Vantorix Server\" not specified"},
        {0x9001, "x", "x", "failed to insert field"},
    };
    for (const Case& c : cases) {
        err_set_error(static_cast<int>(c.code), c.a, c.b);
        EXPECT_STREQ(err_get_error_text(0), c.expected) << std::hex << c.code;
    }
    err_set_error(0x1909, "D:\\base", "text");
    EXPECT_EQ(
        std::string(err_get_error_msg()).rfind("MKL-E-BADDIR, user defined base directory", 0), 0u);
    err_clear_error_stack();
}

// Returns an empty text when the format only uses conversions that the
// error stack's callers pass, else what is wrong with it.
std::string check_format(const char* format) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        // No blank flag: "50% done" is a typo, not "% d".
        while (*p != '\0' && std::strchr("-+#0", *p) != nullptr) ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (*p == '.') {
            ++p;
            if (!std::isdigit(static_cast<unsigned char>(*p))) return "precision without digits";
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
        if (*p == 'l') {
            ++p;
            if (*p != 'd' && *p != 'u') return std::string("bad conversion %l") + *p;
            continue;
        }
        if (*p == '\0' || std::strchr("sduxXcf", *p) == nullptr) {
            return std::string("bad conversion %") +
                   (*p == '\0' ? std::string("<end>") : std::string(1, *p));
        }
    }
    return {};
}

TEST(ErrorCatalogTextTest, FormatCheckerCatchesBadConversions) {
    for (const char* good :
         {"plain", "100%% done", "<%s> %d %u %x %X %c %ld %lu %f", "%-10s|%5.2f|%08X"}) {
        EXPECT_EQ(check_format(good), "") << good;
    }
    for (const char* bad : {"50% done", "trailing %", "%p", "%n", "%lld", "%ls", "%S", "%.s"}) {
        EXPECT_NE(check_format(bad), "") << bad;
    }
}

TEST(ErrorCatalogTextTest, EveryRowHasAWellFormedText) {
    size_t seen = 0;
    for (uint32_t code = 0; code <= 0x10300; ++code) {
        const err_entry* row = err_get_entry(code);
        ASSERT_NE(row, nullptr);
        if (row->code != code) continue;  // no row: the default came back
        ++seen;
        ASSERT_NE(row->format, nullptr) << std::hex << code;
        std::string lower = row->identifier;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower, row->format) << std::hex << code << " still holds its identifier";
        EXPECT_EQ(check_format(row->format), "") << std::hex << code << " " << row->format;
    }
    // 1384 rows, of which four repeat an earlier row's code.
    EXPECT_EQ(seen, 1380u);
}

}  // namespace
