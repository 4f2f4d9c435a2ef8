#include "admintools/password_util_conf.h"

#include <string>

#include "baselib/conf.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString StringRow(conf_handle* handle, int row, bool* ok) {
    char* value = nullptr;
    if (conf_get_string_field_by_const(handle, row, &value) != 1) *ok = false;
    return value != nullptr ? CString(CStringU(value)) : CString();
}

}  // namespace

conf_handle* NewPasswordUtilConf() {
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) != 1) return nullptr;
    if (conf_set_table(handle, GetVxUpdatePasswdTable(), GetVxUpdatePasswdNum()) != 1 ||
        conf_set_owner_only(handle) != 1) {
        conf_free_handle(&handle);
        return nullptr;
    }
    return handle;
}

BOOL ReadPasswordUtilDefaults(conf_handle* handle, CStringArray& hosts, CString& user,
                              CString& domain) {
    if (handle == nullptr) return FALSE;
    char** list = nullptr;
    if (conf_get_ml_string_field_by_const(handle, kPswRowHosts, &list) != 1) return FALSE;
    bool ok = true;
    CString readUser = StringRow(handle, kPswRowUser, &ok);
    CString readDomain = StringRow(handle, kPswRowDomain, &ok);
    if (!ok || !Copy_ml_to_CStringArray(list, hosts)) return FALSE;
    user = readUser;
    domain = readDomain;
    return TRUE;
}

BOOL FillPasswordUtilConf(conf_handle* handle, const CStringArray& hosts, const CString& user,
                          const CString& domain, const CString* oldPassword,
                          const CString* newPassword) {
    if (handle == nullptr) return FALSE;
    ml_list list = nullptr;
    if (!StringsArrayTo_Ml(hosts, &list)) return FALSE;
    bool ok = conf_set_ml_string_field_by_const(handle, kPswRowHosts, list, nullptr) == 1 &&
              conf_set_string_field_by_const(handle, kPswRowUser, Utf8(user).c_str()) == 1 &&
              conf_set_string_field_by_const(handle, kPswRowDomain, Utf8(domain).c_str()) == 1;
    Free_Ml(&list);
    if (ok && oldPassword != nullptr)
        ok = conf_set_string_field_by_const(handle, kPswRowOldPassword,
                                            Utf8(*oldPassword).c_str()) == 1;
    if (ok && newPassword != nullptr)
        ok = conf_set_string_field_by_const(handle, kPswRowNewPassword,
                                            Utf8(*newPassword).c_str()) == 1;
    return ok ? TRUE : FALSE;
}

void DropPasswordUtilSecrets(conf_handle* handle) {
    if (handle == nullptr) return;
    conf_set_string_field_by_const(handle, kPswRowOldPassword, "");
    conf_set_string_field_by_const(handle, kPswRowNewPassword, "");
}
