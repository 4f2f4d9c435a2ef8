#include "core/shell/ml_lists.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "core/shell/stringu.h"

int StringsArrayTo_Ml(const CStringArray& strings, ml_list* list) {
    if (list == nullptr) return err_add_error(ERR_GEN_PARAMS, "StringsArrayTo_Ml", "list"), 0;
    *list = nullptr;
    ml_list built = static_cast<ml_list>(std::calloc(strings.size() + 1, sizeof(char*)));
    if (built == nullptr)
        return err_add_error(ERR_GEN_MEMORY, "StringsArrayTo_Ml", __FILE__, __LINE__), 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        CStringToUTF8 utf8(strings[i]);
        built[i] = utf8.c_str() != nullptr ? strdup(utf8.c_str()) : nullptr;
        if (built[i] == nullptr) {
            ml_free(built);
            if (utf8.c_str() == nullptr)
                return err_add_error(ERR_GEN_PARAMS, "StringsArrayTo_Ml", "string"), 0;
            return err_add_error(ERR_GEN_MEMORY, "StringsArrayTo_Ml", __FILE__, __LINE__), 0;
        }
    }
    *list = built;
    return 1;
}

int Copy_ml_to_CStringArray(char* const* list, CStringArray& strings) {
    strings.clear();
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        strings.push_back(CStringU(list[i]));
    return 1;
}

void Free_Ml(ml_list* list) {
    if (list == nullptr) return;
    ml_free(*list);
    *list = nullptr;
}

int ML_to_Local_ML(ml_list* copy, char* const* list) {
    if (copy == nullptr) return err_add_error(ERR_GEN_PARAMS, "ML_to_Local_ML", "copy"), 0;
    *copy = ml_dup(list);
    return *copy != nullptr ? 1 : 0;
}

void ML_to_Sting_BySeparator(char* const* list, CString& text, const CString& separator) {
    text.clear();
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        if (i > 0) text += separator;
        text += CStringU(list[i]);
    }
}

BOOL IntArrayTo_Ml(const std::vector<int>& values, int** list, int* count) {
    if (list == nullptr || count == nullptr) return FALSE;
    *list = nullptr;
    *count = 0;
    if (values.empty()) return TRUE;
    int* copy = static_cast<int*>(std::malloc(values.size() * sizeof(int)));
    if (copy == nullptr)
        return err_add_error(ERR_GEN_MEMORY, "IntArrayTo_Ml", __FILE__, __LINE__), FALSE;
    std::memcpy(copy, values.data(), values.size() * sizeof(int));
    *list = copy;
    *count = static_cast<int>(values.size());
    return TRUE;
}

void IntArray_to_CArray(const int* values, int count, std::vector<int>& array) {
    if (values == nullptr || count <= 0) return;
    array.assign(values, values + count);
}

void CString_to_CStringArray(const CString& text, CStringArray& strings) {
    strings.clear();
    CString piece;
    auto flush = [&] {
        piece.Trim(true).Trim(false);
        if (!piece.empty()) strings.push_back(piece);
        piece.clear();
    };
    for (wxUniChar c : text) {
        if (c == ',' || c == ';') {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
}

void Free_api_filter_List(api_filter_spec*** list) {
    free_api_filter_list(list);
}
