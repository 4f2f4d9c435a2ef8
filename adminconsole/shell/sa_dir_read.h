// Lists a local directory tree: the directories below a start directory
// (depth first, each after its own subdirectories, the start last) and the
// entries of those directories that match a Windows wildcard mask, with
// their NT attributes, times (100 ns units since 1601) and sizes. Symbolic
// links are listed as themselves and never followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct SAFileEntry {
    CString path;  // directory, "/" and the name
    bool isFolder = false;
    uint32_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;
};

class ADMINCONSOLE_API CSADirRead {
  public:
    enum SortKind : int { SortByPath = 1, SortByWriteTime = 2, SortBySize = 3 };

    virtual ~CSADirRead() = default;

    // Sets the source directory (trailing blanks and separators removed);
    // with `recurse` appends every directory below it, then appends the
    // source directory itself. The list is not emptied first.
    BOOL GetDirs(const char* start, BOOL recurse);
    BOOL ClearDirs();
    // Appends, for every listed directory in order, its entries matching the
    // mask: folders and files as asked ("." and ".." never).
    BOOL GetFiles(const char* mask, BOOL includeFiles, BOOL includeFolders);
    BOOL ClearFiles();
    // By path without regard to case, by last write time or by size; any
    // other kind leaves the list as it is.
    BOOL SortFiles(int kind, BOOL descending);

    const CString& SourceDirectory() const { return m_sourceDir; }
    const std::vector<CString>& Dirs() const { return m_dirs; }
    const std::vector<SAFileEntry>& Files() const { return m_files; }

    // A directory text without its trailing "/" (not the one of "/").
    static CString Normalise(const CString& directory);

  private:
    void Walk(const std::string& directory);

    CString m_sourceDir;
    std::vector<CString> m_dirs;
    std::vector<SAFileEntry> m_files;
};
