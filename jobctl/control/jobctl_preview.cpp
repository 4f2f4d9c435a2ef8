// Previews and confirmations: a job's (or a multicast job's) preview fetched
// into the caller's file or buffer, and the caller's answer sent back from a
// file or a buffer.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

enum { MSG_FIL_OPEN = 0x1709, MSG_FIL_READ = 0x170E, MSG_FIL_WRITE = 0x170F };

bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

bool session_and_job(const char* function, session_handle session, const char* job_id) {
    if (session == nullptr) return params_error(function, "session") != 0;
    if (empty(job_id)) return params_error(function, "job_id") != 0;
    return true;
}

// The preview fetched into a temporary file of the session; its name.
bool fetch(session_handle session, const char* job_id, bool multicast, std::string* file) {
    char name[NODELINK_FILE_NAME_SIZE] = {};
    bool ok = multicast ? nodelink_get_preview_mc_list(session, job_id, name, 1) != 0
                        : nodelink_get_preview_lists(session, job_id, name, nullptr, 1) != 0;
    if (ok) file->assign(name);
    return ok;
}

int get_file(const char* function, session_handle session, const char* job_id, const char* file,
             bool multicast) {
    if (!session_and_job(function, session, job_id)) return 0;
    if (file == nullptr) return params_error(function, "in_user_filename");
    std::string received;
    if (!fetch(session, job_id, multicast, &received)) return 0;
    return gf_rename_plain_file(received.c_str(), file);
}

int get_buffer(const char* function, session_handle session, const char* job_id, char* buffer,
               int* size, bool multicast) {
    if (!session_and_job(function, session, job_id)) return 0;
    if (size == nullptr) return params_error(function, "inout_user_buffer_size");
    std::string received;
    if (!fetch(session, job_id, multicast, &received)) return 0;
    struct stat facts {};
    int ok = 1;
    if (buffer == nullptr) {
        if (stat(received.c_str(), &facts) != 0) {
            err_set_system_error(1);
            err_add_error(MSG_FIL_OPEN, received.c_str());
            ok = 0;
        } else {
            *size = static_cast<int>(facts.st_size);
        }
    } else {
        FILE* file = std::fopen(received.c_str(), "rbe");
        if (file == nullptr) {
            err_set_system_error(1);
            err_add_error(MSG_FIL_OPEN, received.c_str());
            ok = 0;
        } else {
            size_t read = std::fread(buffer, 1, static_cast<size_t>(*size > 0 ? *size : 0), file);
            std::fclose(file);
            if (read == 0) {
                err_set_system_error(1);
                err_add_error(MSG_FIL_READ, received.c_str());
                ok = 0;
            } else {
                *size = static_cast<int>(read);
                if (!multicast) buffer[read] = '\0';
            }
        }
    }
    std::remove(received.c_str());
    return ok;
}

int confirm_file(const char* function, session_handle session, const char* job_id, const char* file,
                 int confirm, bool multicast) {
    if (!session_and_job(function, session, job_id)) return 0;
    if (empty(file)) return params_error(function, "xml_in_filename");
    return multicast ? nodelink_confirm_mc_preview_operation(session, job_id, file, confirm, 1)
                     : nodelink_confirm_operation(session, job_id, file, nullptr, confirm, 1);
}

// The answer written with CR LF line ends, as the controller reads it, into
// a temporary of the caller's own (0600) that goes once it was sent.
int confirm_buffer(const char* function, session_handle session, const char* job_id,
                   const char* buffer, int length, int confirm, bool multicast) {
    if (!session_and_job(function, session, job_id)) return 0;
    if (buffer == nullptr) return params_error(function, "xml_in_buffer");
    char* name = keytables_get_unique_name();
    if (name == nullptr) return 0;
    std::string file = name;
    keytables_free(&name);
    chmod(file.c_str(), 0600);
    FILE* stream = std::fopen(file.c_str(), "we");
    if (stream == nullptr) {
        err_set_system_error(1);
        err_add_error(MSG_FIL_OPEN, file.c_str());
        std::remove(file.c_str());
        return 0;
    }
    std::string text;
    for (int i = 0; i < length; ++i) {
        if (buffer[i] == '\n' && (i == 0 || buffer[i - 1] != '\r')) text += '\r';
        text += buffer[i];
    }
    bool written = length > 0 && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fclose(stream) != 0) written = false;
    int ok = 0;
    if (!written) {
        err_set_system_error(1);
        err_add_error(MSG_FIL_WRITE, file.c_str());
    } else {
        ok = confirm_file(function, session, job_id, file.c_str(), confirm, multicast);
    }
    std::remove(file.c_str());
    return ok;
}

}  // namespace

extern "C" {

int jobctl_get_job_preview_file(session_handle session, const char* job_id, const char* file) {
    return get_file("jobctl_get_job_preview_file", session, job_id, file, false);
}

int jobctl_get_job_preview_buffer(session_handle session, const char* job_id, char* buffer,
                                  int* size) {
    return get_buffer("jobctl_get_job_preview_buffer", session, job_id, buffer, size, false);
}

int jobctl_confirm_job_preview_file(session_handle session, const char* job_id, const char* file,
                                    int confirm) {
    return confirm_file("jobctl_confirm_job_preview_file", session, job_id, file, confirm, false);
}

int jobctl_confirm_job_preview_buffer(session_handle session, const char* job_id,
                                      const char* buffer, int length, int confirm) {
    return confirm_buffer("jobctl_confirm_job_preview_buffer", session, job_id, buffer, length,
                          confirm, false);
}

int jobctl_get_mc_job_preview_file(session_handle session, const char* job_id, const char* file) {
    return get_file("jobctl_get_mc_job_preview_file", session, job_id, file, true);
}

int jobctl_get_mc_job_preview_buffer(session_handle session, const char* job_id, char* buffer,
                                     int* size) {
    return get_buffer("jobctl_get_mc_job_preview_buffer", session, job_id, buffer, size, true);
}

int jobctl_confirm_mc_job_file(session_handle session, const char* job_id, const char* file,
                               int confirm) {
    return confirm_file("jobctl_confirm_mc_job_file", session, job_id, file, confirm, true);
}

int jobctl_confirm_mc_job_buffer(session_handle session, const char* job_id, const char* buffer,
                                 int length, int confirm) {
    return confirm_buffer("jobctl_confirm_mc_job_buffer", session, job_id, buffer, length, confirm,
                          true);
}

int qmt_get_job_preview_file(session_handle session, const char* job_id, const char* file) {
    return api_status(jobctl_get_job_preview_file(session, job_id, file),
                      "qmt_get_job_preview_file");
}

int qmt_get_job_preview_buffer(session_handle session, const char* job_id, char* buffer,
                               int* size) {
    return api_status(jobctl_get_job_preview_buffer(session, job_id, buffer, size),
                      "qmt_get_job_preview_buffer");
}

int qmt_confirm_job_preview_file(session_handle session, const char* job_id, const char* file,
                                 int confirm) {
    return api_status(jobctl_confirm_job_preview_file(session, job_id, file, confirm),
                      "qmt_confirm_job_preview_file");
}

int qmt_confirm_job_preview_buffer(session_handle session, const char* job_id, const char* buffer,
                                   int length, int confirm) {
    return api_status(jobctl_confirm_job_preview_buffer(session, job_id, buffer, length, confirm),
                      "qmt_confirm_job_preview_buffer");
}

}  // extern "C"
