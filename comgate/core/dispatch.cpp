// IDispatch over the member table.
#include "object.h"

namespace comgate {

HRESULT dispatch_invoke(const Interface& interface, IDispatch* self, DISPID id, uint16_t flags,
                        DISPPARAMS* params, VARIANT* result) {
    // A property get may be asked as a method call, as automation allows.
    const Member* member = nullptr;
    if (flags & DISPATCH_PROPERTYPUT) member = find_member(interface, id, Kind::kPut);
    if (member == nullptr && (flags & DISPATCH_METHOD))
        member = find_member(interface, id, Kind::kMethod);
    if (member == nullptr && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
        member = find_member(interface, id, Kind::kGet);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    uint32_t given = params != nullptr ? params->count : 0;
    if (given != member->params.size()) return DISP_E_BADPARAMCOUNT;
    VARIANT ignored;
    comgate_variant_init(&ignored);
    HRESULT hr = member->invoke(self, given > 0 ? params->args : nullptr,
                                result != nullptr ? result : &ignored);
    if (result == nullptr) comgate_variant_clear(&ignored);
    return hr;
}

HRESULT dispatch_ids_of_names(const Interface& interface, const char16_t** names, uint32_t count,
                              DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = names[i] != nullptr ? utf8_of(names[i]) : std::string();
        const Member* member = nullptr;
        for (Kind kind : {Kind::kMethod, Kind::kGet, Kind::kPut})
            if (member == nullptr) member = find_member(interface, name, kind);
        // Only the member's name has an id here; parameter names are not named.
        ids[i] = member != nullptr && i == 0 ? member->id : -1;
        if (ids[i] == -1) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

}  // namespace comgate
