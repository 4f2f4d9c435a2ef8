/*
 * Answers the template dialog's questions from plain values: which kind belongs to a place, how
 * rows compare and are found, which buttons are enabled and what a copy or rename does next. Kinds
 * come from the key tables, and the header's mask tests recover the family from a kind. The one
 * piece of state kept here is the sort column and direction, handed out by reference.
 */
#include "core/jobdef/template_rules.h"

#include <strings.h>

#include "core/shell/stringu.h"
#include "keytables.h"

uint32_t ReplicationTemplateKind(TemplatePlace place) {
    return keytables_get_template_location(place.onController ? 1 : 0, place.common ? 1 : 0);
}

uint32_t DistributionTemplateKind(TemplatePlace place) {
    return keytables_get_j5_template_location(place.onController ? 1 : 0, place.common ? 1 : 0);
}

uint32_t TemplateKindLike(int kind, TemplatePlace place) {
    return IsDistributionTemplateKind(kind) ? DistributionTemplateKind(place)
                                            : ReplicationTemplateKind(place);
}

// Without a connection each place maps to entry 0, so converting back with TemplatePlaceOfEntry
// then yields the local place.
int TemplatePlaceEntry(TemplatePlace place, bool connected) {
    if (!connected || !place.onController) return 0;
    return place.common ? 2 : 1;
}

TemplatePlace TemplatePlaceOfEntry(int entry) {
    if (entry == 1) return {true, false};
    if (entry == 2) return {true, true};
    return {};
}

CString TemplateTypeText(int kind) {
    return IsDistributionTemplateKind(kind) ? "Distribution" : "Replication";
}

namespace {

// Case-insensitive on the UTF-8 bytes, as the C library's stricmp does:
// only ASCII letters fold.
int CompareNamesNoCase(const CString& first, const CString& second) {
    CStringToUTF8 a(first);
    CStringToUTF8 b(second);
    // strcasecmp needs real strings, so a null conversion result compares as empty text.
    return strcasecmp(a.c_str() != nullptr ? a.c_str() : "", b.c_str() != nullptr ? b.c_str() : "");
}

}  // namespace

int CompareTemplates(const TemplateRow& first, const TemplateRow& second, int column,
                     bool ascending) {
    // Descending order swaps the operands instead of negating the result; equal rows still compare
    // as 0.
    const TemplateRow& left = ascending ? first : second;
    const TemplateRow& right = ascending ? second : first;
    if (column == 1) {
        // The subtraction is done in long long because two int kinds of opposite sign can differ
        // by more than an int holds. A row without an entry counts as kind 0.
        long long difference =
            static_cast<long long>(left.kind.value_or(0)) - right.kind.value_or(0);
        return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
    }
    return CompareNamesNoCase(left.name, right.name);
}

std::optional<int> FindTemplate(const std::vector<TemplateRow>& rows, const CString& name) {
    for (const TemplateRow& row : rows) {
        if (row.name.CmpNoCase(name) == 0) return row.kind;
    }
    return std::nullopt;
}

int FindTemplatePrefix(const std::vector<TemplateRow>& rows, const CString& prefix) {
    // An empty prefix begins every name, so it picks row 0 of a list that has rows.
    CString lowered = prefix.Lower();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name.Lower().StartsWith(lowered)) return static_cast<int>(i);
    }
    return -1;
}

bool IsTemplatePathComponent(const CString& name) {
    // This has to come before the conversion: a C string ends at its first NUL, so the path check
    // would see just the part in front of it.
    if (name.Find(wxUniChar(0)) != wxNOT_FOUND) return false;
    CStringToUTF8 utf8(name);
    return utf8.c_str() != nullptr && keytables_is_path_component(utf8.c_str()) != 0;
}

TemplateSortState& SharedTemplateSort() {
    static TemplateSortState state;
    return state;
}

void ToggleTemplateSort(TemplateSortState& state, int column) {
    state.column = column;
    // The direction turns even when the column changes. From column 0 ascending, a click on column
    // 1 sorts it descending, and a click back on column 0 sorts that ascending.
    state.ascending = !state.ascending;
}

TemplateButtons TemplateButtonsFor(int mode, int selectedRows, const CString& name,
                                   bool nameListed) {
    TemplateButtons buttons;
    buttons.removeAndSubmit = selectedRows >= 1;
    buttons.updateCopyRename = selectedRows == 1;
    // Loading needs a template that exists, so one row must be selected and the name listed;
    // otherwise a typed name is enough.
    if (mode == kTemplateLoadMode) {
        buttons.ok = selectedRows == 1 && !name.empty() && nameListed;
    } else {
        buttons.ok = !name.empty();
    }
    return buttons;
}

RenameCopyStep DecideRenameCopy(bool rename, const CString& oldName, const CString& newName,
                                bool newNameListed) {
    // The unchanged name is tested first because it is normally listed itself, and would otherwise
    // be refused or prompt for an overwrite.
    if (newName == oldName) return RenameCopyStep::Nothing;
    if (!newNameListed) return RenameCopyStep::CheckName;
    return rename ? RenameCopyStep::RefuseExisting : RenameCopyStep::AskOverwrite;
}

bool CopyDeletesOverwritten(int copiedKind, int overwrittenKind) {
    return !SameTemplateFamily(copiedKind, overwrittenKind);
}
