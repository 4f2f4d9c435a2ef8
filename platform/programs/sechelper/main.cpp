// unixsechelper / aclhelper: "-export <list>" or "-import <file>". The log
// goes to standard output, which the caller keeps as the run's log file.
#include <iostream>
#include <string>

#include "security_helper.h"

int main(int argc, char** argv) {
    std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "-export") return sechelper::export_security(argv[2], std::cout);
    if (mode == "-import") return sechelper::import_security(argv[2], std::cout);
    std::cout << "usage: " << (argc > 0 ? argv[0] : "unixsechelper")
              << " -export <list> | -import <file>\nstatus=ERROR\nbad command line\nEND"
              << std::endl;
    return 2;
}
