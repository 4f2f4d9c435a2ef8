// Writes the Python stub (comgate.pyi) of the automation classes from the
// member table, so that the stub names exactly what the module binds.
#include <fstream>
#include <iostream>

#include "stub.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: comgate-stubgen <file.pyi>\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << comgate::python_stub();
    out.close();
    if (!out) {
        std::cerr << "comgate-stubgen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
