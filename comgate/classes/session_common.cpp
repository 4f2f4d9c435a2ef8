#include "session_common.h"

#include <vector>

#include "jobctl_binding.h"

namespace comgate {

bool read_report_lines(FILE* file, std::string* text) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long size = std::ftell(file);
    if (size < 0) return false;
    std::rewind(file);
    std::string content(static_cast<size_t>(size), '\0');
    if (size > 0 && std::fread(content.data(), 1, content.size(), file) != content.size())
        return false;
    text->clear();
    size_t start = 0;
    while (start <= content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) end = content.size();
        if (end > start) {
            text->append(content, start, end - start);
            text->append("\r\n");
        }
        start = end + 1;
    }
    return true;
}

int fetch_preview(session_handle session, const char* job_id, std::string* text, bool* got) {
    *got = false;
    const JobctlSlots& api = jobctl();
    int size = 0;
    int status = call(api.qmt_get_job_preview_buffer, session, job_id, nullptr, &size);
    if (size <= 0) return status;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    status = call(api.qmt_get_job_preview_buffer, session, job_id, buffer.data(), &size);
    if (status == QMT_API_SUCCESS) {
        if (size < 0 || size >= static_cast<int>(buffer.size()))
            size = static_cast<int>(buffer.size()) - 1;
        text->assign(buffer.data(), static_cast<size_t>(size));
        *got = true;
    }
    return status;
}

int scramble(const char* password, std::string* text, bool* sized, bool* made) {
    *sized = false;
    *made = false;
    const JobctlSlots& api = jobctl();
    int size = 0;
    int status = call(api.qmt_scramble_password, password, nullptr, &size);
    if (status != QMT_API_SUCCESS) return status;
    *sized = true;
    if (size <= 0) return status;
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    status = call(api.qmt_scramble_password, password, buffer.data(), &size);
    if (status != QMT_API_SUCCESS) return status;
    *text = buffer.data();
    *made = true;
    return status;
}

}  // namespace comgate
