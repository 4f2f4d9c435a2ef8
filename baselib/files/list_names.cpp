// Target names of directory lists.
#include "list_names.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/path_names.h"
#include "baselib/str_utils.h"
#include "gen_files_internal.h"

namespace vx::trees {

bool map_list_name(const char* line, const std::string& source_root, const std::string& target_root,
                   const char* function, std::string& target) {
    // Both roots are folders of this host: every name is in the Unix form,
    // where "\" is a byte of an element ("x\..\y" is one folder).
    using vx::names::Form;
    std::string_view rest;
    // The rest of the line below the source root is what gets put under the target root: with
    // roots /a and /b, the line /a/x/y gives /b/x/y.
    if (!vx::names::below(source_root, line, Form::kUnix, &rest)) {
        GF_TRACE("%s - root dir - dirs_do_create mismatch\n", function);
        err_set_error(
            ERR_GEN_GENERAL,
            ("<" + std::string(line) + "> does not lie below <" + source_root + ">").c_str());
        return false;
    }
    // Lying below the source root is not enough, since a later ".." could still lead out of the
    // target tree once the rest is joined to it.
    if (vx::names::climbs(rest, Form::kUnix)) {
        err_set_error(ERR_GEN_GENERAL,
                      ("<" + std::string(line) + "> leaves the tree through \"..\"").c_str());
        return false;
    }
    target = vx::names::join(target_root, rest, Form::kUnix);
    return true;
}

ListFile open_list(const char* name) {
    ListFile stream(std::fopen(name, "re"));
    if (!stream) {
        err_set_system_error(0);
        err_add_error(GF_ERR_OPEN, name);
    }
    return stream;
}

bool next_line(FILE* stream, Line& line) {
    char* text = nullptr;
    int done = str_read_next_plain_line(stream, &text);
    // This frees the text of the previous line, so a pointer taken from it must not be used after
    // the next call. At the end of the list the text is null.
    line.reset(text);
    return done == 1;
}

bool close_list(ListFile list, const char* name) {
    // A read error ends the caller's loop just as the end of the list does; this test tells them
    // apart. The stream is then closed as the list goes out of scope.
    if (std::ferror(list.get())) return false;
    // The pointer gives up the stream before the close, or its deleter would close it a second
    // time.
    if (std::fclose(list.release()) != 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_CLOSE, name);
        return false;
    }
    return true;
}

}  // namespace vx::trees
