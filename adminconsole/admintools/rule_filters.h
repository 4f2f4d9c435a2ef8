// The advanced rule dialog's seven lists as texts, without a display: what
// a rule record shows in them, what the rows store back into the record,
// which list OK refuses empty, and which applications the two application
// lists offer for a host.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"

// The rows of the seven lists, in the dialog's order of validation, with
// the netmask list last.
struct RuleFilterRows {
    std::vector<CString> users, domains, nodes, subnets, requesterApps, targetApps, netmasks;
};

// "*" for a rule without a user, domain, node or subnet list; "all" for
// no application list; the requester applications' "express" row (the
// last one) is not shown: it rides along with "Job".
ADMINCONSOLE_API void LoadRuleFilters(const user_pair& pair, RuleFilterRows& rows);
// Replaces the record's seven list fields (the old lists freed, nothing
// else touched): internal application names, "express" after each "Job",
// no application list when "all" is among the rows, no netmask list for an
// empty netmask list. False with the reason on the error stack (the record
// is then unchanged).
ADMINCONSOLE_API bool SaveRuleFilters(const RuleFilterRows& rows, user_pair& pair);
// The first of the six lists OK needs rows in that is empty (0 users to 5
// target applications), or -1; `message` gets its text.
ADMINCONSOLE_API int FirstEmptyRuleFilter(const RuleFilterRows& rows, CString& message);

// The shown choices of the application lists. `components` are the host's
// component flags, `version` its session's remote version.
ADMINCONSOLE_API std::vector<CString> RequesterApplicationChoices(int components, double version);
ADMINCONSOLE_API std::vector<CString> TargetApplicationChoices(int components);
// "Center" is "Controller", "Edge" is "Satellite", any other word empty.
ADMINCONSOLE_API CString GetTargetApplicationWord(const CString& word);
