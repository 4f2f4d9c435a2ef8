// The environment the job's pre- and post-commands run with: the job's
// facts as VX_* variables, never a secret.
#include <keytables.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

std::string start_time_text() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

std::string running_as_text() {
    char line[1024] = {};
    if (!build_running_as_report_line(get_controller_user(), get_controller_domain(),
                                      get_controller_demanded_user(),
                                      get_controller_demanded_domain(), line, sizeof line))
        return "";
    std::string text = line;
    for (char& c : text) {
        if (c == '<') c = '[';
        if (c == '>') c = ']';
    }
    return text;
}

bool post_counters(conf_handle* job, std::vector<std::pair<std::string, std::string>>* pairs) {
    int32_t to_transfer = 0, copied = 0, deleted = 0;
    uint64_t bytes_to_transfer = 0, bytes_transferred = 0;
    if (!read_int(job, jcf::kSourceFilesToReplicate, &to_transfer) ||
        !read_int(job, jcf::kTotalTransferedFiles, &copied) ||
        !read_int(job, jcf::kRTAccumulatedDeleted, &deleted)) {
        core_debug_printf("get_environment_vars - error conf_get..line: %d - %s\n", __LINE__,
                          error_text().c_str());
        return false;
    }
    if (!read_big(job, jcf::kTotalBytesTransferred, &bytes_transferred)) {
        core_debug_printf(
            "get_environment_vars - error RPL_ZEPHLANE_TOTAL_BYTES_TRANSFERED conf_get..line: %d - "
            "%s\n",
            __LINE__, error_text().c_str());
        return false;
    }
    if (!read_big(job, jcf::kRTTotalBytesToTransfer, &bytes_to_transfer)) {
        core_debug_printf(
            "get_environment_vars - error RPL_RT_TOTAL_BYTES_TO_TRANSFER conf_get..line: %d - %s\n",
            __LINE__, error_text().c_str());
        return false;
    }
    pairs->emplace_back("VX_FILES_TO_TRANSFER", std::to_string(to_transfer));
    pairs->emplace_back("VX_FILES_COPIED", std::to_string(copied));
    pairs->emplace_back("VX_FILES_DELETED", std::to_string(deleted));
    pairs->emplace_back("VX_BYTES_TO_TRANSFER", std::to_string(bytes_to_transfer));
    pairs->emplace_back("VX_BYTES_TRANSFERRED", std::to_string(bytes_transferred));
    return true;
}

bool build(conf_handle* job, bool post, std::vector<std::pair<std::string, std::string>>* pairs) {
    bool distribution = false, upload = true;
    std::string distribution_id, name, description, unique_id, source, target;
    if (!read_bool(job, jcf::kSprdBreak, &distribution) ||
        !read_text(job, jcf::kSprdId, &distribution_id) ||
        !read_text(job, jcf::kReplicationName, &name) ||
        !read_text(job, jcf::kReplicationDescription, &description) ||
        !read_bool(job, jcf::kIsUpload, &upload) || !read_text(job, jcf::kUniqueId, &unique_id) ||
        !read_text(job, jcf::kSourceDir, &source) || !read_text(job, jcf::kTargetDir, &target))
        return false;
    if (distribution) pairs->emplace_back("VX_DISTRIBUTION_JOB_ID", distribution_id);
    if (post && !post_counters(job, pairs)) return false;
    pairs->emplace_back("VX_JOB_NAME", name);
    pairs->emplace_back("VX_JOB_DESCRIPTION", description);
    pairs->emplace_back("VX_JOB_TYPE", upload ? "upload" : "download");
    pairs->emplace_back("VX_JOB_ID", unique_id);
    pairs->emplace_back("VX_SOURCE_DIR", source);
    pairs->emplace_back("VX_TARGET_DIR", target);
    pairs->emplace_back("VX_START_TIME", start_time_text());
    pairs->emplace_back("VX_RUNNING_AS", running_as_text());
    return true;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int get_environment_vars(conf_handle* job, api_env_var** variables, int* count, int post) {
    if (!variables || !count) {
        err_set_error(ERR_GEN_PARAMS, "get_environment_vars", variables ? "count" : "variables");
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!jobengine::build(job, post != 0, &pairs)) return 0;
    // One block: the pairs, an empty pair, then the texts.
    size_t text_size = 0;
    for (const auto& [name, value] : pairs) text_size += name.size() + value.size() + 2;
    size_t table_size = (pairs.size() + 1) * sizeof(api_env_var);
    char* block = static_cast<char*>(calloc(1, table_size + text_size));
    if (!block) {
        err_set_error(ERR_GEN_MEMORY, "get_environment_vars", "stages/command_env", __LINE__);
        return 0;
    }
    auto* table = reinterpret_cast<api_env_var*>(block);
    char* text = block + table_size;
    for (size_t i = 0; i < pairs.size(); ++i) {
        memcpy(text, pairs[i].first.c_str(), pairs[i].first.size() + 1);
        table[i].name = text;
        text += pairs[i].first.size() + 1;
        memcpy(text, pairs[i].second.c_str(), pairs[i].second.size() + 1);
        table[i].value = text;
        text += pairs[i].second.size() + 1;
    }
    *variables = table;
    *count = static_cast<int>(pairs.size());
    return 1;
}

void free_env_vars_list(api_env_var** variables, int) {
    if (!variables) return;
    free(*variables);
    *variables = nullptr;
}

}  // extern "C"
