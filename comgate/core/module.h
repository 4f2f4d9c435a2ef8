// Module state: the lock count of live objects and server locks, the
// module's own path, and the opaque numbers objects publish as
// private_handle.
#pragma once

#include <string>

#include "comgate.h"
#include "exported.h"

namespace comgate {

void module_lock();
void module_unlock();
long module_lock_count();

// Makes the class a ProgID names in the registry ("Comgate.qmt_api_2"):
// REGDB_E_CLASSNOTREG when it is not registered.
COMGATE_INTERNAL HRESULT create_registered(const std::string& progid, IDispatch** object,
                                           const char** interface);

// The full path of the loaded library (of the program in a static build).
COMGATE_INTERNAL std::string module_path();

// A number that names one object for its life: never 0, never an address.
LONG next_object_number();

}  // namespace comgate
