#include "shell/list_helpers.h"

#include <wx/listctrl.h>

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"

int CListCtrl_to_Ml(ml_list* list, wxListCtrl* control, int column, const CString& find,
                    const CString& replace) {
    GUI_ASSERT_RET(list != nullptr && control != nullptr, 0);
    *list = nullptr;
    long rows = control->GetItemCount();
    if (rows == 0) return 1;
    ml_list built = static_cast<ml_list>(std::calloc(static_cast<size_t>(rows) + 1, sizeof(char*)));
    for (long row = 0; built != nullptr && row < rows; ++row) {
        CString text = control->GetItemText(row, column);
        if (!find.empty()) text.Replace(find, replace);
        CStringToUTF8 utf8(text);
        built[row] = strdup(utf8.c_str() != nullptr ? utf8.c_str() : "");
        if (built[row] == nullptr) {
            ml_free(built);
            built = nullptr;
        }
    }
    if (built == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "CListCtrl_to_Ml", __FILE__, __LINE__);
        CheckError(nullptr, CString(), "Utilities", TRUE, MB_OK | MB_ICONERROR, FALSE);
        return 0;
    }
    *list = built;
    return 1;
}

void CStringArray_to_CListCtrl(const CStringArray& strings, wxListCtrl* control) {
    GUI_ASSERT_QUIT(control != nullptr);
    for (const CString& text : strings) control->InsertItem(control->GetItemCount(), text);
}

void Ml_to_CListCtrl(char* const* list, wxListCtrl* control) {
    GUI_ASSERT_QUIT(control != nullptr);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        control->InsertItem(control->GetItemCount(), CStringU(list[i]));
}

BOOL FindListCtrlItem(const CString& text, wxListCtrl* control, int* index, BOOL partial) {
    if (control == nullptr) return FALSE;
    CString wanted = text.Lower();
    for (long row = 0; row < control->GetItemCount(); ++row) {
        CString name = control->GetItemText(row).Lower();
        if (partial ? name.StartsWith(wanted) : name == wanted) {
            if (index != nullptr) *index = static_cast<int>(row);
            return TRUE;
        }
    }
    return FALSE;
}
