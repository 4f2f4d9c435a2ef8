// The simple section reader: "[name]" headers and the lines under them,
// loaded whole for the calling thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xferbase.h"

struct conf_section_search {
    size_t section;
    size_t next_line;
};

namespace {

struct Section {
    std::string name;
    std::vector<std::string> lines;
};

thread_local std::vector<Section> t_sections;

std::string trimmed(const char* line) {
    std::string text(line);
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool case_blind_equal(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Reads the file into sections; false for a line before the first
// section or a "[" line without its "]".
bool read_sections(FILE* file, std::vector<Section>* sections) {
    char* raw = nullptr;
    while (str_read_next_plain_line(file, &raw) && raw != nullptr) {
        std::string line = trimmed(raw);
        cv_free(reinterpret_cast<void**>(&raw));
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return false;
            sections->push_back({trimmed(line.substr(1, line.size() - 2).c_str()), {}});
            continue;
        }
        if (sections->empty()) return false;
        sections->back().lines.push_back(line);
    }
    return true;
}

}  // namespace

int conf_init(const char* path) {
    t_sections.clear();
    FILE* file = path != nullptr ? gf_fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        err_add_system_error(0);
        return 0;
    }
    std::vector<Section> sections;
    bool ok = read_sections(file, &sections);
    gf_fclose(file);
    if (!ok) return 0;
    t_sections = std::move(sections);
    return 1;
}

conf_section_search* conf_find_section(const char* name) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < t_sections.size(); ++i) {
        if (!case_blind_equal(t_sections[i].name, name)) continue;
        auto* context = static_cast<conf_section_search*>(std::malloc(sizeof(conf_section_search)));
        if (context != nullptr) *context = {i, 0};
        return context;
    }
    return nullptr;
}

const char* conf_get_next(conf_section_search* context) {
    if (context == nullptr || context->section >= t_sections.size()) return nullptr;
    const Section& section = t_sections[context->section];
    if (context->next_line >= section.lines.size()) return nullptr;
    return section.lines[context->next_line++].c_str();
}

int conf_cleanup(void) {
    t_sections.clear();
    t_sections.shrink_to_fit();
    return 1;
}
