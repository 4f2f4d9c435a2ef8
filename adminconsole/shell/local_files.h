// The files the console makes on the operator's host (fetched copies of a
// center's configuration files, inquire and reply files, report copies)
// and the small path helpers of the remote browser, the hosts tree and the
// settings code. Names are the console's wide texts; the foundation gets
// them as UTF-8.
//
// Work files live in the console's private directory,
// <installation temp>/console-<uid>, made 0700 by the user and refused when
// it is a link or belongs to someone else: a name handed out without its
// file is only ever one of that directory.
#pragma once

#include <wx/arrstr.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// FALSE for an empty path; else whether a file or directory of that name
// exists.
ADMINCONSOLE_API BOOL GuiFileExist(const CString& path);
// Deletes the file when it exists; the outcome is only traced.
ADMINCONSOLE_API void GuiDeletePlainFile(const CString& path);
// Removes the directory and everything below it; TRUE also when it does not
// exist, FALSE for an empty path or a failed removal.
ADMINCONSOLE_API BOOL GuiDeleteDirectory(const CString& path);
// Deletes every listed path that exists, directories with what they hold.
ADMINCONSOLE_API void GuiDeleteFileList(const wxArrayString& paths);
// Deletes the files of the directory (not of its subdirectories) whose
// names match the Windows wildcard specification.
ADMINCONSOLE_API void GuiDeleteFileSpec(const CString& directory, const char* specification);
// Copies the file to the first free name of path + "_Copy_Of" repeated.
ADMINCONSOLE_API BOOL GuiCopyPlainFile(const CString& path, CString& newPath);
// A new unique file name ending in the suffix, in the directory (empty: the
// console's private directory). Its file is made empty (0600) to reserve
// the name; without `keep` it is deleted again, which is done only in the
// private directory (elsewhere the reserved file stays).
ADMINCONSOLE_API BOOL GuiUniqueName(CString& name, const CString& suffix, BOOL keep,
                                    const CString& directory = CString());
// The console's private work directory, made when missing; FALSE, with the
// reason on the error stack, when it cannot be had safely.
ADMINCONSOLE_API BOOL GetConsoleWorkDirectory(CString& directory);

// Cuts trailing line feeds, carriage returns and blanks in place.
ADMINCONSOLE_API void TrimTrailingBlanks(char* text);
// Appends "/" when the path holds one, else "\" (the path may be a Windows
// center's), unless the path is empty or ends with a separator of its form
// (in a path holding "/", a last "\" is a byte of its name); TRUE when it
// appended.
ADMINCONSOLE_API BOOL AddTrailingSeparator(CString& path);
// The path before its last separator; empty when there is none.
ADMINCONSOLE_API CString GetPrevDir(const CString& path, const CString& separator);
// Splits off the first element (the separator itself for a rooted path);
// empty, the path unchanged, when the separator does not occur.
ADMINCONSOLE_API CString GetFirstDir(CString& path, const CString& separator);
// The directory of the running program, without a trailing "/".
ADMINCONSOLE_API CString GetModuleDirectory();
// Of the remote host: ".sh" or ".bat"; "" or ".exe".
ADMINCONSOLE_API CString GetScriptExtension(BOOL unixHost);
ADMINCONSOLE_API CString GetExecutableExtension(BOOL unixHost);

// Whether a name matches a Windows wildcard mask: "*" any run, "?" one
// character, "*.*" every name; letter case exact.
ADMINCONSOLE_API bool MatchesWildcard(const CString& name, const CString& mask);

// The whole file as text from UTF-8; FALSE with "Error in reading file
// <%s>.\n%s\n" on the error stack.
ADMINCONSOLE_API BOOL StreamToString(const CString& path, CString& text);
// Writes the text as UTF-8 (no byte-order mark), creating or truncating the
// file; a failure is shown ("Error in writing file <%s>.\n%s\n").
ADMINCONSOLE_API BOOL StringToStream(const CString& path, const CString& text);
