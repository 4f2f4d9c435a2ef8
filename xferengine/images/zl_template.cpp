// Command templates: a template file's first line with $(name) references,
// values from a parameter file, the command's own parameters and the
// console, and the command line rebuilt from the result; saved commands.
#include "images/zl_template.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "local/zl_interactive.h"

namespace {

using namespace zl;

struct Parameter {
    std::string name;
    std::optional<std::string> value;
    bool present = false;
};

struct TemplateState {
    std::vector<Parameter> table;
    std::string template_name;
};

ZL_MODULE_FRAME(zlt, TemplateState)

TemplateState& st() {
    static thread_local TemplateState fallback;
    TemplateState* s = zlt_local_vars();
    return s != nullptr ? *s : fallback;
}

std::string escaped(const std::string& text) {
    const char* out = str_re_escape(text.c_str());
    return out != nullptr ? out : "";
}

Parameter* find(const std::string& name) {
    for (Parameter& p : st().table)
        if (p.name == name) return &p;
    return nullptr;
}

void define(const std::string& line) {
    size_t equals = line.find('=');
    std::string name = line.substr(0, equals);
    Parameter* p = find(name);
    if (p == nullptr) {
        st().table.push_back(Parameter{name, std::nullopt, false});
        p = &st().table.back();
    }
    if (equals == std::string::npos) {
        p->value.reset();
    } else {
        p->value = line.substr(equals + 1);
    }
    p->present = true;
}

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// One pass over the line; *missing tells whether a name was not present.
std::string replace(const std::string& line, bool* missing) {
    *missing = false;
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '$') {
            out += "$$";
            i += 2;
            continue;
        }
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '(') {
            size_t j = i + 2;
            while (j < line.size() && line[j] == ' ') ++j;
            size_t start = j;
            while (j < line.size() && name_char(line[j])) ++j;
            size_t end = j;
            while (j < line.size() && line[j] == ' ') ++j;
            if (end > start && j < line.size() && line[j] == ')') {
                std::string name = line.substr(start, end - start);
                Parameter* p = find(name);
                if (p != nullptr && p->present) {
                    if (p->value) out += escaped(*p->value);
                } else {
                    if (p == nullptr) st().table.push_back(Parameter{name, std::nullopt, false});
                    *missing = true;
                    out += line.substr(i, j + 1 - i);
                }
                i = j + 1;
                continue;
            }
        }
        out += line[i++];
    }
    return out;
}

bool excluded(int id) {
    return id == kQualTemplateFile || id == kQualSourceSpec || id == kQualTargetSpec ||
           id == kQualNode || id == kQualSaveCommand;
}

void append_qualifier(const cli_parse_node* n, std::string& out) {
    const cli_qualifier_row* row = n->definition;
    if (row == nullptr || excluded(n->id) || (n->marks & CLI_MARK_DEFAULTED)) return;
    out += '-';
    if (n->given == 0 && (row->flags & CLI_NEGATABLE)) out += "no";
    out += row->name != nullptr ? row->name : "";
    bool value = n->given && !(n->marks & CLI_MARK_ROW_DEFAULT) &&
                 ((row->flags & CLI_NUMERIC) || ((row->flags & CLI_VALUE) && n->value != nullptr));
    if (value) {
        std::string text = (row->flags & CLI_NUMERIC) ? std::to_string(n->number) : n->value;
        out += "=\"" + escaped(text) + "\" ";
    } else {
        out += ' ';
    }
}

bool positional(const cli_parse_node* n) {
    return n->kind == 'Q' && n->owner != nullptr && n->owner->kind == 'P';
}

