// Target names of directory lists.
#include "list_names.h"

#include <cstdlib>
#include <cstring>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/str_utils.h"
#include "gen_files_internal.h"

namespace vx::trees {

namespace {

bool is_nt_form(const std::string& root) {
    if (root.empty() || root[0] == '/') return false;
    return root.find('\\') != std::string::npos || (root.size() >= 2 && root[1] == ':');
}

bool ends_with_separator(const std::string& text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

}  // namespace

bool map_list_name(const char* line, const std::string& source_root, const std::string& target_root,
                   const char* function, std::string& target) {
    size_t length = std::strlen(line);
    if (length <= source_root.size() ||
        std::strncmp(line, source_root.c_str(), source_root.size()) != 0) {
        GF_TRACE("%s - root dir - dirs_do_create mismatch\n", function);
        err_set_error(
            ERR_GEN_GENERAL,
            ("<" + std::string(line) + "> does not lie below <" + source_root + ">").c_str());
        return false;
    }
    const char* rest = line + source_root.size();
    if (!ends_with_separator(source_root) && (*rest == '/' || *rest == '\\')) ++rest;
    std::string tail = rest;
    bool target_nt = is_nt_form(target_root);
    for (char& c : tail) {
        if (target_nt && c == '/') c = '\\';
        if (!target_nt && c == '\\' && is_nt_form(source_root)) c = '/';
    }
    if (str_relative_up_dir_included(tail.c_str())) {
        err_set_error(ERR_GEN_GENERAL,
                      ("<" + std::string(line) + "> leaves the tree through \"..\"").c_str());
        return false;
    }
    target = target_root;
    if (!ends_with_separator(target_root)) target += target_nt ? '\\' : '/';
    target += tail;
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
    line.reset(text);
    return done == 1;
}

bool close_list(ListFile list, const char* name) {
    if (std::ferror(list.get())) return false;
    if (std::fclose(list.release()) != 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_CLOSE, name);
        return false;
    }
    return true;
}

}  // namespace vx::trees
