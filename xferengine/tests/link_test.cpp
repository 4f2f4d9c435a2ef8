// A link that damages data on its way: a proxy between zlane and zlaned
// changes one byte inside the first data block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

constexpr int kDataBuf = 20;

// The slave refuses the damaged block (NACK) and drops the blocks after
// it; the master's QUERY_NACK learns (8, 13), which ends the run. The
// daemon stays well: the next run sends the files whole.
TEST(LinkTest, ADamagedBlockEndsTheRunAndTheNextRunGoesThrough) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(200000, 1));
    vxtest::write_file(env.file("src/b.bin"), zltest::random_bytes(100000, 2));
    std::vector<std::string> args = {
        env.file("src/*.bin"), remote(env.file("dst/")), "-verify=crc",    "-user=tester",
        "-password=any",       "-nocontext_file",        "-replace=always"};
    {
        // One byte in the middle of the first data block changes.
        std::atomic<bool> damaged{false};
        zltest::ForwardingProxy proxy(daemon.port(), [&](unsigned char* frame, uint32_t length) {
            if (frame[4] == kDataBuf && length > 1000 && !damaged) {
                frame[length / 2] ^= 0x5A;
                damaged = true;
            }
        });
        std::vector<std::string> through_proxy = args;
        through_proxy.push_back("-port=" + std::to_string(proxy.port()));
        zltest::RunResult run = zltest::run_program(VX_ZLANE, through_proxy);
        EXPECT_TRUE(damaged);
        EXPECT_NE(run.exit_code, 1) << run.out << run.err;
        EXPECT_THAT(run.out + run.err,
                    HasSubstr("ZLANE-E-COMPCRC, compressed data checksum error"));
    }
    args.push_back("-port=" + std::to_string(daemon.port()));
    zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_TRUE(zltest::same_file(env.file("src/b.bin"), env.file("dst/b.bin")));
}

}  // namespace
