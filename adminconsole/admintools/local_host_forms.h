// The names and addresses by which this machine is known, read without a
// name server: what a host named "localhost" or 127.0.0.1 is when the
// console reaches it over loopback.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

struct ADMINCONSOLE_API LocalHostForms {
    // The machine's name as the system resolves it; empty when unknown.
    CString name;
    // The IPv4 addresses of its interfaces, loopback included, dotted.
    CStringArray addresses;
};

// This machine's forms, read now.
ADMINCONSOLE_API LocalHostForms ThisMachineForms();

// Whether the text names this machine by one of the forms that need no
// look-up: "localhost", a loopback address (127.0.0.0/8, ::1), the machine's
// name or one of its addresses. Letter case does not count.
ADMINCONSOLE_API bool NamesThisMachine(const CString& host, const LocalHostForms& forms);
