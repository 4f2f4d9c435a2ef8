// The engine's own way of deleting a list's entries on the satellite
// through the session, until the transfer stage fills the operation.
#pragma once

#include <baselib.h>

namespace jobengine {

int session_delete_list(conf_handle* job, const char* list_name, int move, int post);

}  // namespace jobengine
