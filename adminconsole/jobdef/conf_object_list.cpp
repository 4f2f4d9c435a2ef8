#include "jobdef/conf_object_list.h"

#include <algorithm>

CConfHandleObject* FindConfObjByName(CConfObjList& list, const CString& name,
                                     ConfObjPosition* position) {
    auto found = std::find_if(list.begin(), list.end(), [&name](const auto& object) {
        return object->m_name.CmpNoCase(name) == 0;
    });
    if (position != nullptr) *position = found;
    return found != list.end() ? found->get() : nullptr;
}

void RemoveConfObjAt(CConfObjList& list, CConfHandleObject* object, ConfObjPosition position) {
    // A place that does not hold the object is not trusted: the object is
    // looked for instead, so another entry is never deleted.
    if (position == list.end() || position->get() != object) {
        position = std::find_if(list.begin(), list.end(),
                                [object](const auto& entry) { return entry.get() == object; });
    }
    if (position != list.end()) list.erase(position);
}

void ClearConfObjList(CConfObjList& list) {
    list.clear();
}

void DeleteConfObjList(std::unique_ptr<CConfObjList>& list) {
    list.reset();
}

BOOL CopyConfObjList(const CConfObjList& source, CConfObjList& target) {
    CConfObjList copies;
    for (const auto& object : source) {
        auto copy = std::make_unique<CConfHandleObject>();
        if (!copy->CopyObject(*object)) return FALSE;
        copies.push_back(std::move(copy));
    }
    target.splice(target.end(), copies);
    return TRUE;
}
