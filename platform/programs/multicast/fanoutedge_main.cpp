// fanoutedge "<parameter file>": see fanout_edge.cpp.
#include <cstdio>

#include "fanout_edge.h"
#include "parameter_file.h"

int main(int argc, char** argv) {
    std::string name = mcprograms::parameter_file_name(argc, argv);
    // No argument, several arguments and an empty pair of quotes all give an empty name and end
    // here.
    if (name.empty()) {
        std::fprintf(stderr, "usage: fanoutedge \"<parameter file>\"\n");
        return 2;
    }
    return mcprograms::run_fanout_edge(name);
}
