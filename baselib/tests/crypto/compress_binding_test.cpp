// A program that links both baselib and zlib calls baselib's compress by
// name and reaches zlib's through zlib's own library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/compress.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ZlibOneShot = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);

void* zlib_library() {
    return dlopen("libz.so.1", RTLD_LAZY | RTLD_NOLOAD);
}

ZlibOneShot zlib_function(const char* name) {
    void* library = zlib_library();
    return library != nullptr ? reinterpret_cast<ZlibOneShot>(dlsym(library, name)) : nullptr;
}

// Ten equal bytes in baselib's format, worked out by hand.
void expect_baselib_format() {
    Bytes input(10, 'a');
    Bytes out(input.size() + COMPRESS_OUTPUT_EXTRA);
    int32_t size = 0, method = -1;
    ASSERT_EQ(compress(input.data(), 10, out.data(), &size, &method, 1), 1);
    ASSERT_EQ(method, COMPRESS_METHOD_LZW);
    out.resize(static_cast<size_t>(size));
    EXPECT_EQ(out, (Bytes{3, 0, 0x61, 0xF0, 0xFF, 0x82, 0x0F}));
}

TEST(CompressBindingTest, EachCompressDoesItsOwnJob) {
    ASSERT_NE(zlib_library(), nullptr) << "zlib is linked and loaded";
    expect_baselib_format();

    ZlibOneShot zlib_compress = zlib_function("compress");
    ZlibOneShot zlib_uncompress = zlib_function("uncompress");
    ASSERT_NE(zlib_compress, nullptr);
    ASSERT_NE(zlib_uncompress, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(zlib_compress), reinterpret_cast<void*>(&compress));

    Bytes input(5000, 'z');
    Bytes packed(6000);
    unsigned long packed_size = packed.size();
    ASSERT_EQ(zlib_compress(packed.data(), &packed_size, input.data(), input.size()), 0);
    EXPECT_EQ(packed[0], 0x78) << "a zlib stream";
    Bytes back(input.size());
    unsigned long back_size = back.size();
    ASSERT_EQ(zlib_uncompress(back.data(), &back_size, packed.data(), packed_size), 0);
    EXPECT_EQ(back, input);
}

TEST(CompressBindingTest, BaselibIsLoadedAheadOfZlib) {
    // The process-wide binding of the name is baselib's.
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "compress"), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("libbaselib"), std::string::npos) << info.dli_fname;
}

}  // namespace
