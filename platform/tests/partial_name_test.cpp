// Partial copies' names: short names keep their name and the job's tag,
// long ones still fit a name and stay apart, a real file system takes the
// longest, and only a job's own names are its partial copies.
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
using vx::platform::partial_tag;
using vx::platform::stem_of_partial;

namespace {

const std::string kTag = partial_tag("nightly");

TEST(PartialName, ShortNamesKeepTheirName) {
    EXPECT_EQ(partial_name("big.bin", kTag, ".zlpart"), ".big.bin." + kTag + ".zlpart");
    EXPECT_EQ(partial_path("dst/sub/big.bin", kTag, ".zlpart"),
              "dst/sub/.big.bin." + kTag + ".zlpart");
    EXPECT_EQ(partial_path("/big.bin", kTag, ".zlpart"), "/.big.bin." + kTag + ".zlpart");
    EXPECT_EQ(partial_path("\\", kTag, ".zlpart"), ".\\." + kTag + ".zlpart");
    EXPECT_EQ(partial_path("dst/big.bin", "", ".zlpart"), "dst/.big.bin.zlpart");
    std::string longest_kept(kNameMax - 2 - kTag.size() - kPartialMarkMax, 'k');
    EXPECT_EQ(partial_stem(longest_kept, kTag), "." + longest_kept + "." + kTag);
}

TEST(PartialName, LongNamesFitANameAndStayApart) {
    std::string mark = ".vxpart." + std::string(kPartialMarkMax - 8, '9');
    for (size_t size : {kNameMax - kPartialMarkMax, size_t{248}, size_t{250}, kNameMax}) {
        std::string name(size, 'a');
        std::string other = name;
        other.back() = 'b';
        for (const std::string& tag : {kTag, std::string()}) {
            std::string partial = partial_name(name, tag, mark);
            EXPECT_LE(partial.size(), kNameMax) << size;
            EXPECT_EQ(partial.compare(0, 11, "." + name.substr(0, 10)), 0) << size;
            EXPECT_NE(partial_stem(name, tag), partial_stem(other, tag)) << size;
            EXPECT_EQ(partial_stem(name, tag), partial_stem(name, tag)) << size;
        }
    }
}

TEST(PartialName, NeverCutsACharacterThrough) {
    std::string name;
    while (name.size() < kNameMax - 1) name += "\xc3\xa9";  // é
    std::string stem = partial_stem(name, kTag);
    size_t tilde = stem.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ((tilde - 1) % 2, 0u) << "kept " << tilde - 1 << " bytes";
}

TEST(PartialName, TheLongestNameGetsACopyOnDisk) {
    char folder[] = "/tmp/partial_name_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/" + std::string(kNameMax, 'n');
    std::string partial = partial_path(path, kTag, ".zlpart");
    int fd = open(partial.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << partial;
    if (fd >= 0) close(fd);
    unlink(partial.c_str());
    rmdir(folder);
}

}  // namespace

namespace {

// A job's partial copy gives its stem back, by either engine's mark; a name
// without the job's tag (a user's look-alike, another job's copy, the form
// without a tag) gives none.
TEST(PartialName, OnlyAJobsOwnNamesArePartialCopies) {
    std::string long_name(250, 'l');
    std::string other = partial_tag("weekly");
    const std::string t = "." + kTag;
    struct Case {
        std::string name, stem;
    } cases[] = {
        {".big.bin" + t + ".zlpart", ".big.bin" + t},
        {".big.bin" + t + ".vxpart.3145728.1798426983.18209578", ".big.bin" + t},
        {".\\" + t + ".zlpart", ".\\" + t},
        {partial_name(long_name, kTag, ".zlpart"), partial_stem(long_name, kTag)},
        {partial_name(long_name, kTag, ".vxpart.1.2.3"), partial_stem(long_name, kTag)},
        {".a.zlpart", ""},
        {".a.txt.zlpart", ""},
        {".a.txt.vxpart.100.200.300", ""},
        {".big.bin." + other + ".zlpart", ""},
        {".big.bin." + other + ".vxpart.1.2.3", ""},
        {partial_name(long_name, "", ".zlpart"), ""},
        {"big.bin" + t + ".zlpart", ""},
        {t + ".zlpart", ""},
        {".big.bin" + t + ".vxpart.notanidentity", ""},
        {".big.bin" + t + ".vxpart.1.2", ""},
        // A source time before 1970: the seconds are negative, the
        // nanoseconds never are.
        {".old.bin" + t + ".vxpart.3145728.-1.500000000", ".old.bin" + t},
        {".old.bin" + t + ".vxpart.3145728.-86400.0", ".old.bin" + t},
        {".old.bin" + t + ".vxpart.-1.2.3", ""},
        {".old.bin" + t + ".vxpart.1.2.-3", ""},
        {".old.bin" + t + ".vxpart.1.-.3", ""},
        {".old.bin" + t + ".vxpart.1.--2.3", ""},
        {".old.bin" + t + ".vxpart.1.2-.3", ""},
        {".old.bin" + t + ".vxpart.1..3", ""},
        {".old.bin" + t + ".vxpart..2.3", ""},
        {".old.bin" + t + ".vxpart.1.2.", ""},
        {".big.bin" + t, ""},
        {".big.bin" + kTag + ".zlpart", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stem_of_partial(c.name, kTag), c.stem) << c.name;
    EXPECT_EQ(stem_of_partial(".a.zlpart", ""), "");
    EXPECT_EQ(stem_of_partial(".big.bin" + t + ".zlpart", "not a tag"), "");
}

// Tags: fixed width, one for each job name, the same on every run and in
// every version (a later run resumes and removes what an earlier one left).
TEST(PartialName, TagsOfJobs) {
    EXPECT_TRUE(vx::platform::is_partial_tag(kTag)) << kTag;
    EXPECT_EQ(kTag, "5d9cff89");
    EXPECT_EQ(partial_tag("weekly"), "c43929a4");
    EXPECT_NE(partial_tag("weekly"), kTag);
    EXPECT_TRUE(vx::platform::is_partial_tag(partial_tag("")));
    for (const char* wrong : {"", "1234567", "123456789", "1234567G", "ABCDEF01"})
        EXPECT_FALSE(vx::platform::is_partial_tag(wrong)) << wrong;
    EXPECT_EQ(vx::platform::wide_area_tag_of(".a.txt." + kTag + ".zlpart"), kTag);
    for (const char* none : {".a.txt.zlpart", ".a.txt.vxpart.1.2.3", ".12345678.zlpart"})
        EXPECT_EQ(vx::platform::wide_area_tag_of(none), "") << none;
}

}  // namespace