// The first node of the current parse result after the command. The
// foundation looks nodes up by parameter number and qualifier id only; the
// earliest of the nodes found heads the longest chain.
const cli_parse_node* first_node() {
    std::vector<const cli_parse_node*> found;
    cli_parse_node* node = nullptr;
    for (int id = -1; cli_true_present(id, 'P', &node) && node != nullptr; --id)
        found.push_back(node);
    if (const cli_command_row* command = zlane_command_table()) {
        for (int i = 0; i < command->qualifier_count; ++i) {
            node = nullptr;
            if (cli_true_present(command->qualifiers[i].id, 'Q', &node) && node != nullptr)
                found.push_back(node);
        }
    }
    const cli_parse_node* first = nullptr;
    size_t longest = 0;
    for (const cli_parse_node* candidate : found) {
        size_t length = 0;
        for (const cli_parse_node* n = candidate; n != nullptr; n = n->next) ++length;
        if (length > longest) {
            longest = length;
            first = candidate;
        }
    }
    return first;
}

// The command's own qualifiers (not the positional ones).
std::string own_qualifiers() {
    std::string out;
    for (const cli_parse_node* n = first_node(); n != nullptr; n = n->next) {
        if (n->kind == 'Q' && !positional(n)) append_qualifier(n, out);
    }
    return out;
}

void append_positionals(const cli_parse_node* value, std::string& out) {
    for (const cli_parse_node* n = first_node(); n != nullptr; n = n->next) {
        if (positional(n) && n->owner == value) append_qualifier(n, out);
    }
}

// The node and specification of a remote form, joined again.
std::string with_node(const std::string& spec, const char* node) {
    std::string old = remote_node_of(spec.c_str());
    std::string file = spec;
    if (!old.empty()) {
        std::vector<char> local(spec.size() + 1);
        gf_extract_remote_filespec(spec.c_str(), local.data());
        file = local.data();
    }
    std::string chosen = node != nullptr && !old.empty() ? node : old;
    if (chosen.empty()) return file;
    return "\\\\" + chosen + (file.empty() || file[0] == '\\' ? "" : "\\") + file;
}

std::string target_of(const std::string& spec, const char* node, const char* target_spec) {
    if (target_spec == nullptr) return with_node(spec, node);
    std::string old = remote_node_of(spec.c_str());
    std::string chosen = node != nullptr && !old.empty() ? node : old;
    if (chosen.empty()) return target_spec;
    return "\\\\" + chosen + (target_spec[0] == '\\' ? "" : "\\") + target_spec;
}

// The current parse rebuilt as a command line, with the node and
// specification changes of a template.
std::string rebuild(const char* node, const char* source_spec, const char* target_spec) {
    const cli_command_row* command = zlane_command_table();
    std::string out = command != nullptr && command->name != nullptr ? command->name : "zlane";
    out += ' ';
    for (const cli_parse_node* n = first_node(); n != nullptr; n = n->next) {
        if (n->kind == 'P') {
            bool first = true;
            for (const cli_parse_node* v = n; v != nullptr; v = v->next_value) {
                std::string value = v->value != nullptr ? v->value : "";
                if (n->id == kParamSource && first) value = with_node(value, node);
                if (n->id == kParamTarget) value = target_of(value, node, target_spec);
                out += std::string(first ? "" : ",") + "\"" + escaped(value) + "\" ";
                append_positionals(v, out);
                first = false;
            }
            if (n->id == kParamSource && source_spec != nullptr)
                out += ",\"" + escaped(source_spec) + "\" ";
        }
    }
    return out;
}

int file_failure(int code, const std::string& name) {
    err_add_error(ERR_SYS_ERRMSG, std::strerror(errno));
    err_add_error(code, name.c_str());
    return 0;
}

bool read_parameter_file(const char* name) {
    FILE* file = gf_noninheritfopen(name, "r");
    if (file == nullptr) return file_failure(kZlTemplParF, name) != 0;
    char* line = nullptr;
    while (str_read_next_line(file, &line) && line != nullptr) {
        std::string text = line;
        cv_free(&line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) define(text);
    }
    std::fclose(file);
    return true;
}

void settle_missing() {
    for (Parameter& p : st().table) {
        if (p.present) continue;
        if (qual_present(kQualQueryParameterAnswers)) {
            std::printf("Please enter value for parameter %s\n", p.name.c_str());
            std::fflush(stdout);
            char word[256] = {};
            if (std::scanf("%255s", word) == 1) p.value = word;
        }
        p.present = true;
    }
}

