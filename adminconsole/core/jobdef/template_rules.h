// The rules of the template dialog that need no window: the object kinds of
// the two template families by place, which family a kind belongs to, how
// the list's rows compare, how a typed name finds its row and which names
// can become one file, directory or stored-object name.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The bits of the distribution template kinds (local, user specific on the
// controller, common on the controller); every other kind is a replication
// template.
inline constexpr uint32_t kDistributionTemplateMask = 0x11100000;
// The bits of the two local template kinds (replication, distribution).
inline constexpr uint32_t kLocalTemplateMask = 0x10000100;

// The place of a template, as the location combo chooses it.
struct TemplatePlace {
    bool onController = false;
    bool common = false;
};

ADMINCONSOLE_API uint32_t ReplicationTemplateKind(TemplatePlace place);
ADMINCONSOLE_API uint32_t DistributionTemplateKind(TemplatePlace place);
// The kind of the place in the given template's family.
ADMINCONSOLE_API uint32_t TemplateKindLike(int kind, TemplatePlace place);

inline bool IsDistributionTemplateKind(int kind) {
    return (static_cast<uint32_t>(kind) & kDistributionTemplateMask) != 0;
}
inline bool IsLocalTemplateKind(uint32_t kind) {
    return (kind & kLocalTemplateMask) != 0;
}
inline bool SameTemplateFamily(int first, int second) {
    return IsDistributionTemplateKind(first) == IsDistributionTemplateKind(second);
}

// The location combo's entry for a place (0 local, 1 user specific, 2
// common) and back; no selection (-1) and anything unknown is local.
ADMINCONSOLE_API int TemplatePlaceEntry(TemplatePlace place, bool connected);
ADMINCONSOLE_API TemplatePlace TemplatePlaceOfEntry(int entry);

// The type column's text of a kind.
ADMINCONSOLE_API CString TemplateTypeText(int kind);

// One row of the list: its name (column 0) and, when the row holds an
// enumeration entry, that entry's kind.
struct TemplateRow {
    CString name;
    std::optional<int> kind;
};

// The row sort: column 1 compares kinds as integers, any other column the
// names without case, byte by byte on their UTF-8 form; `ascending` false
// reverses the order. Negative, zero or positive as for qsort.
ADMINCONSOLE_API int CompareTemplates(const TemplateRow& first, const TemplateRow& second,
                                      int column, bool ascending);

// The first row whose name equals `name` without case decides: its kind
// when it holds an entry, not found when it holds none or no row matches.
ADMINCONSOLE_API std::optional<int> FindTemplate(const std::vector<TemplateRow>& rows,
                                                 const CString& name);

// The index of the first row whose name begins with `prefix` without case
// (the auto-complete pick), -1 when none does.
ADMINCONSOLE_API int FindTemplatePrefix(const std::vector<TemplateRow>& rows,
                                        const CString& prefix);

// A template name becomes one file, directory or stored-object name on
// whichever host keeps it: not empty, not "." or "..", and without "/" or
// NUL.
ADMINCONSOLE_API bool IsTemplatePathComponent(const CString& name);

// The sort state every template dialog of the process shares.
struct TemplateSortState {
    int column = 0;
    bool ascending = true;
};
ADMINCONSOLE_API TemplateSortState& SharedTemplateSort();
// A header click: the column becomes the sort column and the direction
// turns, so the first click sorts descending.
ADMINCONSOLE_API void ToggleTemplateSort(TemplateSortState& state, int column);

// The dialog's modes.
enum TemplateDialogMode : int { kTemplateSaveMode = 155, kTemplateLoadMode = 156 };

// Which buttons the selection and the typed name enable.
struct TemplateButtons {
    bool ok = false;
    bool removeAndSubmit = false;
    bool updateCopyRename = false;
};
ADMINCONSOLE_API TemplateButtons TemplateButtonsFor(int mode, int selectedRows, const CString& name,
                                                    bool nameListed);

// What Copy or Rename does with the new name, once the name dialog gave
// it: nothing for the same name; a rename onto a listed name (a case
// variant of itself included) is refused with GUI errors 47 and 37; a copy
// onto one asks whether to overwrite; any other name is checked first.
enum class RenameCopyStep { Nothing, RefuseExisting, AskOverwrite, CheckName };
ADMINCONSOLE_API RenameCopyStep DecideRenameCopy(bool rename, const CString& oldName,
                                                 const CString& newName, bool newNameListed);
// After the copy was stored under the new name: the overwritten template
// is deleted only when it is of the other family, since storing a template
// of the same family replaced it already.
ADMINCONSOLE_API bool CopyDeletesOverwritten(int copiedKind, int overwrittenKind);
