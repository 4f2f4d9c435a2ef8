// qmtcli [command words ...]: runs one qmt command line (the words, or
// standard input without words) and exits with its status. qmtcli help
// (or --help, -h) prints the command language's usage.
#include "qmtcli.h"

int main(int argc, char** argv) {
    return qmtcli::run(qmtcli::command_line(argc, argv, stdin));
}
