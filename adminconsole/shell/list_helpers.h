// List controls to and from the console's string arrays and the libraries'
// string lists (core/shell/ml_lists.h).
#pragma once

#include "baselib/string_lists.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxListCtrl;

// *list becomes a new list of the column's texts in row order, each with
// `find` replaced by `replace` when find is not empty; NULL for an empty
// list control. The previous list is not freed. 0 with an error box
// ("Utilities") when memory runs out.
ADMINCONSOLE_API int CListCtrl_to_Ml(ml_list* list, wxListCtrl* control, int column,
                                     const CString& find, const CString& replace);
// One row per string, appended in order.
ADMINCONSOLE_API void CStringArray_to_CListCtrl(const CStringArray& strings, wxListCtrl* control);
ADMINCONSOLE_API void Ml_to_CListCtrl(char* const* list, wxListCtrl* control);
// TRUE with *index the first row whose first column equals the text (with
// partial set: begins with it), without regard to case.
ADMINCONSOLE_API BOOL FindListCtrlItem(const CString& text, wxListCtrl* control, int* index,
                                       BOOL partial);
