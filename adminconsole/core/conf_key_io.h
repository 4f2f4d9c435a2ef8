// Reading and writing a run of job configuration keys in order: each call
// is skipped once one has failed, so a page's keys stop at the first key
// that cannot be read or written (its reason on the error stack) and the
// keys before it keep their values.
#pragma once

#include "baselib/conf.h"
#include "core/cstring.h"
#include "core/stringu.h"

struct KeyReader {
    conf_handle* handle;
    bool ok = true;
    KeyReader& Int(int32_t key, int& value) {
        int32_t read = 0;
        if (ok && (ok = conf_get_int_field_by_const(handle, key, &read) != 0)) value = read;
        return *this;
    }
    KeyReader& Bool(int32_t key, int& value) {
        int32_t read = 0;
        if (ok && (ok = conf_get_bool_field_by_const(handle, key, &read) != 0)) value = read;
        return *this;
    }
    KeyReader& List(int32_t key, char**& value) {
        if (ok) ok = conf_get_ml_string_field_by_const(handle, key, &value) != 0;
        return *this;
    }
    KeyReader& Text(int32_t key, CString& value) {
        char* read = nullptr;
        if (ok && (ok = conf_get_string_field_by_const(handle, key, &read) != 0))
            value = CStringU(read != nullptr ? read : "");
        return *this;
    }
};

struct KeyWriter {
    conf_handle* handle;
    bool ok = true;
    KeyWriter& Int(int32_t key, int value) {
        if (ok) ok = conf_set_int_field_by_const(handle, key, value) != 0;
        return *this;
    }
    KeyWriter& Bool(int32_t key, int value) {
        if (ok) ok = conf_set_bool_field_by_const(handle, key, value ? 1 : 0) != 0;
        return *this;
    }
    KeyWriter& List(int32_t key, char* const* value) {
        if (ok) ok = conf_set_ml_string_field_by_const(handle, key, value, nullptr) != 0;
        return *this;
    }
    KeyWriter& Text(int32_t key, const CString& value) {
        if (ok) ok = conf_set_string_field_by_const(handle, key, CStringToUTF8(value)) != 0;
        return *this;
    }
};
