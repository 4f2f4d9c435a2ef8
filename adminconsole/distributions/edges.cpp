// Does the edge list work of the distribution dialogs: sets up the two-column list and its row
// objects, compares rows, renames a multicast participant, checks that credentials are complete,
// and imports and exports edge names as files. The rows carry heap objects as item data, and
// CompareEdges orders them by one sort state shared by the whole process. Import leaves the list
// itself to the caller's two callbacks, while this code reads, checks and asks. Failures are shown
// in a box here, and the functions that can fail also return FALSE.
#define GUI_ASSERT_CAPTION "Distribution Job Definition"

#include "distributions/edges.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/distributions/edge_list_file.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "distributions/doc.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kCaption = kDistributionDialogCaption;
constexpr int32_t kParticipantList = 106;  // "Multicast Participant list"
constexpr int kSystemErrorMessage = 515;

// Returns a copy, because the converter's buffer ends with this function. A failed conversion
// gives an empty string.
std::string Utf8(const CString& text) {
    CStringToUTF8 utf8(text);
    return utf8.c_str() != nullptr ? utf8.c_str() : "";
}

void TraceConfFailure() {
    new_dbg_str(kConsoleTraceMask,
                "CDistributionDoc:: Error conf_get_(string/int/bool)_field_by_const %s\n",
                err_get_error_msg());
}

// The file could not be opened: the system's reason on the stack, a trace
// and the box.
void ReportOpenFailure(const CString& path, const char* format, wxWindow* parent) {
    // errno is read before anything else here, since a later call may overwrite it. For the same
    // reason callers come here directly after the failed open.
    err_set_error(kSystemErrorMessage, std::strerror(errno));
    new_dbg_str(kConsoleTraceMask, "CDistributionReplication::failed to open edge list file <%s>\n",
                Utf8(path).c_str());
    CheckError(parent, CString::Format(format, path), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

}  // namespace

std::unique_ptr<wxImageList> SetUpEdgeList(wxListCtrl* list) {
    // Replaces the whole style, so the list is in report mode before the columns go in.
    list->SetWindowStyleFlag(wxLC_REPORT);
    const int width = list->GetClientSize().GetWidth();
    // About a fifth for the mark and the rest for the name: a client width of 500 gives 104 and
    // 399.
    list->InsertColumn(0, "Modified", wxLIST_FORMAT_LEFT, width / 5 + 4);
    list->InsertColumn(1, "Edge Name", wxLIST_FORMAT_LEFT, width * 4 / 5 - 1);
    auto images = std::make_unique<wxImageList>(16, 15, true);
    // Counts down so that the marked box becomes image 0 and the blank one image 1, the numbers
    // SetNewEdgeRow and SetEdgeRow use.
    for (int own = 1; own >= 0; --own) {
        wxBitmap bitmap(16, 15);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(own ? *wxBLUE_BRUSH : *wxTRANSPARENT_BRUSH);
        if (own) dc.DrawRectangle(3, 3, 10, 9);
        // The bitmap has to leave the drawing context before the image list can take it. White
        // then serves as the transparent colour.
        dc.SelectObject(wxNullBitmap);
        images->Add(bitmap, *wxWHITE);
    }
    // The list does not take the images over, so the caller must hold the returned pointer as long
    // as the list shows them.
    list->SetImageList(images.get(), wxIMAGE_LIST_SMALL);
    return images;
}

// The row must have been inserted already. The object is made only after both cells were accepted,
// so a FALSE leaves nothing to free. Afterwards the item data is the only pointer to it, and
// whoever removes the row has to delete it.
BOOL SetNewEdgeRow(wxListCtrl* list, long row, const CString& name, int own) {
    GUI_ASSERT_RET(list->SetItemColumnImage(row, 0, own ? 0 : 1), FALSE);
    GUI_ASSERT_RET(list->SetItem(row, 1, name), FALSE);
    list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(new CEdgeListObject(name, own)));
    return TRUE;
}

void SetEdgeRow(wxListCtrl* list, long row, const CString& name, int own) {
    list->SetItemColumnImage(row, 0, own ? 0 : 1);
    list->SetItem(row, 1, name);
    // The index is checked before the item data is read. The object is changed in place, so a
    // pointer to it held elsewhere stays valid.
    if (row < 0 || row >= list->GetItemCount()) return;
    if (auto* object = reinterpret_cast<CEdgeListObject*>(list->GetItemData(row))) {
        object->m_name = name;
        object->m_own_settings = own;
    }
}

EdgeSortState& EdgeListSortState() {
    static EdgeSortState state;
    return state;
}

// Descending order swaps the two rows and then compares as usual. For an edge with own settings
// (1) against one without (0), ascending gives 1, so the marked edge comes later, and descending
// gives -1. Names compare without letter case, and a row without an object counts as equal.
int CompareEdges(const CEdgeListObject* first, const CEdgeListObject* second) {
    if (first == nullptr || second == nullptr) return 0;
    const EdgeSortState& state = EdgeListSortState();
    if (!state.ascending) std::swap(first, second);
    if (state.column == 0) return first->m_own_settings - second->m_own_settings;
    return first->m_name.CmpNoCase(second->m_name);
}

