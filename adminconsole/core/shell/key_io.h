// Reading and writing a run of keys of a configuration handle in order,
// stopping at the first key that fails (its reason stays on the error
// stack): the job pages read their keys when they start and write them on
// OK this way. Texts pass as UTF-8; multi-line values as string arrays.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct ADMINCONSOLE_API KeyReader {
    conf_handle* handle;
    bool ok = true;
    KeyReader& Int(int32_t key, int& value);
    KeyReader& Bool(int32_t key, int& value);
    KeyReader& Text(int32_t key, CString& value);
    KeyReader& Strings(int32_t key, CStringArray& value);
    // A multi-line value as the handle holds it (the handle keeps it).
    KeyReader& List(int32_t key, char**& value);
    // A multi-line value as one text, its lines joined with the separator.
    KeyReader& Joined(int32_t key, CString& value, const CString& separator);
};

struct ADMINCONSOLE_API KeyWriter {
    conf_handle* handle;
    bool ok = true;
    KeyWriter& Int(int32_t key, int value);
    KeyWriter& Bool(int32_t key, int value);
    KeyWriter& Text(int32_t key, const CString& value);
    KeyWriter& Strings(int32_t key, const CStringArray& value);
    KeyWriter& List(int32_t key, char* const* value);
};

// Single keys of a query answer read one by one: a key that cannot be read
// is traced under `who` with the error stack, and its value stays as it
// was.
struct ADMINCONSOLE_API TracedKeys {
    const char* who;
    bool Int(conf_handle* handle, int32_t key, int& value) const;
    bool Bool(conf_handle* handle, int32_t key, BOOL& value) const;
    bool Text(conf_handle* handle, int32_t key, CString& value) const;
    // The trace line of a failed read of a key of that kind ("int", ...).
    void Failed(const char* kind, int32_t key) const;
};

// The text cut at every separator character, each piece as it stands
// (blanks inside kept, pieces trimmed at their ends), empty pieces dropped.
ADMINCONSOLE_API CStringArray SplitAt(const CString& text, const CString& separators);
ADMINCONSOLE_API CString JoinWith(const CStringArray& strings, const CString& separator);
