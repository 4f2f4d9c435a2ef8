// The bandwidth limit: its settings, and the pauses it owes measured on an
// injected clock (no real time passes).
#include "wire/band.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "xferengine.h"

namespace {

double g_now = 0;
double fake_clock() {
    return g_now;
}

class BandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xferengine_startup();
        cli_acc_set_command_table(1);
        zl::band_set_clock(fake_clock);
        g_now = 1000;
    }
    void TearDown() override { zl::band_set_clock(nullptr); }
    static void use(const std::string& setting) {
        ASSERT_EQ(cli_dcl_parse(("zlane a \\\\n\\b -bandwidth=" + setting).c_str()), 1)
            << err_get_error_msg();
        zl::band();
        ASSERT_TRUE(zl::band_enabled());
    }
};

TEST_F(BandTest, SettingsGiveARateOrAShare) {
    const struct {
        const char* setting;
        int mode;
        int rate;
        double ratio;
    } cases[] = {{"64Kb", 0, 8192, 1}, {"1MB", 0, 1048576, 1}, {"128000", 0, 16000, 1},
                 {"50%", 1, 0, 0.5},   {"0%", 1, 0, 1},        {"150%", 1, 0, 1},
                 {"2.5KB", 0, 2560, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        zl::band_calc_BPS_value(c.setting);
        EXPECT_EQ(zl::band_get_mode(), c.mode);
        if (c.mode == 0) {
            EXPECT_EQ(zl::band_get_rate(), c.rate);
        } else {
            EXPECT_DOUBLE_EQ(zl::band_get_ratio(), c.ratio);
        }
    }
    for (const char* bad : {"", "1MBx", "K", "1.", "x%", "%"})
        EXPECT_EQ(band_is_valid_setting(0, bad), 0) << bad;
}

// A sender far faster than the limit, on a machine whose sleeps last
// longer than asked: the limit still holds within 10% over a minute.
TEST_F(BandTest, TheRateHoldsWhenSleepsOvershoot) {
    for (double overshoot : {1.0, 1.1, 1.5}) {
        SCOPED_TRACE(overshoot);
        use("1MB");
        zl::band_start();
        const long long total = 60LL << 20;
        const long long acked = 3 * 64512;
        long long sent = 0;
        double start = g_now;
        while (sent < total) {
            g_now += 0.002;  // three blocks on the wire
            zl::band_add_acc_volume(acked);
            sent += acked;
            zl::band_calc_next_interval();
            g_now += overshoot * zl::band_get_next_interval();
            zl::band_clear_interval();
        }
        double share = static_cast<double>(sent) / (g_now - start) / 1048576.0;
        EXPECT_NEAR(share, 1.0, 0.1);
    }
}

// A share of the line: as long paused as spent sending at 50%.
TEST_F(BandTest, AShareOfTheLinePausesInProportion) {
    use("50%");
    zl::band_start();
    double sending = 0;
    double paused = 0;
    for (int i = 0; i < 200; ++i) {
        g_now += 0.3;
        sending += 0.3;
        zl::band_add_acc_volume(64512);
        zl::band_calc_next_interval();
        int pause = zl::band_get_next_interval();
        g_now += pause;
        paused += pause;
        zl::band_clear_interval();
    }
    EXPECT_NEAR(paused, sending, 1.5);
}

}  // namespace
