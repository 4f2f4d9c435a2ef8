#include "admintools/local_host_forms.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "baselib/env.h"
#include "baselib/errors.h"
#include "baselib/string_lists.h"

namespace {

bool IsLoopback(const CString& host) {
    if (host.CmpNoCase("localhost") == 0 || host == "::1") return true;
    in_addr address{};
    if (inet_pton(AF_INET, host.utf8_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

LocalHostForms ThisMachineForms() {
    LocalHostForms forms;
    char name[256] = {};
    in_addr address{};
    if (env_get_node_and_addr(name, sizeof name, &address)) {
        forms.name = CString::FromUTF8(name);
        char dotted[INET_ADDRSTRLEN] = {};
        if (address.s_addr != 0 && inet_ntop(AF_INET, &address, dotted, sizeof dotted) != nullptr)
            forms.addresses.Add(CString(dotted));
    }
    ml_list table = nullptr;
    if (get_local_ip_addr_table(&table)) {
        for (char** entry = table; entry != nullptr && *entry != nullptr; ++entry) {
            CString dotted(*entry);
            if (std::find(forms.addresses.begin(), forms.addresses.end(), dotted) ==
                forms.addresses.end())
                forms.addresses.Add(dotted);
        }
    }
    ml_free(table);
    // What could not be read is only left out: the forms serve texts and
    // offers, never a refusal.
    err_clear_error_stack();
    return forms;
}

bool NamesThisMachine(const CString& host, const LocalHostForms& forms) {
    if (host.empty()) return false;
    if (IsLoopback(host)) return true;
    if (!forms.name.empty() && host.CmpNoCase(forms.name) == 0) return true;
    return std::any_of(forms.addresses.begin(), forms.addresses.end(),
                       [&](const CString& address) { return host.CmpNoCase(address) == 0; });
}
