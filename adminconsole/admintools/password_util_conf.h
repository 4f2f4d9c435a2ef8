// The change-password parameters and the host's change-password defaults:
// one configuration of the change-password key table, whose host list,
// user and domain the wizard keeps as the host's defaults and whose
// passwords only a run's parameters carry.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct conf_handle;

// The rows of the change-password key table.
enum PasswordUtilRow : int {
    kPswRowHosts = 1,
    kPswRowUser = 2,
    kPswRowDomain = 3,
    kPswRowOldPassword = 4,
    kPswRowNewPassword = 5,
    kPswRowIncludeLocal = 6,
};

// A new handle of the change-password table, written 0600 (it may carry
// enciphered passwords); null when it cannot be had.
ADMINCONSOLE_API conf_handle* NewPasswordUtilConf();
// Rows 1 to 3.
ADMINCONSOLE_API BOOL ReadPasswordUtilDefaults(conf_handle* handle, CStringArray& hosts,
                                               CString& user, CString& domain);
// Rows 1 to 3; rows 4 and 5 too when the passwords are given (a run's
// parameters). Every other row stays as it is.
ADMINCONSOLE_API BOOL FillPasswordUtilConf(conf_handle* handle, const CStringArray& hosts,
                                           const CString& user, const CString& domain,
                                           const CString* oldPassword, const CString* newPassword);
// Empties rows 4 and 5, once the parameters are written.
ADMINCONSOLE_API void DropPasswordUtilSecrets(conf_handle* handle);
