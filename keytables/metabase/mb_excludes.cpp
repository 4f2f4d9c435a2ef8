// The installation's default list of metabase attributes that comparisons
// and transfers leave out: one attribute name a line in the Metabase
// directory's iis_metabase_default_excludes.dat, "#" lines and blank lines
// skipped. Without the file the list is empty.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "metabase/mb_internal.h"

namespace kt::mb {
namespace {

constexpr const char* kExcludesFile = "iis_metabase_default_excludes.dat";

void close_stream(FILE* stream) {
    gf_fclose(stream);
}

// Adds the file's entries to the list; false with the reason on the stack.
bool read_excludes(FILE* stream, char*** excludes, int* count) {
    std::vector<char> line(KEYTABLES_INPUT_LINE_SIZE);
    for (;;) {
        int end_of_file = 0;
        if (!get_one_trimmed_input_line(line.data(), &end_of_file, stream, 1)) return false;
        if (end_of_file) return true;
        if (line[0] == '#') continue;
        if (!ml_add_element(excludes, line.data())) return false;
        ++*count;
    }
}

int get_default_excludes(const char* dir, char*** excludes, int* count) {
    if (dir == nullptr) return err_set_error(kErrExcludes), 0;
    if (!ml_init_list(0, excludes)) return err_add_error(kErrExcludes), 0;
    *count = 0;
    std::string file = std::string(dir) + "/" + kExcludesFile;
    if (!gf_file_exist_no_error(file.c_str())) return 1;
    std::unique_ptr<FILE, void (*)(FILE*)> stream(gf_noninheritfopen(file.c_str(), "r"),
                                                  close_stream);
    bool read = false;
    if (stream == nullptr) {
        err_set_system_error(0);
        err_add_error(kErrOpenFile, file.c_str());
    } else {
        read = read_excludes(stream.get(), excludes, count);
    }
    if (read) return 1;
    // No half list: the caller gets nothing to free.
    ml_free(*excludes);
    *excludes = nullptr;
    *count = 0;
    err_add_error(kErrExcludes);
    return 0;
}

}  // namespace
}  // namespace kt::mb

extern "C" {

KEYTABLES_API int keytables_iis_metabase_get_default_excludes(char*** excludes, int* count) {
    // Asked for first, so that only the list's own message remains when the
    // directory cannot be named.
    const char* dir = keytables_get_iis_metabase_dir();
    err_clear_error_stack();
    if (excludes == nullptr || count == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_iis_metabase_get_default_excludes",
                      excludes == nullptr ? "excludes" : "number_of_excludes");
        err_add_error(kt::mb::kErrExcludes);
        return 0;
    }
    return kt::mb::get_default_excludes(dir, excludes, count);
}

KEYTABLES_API void keytables_iis_metabase_free_default_excludes(char*** excludes) {
    if (excludes == nullptr) return;
    ml_free(*excludes);
    *excludes = nullptr;
}

}  // extern "C"
