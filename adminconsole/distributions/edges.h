// What the distribution dialog's edge list does without its window: the row
// object, the process-wide sort order, the multicast participants that
// follow a renamed edge, whether the default or own credentials cover every
// edge, and reading and writing edge list files with the dialog's
// questions. Messages are captioned "Distribution Job Definition".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CDistributionDoc;
class wxImageList;
class wxListCtrl;
class wxWindow;

inline constexpr const char* kDistributionDialogCaption = "Distribution Job Definition";
inline constexpr const char* kDistributionPropertiesCaption = "Distribution Properties";

// One row of an edge list: whether the edge has settings of its own, and
// its name.
class ADMINCONSOLE_API CEdgeListObject {
  public:
    CEdgeListObject() = default;
    CEdgeListObject(const CString& name, int ownSettings)
        : m_own_settings(ownSettings), m_name(name) {}
    virtual ~CEdgeListObject() = default;

    int32_t m_own_settings = 0;
    CString m_name;
};

// The edge lists of the distribution dialog and of the rollback submission
// dialog: a report list with "Modified" (a marked box for an edge with
// settings of its own, an empty one for an edge that follows the general
// settings) and "Edge Name", each row carrying its CEdgeListObject. The
// list's images are the caller's to keep.
ADMINCONSOLE_API std::unique_ptr<wxImageList> SetUpEdgeList(wxListCtrl* list);
// The new row shows the edge and carries a new object of it; FALSE after
// the assertion box when the list refuses it.
ADMINCONSOLE_API BOOL SetNewEdgeRow(wxListCtrl* list, long row, const CString& name, int own);
// The row shows the edge again, and its object follows.
ADMINCONSOLE_API void SetEdgeRow(wxListCtrl* list, long row, const CString& name, int own);

// The sort order every edge list of the process shares (all run on the
// GUI thread): the column (0 "Modified", 1 "Edge Name") and the direction.
struct EdgeSortState {
    int column = 1;
    bool ascending = true;
};
ADMINCONSOLE_API EdgeSortState& EdgeListSortState();
// The list's order of two rows under the shared state: <0, 0 or >0.
ADMINCONSOLE_API int CompareEdges(const CEdgeListObject* first, const CEdgeListObject* second);

// "Multicast Participant list" after an edge got a new name: the first
// entry equal to the old name (letter case included) leaves and the new
// name goes to the end, when an entry matches without case. The list is
// written back in every case. FALSE after the error was shown.
ADMINCONSOLE_API BOOL ChangeMCParticipantList(conf_handle* distribution, const CString& oldName,
                                              const CString& newName, wxWindow* parent = nullptr);

// Whether user, password and target directory are defined for every edge
// of a list of `rows` rows: by the core's defaults or, for edges with own
// settings when every row has them, by the edge's own.
ADMINCONSOLE_API BOOL DistributionCredentialsComplete(CDistributionDoc& document, int rows);

// Import of edge list files into a list: each name that is not listed yet
// and is a valid file name goes to `add`; a repeated or invalid name asks
// whether to go on with the file. Files that cannot be read are reported
// and skipped.
struct EdgeImportTarget {
    std::function<BOOL(const CString& name)> isListed;
    std::function<BOOL(const CString& name)> add;
};
ADMINCONSOLE_API void ImportEdgeListFiles(const std::vector<CString>& paths,
                                          const EdgeImportTarget& target, wxWindow* parent);
// Writes the names, in order, to the file (asking first when it exists);
// FALSE when nothing was written.
ADMINCONSOLE_API BOOL ExportEdgeListFile(const CString& path, const CStringArray& names,
                                         wxWindow* parent);
