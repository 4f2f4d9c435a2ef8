// Fields of configuration handles as the console's wide texts and numbers,
// the reading of a configuration file into a handle, and the marking of a
// key table's field in a flag array.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The string field of the constant; FALSE, the text unchanged and the
// reason on the error stack, for no handle or a field it cannot read.
ADMINCONSOLE_API BOOL ConfToCString(conf_handle* cf, int fieldConst, CString& text);
// The same for a handle the caller knows to be there.
ADMINCONSOLE_API BOOL get_cstring_field_by_const(conf_handle* cf, int fieldConst, CString& text);
// conf_read_file_to_handle of the path.
ADMINCONSOLE_API int ReadConfFileToHandle(conf_handle* cf, const CString& path);

// flags[row of the constant] = 1 in a flag array of `count` entries, one
// per row of the table. A constant the table lacks is a configuration
// error: it is shown and the calling user-interface thread ends.
ADMINCONSOLE_API BOOL SetFieldFlagByConst(const cf_key_def* table, int count, int* flags,
                                          int fieldConst);

// The field of the constant into `member`; FALSE, the member unchanged and
// the reason on the error stack, when it cannot be read.
ADMINCONSOLE_API BOOL ReadConfText(conf_handle* handle, int32_t constant, CString& member);
ADMINCONSOLE_API BOOL ReadConfNumber(conf_handle* handle, int32_t constant, int& member);
ADMINCONSOLE_API BOOL ReadConfFlag(conf_handle* handle, int32_t constant, int& member);
// A list field as its names joined by ",".
ADMINCONSOLE_API BOOL ReadConfNameList(conf_handle* handle, int32_t constant, CString& member);
// The names of `member`, separated by ";", ",", or line ends, one a line
// into the list field, without blanks at their ends; `member` keeps them
// joined by `joiner` where it had ";". Without any name the field takes no
// value (`emptyHasNoValue`) or an empty list.
ADMINCONSOLE_API BOOL WriteConfNameList(conf_handle* handle, int32_t constant, CString& member,
                                        const char* joiner, bool emptyHasNoValue);
