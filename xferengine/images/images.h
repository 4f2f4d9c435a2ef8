// What the four images share: the start of an image run on its handle.
#pragma once

#include <string>

#include "baselib/general_api.h"
#include "core/error_h.h"

namespace zl {

// Starts the error handler for an image run on the handle, with the exit
// routine that ends it, and pushes the exit event.
void zl_begin_image(GAhandle handle, int image, ExitRoutine routine);
// The engine's facility reads "ZLANE" in the thread's texts.
void zl_name_facility();
// The full name of the engine library (what "zephlaneshr" names).
std::string zl_library_path();
// Batch submission of the current command (the transfer command with
// `batch`); ends the run.
[[noreturn]] void zl_batch_submit();
// zlaned -configure: keeps the daemon's SSL settings; the exit code.
int zlaned_configure_main(int argc, char** argv);

}  // namespace zl
