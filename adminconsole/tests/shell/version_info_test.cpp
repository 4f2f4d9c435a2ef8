// Version records read from the deliverables' files.
#include "shell/version_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/shell/stringu.h"
#include "test_env.h"

namespace {

// Reads version records out of built modules with CVFXVersionInfo, looks up strings in a record
// filled by hand, and finds the paths of loaded modules. The module paths come in as macros from
// the build. One record object is reused over several reads, so a failed read must also clear what
// the previous one left.
TEST(VersionInfo, TheConsoleLibraryCarriesItsRecord) {
    CVFXVersionInfo reader;
    CVFXVersionRes record;
    ASSERT_TRUE(reader.ReadVersionStrings(record, VX_CONSOLE_LIBRARY));
    EXPECT_EQ(record.modulePath, VX_CONSOLE_LIBRARY);
    EXPECT_EQ(record.strings[kVsOriginalFilename], "libadminconsole.so");
    EXPECT_EQ(record.strings[kVsFileDescription], "Administration console library");
    EXPECT_EQ(record.strings[kVsCompanyName], "Vantorix");
    // The text is compared with the record's own first three numbers, so a new version needs no
    // change here. The braces widen each number to the unsigned that %u expects.
    EXPECT_EQ(record.strings[kVsFileVersion],
              CString::Format("%u.%u.%u", unsigned{record.fileVersion[0]},
                              unsigned{record.fileVersion[1]}, unsigned{record.fileVersion[2]}));
    EXPECT_TRUE(record.strings[kVsSpecialBuild].empty());
}

TEST(VersionInfo, KnownRecordAndMissingOnes) {
    // The code page comes first and the language second, the reverse of their order in a query
    // path.
    CVFXVersionInfo reader(0x04b0, 0x0409);
    CVFXVersionRes record;
    // Blanks around the path are ignored.
    ASSERT_TRUE(reader.ReadVersionStrings(record, CString("  ") + VX_VERSIONED_MODULE + " "));
    EXPECT_EQ(record.strings[kVsFileDescription], "Versioned test module");
    EXPECT_EQ(record.strings[kVsComments], CString(255, 'c')) << "cut to 255 characters";
    EXPECT_EQ(record.strings[kVsInternalName], "adminconsole_versioned_module");

    // Without a record, not an ELF file, not there: FALSE and an empty record.
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("plain.txt"), "no ELF here");
    const std::string paths[] = {VX_TEST_RESOURCES, dir.file("plain.txt"), dir.file("missing.so")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Planted before each read, so the empty string afterwards proves that the failure cleared
        // the record.
        record.strings[kVsComments] = "stale";
        EXPECT_FALSE(reader.ReadVersionStrings(record, CStringU(path.c_str())));
        EXPECT_TRUE(record.modulePath.empty());
        EXPECT_TRUE(record.strings[kVsComments].empty());
    }

    // Another translation has no strings.
    CVFXVersionInfo german(0x04b0, 0x0407);
    // The read succeeds because the module has a record; only its strings are withheld, as their
    // language is 0x0409 and not 0x0407.
    EXPECT_TRUE(german.ReadVersionStrings(record, VX_VERSIONED_MODULE));
    EXPECT_TRUE(record.strings[kVsFileDescription].empty());
}

TEST(VersionInfo, StringsByNameOrQueryPathAndModulePaths) {
    VersionRecord block{};
    std::memcpy(block.magic, kVersionRecordMagic, sizeof block.magic);
    block.language = 0x0409;
    block.codePage = 0x04b0;
    std::strcpy(block.strings[kVsProductName], "Vantorix");
    CVFXVersionInfo reader;
    CString out;
    EXPECT_TRUE(reader.GetVersionString(block, "ProductName", out, 256));
    EXPECT_EQ(out, "Vantorix");
    // The size counts the terminator, so 4 leaves room for three characters. In the path, 0409 is
    // the language and 04b0 the code page.
    EXPECT_TRUE(reader.GetVersionString(block, "\\StringFileInfo\\040904b0\\ProductName", out, 4));
    EXPECT_EQ(out, "Van");
    EXPECT_FALSE(reader.GetVersionString(block, "NoSuchName", out, 256));

    CString path;
    // Without further arguments the path is that of the running test program.
    ASSERT_TRUE(CVFXGetModuleName().GetModulePath(path));
    EXPECT_TRUE(path.EndsWith("/adminconsole_shell_test")) << path;
    // The address of a function selects the module that contains it, here the console library.
    ASSERT_TRUE(CVFXGetModuleName().GetModulePath(path, nullptr,
                                                  reinterpret_cast<const void*>(&ReadElfSection)));
    EXPECT_EQ(path, VX_CONSOLE_LIBRARY);
}

}  // namespace
