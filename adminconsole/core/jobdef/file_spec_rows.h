// The rows of a job's include or exclude list and the two forms a job keeps
// its file specifications in. The old form is a flat list of names or
// patterns; the new form two parallel lists (the part anchored at the
// source directory and the part looked for in it and below), where a files
// entry and a directories entry with the same parts show as one row
// "All". The list control and its tests share these, so that the
// conversions and the tooltip texts hold without a display.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/shell/ml_lists.h"
#include "ui/vocabulary.h"

// One row of the new-form list: its Non-Recursive, Recursive and Includes
// columns.
struct FileSpecRow {
    CString nonRecursive;
    CString recursive;
    CString includes;
    bool operator==(const FileSpecRow& other) const = default;
};

// The Includes column's choices, in the order the combo offers them.
inline constexpr const wchar_t* kIncludesFiles = L"Files";
inline constexpr const wchar_t* kIncludesDirectories = L"Directories";
inline constexpr const wchar_t* kIncludesAll = L"All";

// The Includes text of the flags; "All" also when neither is set.
ADMINCONSOLE_API CString IntsToComboIncludes(int files, int dirs);
// The flags of an Includes text (any letter case); FALSE and both flags 0
// for any other text.
ADMINCONSOLE_API BOOL ComboIncludesToInts(const CString& text, int& files, int& dirs);

// The plain-language description of a row; root is the source directory
// ("[Source Directory]" when empty), separator the controller's folder
// separator. Empty for a row without Includes or without either part.
ADMINCONSOLE_API CString GetFileSpecTooltipFormat(const FileSpecRow& row, const CString& root,
                                                  wchar_t separator);

// The rows of the parallel lists, appended to rows. Either list NULL or
// empty: TRUE with no rows. FALSE, with the reason on the error stack, when
// the lists cannot be read as entries.
ADMINCONSOLE_API BOOL FileSpecRowsFromLists(char* const* nonRecursive, char* const* recursive,
                                            std::vector<FileSpecRow>& rows);
// The parallel lists of the rows (the caller frees both with ml_free); a
// directories entry carries a trailing separator (separator 0: '\\').
// FALSE, both lists NULL and the reason on the error stack, when memory
// runs out (then *outOfMemory is set) or the rows cannot be written.
ADMINCONSOLE_API BOOL FileSpecListsFromRows(const std::vector<FileSpecRow>& rows, char separator,
                                            ml_list* nonRecursive, ml_list* recursive,
                                            bool* outOfMemory = nullptr);

// The old form's rows written back: every non-blank text, in order.
ADMINCONSOLE_API void OldFormSpecifications(const CStringArray& rows, CStringArray& specifications);
