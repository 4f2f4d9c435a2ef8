// The lists of configuration objects the job and distribution windows keep
// (edges, pre-distribution downloads): found by name without case, copied
// deep, emptied and deleted.
#pragma once

#include <new>

#include "baselib/errors.h"
#include "jobdef/conf_handle_object.h"

// The object of that name, compared without case, and its place (the
// list's end when none).
ADMINCONSOLE_API CConfHandleObject* FindConfObjByName(CConfObjList& list, const CString& name,
                                                      ConfObjPosition* position = nullptr);
// Deletes the object at the place and takes it out of the list.
ADMINCONSOLE_API void RemoveConfObjAt(CConfObjList& list, CConfHandleObject* object,
                                      ConfObjPosition position);
ADMINCONSOLE_API void ClearConfObjList(CConfObjList& list);
// Empties and deletes the list and clears the pointer.
ADMINCONSOLE_API void DeleteConfObjList(std::unique_ptr<CConfObjList>& list);
// Appends a deep copy of every object of `source` to `target`; FALSE, and
// `target` as it was, when one cannot be copied.
ADMINCONSOLE_API BOOL CopyConfObjList(const CConfObjList& source, CConfObjList& target);

// Replaces `context` by a new object made ready by `init`; FALSE leaves it
// null. When no object can be made, the error goes on the stack under
// `function` and `reportNoMemory` shows it.
template <typename Init, typename Report>
BOOL ReplaceConfContext(CConfHandleObject*& context, const char* function, Init init,
                        Report reportNoMemory) {
    delete context;
    context = new (std::nothrow) CConfHandleObject();
    if (context == nullptr) {
        err_set_error(ERR_GEN_MEMORY, function, __FILE__, __LINE__);
        reportNoMemory();
        return FALSE;
    }
    if (!init(*context)) {
        delete context;
        context = nullptr;
        return FALSE;
    }
    return TRUE;
}
