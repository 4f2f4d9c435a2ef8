#include "core/shell/key_io.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"

KeyReader& KeyReader::Int(int32_t key, int& value) {
    int32_t read = 0;
    if (ok && (ok = conf_get_int_field_by_const(handle, key, &read) != 0)) value = read;
    return *this;
}

KeyReader& KeyReader::Bool(int32_t key, int& value) {
    int32_t read = 0;
    if (ok && (ok = conf_get_bool_field_by_const(handle, key, &read) != 0)) value = read ? 1 : 0;
    return *this;
}

KeyReader& KeyReader::Text(int32_t key, CString& value) {
    char* read = nullptr;
    if (ok && (ok = conf_get_string_field_by_const(handle, key, &read) != 0))
        value = CStringU(read != nullptr ? read : "");
    return *this;
}

KeyReader& KeyReader::Strings(int32_t key, CStringArray& value) {
    char** read = nullptr;
    if (ok && (ok = conf_get_ml_string_field_by_const(handle, key, &read) != 0))
        Copy_ml_to_CStringArray(read, value);
    return *this;
}

KeyReader& KeyReader::List(int32_t key, char**& value) {
    if (ok) ok = conf_get_ml_string_field_by_const(handle, key, &value) != 0;
    return *this;
}

KeyReader& KeyReader::Joined(int32_t key, CString& value, const CString& separator) {
    CStringArray lines;
    Strings(key, lines);
    if (ok) value = JoinWith(lines, separator);
    return *this;
}

KeyWriter& KeyWriter::Int(int32_t key, int value) {
    if (ok) ok = conf_set_int_field_by_const(handle, key, value) != 0;
    return *this;
}

KeyWriter& KeyWriter::Bool(int32_t key, int value) {
    if (ok) ok = conf_set_bool_field_by_const(handle, key, value ? 1 : 0) != 0;
    return *this;
}

KeyWriter& KeyWriter::Text(int32_t key, const CString& value) {
    if (ok) ok = conf_set_string_field_by_const(handle, key, CStringToUTF8(value)) != 0;
    return *this;
}

KeyWriter& KeyWriter::List(int32_t key, char* const* value) {
    if (ok) ok = conf_set_ml_string_field_by_const(handle, key, value, nullptr) != 0;
    return *this;
}

KeyWriter& KeyWriter::Strings(int32_t key, const CStringArray& value) {
    if (!ok) return *this;
    ml_list list = nullptr;
    if (!(ok = StringsArrayTo_Ml(value, &list) != 0)) return *this;
    ok = conf_set_ml_string_field_by_const(handle, key, list, nullptr) != 0;
    Free_Ml(&list);
    return *this;
}

CStringArray SplitAt(const CString& text, const CString& separators) {
    CStringArray pieces;
    CString piece;
    auto take = [&] {
        piece.Trim(true).Trim(false);
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
    };
    for (wxUniChar c : text) {
        if (separators.Find(c) != wxNOT_FOUND)
            take();
        else
            piece += c;
    }
    take();
    return pieces;
}

CString JoinWith(const CStringArray& strings, const CString& separator) {
    CString text;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i != 0) text += separator;
        text += strings[i];
    }
    return text;
}

bool TracedKeys::Int(conf_handle* handle, int32_t key, int& value) const {
    int32_t read = 0;
    if (!conf_get_int_field_by_const(handle, key, &read)) {
        Failed("int", key);
        return false;
    }
    value = read;
    return true;
}

bool TracedKeys::Bool(conf_handle* handle, int32_t key, BOOL& value) const {
    int32_t read = 0;
    if (!conf_get_bool_field_by_const(handle, key, &read)) {
        Failed("bool", key);
        return false;
    }
    value = read != 0 ? TRUE : FALSE;
    return true;
}

bool TracedKeys::Text(conf_handle* handle, int32_t key, CString& value) const {
    char* read = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &read)) {
        Failed("string", key);
        return false;
    }
    value = CString::FromUTF8(read != nullptr ? read : "");
    return true;
}

void TracedKeys::Failed(const char* kind, int32_t key) const {
    new_dbg_str(kConsoleTraceMask, "%s:: Error conf_get_%s_field_by_const %d\n%s\n", who, kind, key,
                err_get_error_msg());
}
