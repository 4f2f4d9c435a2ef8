// A host's display name (or any outside text) made fit to stand inside a
// local or host file name: the pages name their work files and logs after
// the host, and a name with a "/" or ".." would otherwise leave the
// directory the file belongs in.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// Every character but ASCII letters, digits, ".", "-" and "_" becomes "_";
// a result of only dots becomes underscores too, so it never names a
// directory.
ADMINCONSOLE_API CString FileNamePart(const CString& text);
