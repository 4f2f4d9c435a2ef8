// The frame functions of every baselib module, as the start-up and clean-up
// sequences of frame.cpp call them. Each module defines its four with
// VX_MODULE_FRAME in its own source file.
#pragma once

#define VX_DECLARE_MODULE_FRAME(prefix)    \
    int prefix##_init_process(long index); \
    int prefix##_clean_process();          \
    int prefix##_init_thread(void** slot); \
    int prefix##_clean_thread(void** slot)

VX_DECLARE_MODULE_FRAME(cli);       // command-line parser
VX_DECLARE_MODULE_FRAME(crc);       // checksums
VX_DECLARE_MODULE_FRAME(dbg);       // debug output and debugging allocator
VX_DECLARE_MODULE_FRAME(dir);       // directory walk
VX_DECLARE_MODULE_FRAME(env);       // user and host environment
VX_DECLARE_MODULE_FRAME(conv);      // time conversions
VX_DECLARE_MODULE_FRAME(gf);        // generic files
VX_DECLARE_MODULE_FRAME(gm);        // typed messages
VX_DECLARE_MODULE_FRAME(compress);  // buffer compressor
VX_DECLARE_MODULE_FRAME(des);       // DES ciphers
VX_DECLARE_MODULE_FRAME(sem);       // named semaphores
VX_DECLARE_MODULE_FRAME(mc);        // file multicast
VX_DECLARE_MODULE_FRAME(api);       // process runner
VX_DECLARE_MODULE_FRAME(hex);       // hexadecimal text
VX_DECLARE_MODULE_FRAME(md5);       // MD5 digest
VX_DECLARE_MODULE_FRAME(str);       // string utilities
VX_DECLARE_MODULE_FRAME(sysmsg);    // system error texts
VX_DECLARE_MODULE_FRAME(tframe);    // time frames
VX_DECLARE_MODULE_FRAME(reg);       // registry
VX_DECLARE_MODULE_FRAME(ntenv);     // NT environment
VX_DECLARE_MODULE_FRAME(conf);      // configuration files

// The run-time binding to OpenSSL, made once at process start.
int cve_load_openssl_binding();
