// mcastreceiver / mcastreceiver2: the receiving side of a file multicast,
// started by the connection server with the parameter file it placed
// ("<working folder>/mc_par.rpl", in double quotes). The file carries the
// generic and the system's own multicast parameters; the receiver keeps the
// files it is told to want, ends at the session's end or after "Server
// Timeout" seconds of silence, and leaves its exit file in the directory
// "Exit File" names. Both generations read the same parameters.
//
// Exit codes: 0 the session was received, 1 it failed (the exit file says
// why), 2 the parameter file could not be read (no exit file can be named).
#include <cstdio>

#include "keytables.h"
#include "parameter_file.h"

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "mcastreceiver";
    std::string name = mcprograms::parameter_file_name(argc, argv);
    if (name.empty()) {
        std::fprintf(stderr, "usage: %s \"<parameter file>\"\n", program);
        return 2;
    }
    if (!err_init()) return 2;
    mcprograms::ParameterFile parameters;
    if (!parameters.read(
            name, {{GetMCGenericTable(), GetMCGenericNum()}, {GetMCVXTable(), GetMCVXNum()}})) {
        std::fprintf(stderr, "%s: cannot read the parameter file <%s>: %s\n", program, name.c_str(),
                     mcprograms::error_text().c_str());
        return 2;
    }
    return mcastreceiver(parameters.get()) ? 0 : 1;
}
