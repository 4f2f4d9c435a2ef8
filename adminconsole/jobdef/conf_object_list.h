// The lists of configuration objects the job and distribution windows keep
// (edges, pre-distribution downloads): found by name without case, copied
// deep, emptied and deleted.
#pragma once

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
