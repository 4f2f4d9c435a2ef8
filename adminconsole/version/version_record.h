// The version record every console deliverable carries in a section of its
// own (".vx_version"), the Linux form of a Windows version resource: file
// and product versions as four 16-bit numbers (major, minor, build,
// revision) and the twelve version strings of the one translation the
// console reads (language 0409, code page 04b0). It is read from the file
// without loading it. Fixed layout, little-endian, no padding.
#pragma once

#include <cstdint>

inline constexpr const char kVersionSectionName[] = ".vx_version";
inline constexpr const char kVersionRecordMagic[8] = {'V', 'X', 'V', 'E', 'R', 'S', '1', '\0'};
inline constexpr int kVersionStringCount = 12;
inline constexpr int kVersionStringSize = 320;  // bytes of UTF-8 each, NUL included

// The strings in the order the version resource names them.
enum VersionStringIndex : int {
    kVsProductVersion,
    kVsFileVersion,
    kVsCompanyName,
    kVsFileDescription,
    kVsInternalName,
    kVsLegalCopyright,
    kVsOriginalFilename,
    kVsProductName,
    kVsComments,
    kVsLegalTrademarks,
    kVsPrivateBuild,
    kVsSpecialBuild,
};

struct VersionRecord {
    char magic[8];
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    uint16_t language;  // 0x0409
    uint16_t codePage;  // 0x04b0
    uint32_t reserved;
    char strings[kVersionStringCount][kVersionStringSize];
};
static_assert(sizeof(VersionRecord) == 32 + kVersionStringCount * kVersionStringSize,
              "the version record has a fixed layout");

// The names of the strings, as the version resource has them.
inline constexpr const char* kVersionStringNames[kVersionStringCount] = {
    "ProductVersion", "FileVersion",     "CompanyName",      "FileDescription",
    "InternalName",   "LegalCopyright",  "OriginalFilename", "ProductName",
    "Comments",       "LegalTrademarks", "PrivateBuild",     "SpecialBuild",
};
