// A job's fields as one text (configuration text or XML, all fields or the
// chosen ones) and a whole job list as one XML document, into memory the
// handle or the list keeps, or into a caller's stream.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_jobs.h"

namespace {

constexpr int MSG_QMT_WRTXML = 0x832B;
constexpr const char* kModule = "jobctl_show";
constexpr const char* kListRoot = "Jobs_List_Root";
constexpr const char* kJobRoot = "JOB";
constexpr const char* kDefaultRoot = "Configuration_XML_Root";

int memory(const char* function, int line) {
    err_set_error(MSG_GEN_MEMORY, function, kModule, line);
    return 0;
}

int write_failed() {
    err_add_error(MSG_QMT_WRTXML);
    return 0;
}

// The stream refused a block: the system's reason, then the file message.
int stream_failed() {
    err_set_system_error(errno);
    err_add_error(CONF_ERR_FILE_WRITE);
    return 0;
}

// The wanted fields of one side copied into `to` through the side's table.
bool copy_wanted(conf_handle* from, conf_handle* to, const key_table& side,
                 const std::vector<int32_t>& constants) {
    if (constants.empty()) return true;
    return conf_copy_handle_consts_table_by_conversion_table(
               from, to, side.rows, side.count, nullptr, 0, constants.data(),
               static_cast<int>(constants.size()), 1) != 0;
}

// Only the wanted fields, rendered in the handle's current form.
bool render_wanted(job_info* job, const int* wanted, int count) {
    std::vector<int32_t> sched;
    std::vector<int32_t> fields;
    for (int i = 0; i < count && wanted[i] != 0; ++i)
        (wanted[i] < 1000 ? sched : fields).push_back(wanted[i]);
    conf_handle* chosen = nullptr;
    int xml = 0;
    bool ok = conf_allocate_handle(&chosen) && conf_is_write_to_XML(job->api_converted_cf, &xml) &&
              conf_set_use_write_to_XML(chosen, xml) &&
              copy_wanted(job->api_converted_cf, chosen, job->api_sched_table, sched) &&
              copy_wanted(job->api_converted_cf, chosen, job->api_job_table, fields) &&
              conf_write_buffer(chosen, &job->details_buffer, &job->details_length);
    conf_free_handle(&chosen);
    return ok;
}

// The list's own buffer, grown by 30 per cent over the need.
bool reserve(job_list* list, size_t need) {
    if (list->xml_buffer != nullptr && list->xml_buffer_size >= need) return true;
    size_t size = need * 130 / 100;
    auto* grown = static_cast<char*>(std::realloc(list->xml_buffer, size));
    if (grown == nullptr) return false;
    list->xml_buffer = grown;
    list->xml_buffer_size = static_cast<uint32_t>(size);
    return true;
}

// Where the list's document goes: the caller's stream or the list's buffer.
class ListOutput {
  public:
    ListOutput(job_list* list, FILE* stream) : list_(list), stream_(stream) {}
    bool append(const char* text, size_t length, size_t expected_total) {
        if (stream_ != nullptr) {
            if (length > 0 && std::fwrite(text, length, 1, stream_) != 1) return stream_failed();
            return std::fflush(stream_) == 0 || stream_failed();
        }
        if (!reserve(list_, std::max(expected_total, used_ + length + 1)))
            return memory("write_jobs_list_to_XML", __LINE__);
        std::memcpy(list_->xml_buffer + used_, text, length);
        used_ += length;
        return true;
    }
    size_t used() const { return used_; }

  private:
    job_list* list_;
    FILE* stream_;
    size_t used_ = 0;
};

// One job of a list as a "JOB" element without the XML declaration; the
// handle's own settings are put back afterwards, so a later writing of the
// job alone is a whole document again.
bool job_element(job_info* job, char** text, int* length) {
    bool ok = conf_set_write_XML_header(job->api_converted_cf, 0) &&
              conf_set_XML_root(job->api_converted_cf, kJobRoot) &&
              jobctl_get_job_info_to_XML_buffer(job, text, length, nullptr, 0);
    conf_set_write_XML_header(job->api_converted_cf, 1);
    conf_set_XML_root(job->api_converted_cf, kDefaultRoot);
    return ok;
}

std::string open_tag(const char* name) {
    return std::string("<") + name + ">\n";
}

std::string close_tag(const char* name) {
    return std::string("</") + name + ">\n";
}

}  // namespace

