// The rule dialog's rules that need no display: the requester SSL code of
// its check box and radio pair, and the user list entry a chosen name
// stands for.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"

// The SSL radios: 0 "With SSL", 1 "Without SSL", -1 none chosen.
// Codes: 0 no condition, 1 with SSL, 2 without SSL (not applied), 3
// without SSL.
ADMINCONSOLE_API int RuleSslCode(int radio, int apply);
ADMINCONSOLE_API void RuleSslFromCode(int code, int& radio, int& apply);

// The first entry whose user name is the name: exactly on a Unix host
// (where "bob" and "Bob" are two users), else without regard to case; -1
// when none is.
ADMINCONSOLE_API int FindRuleUserEntry(const valid_user* users, int count, const CString& name,
                                       bool exactCase);
