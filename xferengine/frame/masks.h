// The engine's debug mask bits (the categories of its debug output).
#pragma once

#include <cstdint>

// The engine's debug mask bits.
enum : uint32_t {
    ZLFLOW = 0x100,
    ZLERROR = 0x200,
    ZLCF = 0x400,
    ZLNET = 0x800,
    ZLPROT = 0x1000,
    ZLMASTER = 0x2000,
    ZLSLAVE = 0x4000,
    ZLRECOVER = 0x8000,
    ZLFILES = 0x10000,
    ZLMSG = 0x20000,
    XFERENGINE = 0x40000,
    ZLMEM = 0x80000,
    ZLMISC = 0x100000,
    ZLANED = 0x200000,
    ZLLOGIN = 0x400000,
    ZLBATCH = 0x800000,
    ZLMON = 0x1000000,
    ZLSSL = 0x2000000,
    ZLSEC = 0x4000000,
    ZLCMD = 0x8000000,
    ZLAPI = 0x40  // the process runner's mask, used by the image entries
};
