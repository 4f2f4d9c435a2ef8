// Large counts: setting, arithmetic, ratios and decimal texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "baselib.h"

namespace {

constexpr uint64_t kLargest = 4294967295999999ull;

cvbn from64(uint64_t value) {
    cvbn count{};
    cvbn_set64(&count, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    return count;
}

uint64_t value(const cvbn& count) {
    return uint64_t{count.high} * 1000000 + count.low;
}

std::string text(const cvbn& count) {
    char buffer[CVBN_TEXT_SIZE];
    int length = cvbn_toasc(&count, buffer);
    EXPECT_EQ(length, static_cast<int>(std::string(buffer).size()));
    return buffer;
}

TEST(CvbnTest, SetAndText) {
    cvbn count{};
    ASSERT_EQ(cvbn_set32(&count, UINT32_MAX), 1);
    EXPECT_EQ(count.high, 4294u);
    EXPECT_EQ(count.low, 967295u);
    EXPECT_EQ(text(count), "4294967295");

    count = {7, 5};
    EXPECT_EQ(text(count), "5000007");
    count = {7, 0};
    EXPECT_EQ(text(count), "7");
    EXPECT_EQ(text(from64(kLargest)), "4294967295999999");
    EXPECT_EQ(text(from64(uint64_t{1} << 40)), "1099511627776");

    cvbn cut{};
    ASSERT_EQ(cvbn_set(&cut, UINT32_MAX, UINT32_MAX), 1);  // millions cut to 32 bits
    EXPECT_EQ(cut.high, static_cast<uint32_t>(18446744073709ull));
    EXPECT_EQ(cut.low, 551615u);

    char buffer[CVBN_TEXT_SIZE];
    ASSERT_EQ(cvbn_int32_to_str(4000000000u, buffer), 1);
    EXPECT_STREQ(buffer, "4000000000");
    ASSERT_EQ(cvbn_int64_to_str(0, 1, buffer), 1);
    EXPECT_STREQ(buffer, "4294967296");
    EXPECT_EQ(cvbn_int32_to_str(1, nullptr), 0);
    EXPECT_EQ(cvbn_toasc(nullptr, buffer), 0);
}

TEST(CvbnTest, ReadsText) {
    struct Case {
        const char* text;
        int result;
        uint32_t high, low;
    };
    const Case cases[] = {
        {"1234567", 1, 1, 234567},
        {"000123", 1, 0, 123},
        {"999999", 1, 0, 999999},
        {"4294967295999999", 1, 4294967295u, 999999},
        {"4294967296000000", 0, 4294967295u, 999999},  // too large: held at the largest
        {"", 0, 0, 0},
        {"12a", 0, 0, 12},
        {"-5", 0, 0, 0},
    };
    for (const Case& c : cases) {
        cvbn count{9, 9};
        EXPECT_EQ(cvbn_fromasc(&count, c.text), c.result) << c.text;
        EXPECT_EQ(count.high, c.high) << c.text;
        EXPECT_EQ(count.low, c.low) << c.text;
    }
    char writable[] = "1234567";
    cvbn count{};
    cvbn_fromasc(&count, writable);
    EXPECT_STREQ(writable, "1234567");

    EXPECT_EQ(cvbn_asc_is_zero("0"), 1);
    EXPECT_EQ(cvbn_asc_is_zero("0000000000"), 1);
    EXPECT_EQ(cvbn_asc_is_zero(""), 1);
    EXPECT_EQ(cvbn_asc_is_zero("1000000"), 0);
    EXPECT_EQ(cvbn_asc_is_zero("99999999999999999999"), 0);
    EXPECT_EQ(cvbn_asc_is_zero(nullptr), 0);
}

TEST(CvbnTest, AddSubCompare) {
    cvbn a{999999, 0}, b{1, 0}, sum{};
    ASSERT_EQ(cvbn_add(&a, &b, &sum), 1);
    EXPECT_EQ(sum.high, 1u);
    EXPECT_EQ(sum.low, 0u);
    EXPECT_EQ(text(sum), "1000000");

    cvbn top = from64(kLargest);
    ASSERT_EQ(cvbn_add(&top, &b, &sum), 1);  // the millions wrap
    EXPECT_EQ(value(sum), 0u);

    cvbn acc = from64(123456789);
    ASSERT_EQ(cvbn_add(&acc, &acc, &acc), 1);  // the result may be an operand
    EXPECT_EQ(value(acc), 246913578u);

    cvbn five{5, 0}, seven{7, 0}, result{42, 42};
    EXPECT_EQ(cvbn_sub(&five, &seven, &result), 0);
    EXPECT_EQ(result.low, 42u);
    EXPECT_EQ(result.high, 42u);

    cvbn x = from64(3000000000000001ull), y = from64(999999000002ull);
    ASSERT_EQ(cvbn_sub(&x, &y, &result), 1);  // borrows; millions past 2^31 are not negative
    EXPECT_EQ(value(result), 3000000000000001ull - 999999000002ull);
    EXPECT_EQ(cvbn_sub(&y, &x, &result), 0);

    EXPECT_EQ(cvbn_compare(&x, &y), 1);
    EXPECT_EQ(cvbn_compare(&y, &x), -1);
    EXPECT_EQ(cvbn_compare(&x, &x), 0);
    cvbn low_big{999999, 1}, high_big{0, 2};
    EXPECT_EQ(cvbn_compare(&low_big, &high_big), -1);
}

TEST(CvbnTest, MultiplyIsExactAndQuickForLargeFactors) {
    struct Case {
        uint64_t start;
        int factor;
        uint64_t expected;
    };
    const Case cases[] = {
        {3, 0, 0},
        {3, -4, 0},
        {123456789, 1000, 123456789000ull},
        {1, INT_MAX, 2147483647ull},
        {1999999, INT_MAX, 1999999ull * 2147483647ull},
        {kLargest, 2, kLargest - 1},  // wraps as repeated addition would
    };
    for (const Case& c : cases) {
        cvbn count = from64(c.start);
        ASSERT_EQ(cvbn_mult(&count, c.factor), 1);
        EXPECT_EQ(value(count), c.expected) << c.start << " x " << c.factor;
        EXPECT_LT(count.low, 1000000u);
    }

    cvbn count = from64(1);
    ASSERT_EQ(cvbn_mult_exp2(&count, 10), 1);
    EXPECT_EQ(value(count), 1024u);
    count = from64(1);
    ASSERT_EQ(cvbn_mult_exp2(&count, 52), 1);  // 2^52 wraps past the largest count
    EXPECT_EQ(value(count), (uint64_t{1} << 52) - 4294967296000000ull);
    count = from64(7);
    ASSERT_EQ(cvbn_mult_exp2(&count, INT_MAX), 1);
    EXPECT_LT(count.low, 1000000u);
    ASSERT_EQ(cvbn_mult_exp2(&count, 0), 1);
}

TEST(CvbnTest, Ratios) {
    cvbn eight_m{0, 8}, two{2, 0}, result{5, 5};
    ASSERT_EQ(cvbn_bn_ratio(&eight_m, &two, &result), 1);
    EXPECT_EQ(result.high, 4u);
    EXPECT_EQ(result.low, 0u);

    cvbn one_m{0, 1}, one{1, 0};
    ASSERT_EQ(cvbn_bn_ratio(&one_m, &one, &result), 1);
    EXPECT_EQ(result.high, 1u);
    EXPECT_EQ(result.low, 0u);

    struct Case {
        uint64_t a, b, quotient;
    };
    const Case cases[] = {
        {kLargest, 3, 1431655765333333ull},  // all digits, not just six
        {kLargest, 1000001, kLargest / 1000001},
        {5, 7, 0},
        {5, 0, 0},
    };
    for (const Case& c : cases) {
        cvbn a = from64(c.a), b = from64(c.b);
        ASSERT_EQ(cvbn_bn_ratio(&a, &b, &result), 1);
        EXPECT_EQ(value(result), c.quotient) << c.a << " / " << c.b;
    }

    cvbn ten_m{0, 10}, four{4, 0}, zero{0, 0};
    EXPECT_FLOAT_EQ(cvbn_ratio(&ten_m, &four), 2500000.0f);
    EXPECT_FLOAT_EQ(cvbn_ratio(&four, &ten_m), 4e-7f);
    EXPECT_FLOAT_EQ(cvbn_ratio(&one, &four), 0.25f);
    EXPECT_EQ(cvbn_ratio(&four, &zero), 0.0f);
}

TEST(CvbnTest, ByteCountsForPeople) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {9999, "9999 bytes"},
        {10000, "~9 Kbytes"},
        {9999999, "~9765 Kbytes"},
        {50ull * 1024 * 1024, "~50 Mbytes"},
        {kLargest, "~4095999999 Mbytes"},
    };
    for (const Case& c : cases) {
        cvbn count = from64(c.bytes);
        char buffer[CVBN_TEXT_SIZE];
        EXPECT_EQ(cvbn_toasc_KMBytes(&count, buffer), 0);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(CvbnTest, HeapHandles) {
    cvbn* count = cvbn_allocate_handle();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->low, 0u);
    EXPECT_EQ(count->high, 0u);
    cvbn_free_handle(count);
    cvbn_free_handle(nullptr);
}

}  // namespace
