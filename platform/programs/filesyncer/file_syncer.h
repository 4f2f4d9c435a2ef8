// The file-sync program: serves the session of a file-sync client whose
// connection the connection server handed over.
#pragma once

namespace filesyncer {

// Serves the connection VX_SESSION_DESCRIPTOR names; the process's exit code.
int run(int argc, char** argv);

}  // namespace filesyncer
