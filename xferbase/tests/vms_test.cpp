// VMS specifications through the standard form, the escape of unusual
// bytes, and file-definition companions.
#include <sys/stat.h>

#include <string>

#include "xb_fixture.h"

namespace {

using VmsTest = xbtest::Fixture;

// A null result becomes "<failed>", so tests can compare refusals as ordinary strings. The text is
// copied before cv_free releases it.
std::string to_standard(const char* spec) {
    char* text = std_filespec_to_standard(spec);
    std::string out = text != nullptr ? text : "<failed>";
    cv_free(&text);
    return out;
}

// The inverse of to_standard, with the same marker for failure and the same copy before release.
std::string from_standard(const std::string& text) {
    char* spec = std_standard_to_filespec(text.c_str(), 0);
    std::string out = spec != nullptr ? spec : "<failed>";
    cv_free(&spec);
    return out;
}

// The directory component of a standard form ("!DI!" up to "!NA!").
std::string directory_of(const std::string& standard) {
    size_t start = standard.find("!DI!");
    size_t end = standard.find("!NA!");
    if (start == std::string::npos || end == std::string::npos) return "<none>";
    // Each component marker is introduced by the table's marker character.
    if (end > 0 && standard[end - 1] == std_get_element_char(3)) --end;
    return standard.substr(start + 4, end - start - 4);
}

// The separators are asked from the library instead of being written out, so the expectations
// follow its table.
TEST_F(VmsTest, SpecificationsRoundTrip) {
    init_standard(1);
    const char e12 = std_get_element_char(12), e14 = std_get_element_char(14),
               e8 = std_get_element_char(8);
    std::string standard = to_standard("NODE::DISK:[DIR.SUB]FILE.TXT;3");
    // Element 12 opens an absolute directory and element 14 closes each level, the last included,
    // so [DIR.SUB] has two of them.
    EXPECT_EQ(directory_of(standard), std::string(1, e12) + "DIR" + e14 + "SUB" + e14);
    for (const char* part : {"!ND!NODE", "!DV!DISK", "!NA!FILE", "!TY!TXT", "!VE!3"})
        EXPECT_NE(standard.find(part), std::string::npos) << part;
    EXPECT_EQ(from_standard(standard), "NODE::DISK:[DIR.SUB]FILE.TXT;3");

    // A relative directory has no opening element 12: the "-" turns into element 8 and is closed
    // like any named level.
    EXPECT_EQ(directory_of(to_standard("DISK:[-.OTHER]X.DAT")),
              std::string(1, e8) + e14 + "OTHER" + e14);
    // These must come back byte for byte, including the wildcard and negative versions and a
    // specification that has a directory but no file name.
    for (const char* spec :
         {"DISK:[-.OTHER]X.DAT", "DISK:[000000]A.B;1", "A.B;*", "A.B;-1", "NODE::DISK:[A.B.C]"})
        EXPECT_EQ(from_standard(to_standard(spec)), spec) << spec;
    // In order: a version above the VMS maximum of 32767, two nodes, two devices, an unclosed
    // directory and two directories.
    for (const char* bad : {"A.B;40000", "X::Y::Z.T", "D:E:F.G", "DISK:[DIR", "[A][B]C"})
        EXPECT_EQ(to_standard(bad), "<failed>") << bad;
    EXPECT_EQ(to_standard((std::string(255, 'N') + ".T").c_str()), "<failed>");
    // The chosen syntax stays in force after the test, so it is set back for whatever runs next in
    // the process.
    init_standard(STD_OS_UNIX);
}

// Escaping is tried on the single byte E9, first with the level off and then with it on, over the
// same name.
TEST_F(VmsTest, UnusualBytesAreEscapedWhenTheLevelIsOn) {
    init_standard(STD_OS_UNIX);
    std::string name = "/data/caf\xE9.txt";
    // On by default: a session turns it off for a partner without the escape.
    EXPECT_NE(std_get_encoding_level(), 0);
    std_set_encoding_level(0);
    std::string plain = to_standard(name.c_str());
    EXPECT_EQ(plain.find("#E"), std::string::npos);
    std_set_encoding_level(1);
    std::string escaped = to_standard(name.c_str());
    // The header announces the pair that introduces an escaped byte, here "ab". In the body E9 is
    // then written as "ab" and its two hex digits, so "caf\xE9" becomes "cafabE9". The reverse
    // conversion needs no other hint than this header.
    EXPECT_EQ(escaped.rfind("!FSP!#E02ab#", 0), 0u) << escaped;
    EXPECT_NE(escaped.find("cafabE9"), std::string::npos) << escaped;
    EXPECT_EQ(from_standard(escaped), name);
    // "ab" in the name: the next pair is chosen.
    EXPECT_EQ(to_standard("/x/ab\xE9").rfind("!FSP!#E02ac#", 0), 0u);
}

// The name and the description buffer must both be in place before the create call, which makes
// the data file and its companion together.
TEST_F(VmsTest, FileDefinitionCompanions) {
    gf_handle handle = -1;
    ASSERT_TRUE(gf_allocate_handle(&handle));
    std::string path = dir.file("received.dat");
    ASSERT_TRUE(gf_set_file_name(handle, path.c_str()));
    ASSERT_TRUE(gf_allocate_fdl_buf(handle));
    // 24 is the length of the text without its terminator, so the companion must hold exactly
    // these bytes and no zero at the end.
    ASSERT_TRUE(gf_set_fdl_description(handle, "RECORD; FORMAT VARIABLE;", 24));
    ASSERT_TRUE(gf_create_fdl_and_file(handle)) << errors();
    gf_close_file(handle);
    EXPECT_EQ(vxtest::read_file(path + ".fdl"), "RECORD; FORMAT VARIABLE;");
    struct stat status {};
    ASSERT_EQ(stat((path + ".fdl").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    const void* data = nullptr;
    int length = 0;
    // The companion is rewritten behind the library's back to show that the description is read
    // from disk and not served from the buffer set above.
    vxtest::write_file(path + ".fdl", "SYSTEM; SOURCE VMS;");
    ASSERT_TRUE(gf_get_fdl_fdl_description(handle, &data, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), "SYSTEM; SOURCE VMS;");
    // 40961 bytes is one more than the description buffer holds.
    vxtest::write_file(path + ".fdl", std::string(40961, 'x'));
    EXPECT_FALSE(gf_get_fdl_fdl_description(handle, &data, &length));
    EXPECT_NE(errors().find("error opening fdl file"), std::string::npos);
    EXPECT_EQ(gf_create_encap_file(handle), 0);
    gf_free_handle(handle);
}

}  // namespace
