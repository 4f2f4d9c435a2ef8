// The console's string arrays and int arrays to and from the libraries'
// lists: a string list (ml_list) is a NULL-terminated array of heap UTF-8
// strings, freed with Free_Ml; an int list is a heap array and a count,
// freed with free().
#pragma once

#include <vector>

#include "baselib/string_lists.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"
#include "ui/vocabulary.h"

// A new list of UTF-8 copies of the array's strings (an empty list for an
// empty array). 0 with the reason on the error stack when memory runs out
// or a string cannot be written as UTF-8; *list is then NULL.
ADMINCONSOLE_API int StringsArrayTo_Ml(const CStringArray& strings, ml_list* list);
// Empties the array, then appends each string of the list (NULL: none).
ADMINCONSOLE_API int Copy_ml_to_CStringArray(char* const* list, CStringArray& strings);
// Frees a list and clears the caller's pointer; a NULL list is ignored.
ADMINCONSOLE_API void Free_Ml(ml_list* list);
// *copy becomes a duplicate of the list the caller owns (an empty list for
// NULL); 0 when memory runs out.
ADMINCONSOLE_API int ML_to_Local_ML(ml_list* copy, char* const* list);
// The entries joined with the separator; the empty text for an empty list.
ADMINCONSOLE_API void ML_to_Sting_BySeparator(char* const* list, CString& text,
                                              const CString& separator);

// A new heap copy of the values (NULL for none) and their count; FALSE when
// memory runs out.
ADMINCONSOLE_API BOOL IntArrayTo_Ml(const std::vector<int>& values, int** list, int* count);
// Replaces the array's content with the values; a count of 0 (or no
// values) leaves it as it is.
ADMINCONSOLE_API void IntArray_to_CArray(const int* values, int count, std::vector<int>& array);

// Empties the array, then appends the pieces of the text between "," and
// ";", each without blanks at its ends; empty pieces are dropped.
ADMINCONSOLE_API void CString_to_CStringArray(const CString& text, CStringArray& strings);

// Frees a filter record list the console built (both texts of every record,
// the records, the array) and clears the pointer.
ADMINCONSOLE_API void Free_api_filter_List(api_filter_spec*** list);
