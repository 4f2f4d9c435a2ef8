#include "jobdef/conf_fields.h"

#include "baselib.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/str_utils.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "ui/threads.h"

BOOL ConfToCString(conf_handle* cf, int fieldConst, CString& text) {
    new_dbg_str(kConsoleTraceMask, "->%s - %s\n", "ConfToCString()", str_ltoa(fieldConst));
    if (cf == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "ConfToCString", "cf");
        return FALSE;
    }
    char* value = nullptr;
    if (!conf_get_string_field_by_const(cf, fieldConst, &value)) {
        new_dbg_str(kConsoleTraceMask,
                    "\nconf_get_string_field_by_const(cf, field_const, &tmp) GUI call "
                    "failed.\nFile: %s, Line: %d, Description: %s\n\n",
                    __FILE__, __LINE__, err_get_error_msg());
        return FALSE;
    }
    text = CStringU(value);
    return TRUE;
}

BOOL get_cstring_field_by_const(conf_handle* cf, int fieldConst, CString& text) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(cf, fieldConst, &value)) {
        new_dbg_str(kConsoleTraceMask,
                    "get_cstring_field_by_const() - error conf_get_string_field_by_const for "
                    "field <%d> - %s\n",
                    fieldConst, err_get_error_msg());
        return FALSE;
    }
    text = CStringU(value);
    return TRUE;
}

int ReadConfFileToHandle(conf_handle* cf, const CString& path) {
    CStringToUTF8 utf8(path);
    return conf_read_file_to_handle(cf, utf8.c_str());
}

BOOL SetFieldFlagByConst(const cf_key_def* table, int count, int* flags, int fieldConst) {
    int index = -1;
    if (flags != nullptr && conf_get_field_index_by_const(table, count, fieldConst, &index) &&
        index >= 0 && index < count) {
        flags[index] = 1;
        return TRUE;
    }
    if (flags == nullptr) err_set_error(ERR_GEN_PARAMS, "SetFieldFlagByConst", "flags");
    CheckError(nullptr, GuiFormat(0), "Utilities", TRUE, MB_OK | MB_ICONERROR, FALSE);
    ui::EndThisThread(0);
}

BOOL ReadConfText(conf_handle* handle, int32_t constant, CString& member) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) return FALSE;
    member = CStringU(value);
    return TRUE;
}

BOOL ReadConfNumber(conf_handle* handle, int32_t constant, int& member) {
    int32_t value = 0;
    if (!conf_get_int_field_by_const(handle, constant, &value)) return FALSE;
    member = value;
    return TRUE;
}

BOOL ReadConfFlag(conf_handle* handle, int32_t constant, int& member) {
    int32_t value = 0;
    if (!conf_get_bool_field_by_const(handle, constant, &value)) return FALSE;
    member = value;
    return TRUE;
}

BOOL ReadConfNameList(conf_handle* handle, int32_t constant, CString& member) {
    char* joined = nullptr;
    if (!conf_get_ml_string_field_by_const_as_string_with_sep(handle, constant, &joined, ","))
        return FALSE;
    member = CStringU(joined);
    cv_free(&joined);
    return TRUE;
}

BOOL WriteConfNameList(conf_handle* handle, int32_t constant, CString& member, const char* joiner,
                       bool emptyHasNoValue) {
    member.Replace(";", joiner);
    CStringArray pieces;
    CString piece;
    auto flush = [&] {
        piece.Trim(true).Trim(false);
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
    };
    for (wxUniChar c : member) {
        if (c == ',' || c == '\n' || c == '\r') {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    ml_list list = nullptr;
    if (!(pieces.empty() && emptyHasNoValue) && !StringsArrayTo_Ml(pieces, &list)) return FALSE;
    BOOL written = conf_set_ml_string_field_by_const(handle, constant, list, nullptr) != 0;
    Free_Ml(&list);
    return written;
}
