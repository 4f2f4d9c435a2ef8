/*
 * Wraps the configuration library's handle and error stack for the multicast programs, and writes
 * the exit file. A program takes the file name from its command line, binds its tables and reads
 * the file with read, and then asks for fields by constant with text. The handle is null until
 * read has run, so read comes first.
 */
#include "parameter_file.h"

#include "platform/rewrite.h"

namespace mcprograms {

std::string parameter_file_name(int argc, char** argv) {
    if (argc != 2 || argv[1] == nullptr) return "";
    std::string name = argv[1];
    // The size test matters for a lone quote, which is both front and back: size - 2 would wrap
    // around.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

ParameterFile::~ParameterFile() {
    if (handle_ != nullptr) conf_free_handle(&handle_);
}

bool ParameterFile::read(const std::string& path,
                         const std::vector<std::pair<const cf_key_def*, int>>& tables) {
    if (!conf_allocate_handle(&handle_)) return false;
    for (const auto& [rows, count] : tables) {
        if (!conf_set_table(handle_, rows, count)) return false;
    }
    return conf_read_file_to_handle(handle_, path.c_str()) != 0;
}

std::string ParameterFile::text(int32_t constant) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle_, constant, &value)) {
        // A field that is not there reads as empty, so its error must not linger and show up in a
        // later error_text.
        err_clear_error_stack();
        return "";
    }
    return value != nullptr ? value : "";
}

bool write_exit_file(const std::string& path, int status, const std::string& message) {
    std::string text = "Status From Multicast Server = " + std::to_string(status) +
                       "\nExit Message From Multicast Server = " + message + "\n";
    vx::platform::RewriteFacts facts;
    facts.mode = 0644;
    facts.keep_replaced = false;
    return vx::platform::rewrite_file(path, text.data(), text.size(), facts);
}

std::string error_text() {
    const char* text = err_get_error_msg();
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace mcprograms