int write_jobs_list_to_XML(job_list* list, int to_stream, FILE* stream, char** text, int* length) {
    static const char* const kFunction = "write_jobs_list_to_XML";
    if (list == nullptr) return params_error(kFunction, "query_context");
    if (to_stream && stream == nullptr) return params_error(kFunction, "user: stream");
    if (!to_stream && text == nullptr) return params_error(kFunction, "query context buffer");
    if (!to_stream && length == nullptr)
        return params_error(kFunction, "query context buffer size");
    if (list->number_of_jobs <= 0) return 1;
    // The document always covers the whole list, wherever a walk stood.
    if (list->context != nullptr && !jobctl_restart_query_context(list)) return 0;
    ListOutput out(list, to_stream ? stream : nullptr);
    const std::string opening = open_tag(kListRoot);
    const std::string closing = close_tag(kListRoot);
    int written = 0;
    for (int k = 0; k < list->number_of_jobs; ++k) {
        job_info* job = nullptr;
        char* id = nullptr;
        int type = 0;
        int at_end = 0;
        if (qmt_get_next_job_info(list, &job, &id, &type, &at_end) != QMT_API_SUCCESS) return 0;
        if (at_end) break;
        if (job == nullptr) return params_error(kFunction, "job_info");
        if (job->api_converted_cf == nullptr) return params_error(kFunction, "job_info: internal");
        char* element = nullptr;
        int size = 0;
        if (!job_element(job, &element, &size)) return 0;
        size_t whole = static_cast<size_t>(list->number_of_jobs) * (static_cast<size_t>(size) + 1) +
                       opening.size() + closing.size();
        if ((written == 0 && !out.append(opening.data(), opening.size(), whole)) ||
            !out.append(element, static_cast<size_t>(size), 0) || !out.append("\n", 1, 0))
            return 0;
        ++written;
    }
    if (written > 0 && !out.append(closing.data(), closing.size(), 0)) return 0;
    if (!to_stream && written > 0) {
        *text = list->xml_buffer;
        *length = static_cast<int>(out.used());
    }
    return 1;
}

extern "C" {

int jobctl_write_job_details(job_info* job, char** text, int* length, const int* wanted,
                             int count) {
    static const char* const kFunction = "jobctl_write_job_details";
    if (job == nullptr) return params_error(kFunction, "job_info");
    if (job->api_converted_cf == nullptr) return params_error(kFunction, "job_info: internal");
    if (text == nullptr) return params_error(kFunction, "buffer");
    if (length == nullptr) return params_error(kFunction, "buffer size");
    conf_free_buffer(&job->details_buffer);
    job->details_length = 0;
    if (wanted == nullptr || count < 1) {
        if (!conf_write_buffer(job->api_converted_cf, &job->details_buffer, &job->details_length))
            return 0;
    } else if (!render_wanted(job, wanted, count)) {
        return write_failed();
    }
    *text = job->details_buffer;
    *length = job->details_length;
    return 1;
}

int jobctl_get_job_info_to_XML_buffer(job_info* job, char** text, int* length, const int* wanted,
                                      int count) {
    static const char* const kFunction = "jobctl_get_job_info_to_XML_buffer";
    if (job == nullptr) return params_error(kFunction, "job_info");
    if (job->api_converted_cf == nullptr) return params_error(kFunction, "job_info: internal");
    int xml = 0;
    conf_is_write_to_XML(job->api_converted_cf, &xml);
    bool ok = conf_set_use_write_to_XML(job->api_converted_cf, 1) &&
              jobctl_write_job_details(job, text, length, wanted, count);
    conf_set_use_write_to_XML(job->api_converted_cf, xml);
    return ok ? 1 : write_failed();
}

int jobctl_write_job_info_to_XML_user_stream(job_info* job, FILE* stream, const int* wanted,
                                             int count) {
    static const char* const kFunction = "jobctl_write_job_info_to_XML_user_stream";
    if (job == nullptr) return params_error(kFunction, "job_info");
    if (stream == nullptr) return params_error(kFunction, "user: stream");
    char* text = nullptr;
    int length = 0;
    if (!jobctl_get_job_info_to_XML_buffer(job, &text, &length, wanted, count)) return 0;
    if (length > 0 && std::fwrite(text, static_cast<size_t>(length), 1, stream) != 1)
        return stream_failed();
    std::fflush(stream);
    return 1;
}

int jobctl_write_jobs_list_to_XML_user_stream(job_list* list, FILE* stream) {
    if (list == nullptr) return params_error("jobctl_write_jobs_list_to_XML", "query_context");
    if (stream == nullptr) return params_error("jobctl_write_jobs_list_to_XML", "user: stream");
    return write_jobs_list_to_XML(list, 1, stream, nullptr, nullptr);
}

int jobctl_get_jobs_list_to_XML_buffer(job_list* list, char** text, int* length) {
    static const char* const kFunction = "jobctl_get_jobs_list_to_XML_buffer";
    if (list == nullptr) return params_error(kFunction, "query_context");
    if (text == nullptr) return params_error(kFunction, "user: buffer");
    if (length == nullptr) return params_error(kFunction, "user: buffer size");
    return write_jobs_list_to_XML(list, 0, nullptr, text, length);
}

int qmt_get_job_info_to_XML_buffer(job_info* job, char** text, int* length, const int* wanted,
                                   int count) {
    return api_status(jobctl_get_job_info_to_XML_buffer(job, text, length, wanted, count),
                      "qmt_get_job_info_to_XML_buffer");
}

int qmt_write_job_info_to_XML_user_stream(job_info* job, FILE* stream, const int* wanted,
                                          int count) {
    return api_status(jobctl_write_job_info_to_XML_user_stream(job, stream, wanted, count),
                      "qmt_write_job_info_to_XML_user_stream");
}

int qmt_write_jobs_list_to_XML_user_stream(job_list* list, FILE* stream) {
    return api_status(jobctl_write_jobs_list_to_XML_user_stream(list, stream),
                      "qmt_write_jobs_list_to_XML_user_stream");
}

int qmt_get_jobs_list_to_XML_buffer(job_list* list, char** text, int* length) {
    return api_status(jobctl_get_jobs_list_to_XML_buffer(list, text, length),
                      "qmt_get_jobs_list_to_XML_buffer");
}

}  // extern "C"
