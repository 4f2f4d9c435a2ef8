// "distribute": submits a distribution from the command line. The core job
// is made as "__sprd_core_def" makes it: the command's job qualifiers over
// the core definition file given (else over the defaults); an edge whose
// definition differs from the core has an override file "<edge>.cf" (as
// "__sprd_node_override" writes it) in the folder of edge definitions. The files go
// to the controller as a console sends them: the distribution's job.cf
// (its name, source directory and edge list, unicast, over the settings of
// the distribution definition file when one is given: the distribution's
// own file as a console writes it, its success definition, sync points and
// scheduling among them), core.cf and the override files.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "baselib.h"
#include "jobctl_internal.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum {
    MSG_EDLEM = 0x8309,  // "edge(s) list not specified"
    MSG_SJ = 0x8340,     // "error submitting job"
    MSG_SUS = 0x834D,    // "job <%s> successfully submitted"
};

constexpr int32_t kSourceDirectory = 101;
constexpr int32_t kDistributionList = 104;
constexpr int32_t kDistributionType = 107;
constexpr int32_t kDistributionName = 602;
constexpr int kUnicast = 1;

// A folder of its own for the submit's files; the client library removes
// it once the controller has them, this command when the submit failed.
class SubmitFolder {
  public:
    bool make() {
        const char* temp = getenv("TMPDIR");
        std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                              "/qmt_distribute_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            err_set_system_error(1);
            err_add_error(MSG_GEN_ERROPEN, pattern.c_str());
            return false;
        }
        path_ = name.data();
        return true;
    }
    ~SubmitFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// An edge's name becomes a file name of the submit.
bool is_edge_name(const std::string& edge) {
    return !edge.empty() && edge != "." && edge != ".." && edge.size() <= 250 &&
           edge.find_first_of("/\\") == std::string::npos;
}

std::vector<std::string> edge_list(const char* list) {
    std::vector<std::string> edges;
    if (list == nullptr) return edges;
    cli_init_qual_iterator(list);
    std::string item(std::strlen(list) + 1, '\0');
    while (cli_qual_iterator_next(item.data(), item.size())) edges.emplace_back(item.c_str());
    return edges;
}

struct Distribution {
    std::string name;
    std::string source;
    std::vector<std::string> edges;
    std::string definition;  // the distribution's own settings, when given
};

bool write_distribution_file(const std::string& file, const Distribution& distribution) {
    std::string lines;
    for (const std::string& edge : distribution.edges) lines += (lines.empty() ? "" : "\n") + edge;
    conf_handle* handle = nullptr;
    bool ok =
        conf_allocate_handle(&handle) &&
        conf_set_table(handle, keytables_get_sprd_cf_table(),
                       keytables_get_sprd_cf_keys_number()) &&
        conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile()) &&
        (distribution.definition.empty() ||
         conf_read_file_to_handle(handle, distribution.definition.c_str())) &&
        conf_set_string_field_by_const(handle, kDistributionName, distribution.name.c_str()) &&
        conf_set_string_field_by_const(handle, kSourceDirectory, distribution.source.c_str()) &&
        conf_set_int_field_by_const(handle, kDistributionType, kUnicast) &&
        conf_set_ml_string_field_by_const_as_string(handle, kDistributionList, lines.c_str(),
                                                    nullptr) &&
        conf_write(handle, file.c_str());
    if (handle != nullptr) conf_free_handle(&handle);
    return ok;
}

bool gather_files(session_handle session, const std::string& folder,
                  const Distribution& distribution, const char* core,
                  const char* edge_definitions) {
    std::string core_file = folder + "/core.cf";
    if (!write_distribution_file(folder + "/job.cf", distribution) ||
        (core != nullptr && !gf_copy_plain_file(core, core_file.c_str())) ||
        !create_sprd_core_def_intern(session, core_file.c_str())) {
        return false;
    }
    if (edge_definitions == nullptr) return true;
    for (const std::string& edge : distribution.edges) {
        std::string override_file = std::string(edge_definitions) + "/" + edge + ".cf";
        bool present = gf_file_exist_no_error(override_file.c_str()) == 1;
        err_clear_error_stack();
        if (present &&
            !gf_copy_plain_file(override_file.c_str(), (folder + "/" + edge + ".cf").c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace

int distribute_handler(session_handle given, int) {
    api_trace("distribute()\n");
    const char* name = qualifier_text(QID_DISTRIBUTION_NAME);
    const char* source = qualifier_text(QID_DISTRIBUTION_SOURCE);
    const char* core = qualifier_text(QID_CORE_DEFINITION);
    const char* edge_definitions = qualifier_text(QID_EDGE_DEFINITIONS);
    const char* definition = qualifier_text(QID_DISTRIBUTION_DEFINITION);
    Distribution distribution{name != nullptr ? name : "", source != nullptr ? source : "",
                              edge_list(qualifier_text(QID_EDGES)),
                              definition != nullptr ? definition : ""};
    const std::vector<std::string>& edges = distribution.edges;
    if (edges.empty()) {
        err_add_error(MSG_EDLEM);
        return 0;
    }
    for (const std::string& edge : edges) {
        if (is_edge_name(edge)) continue;
        err_add_error(MSG_GEN_PARAMS, "distribute", ("edge " + edge).c_str());
        return 0;
    }
    SubmitFolder folder;
    CommandSession session(given);
    char job_id[NODELINK_JOB_ID_SIZE] = "";
    if (!folder.make() || !session.open(2) ||
        !gather_files(session.get(), folder.path(), distribution, core, edge_definitions) ||
        !nodelink_sprd_submit(session.get(), folder.path().c_str(), job_id, nullptr)) {
        err_add_error(MSG_SJ);
        return 0;
    }
    err_add_error(MSG_SUS, job_id);
    return 1;
}
