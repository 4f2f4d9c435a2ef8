// The fan-out edge's parameters are the distribution framework's
// ("DF Multicast Params"): the file comes from "Source URL" to "Target
// File". This host has no fountain server to join, so the edge takes a
// source it can reach as a file (an absolute path or a file:// URL) and
// refuses any other with a clear message. Either way it ends by writing
// the exit file "Exit File" names (a directory there gets the receivers'
// exit file name in it): status 1 when the file arrived, 0 when not.
#include "fanout_edge.h"

#include <sys/stat.h>

#include <cstdio>

#include "keytables.h"
#include "parameter_file.h"

namespace mcprograms {
namespace {

constexpr int32_t kSourceUrl = 114;
constexpr int32_t kTargetFile = 115;
constexpr int32_t kDebugFile = 116;
constexpr int32_t kExitFile = 123;
constexpr const char kFileScheme[] = "file://";

bool is_directory(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::string exit_file_of(ParameterFile& parameters) {
    std::string named = parameters.text(kExitFile);
    if (!named.empty() && is_directory(named)) return named + "/" + MC_EXIT_FILE_NAME;
    return named;
}

// The local path of a source, or empty when it is no file of this host.
std::string local_source(const std::string& url) {
    std::string path = url.rfind(kFileScheme, 0) == 0 ? url.substr(sizeof kFileScheme - 1) : url;
    return !path.empty() && path.front() == '/' ? path : "";
}

// The edge's one line of trace goes to its debug file only, when it has one.
void trace_outcome(ParameterFile& parameters, const std::string& message) {
    std::string file = parameters.text(kDebugFile);
    if (file.empty() || !dbg_set_debug_output_filename(file.c_str())) return;
    new_dbg_str(0, "fanoutedge : %s\n", message.c_str());
    dbg_close_debug_output();
}

// The file's arrival; the message says what happened.
bool receive(ParameterFile& parameters, std::string* message) {
    std::string url = parameters.text(kSourceUrl);
    std::string target = parameters.text(kTargetFile);
    std::string source = local_source(url);
    if (target.empty()) {
        *message = "no target file in the parameters";
    } else if (source.empty()) {
        *message = "source <" + url + "> is not a file this host can reach";
    } else if (!gf_copy_plain_file(source.c_str(), target.c_str())) {
        *message = "failed to copy <" + source + "> to <" + target + ">: " + error_text();
    } else {
        *message = "file <" + target + "> received";
        return true;
    }
    return false;
}

}  // namespace

int run_fanout_edge(const std::string& parameter_file) {
    if (!err_init()) return 2;
    ParameterFile parameters;
    if (!parameters.read(parameter_file, {{GetMCDFTable(), GetMCDFNum()}})) {
        std::fprintf(stderr, "fanoutedge: cannot read the parameter file <%s>: %s\n",
                     parameter_file.c_str(), error_text().c_str());
        return 2;
    }
    std::string exit_file = exit_file_of(parameters);
    if (exit_file.empty()) {
        std::fprintf(stderr, "fanoutedge: no exit file in <%s>\n", parameter_file.c_str());
        return 2;
    }
    std::string message;
    bool received = receive(parameters, &message);
    trace_outcome(parameters, message);
    if (!write_exit_file(exit_file, received ? 1 : 0, message)) {
        std::perror(("fanoutedge: cannot write the exit file <" + exit_file + ">").c_str());
        return 2;
    }
    return received ? 0 : 1;
}

}  // namespace mcprograms
