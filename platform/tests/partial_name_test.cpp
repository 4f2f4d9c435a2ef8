// Partial copies' names: short names keep their name, long ones still fit a
// name and stay apart, and a real file system takes the longest.
#include "platform/partial_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using vx::platform::kNameMax;
using vx::platform::kPartialMarkMax;
using vx::platform::partial_name;
using vx::platform::partial_path;
using vx::platform::partial_stem;

namespace {

TEST(PartialName, ShortNamesKeepTheirName) {
    EXPECT_EQ(partial_name("big.bin", ".zlpart"), ".big.bin.zlpart");
    EXPECT_EQ(partial_path("dst/sub/big.bin", ".zlpart"), "dst/sub/.big.bin.zlpart");
    EXPECT_EQ(partial_path("/big.bin", ".zlpart"), "/.big.bin.zlpart");
    EXPECT_EQ(partial_path("\\", ".zlpart"), ".\\.zlpart");
    std::string longest_kept(kNameMax - 1 - kPartialMarkMax, 'k');
    EXPECT_EQ(partial_stem(longest_kept), "." + longest_kept);
}

TEST(PartialName, LongNamesFitANameAndStayApart) {
    std::string mark = ".vxpart." + std::string(kPartialMarkMax - 8, '9');
    for (size_t size : {kNameMax - kPartialMarkMax, size_t{248}, size_t{250}, kNameMax}) {
        std::string name(size, 'a');
        std::string other = name;
        other.back() = 'b';
        std::string partial = partial_name(name, mark);
        EXPECT_LE(partial.size(), kNameMax) << size;
        EXPECT_EQ(partial.compare(0, 11, "." + name.substr(0, 10)), 0) << size;
        EXPECT_NE(partial_stem(name), partial_stem(other)) << size;
        EXPECT_EQ(partial_stem(name), partial_stem(name)) << size;
    }
}

TEST(PartialName, NeverCutsACharacterThrough) {
    std::string name;
    while (name.size() < kNameMax - 1) name += "\xc3\xa9";  // é
    std::string stem = partial_stem(name);
    size_t tilde = stem.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ((tilde - 1) % 2, 0u) << "kept " << tilde - 1 << " bytes";
}

TEST(PartialName, TheLongestNameGetsACopyOnDisk) {
    char folder[] = "/tmp/partial_name_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/" + std::string(kNameMax, 'n');
    std::string partial = partial_path(path, ".zlpart");
    int fd = open(partial.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << partial;
    if (fd >= 0) close(fd);
    unlink(partial.c_str());
    rmdir(folder);
}

}  // namespace

namespace {

// A partial copy's name gives its stem back, by either engine's mark; any
// other name gives none.
TEST(PartialName, TheStemOfAPartialCopy) {
    std::string long_name(250, 'l');
    struct Case {
        std::string name, stem;
    } cases[] = {
        {".big.bin.zlpart", ".big.bin"},
        {".big.bin.vxpart.3145728.1798426983.18209578", ".big.bin"},
        {".\\.zlpart", ".\\"},
        {partial_name(long_name, ".zlpart"), partial_stem(long_name)},
        {partial_name(long_name, ".vxpart.1.2.3"), partial_stem(long_name)},
        {"big.bin.zlpart", ""},
        {".zlpart", ""},
        {".big.bin.vxpart.notanidentity", ""},
        {".big.bin.vxpart.1.2", ""},
        {".big.bin", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::platform::stem_of_partial(c.name), c.stem) << c.name;
}

}  // namespace
