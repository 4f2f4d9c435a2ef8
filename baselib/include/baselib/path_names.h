// Names and paths as the whole system reads them: what separates a path's
// elements, what a root folder is, when a relative name stays below its
// root, and how a name of one host's form is written in another's. Every
// module that splits, joins, tidies, compares or checks a path asks here,
// so that no parser decides for itself what a name is. C++ only: not part
// of baselib.h.
//
// A Linux (Unix) name is its bytes: "/" alone separates the elements of a
// path, and every other byte belongs to the name: "\", ":", blanks and
// dots at either end, bytes above 0x7F, invalid UTF-8. The NT form ("\"
// and "/" separate, "C:\" or "\\node\share" starts a full path) is used
// only where a host declares itself a Windows host; it is never guessed
// from the bytes of a name.
#pragma once

#include <baselib/base.h>

#include <string>
#include <string_view>
#include <vector>

namespace vx::names {

enum class Form {
    kUnix,  // this host and every Unix peer
    kNT,    // a peer that declares a Windows operating system
};

// The separator the form writes between elements.
inline char separator(Form form) {
    return form == Form::kNT ? '\\' : '/';
}

// Whether the form reads c as a separator ("/" on Unix; "\" and "/" on NT).
inline bool is_separator(char c, Form form) {
    return c == '/' || (form == Form::kNT && c == '\\');
}

// The form of a host by the operating system it declares: a text that
// starts with "Windows" or is "NT" is the NT form, anything else (Unix,
// Linux, OVS) the Unix form.
BASELIB_API Form form_of_system(std::string_view system);

// A root folder as a user or a job file gives it: trailing separators go,
// but not the one that is the whole root ("/", "C:\", "\\node\share\"
// keep theirs). Nothing else changes: a Unix root "src " or "src\" is the
// folder of that name.
BASELIB_API std::string tidy_root(std::string_view root, Form form);

// Whether the path is a full one: "/" first on Unix; a drive and a
// separator, or two separators, first on NT.
BASELIB_API bool is_absolute(std::string_view path, Form form);

// The path's elements between the form's separators, empty ones included
// ("a//b" gives "a", "", "b"; "/a" gives "", "a").
BASELIB_API std::vector<std::string_view> elements(std::string_view path, Form form);

// Whether a relative name (as the system's lists carry them below a root)
// stays below that root: not empty, not absolute, and no element empty,
// "." or "..". On Unix "x\..\y", "..\x" and "a\.." are single elements
// and stay below.
BASELIB_API bool stays_below(std::string_view relative, Form form);

// Whether the name holds an element ".." (an up-step) anywhere, whatever
// else it holds.
BASELIB_API bool climbs(std::string_view path, Form form);

// The root and a relative name with one separator between them (none is
// added after a root that ends in one, none when the name is empty).
BASELIB_API std::string join(std::string_view root, std::string_view relative, Form form);

// Whether the path lies strictly below the root, by whole elements: the
// root, a separator, then at least one byte. *rest (when given) receives
// what follows that separator. The root may end in a separator.
BASELIB_API bool below(std::string_view root, std::string_view path, Form form,
                       std::string_view* rest = nullptr);

// The last element ("c" of "a/b/c"; the whole text when it has no
// separator; "" when it ends in one).
BASELIB_API std::string_view last_element(std::string_view path, Form form);

// Everything before the last element, without its separator ("a/b" of
// "a/b/c"; "/" of "/a"; "" of "a").
BASELIB_API std::string_view parent_of(std::string_view path, Form form);

// A relative name of one form written in another's: the separators become
// the other form's. False (and *out untouched) when an element holds a
// byte the other form reads as a separator: a Unix name holding "\" has
// no NT spelling.
BASELIB_API bool convert(std::string_view relative, Form from, Form to, std::string* out);

}  // namespace vx::names
