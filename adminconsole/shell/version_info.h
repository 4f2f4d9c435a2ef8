// Version information of a console deliverable, read from the version
// record in its .vx_version section without loading it (the About box
// shows it).
#pragma once

#include <cstdint>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"
#include "version/version_record.h"

// What ReadVersionStrings fills.
struct CVFXVersionRes {
    CString modulePath;
    uint16_t fileVersion[4] = {};
    uint16_t productVersion[4] = {};
    CString strings[kVersionStringCount];  // in VersionStringIndex order
    void Clear() { *this = CVFXVersionRes(); }
};

class ADMINCONSOLE_API CVFXGetModuleName {
  public:
    // The full file name of the module (null: the running program) that
    // holds `address`; at most 259 characters. TRUE when one was read. The
    // process argument is kept for the callers' sake.
    BOOL GetModulePath(CString& path, void* process = nullptr, const void* address = nullptr);
};

// A buffer and whether it is owned (freed on Set and destruction).
class ADMINCONSOLE_API CVFXPointer {
  public:
    ~CVFXPointer() { Set(nullptr); }
    void Set(unsigned char* buffer, bool owns = true);
    bool IsNull() const { return buffer_ == nullptr; }
    unsigned char* Get() const { return buffer_; }

  private:
    unsigned char* buffer_ = nullptr;
    bool owns_ = false;
};

class ADMINCONSOLE_API CVFXVersionInfo {
  public:
    // The strings are read for this translation. The Windows reader also
    // switched the thread's locale to the language's; texts here are UTF-8
    // whatever the locale, so the switch is only recorded.
    CVFXVersionInfo(uint16_t codePage = 0x04b0, uint16_t language = 0x0409);

    // Fills the record from the module's version record (empty path: the
    // running program); FALSE, the record empty, when there is none.
    BOOL ReadVersionStrings(CVFXVersionRes& record, const CString& modulePath);
    // One string of the block by its name or its full query path
    // ("\StringFileInfo\040904b0\ProductName"), cut to size - 1
    // characters; FALSE when the block has no such string.
    BOOL GetVersionString(const VersionRecord& block, const CString& name, CString& out,
                          int size) const;

    uint16_t language() const { return language_; }
    uint16_t codePage() const { return codePage_; }

  private:
    uint16_t codePage_;
    uint16_t language_;
};

// The bytes of an ELF file's section, read from the file; false when the
// file is no ELF file or has no such section.
ADMINCONSOLE_API bool ReadElfSection(const char* path, const char* name,
                                     std::unique_ptr<unsigned char[]>* bytes, size_t* size);
