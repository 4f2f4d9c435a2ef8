// A multicast distribution's list of source files, each with the edges
// (positions in the distribution's edge list) that are to receive it: one
// file a line, "<count> <index> ... <full path>". The operator ignores
// files or excludes edges of a file; the edited list keeps every line's
// path exactly as it was read, so a confirmation never renames a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

inline constexpr size_t kMulticastLineLimit = 10000;  // bytes a line may take, line feed included
inline constexpr const char* kMulticastCaption = "Multicast Preview";

// One file of the list (the dialog's CMCListObject).
struct CMCListObject {
    std::string path;  // the full path, as read
    std::vector<int> edges;
    std::vector<int> excluded;  // one flag per edge: 1 excluded
    int ignored = 0;

    int IncludedCount() const;
    // Each included index as "%d" and one blank, in order.
    std::string IncludedEdgesText() const;
};

// The line's file, or false when the line is corrupt: no leading count, a
// count larger than the fields present, an index that is not a whole
// non-negative number, no path, or a line over the limit.
ADMINCONSOLE_API bool ParseMulticastLine(std::string_view line, CMCListObject& file);

// What the file row shows: the part after the source directory and its
// separator when the path lies under it, else the whole path.
ADMINCONSOLE_API std::string MulticastDisplayPath(const std::string& path,
                                                  const std::string& sourceDirectory);

struct MulticastListRead {
    std::vector<CMCListObject> files;
    int corruptLines = 0;
};
// Blank lines are skipped; corrupt ones counted and left out.
ADMINCONSOLE_API MulticastListRead ReadMulticastList(std::string_view text);

// The confirmed list: files with the most included edges first (ties in
// the given order), ignored files and files without an included edge left
// out, excluded edges left out of their lines.
ADMINCONSOLE_API std::string WriteMulticastList(const std::vector<const CMCListObject*>& files);

// The texts of an edge index that lies outside the distribution's lists
// (empty: it is inside both).
ADMINCONSOLE_API CString MulticastEdgeIndexProblem(int index, size_t edgeNames,
                                                   size_t targetDirectories);
