// The readable copy of job defaults. The defaults hold passwords and are
// written for their owner alone; every account that submits from them reads
// the copy beside them, "<name>.public.cf", in which each enciphered text
// field of the defaults' key tables is empty. The copy is made whenever the
// defaults are written, so both say the same but for the secrets.
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

bool is_secret_text(const cf_key_def& row) {
    return (row.flags & CF_FLAG_ENCRYPTED) != 0 &&
           (row.type == CF_TYPE_STRING || row.type == CF_TYPE_ML_STRING);
}

// The field name of a "Name=value" line; empty for any other line.
std::string field_name(const std::string& line) {
    if (line.empty() || line[0] == '[') return {};
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

}  // namespace

extern "C" {

KEYTABLES_API char* keytables_public_copy_name(const char* file) {
    if (file == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "keytables_public_copy_name", "file");
        return nullptr;
    }
    std::string name = file;
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    name.insert(dot, ".public");
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (copy == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "keytables_public_copy_name", "public_copy", __LINE__);
        return nullptr;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

KEYTABLES_API int keytables_write_public_copy(const char* file, const cf_key_def* const* tables,
                                              const int* counts, int table_count) {
    static const char* const kFunction = "keytables_write_public_copy";
    if (file == nullptr || (table_count > 0 && (tables == nullptr || counts == nullptr))) {
        err_set_error(ERR_GEN_PARAMS, kFunction, file == nullptr ? "file" : "tables");
        return 0;
    }
    std::vector<std::string> secret_names;
    for (int t = 0; t < table_count; ++t) {
        for (int row = 0; tables[t] != nullptr && row < counts[t]; ++row) {
            if (is_secret_text(tables[t][row]) && tables[t][row].key_name != nullptr)
                secret_names.emplace_back(tables[t][row].key_name);
        }
    }
    conf_handle* source = nullptr;
    conf_handle* copy = nullptr;
    char* text = nullptr;
    int length = 0;
    char* copy_name = keytables_public_copy_name(file);
    bool ok = copy_name != nullptr && conf_allocate_handle(&source) &&
              conf_read_file_to_handle(source, file) && conf_write_buffer(source, &text, &length);
    std::string kept;
    if (ok) {
        std::string whole(text, static_cast<size_t>(length));
        size_t at = 0;
        while (at < whole.size()) {
            size_t end = whole.find('\n', at);
            if (end == std::string::npos) end = whole.size();
            std::string line = whole.substr(at, end - at);
            std::string name = field_name(line);
            bool secret = false;
            for (const std::string& secret_name : secret_names)
                secret =
                    secret || (!name.empty() && strcasecmp(name.c_str(), secret_name.c_str()) == 0);
            kept += secret ? name + "=" : line;
            if (end < whole.size()) kept += '\n';
            explicit_bzero(line.data(), line.size());
            at = end + 1;
        }
        explicit_bzero(whole.data(), whole.size());
    }
    if (text != nullptr) explicit_bzero(text, static_cast<size_t>(length));
    conf_free_buffer(&text);
    // Readable by every account whatever the writer's umask.
    ok = ok && conf_allocate_handle(&copy) && conf_read_buffer_to_handle(copy, kept.c_str()) &&
         conf_write(copy, copy_name) && chmod(copy_name, 0644) == 0;
    explicit_bzero(kept.data(), kept.size());
    conf_free_handle(&source);
    conf_free_handle(&copy);
    keytables_free(&copy_name);
    return ok ? 1 : 0;
}

}  // extern "C"
