#include "core/admintools/rule_dialog_rules.h"

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"

int RuleSslCode(int radio, int apply) {
    new_dbg_str(kConsoleTraceMask, "GetSSL() - m_radio_ssl(%d), m_ssl_apply(%d)\n", radio, apply);
    if (radio == 0) return apply ? 1 : 0;
    if (radio == 1) return apply ? 3 : 2;
    new_dbg_str(kConsoleTraceMask, "GetSSL() - Error - returns VXS_SSL_NO_APPLY_SSL\n");
    return 0;
}

void RuleSslFromCode(int code, int& radio, int& apply) {
    switch (code) {
        case 1:
            radio = 0;
            apply = 1;
            break;
        case 2:
            radio = 1;
            apply = 0;
            break;
        case 3:
            radio = 1;
            apply = 1;
            break;
        default:
            radio = 0;
            apply = 0;
            break;
    }
    new_dbg_str(kConsoleTraceMask, "GetSSL() - m_radio_ssl(%d), m_ssl_apply(%d)\n", radio, apply);
}

int FindRuleUserEntry(const valid_user* users, int count, const CString& name, bool exactCase) {
    for (int i = 0; users != nullptr && i < count; ++i) {
        CString entry = CStringU(users[i].user_name);
        if (exactCase ? entry == name : entry.CmpNoCase(name) == 0) return i;
    }
    return -1;
}
