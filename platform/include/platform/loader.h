// The run-time loader: how a small launcher binds the system's shared
// libraries by path and then its own core library, so that a library that
// cannot be loaded gives the program's own message and exit code rather
// than the dynamic linker's.
//
// A library is looked for beside the running program first and then in the
// directory given (the installation's "CommonDir" when none is given). A
// file, or a directory holding it, that anyone but its owner may write is
// refused as if it were missing. Libraries are loaded with every symbol
// bound at once (RTLD_NOW): an export that a library lacks shows at start as
// an undefined symbol. Unless the registry value "LoaderRoutineDebug"
// exists, such a load calls the fallback handler set for it; with the value
// (or without a handler) the load fails.
//
// The loader never prints and never uses the foundation library, which it
// may be about to load. Failures return null or 0 and keep their reason as
// the last error (at most 999 characters). Not thread-safe: a launcher binds
// its libraries on its one thread before anything else runs.
#pragma once

#include <cstddef>

extern "C" {

// Called for a load that failed only because the library lacks an export
// the program (or a library loaded with it) needs; the handler is expected
// to end the process. symbol is the missing export's name.
typedef void (*loader_fallback_handler)(const char* library_file, const char* symbol);

enum { LOADER_LOCAL = 0, LOADER_GLOBAL = 1 };

// Clears the last error and the fallback handler.
void loader_init(void);
// The handler for the next loads; null for none.
void loader_set_fallback(loader_fallback_handler handler);

// Loads file_name ("libbaselib.so") from beside the program, else from
// directory, else from "CommonDir" (directory null). LOADER_GLOBAL makes
// its exports visible to libraries loaded later. Null on failure.
void* loader_load_library(const char* file_name, const char* directory, int scope);
// The address of an export of a loaded library; null with the last error.
void* loader_find_function(void* library, const char* name);

// The value of HKEY_LOCAL_MACHINE\<key> <name> as a new text (free()), an
// empty text for an empty value; null with the error recorded.
char* loader_read_registry_value(const char* key, const char* name);

// The last error: "" when none.
const char* loader_last_error(void);
void loader_set_error(const char* text);
// Stores the system's text for errno value code.
void loader_set_system_error(int code);
// The export whose absence made the last load fail, "" otherwise.
const char* loader_missing_symbol(void);

}  // extern "C"