bool save_to(const char* name, const std::string& line) {
    FILE* file = gf_noninheritfopen(name, "w");
    if (file == nullptr) return file_failure(kZlTemplSave, name) != 0;
    std::fprintf(file, "%s\n", line.c_str());
    bool ok = std::fclose(file) == 0;
    if (!ok) return file_failure(kZlTemplSave, name) != 0;
    return true;
}

}  // namespace

namespace zl {

int zlt_build_from_template(std::string* line, int* run) {
    TemplateState& s = st();
    const char* source_spec = qual_text(kQualSourceSpec);
    const char* target_spec = qual_text(kQualTargetSpec);
    const char* node = qual_text(kQualNode);
    const char* save = qual_text(kQualSaveCommand);
    std::string keep_source = source_spec != nullptr ? source_spec : "";
    std::string keep_target = target_spec != nullptr ? target_spec : "";
    std::string keep_node = node != nullptr ? node : "";
    std::string keep_save = save != nullptr && qual_present(kQualSaveCommand) ? save : "";
    *run = keep_save.empty() ? 1 : 0;
    std::string name = qual_text_or(kQualTemplateFile, "");
    char full[512] = {};
    s.template_name = gf_expand_full_path(name.c_str(), full, sizeof full) ? full : name;
    s.table.clear();
    if (const char* parameters = qual_text(kQualTemplateParameterFile)) {
        if (!read_parameter_file(parameters)) return 0;
    }
    // The command's own parameters win over the parameter file.
    char item[8192];
    for (int id = kParamSource; id >= kParamTarget; --id) {
        // (cli_present reports parameters as not given: they have no switch.)
        if (!cli_true_present(id, 'P', nullptr)) break;
        cli_init_iterator(id);
        while (cli_iterator_next(item, sizeof item)) define(item);
    }
    FILE* file = gf_noninheritfopen(s.template_name.c_str(), "r");
    if (file == nullptr) return file_failure(kZlTemplFile, s.template_name);
    char* first = nullptr;
    bool got = str_read_next_line(file, &first) && first != nullptr;
    std::fclose(file);
    if (!got) return 0;
    std::string text = first;
    cv_free(&first);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return 0;
    bool missing = false;
    std::string replaced = replace(text, &missing);
    if (missing) {
        settle_missing();
        replaced = replace(replaced, &missing);
    }
    std::string own = own_qualifiers();
    cli_context_handle saved = cli_get_context_handle();
    if (saved == nullptr || !cli_save_context_to_handle(saved)) {
        err_add_error(kZlMalloc);
        return 0;
    }
    int parsed = cli_dcl_parse(replaced.c_str());
    std::string result;
    if (parsed) {
        result = rebuild(keep_node.empty() ? nullptr : keep_node.c_str(),
                         keep_source.empty() ? nullptr : keep_source.c_str(),
                         keep_target.empty() ? nullptr : keep_target.c_str());
        result += own_qualifiers();  // the template's
        result += own;               // the command's, added to them
    }
    cli_load_context_from_handle(saved);
    cli_free_context_handle(saved);
    if (!parsed) return 0;
    if (!keep_save.empty() && !save_to(keep_save.c_str(), result)) return 0;
    *line = result;
    return 1;
}

int zlt_save_command() {
    const char* name = qual_text(kQualSaveCommand);
    if (name == nullptr) return 0;
    std::string line = rebuild(nullptr, nullptr, nullptr);
    line += own_qualifiers();
    return save_to(name, line) ? 1 : 0;
}

const char* zlt_get_template_file_name() {
    TemplateState& s = st();
    return s.template_name.empty() ? nullptr : s.template_name.c_str();
}

const char* zlt_get_saved_command() {
    return nullptr;
}

void zlt_end_run() {
    TemplateState& s = st();
    s.table.clear();
    s.template_name.clear();
}

}  // namespace zl