BOOL ChangeMCParticipantList(conf_handle* distribution, const CString& oldName,
                             const CString& newName, wxWindow* parent) {
    char** current = nullptr;
    // A missing distribution is reported just like a failed read.
    if (distribution == nullptr ||
        !conf_get_ml_string_field_by_const(distribution, kParticipantList, &current)) {
        TraceConfFailure();
        CheckError(parent, "Error in retrieving distribution job participant edges list\n",
                   kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    if (current == nullptr || current[0] == nullptr) return TRUE;
    CStringArray entries;
    Copy_ml_to_CStringArray(current, entries);
    const std::string oldText = Utf8(oldName);
    bool found = false;
    for (const CString& entry : entries)
        found = found || wxString::FromUTF8(Utf8(entry)).CmpNoCase(CStringU(oldText.c_str())) == 0;
    if (found) {
        new_dbg_str(kConsoleTraceMask, "distribution_replication removing [%s]\n", oldText.c_str());
        // Leaving the loop at once matters, since RemoveAt shifts the entries behind the index.
        // Renaming B to D in A, B, C gives A, C, D.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (Utf8(entries[i]) == oldText) {
                entries.RemoveAt(i);
                new_dbg_str(kConsoleTraceMask, "distribution_replication adding [%s]\n",
                            Utf8(newName).c_str());
                entries.Add(newName);
                break;
            }
        }
    }
    ml_list list = nullptr;
    if (!entries.empty() && !StringsArrayTo_Ml(entries, &list)) return FALSE;
    const std::string marker = std::to_string(static_cast<long long>(std::time(nullptr)));
    BOOL written =
        conf_set_ml_string_field_by_const(distribution, kParticipantList, list, marker.c_str());
    // Freed before the result is looked at, so the failure path releases the list too.
    Free_Ml(&list);
    if (!written) {
        TraceConfFailure();
        CheckError(parent, "Error in saving distribution job participant edges list\n", kCaption,
                   TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL DistributionCredentialsComplete(CDistributionDoc& document, int rows) {
    const CConfHandleObject* core = document.m_core_context;
    if (core == nullptr) return FALSE;
    const bool noUser = !core->HasUserName();
    const bool noPassword = !core->HasPassword();
    const bool noTarget = !core->HasTargetDir();
    const bool missing = noUser || noPassword || noTarget;
    CConfObjList& edges = document.EdgeList();
    // Fewer edge objects than rows means some rows have only the defaults to go by. With 3 rows, 2
    // objects and no default password the answer is FALSE, even if both objects have a password.
    if (edges.empty() || rows > static_cast<int>(edges.size())) return missing ? FALSE : TRUE;
    // An edge has to supply just what the defaults lack: if only the password is missing there, an
    // edge with a password passes without a user or directory of its own.
    for (const auto& edge : edges) {
        if ((noUser && !edge->HasUserName()) || (noPassword && !edge->HasPassword()) ||
            (noTarget && !edge->HasTargetDir()))
            return FALSE;
    }
    return TRUE;
}

void ImportEdgeListFiles(const std::vector<CString>& paths, const EdgeImportTarget& target,
                         wxWindow* parent) {
    for (const CString& path : paths) {
        // An empty path ends the whole import, and the paths after it are not read.
        if (path.empty()) return;
        std::ifstream file(Utf8(path), std::ios::binary);
        if (!file) {
            ReportOpenFailure(path, "Failed to open edges list <%s>\n", parent);
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        EdgeListFileContents contents = ReadEdgeListText(bytes);
        bool goOn = true;
        for (const std::string& text : contents.names) {
            const CString name = CStringU(text.c_str());
            // Asked name by name, after the earlier ones were added, so a name repeated within the
            // same file is found too if the callback sees what `add` has put in.
            if (target.isListed(name)) {
                goOn = DisplayString(parent,
                                     CString::Format("%s\nContinue to import next edge?",
                                                     GuiFormat(13, name)),
                                     kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
            } else if (!ValidateWindowsFileName(name, "edge", kCaption, FALSE)) {
                goOn = DisplayString(
                           parent,
                           CString::Format("An edge name cannot contain any of the following "
                                           "characters:\n\\ / : * ? \" < > |\nEdge name [%s] is "
                                           "invalid (will not be added).\nContinue to import next "
                                           "edge?",
                                           name),
                           kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
            } else {
                target.add(name);
            }
            // Answering No leaves only this file. The next one starts afresh.
            if (!goOn) break;
        }
        // Shown after the names that could be read have been handled, and left out when the
        // operator stopped the file.
        if (goOn && contents.invalid) {
            DisplayString(parent,
                          CString::Format("File [%s] is invalid as an imported file.", path),
                          kCaption, MB_OK | MB_ICONINFORMATION);
        }
    }
}

BOOL ExportEdgeListFile(const CString& path, const CStringArray& names, wxWindow* parent) {
    // The question must come before the stream is opened, because opening truncates the existing
    // file.
    if (GuiFileExist(path) &&
        DisplayString(parent, CString::Format("Are you sure you want to overwrite [%s]?", path),
                      kCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return FALSE;
    std::ofstream file(Utf8(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        ReportOpenFailure(path, "Failed to open file <%s>\n", parent);
        return FALSE;
    }
    std::vector<std::string> lines;
    for (const CString& name : names) lines.push_back(Utf8(name));
    file << WriteEdgeListText(lines);
    return file.good() ? TRUE : FALSE;
}
