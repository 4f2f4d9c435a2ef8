// Generic access, removal and renaming, and search contexts.
#include <new>

#include "vx_config_internal.h"

using namespace vx::conf;

namespace {

void* value_pointer(conf_field* field) {
    switch (field->type) {
        case CF_TYPE_STRING:
            return field->text ? field->text->data() : nullptr;
        case CF_TYPE_INT:
        case CF_TYPE_BOOL:
            return &field->number;
        case CF_TYPE_ML_STRING:
            return field->list();
        case CF_TYPE_ML_INT:
        case CF_TYPE_ML_BOOL:
            return field->numbers ? field->numbers->data() : nullptr;
        default:
            return field->big.get();
    }
}

int new_context(conf_handle* h, conf_section* section, conf_search_context** out) {
    auto* context = new (std::nothrow) conf_search_context();
    if (context == nullptr) return out_of_memory("conf_init_search_context", __LINE__);
    context->handle = h;
    context->section = section;
    context->first = 0;
    context->current = 0;
    *out = context;
    return 1;
}

}  // namespace

int conf_get_field_by_const(conf_handle* h, int32_t constant, void** value, int32_t* type) {
    if (h == nullptr) return params("conf_get_field_by_const", "handle");
    if (value == nullptr || type == nullptr) return params("conf_get_field_by_const", "value");
    HandleLock lock(h);
    conf_field* field = find_field_by_const(h, constant);
    if (field == nullptr) return params("conf_get_field_by_const", "Pfield");
    if (!field->deciphered) return params("conf_get_field_by_const", "Pfield->decrypt_succ");
    *type = field->type;
    if (field->type == kUntyped) return 0;
    *value = value_pointer(field);
    return 1;
}

int conf_get_field_type(conf_handle* h, const char* section_name, const char* name, int32_t* type) {
    if (h == nullptr) return params("conf_get_field_type", "handle");
    if (section_name == nullptr) return params("conf_get_field_type", "section_name");
    if (name == nullptr) return params("conf_get_field_type", "field_name");
    if (type == nullptr) return params("conf_get_field_type", "type");
    HandleLock lock(h);
    conf_section* section = find_section_by_name(h, section_name);
    conf_field* field = section ? find_field_by_name(section, name) : nullptr;
    if (field == nullptr) return params("conf_get_field_type", "Pfield");
    *type = field->type;
    return 1;
}

int conf_remove_field(conf_handle* h, const char* section_name, const char* name) {
    if (h == nullptr) return params("conf_remove_field", "handle");
    if (section_name == nullptr || name == nullptr) return 0;
    conf_section* section = find_section_by_name(h, section_name);
    conf_field* field = section ? find_field_by_name(section, name) : nullptr;
    if (field == nullptr) return 0;
    remove_field(h, section, field);
    return 1;
}

int conf_remove_section(conf_handle* h, const char* name) {
    if (h == nullptr) return params("conf_remove_section", "handle");
    if (name == nullptr) return 0;
    conf_section* section = find_section_by_name(h, name);
    if (section == nullptr) return 0;
    if (h->name_index != nullptr) cvh_remove_from_table(h->name_index, section->name.c_str());
    for (auto it = h->sections.begin(); it != h->sections.end(); ++it) {
        if (it->get() == section) {
            h->sections.erase(it);
            break;
        }
    }
    invalidate_constants(h);
    return 1;
}

int conf_rename_section(conf_handle* h, const char* old_name, const char* new_name) {
    if (h == nullptr) return params("conf_rename_section", "handle");
    if (old_name == nullptr || new_name == nullptr) return 0;
    return guarded("conf_rename_section", __LINE__, [&] {
        if (find_section_by_name(h, new_name) != nullptr) return 0;
        conf_section* section = find_section_by_name(h, old_name);
        if (section == nullptr) return 0;
        if (h->name_index != nullptr) {
            cvh_remove_from_table(h->name_index, section->name.c_str());
            if (!cvh_insert_to_table(h->name_index, new_name, section)) return 0;
        }
        section->name = new_name;
        section->changed = true;
        return 1;
    });
}

int conf_init_section_search_context(conf_handle* h, conf_search_context** context) {
    if (h == nullptr) return params("conf_init_section_search_context", "handle");
    if (context == nullptr) return params("conf_init_section_search_context", "context");
    if (h->sections.empty()) return 0;
    return new_context(h, nullptr, context);
}

int conf_get_next_section(conf_search_context* context, const char** name) {
    if (context == nullptr || name == nullptr) return params("conf_get_next_section", "context");
    auto& sections = context->handle->sections;
    while (context->current < sections.size()) {
        conf_section* section = sections[context->current++].get();
        if (is_header(section->name)) continue;
        *name = section->name.c_str();
        return 1;
    }
    *name = nullptr;
    return 0;
}

int conf_init_field_search_context(conf_handle* h, const char* section_name,
                                   conf_search_context** context) {
    if (h == nullptr) return params("conf_init_field_search_context", "handle");
    if (section_name == nullptr || context == nullptr)
        return params("conf_init_field_search_context", "section_name");
    conf_section* section = find_section_by_name(h, section_name);
    if (section == nullptr || section->fields.empty()) return 0;
    return new_context(h, section, context);
}

int conf_get_next_field(conf_search_context* context, const char** name) {
    if (context == nullptr || name == nullptr || context->section == nullptr)
        return params("conf_get_next_field", "context");
    auto& fields = context->section->fields;
    if (context->current < fields.size()) {
        *name = fields[context->current++]->name.c_str();
        return 1;
    }
    *name = nullptr;
    return 0;
}

int conf_free_search_context(conf_search_context* context) {
    delete context;
    return 1;
}
