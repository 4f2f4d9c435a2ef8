// A stand-in for the script host, for tests only (never installed): it does
// what each test case asks through its environment.
//
// - VX_TEST_CSCRIPT_RECORD: a file that gets the arguments, one a line,
//   then "--" and the parameter file ("/params:<file>") as it was given.
// - VX_TEST_CSCRIPT_RESULT: the text written into the result file (named by
//   "/resfn:<file>" or by the parameter file's "...ResFn=<file>" line);
//   unset, no result file is written.
// - VX_TEST_CSCRIPT_OUTPUT: the text written to standard output.
// - VX_TEST_CSCRIPT_EXIT: the exit status (default 0).
// "/browsefn:<file>" gets a small XML document. Without arguments the
// program only exits with VX_TEST_CSCRIPT_BARE_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string after(const char* argument, const char* prefix) {
    size_t length = std::strlen(prefix);
    return std::strncmp(argument, prefix, length) == 0 ? std::string(argument + length) : "";
}

// The value of the parameter file's line whose name ends in "ResFn".
std::string result_file_in(const std::string& params) {
    std::istringstream lines(params);
    std::string line;
    while (std::getline(lines, line)) {
        size_t equals = line.find('=');
        if (equals >= 5 && line.compare(equals - 5, 5, "ResFn") == 0)
            return line.substr(equals + 1);
    }
    return "";
}

int status_from(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return status_from("VX_TEST_CSCRIPT_BARE_EXIT");
    std::string record, params, result, browse;
    for (int i = 1; i < argc; ++i) {
        record += std::string(argv[i]) + "\n";
        if (std::string file = after(argv[i], "/params:"); !file.empty()) params = read_file(file);
        if (std::string file = after(argv[i], "/resfn:"); !file.empty()) result = file;
        if (std::string file = after(argv[i], "/browsefn:"); !file.empty()) browse = file;
    }
    if (result.empty()) result = result_file_in(params);
    if (const char* path = std::getenv("VX_TEST_CSCRIPT_RECORD"))
        write_file(path, record + "--\n" + params);
    if (!browse.empty()) write_file(browse, "<metabase/>\n");
    if (const char* text = std::getenv("VX_TEST_CSCRIPT_RESULT");
        text != nullptr && !result.empty())
        write_file(result, text);
    if (const char* text = std::getenv("VX_TEST_CSCRIPT_OUTPUT")) std::fputs(text, stdout);
    return status_from("VX_TEST_CSCRIPT_EXIT");
}
