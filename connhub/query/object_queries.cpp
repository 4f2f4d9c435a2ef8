// Queries that read stored objects, containers and jobs: the object list,
// an object, a container's files, a job's full details, the satellite's job
// directories, a job's directory and its report files. Every file is read
// as the connected user, but the files of root's internal jobs, which an
// administrator may see, are read as the service.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "plantables.h"
#include "query/executive_summary.h"
#include "query/job_credentials.h"
#include "query/job_folder_access.h"
#include "query/job_cache.h"
#include "query/job_states.h"
#include "query/query.h"
#include "sessions/sessions.h"
#include "set/objects.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

// These values travel in the messages, so a changed number breaks consoles that know the old one.
// API_END_OF_STRUCT closes each group of fields that repeats, such as one listed object or one
// container file.
enum ObjectCode : int16_t {
    API_REQUEST_UNIQUE_ID = 65,
    API_REQUEST_OBJECT_TYPE = 81,
    API_REQUEST_OBJECT_NAME = 82,
    API_REQUEST_QUERY_LEVEL = 90,
    API_REQUEST_REPORT_KIND = 109,
    API_ANSWER_JOB_DETAILS = 221,
    API_ANSWER_JOB_DETAILS_BUFFER = 222,
    API_ANSWER_REPORT = 225,
    API_ANSWER_RETRIEVE_OBJECT = 230,
    API_ANSWER_RETRIEVE_CONTAINER = 231,
    API_ANSWER_OBJECT_LIST = 232,
    API_ANSWER_JOB_DIRNAME = 236,
    API_ANSWER_REMOTE_JOB_DIRS = 237,
    API_ANSWER_OBJECT_JOBS_NUM = 259,
    API_ANSWER_OBJECT_DATA = 260,
    API_ANSWER_OBJECT_TYPE = 262,
    API_ANSWER_OBJECT_NAME = 263,
    API_ANSWER_OBJECT_DESCRIPTION = 264,
    API_ANSWER_CONTAINER_FILE = 265,
    API_ANSWER_CONTAINER_FILE_NAME = 266,
    API_ANSWER_CONTAINER_FILE_CONTENTS = 267,
    API_ANSWER_JOB_DIR = 280,
    API_END_OF_STRUCT = 10,
};

// Consoles below these versions get converted data. A console at 2020 gets the daily conversion
// but not the filter one; one at 2010 gets both.
constexpr int kFilterClients = 2015;
constexpr int kDailyClients = 2027;
constexpr int kFolderTries = 1000;
// Tested as "any of these bits", so one match makes an entry a container.
constexpr int32_t kContainerBits = 0x88;
constexpr int32_t kJ5TemplateBits = 0x1100000;
constexpr int32_t kApplicationTypeKey = 10708;
constexpr int kNotReplication = 26114;
constexpr int kFileNameError = 31749;
constexpr int kOpenConfError = 33282;

// Writes the query family code and then the kind of answer. Handlers call it before they put their
// own fields, since clients read the family code first.
bool start_query_answer(cvm_message* answer, int16_t kind) {
    return start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, kind);
}

// ---- conversions for older consoles ------------------------------------------

bool server_filter_conversion(const thread_data& state, conf_handle* handle) {
    if (client_version(state) >= kFilterClients) return true;
    int gentle = 0;
    char** rewritten = nullptr;
    if (!convert_new_to_old_filter(handle, &gentle, &rewritten)) return false;
    // The conversion has already changed the handle; the returned lines serve the log alone, and
    // with gentle at 0 nothing is logged. The list is freed either way.
    for (char** line = rewritten; gentle != 0 && line != nullptr && *line != nullptr; ++line) {
        dbg_str("include specification rewritten for an old console: %s\n", *line);
    }
    ml_free(rewritten);
    return true;
}

// A console that is new enough short-circuits to true and the handle stays as it was, so false
// always means that the conversion itself failed.
bool server_daily_conversion(const thread_data& state, conf_handle* handle) {
    return client_version(state) >= kDailyClients || convert_daily_new_to_old(handle);
}

// A handle that knows both the scheduler file's and the job file's keys.
bool job_and_scheduler_handle(support::ConfFile* file) {
    return file->create(get_plantables_file_table(), get_Num_PlantablesFile()) &&
           conf_set_table(file->handle(), keytables_get_job_cf_table(),
                          keytables_get_job_cf_keys_number());
}

// Copies by length rather than up to a zero byte, and frees the library's buffer once the copy is
// made. The text is left untouched when writing fails.
bool render(conf_handle* handle, std::string* text) {
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &rendered, &length)) return false;
    text->assign(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    return true;
}

// ---- the object list ------------------------------------------------------------

// The folder the object list reads for a kind: the first of its bits in
// the list's order.
bool list_folder(const thread_data& state, int32_t kind, ObjectPlace* place) {
    // When a kind has several bits, the earliest in this list decides the folder, whatever their
    // numeric order. A kind with none of them is refused as an unknown object kind.
    for (int32_t bit : {kUserTemplate, kCommonTemplate, kUserContainer, kCommonContainer,
                        kJ5UserTemplate, kJ5CommonTemplate}) {
        if ((kind & bit) != 0) return get_named_objects_dir(state, bit, place);
    }
    err_add_error(QMTSVR_OBJKND, static_cast<int>(kind));
    return false;
}

std::string without_cf(const std::string& name) {
    constexpr size_t kSuffix = 3;  // ".cf"
    // The name must be longer than the suffix, so "daily.cf" becomes "daily" while a file named
    // just ".cf" keeps its name and is not listed with an empty one.
    if (name.size() > kSuffix && name.compare(name.size() - kSuffix, kSuffix, ".cf") == 0)
        return name.substr(0, name.size() - kSuffix);
    return name;
}

// A container's description and number of jobs, from <dir>/<name>.mcf.
bool read_container_facts(const std::string& directory, const std::string& name,
                          std::string* description, int32_t* jobs) {
    const cf_key_def* table = GetContainerTable();
    int rows = GetContainerTableNum();
    int32_t description_key = -1;
    int32_t files_key = -1;
    // The numeric keys are looked up by their names in the container table, so this code holds no
    // copy of the numbers. A name must match the table's spelling exactly.
    for (int i = 0; i < rows; ++i) {
        std::string key = table[i].key_name;
        if (key == "Container description") description_key = table[i].constant;
        if (key == "Job files") files_key = table[i].constant;
    }
    support::ConfFile file;
    std::vector<std::string> lines;
    // The job count is the number of lines under "Job files", so three lines give 3. The count is
    // set only after all reads succeed, but the description may already be filled when false is
    // returned.
    if (!file.read(directory + "/" + name + ".mcf", table, rows) ||
        !file.get_string(description_key, description) || !file.get_lines(files_key, &lines)) {
        return false;
    }
    *jobs = static_cast<int32_t>(lines.size());
    return true;
}

// One entry of the object list; an unreadable container is left out whole.
bool put_listed_object(cvm_message* answer, int32_t kind, const std::string& folder,
                       const std::string& base, bool is_directory) {
    int32_t shown = kind;
    std::string name = base;
    if ((kind & kJ5TemplateBits) != 0) {
        // Each entry of a J5 template folder with its own kind.
        if (!is_directory) {
            // With kind 0x1000000, a file "daily.cf" is listed as kCommonTemplate named "daily",
            // while a directory in the same folder keeps the kind 0x1000000 and its full name.
            shown = (kind & 0x1000000) != 0 ? kCommonTemplate : kUserTemplate;
            name = without_cf(base);
        }
    } else if ((kind & kContainerBits) == 0) {
        // A container's name is left whole, because the same name is needed below to find its .mcf
        // file: container "week" is read from <folder>/week/week.mcf.
        name = without_cf(base);
    }
    bool container = (shown & kContainerBits) != 0;
    std::string description;
    int32_t jobs = 0;
    // The facts are read before the first field is put, so a container that is passed over leaves
    // no half entry in the answer. Returning true lets the list go on with the next object.
    if (container && !read_container_facts(folder + "/" + base, base, &description, &jobs)) {
        err_clear_error_stack();
        return true;
    }
    return put_int(answer, API_ANSWER_OBJECT_TYPE, shown) &&
           put_string(answer, API_ANSWER_OBJECT_NAME, name) &&
           (!container || (put_string(answer, API_ANSWER_OBJECT_DESCRIPTION, description) &&
                           put_int(answer, API_ANSWER_OBJECT_JOBS_NUM, jobs))) &&
           put_code(answer, API_END_OF_STRUCT);
}

// Makes sure that the folder to be listed exists, creating it when needed. The directory test
// comes first in each round, so a folder that appears between two tries, made by another process
// for instance, counts as success.
bool make_list_folder(const thread_data& state, const ObjectPlace& place) {
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        if (gf_is_dir(place.folder.c_str()) == 1) {
            // Drops the errors that earlier failed rounds may have left, since the folder is there
            // now.
            err_clear_error_stack();
            return true;
        }
        if (make_object_folder(state, place)) return true;
        // Trying again makes sense only while the directory above the root exists: for a root
        // "/a/b" that is "/a". Without it the loop ends at once instead of going through all its
        // rounds.
        if (gf_is_dir(place.root.substr(0, place.root.rfind('/')).c_str()) != 1) break;
    }
    return false;
}

// ---- job details ------------------------------------------------------------------

bool job_dir_of(thread_data* state, const std::string& job_id, std::string* directory) {
    // Besides finding the folder, this readies state->sa. Handlers below use state->sa directly
    // afterwards, so their call to this function has to stay ahead of the other scheduler calls.
    char text[4096] = {};
    if (!ensure_sa_handle(state) || !sa_get_job_dir(state->sa, job_id.c_str(), text, sizeof text)) {
        return false;
    }
    *directory = text;
    return true;
}

// Shared by several requests: a handler passes null for a field that its request does not have,
// and that code is then reported as unknown. A field that does not arrive leaves the caller's
// starting value, such as a level of -1.
bool read_unique_id(cvm_message* request, std::string* job_id, int32_t* level,
                    std::string* report_kind) {
    return read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_UNIQUE_ID)
            return read_string(request, job_id) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_QUERY_LEVEL && level != nullptr)
            return read_int(request, level) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_REPORT_KIND && report_kind != nullptr)
            return read_string_exact(request, report_kind) ? Field::kRead : Field::kFailed;
        return Field::kUnknown;
    });
}

// Type and name are written only when their codes arrive, so the callers' starting values of -1
// and an empty name stand for fields that were not sent.
bool read_object_request(cvm_message* request, int32_t* type, std::string* name) {
    return read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_OBJECT_TYPE)
            return read_int(request, type) ? Field::kRead : Field::kFailed;
        if (code == API_REQUEST_OBJECT_NAME)
            return read_string_exact(request, name) ? Field::kRead : Field::kFailed;
        return Field::kUnknown;
    });
}

bool job_file_details(thread_data* state, const std::string& job_id, const std::string& job_dir,
                      int32_t type, int32_t level, JobFileAnswer* file) {
    // A stamp no file has: the reader always reads the file.
    constexpr int32_t kAlwaysChanged = -1;
    // Types 512 and 1024 go through the rollback reader, which takes no level. The others use the
    // replication reader, which refuses a level other than 0, 1 or 2.
    int read =
        type == 512 || type == 1024
            ? vx_get_rollback_details(state, job_dir, false, kAlwaysChanged, job_id, "job.cf", file)
            : vx_get_app_details(state, job_dir, level, false, kAlwaysChanged, job_id, "job.cf",
                                 file);
    // The readers also return nonzero for a file that is gone, so the status has to be tested
    // besides the return value. An empty buffer counts as a failure too.
    return read != 0 && file->status != kFileDeleted && !file->buffer.empty();
}

// Replaces the scheduler's mask by the console's state in the same field, so it must run once per
// handle. Mask 0x004 becomes 2 (running); a second call would take that 2 for mask 0x002 and store
// 7 (scheduled).
bool client_job_state(conf_handle* handle, const std::string& job_dir) {
    int32_t mask = 0;
    if (!conf_get_int_field(handle, "Job State", "State", &mask)) return false;
    int32_t state = 0;
    conv_cv_mask_state_to_vx_state(job_dir, mask, &state);
    return conf_set_int_field(handle, "Job State", "State", state) != 0;
}

// ---- reports ------------------------------------------------------------------------

bool build_report_answer(thread_data* state, const std::string& job_id, const std::string& kind,
                         cvm_message* answer) {
    std::string job_dir;
    if (!job_dir_of(state, job_id, &job_dir)) return false;
    std::string report = job_dir + "/" + kind;
    // A missing report leaves two errors, one with the full path and one with the kind that the
    // console asked for; what the test itself left on the stack is cleared first.
    if (gf_file_exist_no_error(report.c_str()) != 1) {
        err_clear_error_stack();
        err_add_error(QMTSVR_SCONEX, "report", report.c_str());
        err_add_error(kFileNameError, kind.c_str());
        return false;
    }
    // Opened only to learn whether the file can be read, and closed at once. The answer is given
    // the path, so an unreadable file gets its own error here, before any field is written.
    FILE* readable = gf_noninheritfopen(report.c_str(), "r");
    if (readable == nullptr) {
        err_add_system_error(0);
        err_add_error(kOpenConfError, report.c_str());
        return false;
    }
    gf_fclose(readable);
    // After the query family code, as every query answer: clients read 201 before 225.
    return start_ok_answer(answer, API_ANSWER_QUERY) &&
           cvm_set_att(answer, API_ANSWER_REPORT, report.c_str(), 0);
}

}  // namespace

int handle_object_list_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string*) {
    int32_t kind = -1;
    std::string ignored;
    if (!read_object_request(request, &kind, &ignored)) return 0;
    ObjectPlace place;
    // The folder is created when it is missing, so a kind for which nothing was stored yet gives
    // an empty list and not an error.
    if (!list_folder(*state, kind, &place) || !make_list_folder(*state, place)) return 0;
    gf_handle search = GF_NO_HANDLE;
    if (!gf_allocate_handle(&search)) return 0;
    std::string pattern = place.folder + "/*";
    if (!gf_set_file_name(search, pattern.c_str()) || !gf_init_search(search)) {
        // A folder that cannot be searched: served, with an empty answer.
        gf_free_handle(search);
        err_clear_error_stack();
        return 1;
    }
    bool ok = start_query_answer(answer, API_ANSWER_OBJECT_LIST);
    while (ok && gf_next_file(search)) {
        // The search may give a full path; only the part after the last slash is the object's
        // name. A name without a slash stays whole, since npos + 1 is 0.
        const char* found = gf_get_res_file_name(search);
        if (found == nullptr) break;
        std::string full = found;
        std::string base = full.substr(full.rfind('/') + 1);
        if (base == "." || base == "..") continue;
        // An entry whose facts cannot be read is treated as a file, which matters for the J5
        // kinds, where files and directories are listed differently.
        bool directory = gf_get_file_info(search) && gf_is_handle_dir(search) == 1;
        ok = put_listed_object(answer, kind, place.folder, base, directory);
    }
    err_clear_error_stack();
    gf_close_search(search);
    // The search is closed and freed whether or not the list was complete, because the free stands
    // before ok in the condition. A failed free fails the request as well.
    return gf_free_handle(search) && ok ? 1 : 0;
}

int handle_retrieve_object_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                   std::string*) {
    int32_t type = -1;
    std::string name;
    if (!read_object_request(request, &type, &name)) return 0;
    ObjectPlace place;
    if (!build_object_file_name(*state, name, type, &place)) return 0;
    std::string kind = object_kind_name(type);
    if (gf_file_exist_no_error(place.file.c_str()) != 1) {
        err_clear_error_stack();
        err_add_error(QMTSVR_SCONEX, kind.c_str(), name.c_str());
        err_add_error(QMTSVR_OBJNFND, kind.c_str(), name.c_str());
        return 0;
    }
    // The object is read into a handle and written out again, so the console gets rendered text
    // and not the file's own bytes.
    support::ConfFile object;
    std::string text;
    bool ok = job_and_scheduler_handle(&object) &&
              conf_read_file_to_handle(object.handle(), place.file.c_str());
    // Only the two plain template kinds are converted for older consoles. The conversion works on
    // the handle in memory, and the stored file keeps its new form.
    if (ok && (type == kUserTemplate || type == kCommonTemplate)) {
        ok = server_filter_conversion(*state, object.handle()) &&
             server_daily_conversion(*state, object.handle());
    }
    // Rendering comes before the answer is started, so an object that cannot be read, converted or
    // rendered leaves no begun answer behind.
    return ok && render(object.handle(), &text) &&
                   start_query_answer(answer, API_ANSWER_RETRIEVE_OBJECT) &&
                   cvm_set_void(answer, API_ANSWER_OBJECT_DATA, text.data(),
                                static_cast<uint32_t>(text.size()))
               ? 1
               : 0;
}

int handle_retrieve_container_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                      std::string* temp_dir) {
    int32_t type = -1;
    std::string name;
    if (!read_object_request(request, &type, &name)) return 0;
    ObjectPlace place;
    if (!get_container_dir(*state, name, type, &place)) return 0;
    std::string container = place.folder.substr(place.folder.rfind('/') + 1);
    // One error serves both cases below, a container folder that is not there and one without a
    // usable file. It names the container by the last element of its folder.
    auto missing = [&] {
        err_add_error(QMTSVR_INVCON, container.c_str());
        return 0;
    };
    if (gf_is_dir(place.folder.c_str()) != 1) return missing();
    std::vector<std::string> files;
    {
        gf_handle search = GF_NO_HANDLE;
        if (!gf_allocate_handle(&search)) return 0;
        // The pattern has no dot, so it takes in the container's own .mcf file as well as the .cf
        // files of its jobs.
        std::string pattern = place.folder + "/*cf";
        if (gf_set_file_name(search, pattern.c_str()) && gf_init_search(search)) {
            while (gf_next_file(search)) {
                const char* found = gf_get_res_file_name(search);
                if (found == nullptr) break;
                // A link planted in the container is not sent.
                if (gf_get_file_info(search) && gf_is_handle_link(search) != 1 &&
                    gf_is_handle_regular(search) == 1) {
                    files.emplace_back(found);
                }
            }
        }
        gf_close_search(search);
        gf_free_handle(search);
        // Search failures are not reported by themselves: they leave the list empty or shorter,
        // and an empty list becomes the container error just below.
        err_clear_error_stack();
    }
    if (files.empty()) return missing();
    // One comparison covers both conversions, because the filter limit of 2015 lies below 2027: a
    // console that needs the filter conversion needs the daily one too. Newer consoles are sent
    // the stored files directly.
    bool convert = client_version(*state) < kDailyClients;
    std::string copies;
    if (convert) {
        char* made = keytables_create_unique_dir("");
        if (made == nullptr) return 0;
        copies = made;
        // The name is copied before the library's string is freed. The caller gets the directory
        // through temp_dir even when a later file fails, so it knows of the copies in both cases.
        keytables_free(&made);
        *temp_dir = copies;
    }
    bool ok = start_query_answer(answer, API_ANSWER_RETRIEVE_CONTAINER);
    for (size_t i = 0; ok && i < files.size(); ++i) {
        std::string base = files[i].substr(files[i].rfind('/') + 1);
        std::string sent = files[i];
        if (convert) {
            // The conversion reads the copy and writes back over it, so the container's stored
            // file is not altered. Each file gets a handle of its own, and no keys carry over from
            // the file before.
            sent = copies + "/" + base;
            support::ConfFile copy;
            ok = gf_copy_plain_file(files[i].c_str(), sent.c_str()) &&
                 job_and_scheduler_handle(&copy) &&
                 conf_read_file_to_handle(copy.handle(), sent.c_str()) &&
                 server_filter_conversion(*state, copy.handle()) &&
                 server_daily_conversion(*state, copy.handle()) &&
                 conf_write(copy.handle(), sent.c_str());
            // A copy that failed part of the way is removed at once; the failure then ends the
            // loop and the request.
            if (!ok) unlink(sent.c_str());
        }
        ok = ok && put_code(answer, API_ANSWER_CONTAINER_FILE) &&
             put_string(answer, API_ANSWER_CONTAINER_FILE_NAME, base) &&
             cvm_set_att(answer, API_ANSWER_CONTAINER_FILE_CONTENTS, sent.c_str(), 0) &&
             put_code(answer, API_END_OF_STRUCT);
    }
    return ok ? 1 : 0;
}

int handle_job_details_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string*) {
    std::string job_id;
    int32_t level = -1;
    if (!read_unique_id(request, &job_id, &level, nullptr)) return 0;
    if (job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "unique_id");
        return 0;
    }
    std::string job_dir;
    if (!job_dir_of(state, job_id, &job_dir)) return 0;
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    // The same level goes to the scheduler and later to the job file's reader. This call relies on
    // job_dir_of having readied state->sa.
    if (!sa_get_sched_details(state->sa, job_id.c_str(), nullptr, level, &modified, &details,
                              &length)) {
        return 0;
    }
    std::string scheduler(details != nullptr ? details : "", static_cast<size_t>(length));
    sa_free(&details);
    support::ConfFile job;
    int32_t type = 1;
    if (!job.read_text(scheduler.c_str(), get_query_fields_table(), get_Num_QueryFields()) ||
        !job.get_int(kApplicationTypeKey, &type) ||
        !server_daily_conversion(*state, job.handle())) {
        return 0;
    }
    // Exactly the types that handle_sprd_job_details_request accepts are turned away here, so each
    // type is served by one of the two handlers.
    if (type == 2 || type == 16 || type == 128) {
        err_add_error(kNotReplication, job_id.c_str());
        return 0;
    }
    // Constructed before the first read in the job's folder and in scope until the handler
    // returns, so it spans the file read, the confirm_wait test and the rendering.
    JobFolderAccess access(*state, job_id, job_dir);
    JobFileAnswer file;
    if (!job_file_details(state, job_id, job_dir, type, level, &file)) return 0;
    file.buffer.push_back('\0');
    std::string text;
    // The handle already holds the scheduler's fields, and the job file is read in on top of them.
    // The distribution handler below works the other way round, with the file first and the
    // scheduler's text last. At level 2 the state keeps the scheduler's mask; other levels get the
    // console's state.
    bool ok = conf_set_table(job.handle(), keytables_get_job_cf_table(),
                             keytables_get_job_cf_keys_number()) &&
              conf_read_buffer_to_handle(job.handle(), file.buffer.c_str()) &&
              server_filter_conversion(*state, job.handle()) &&
              (level == 2 || client_job_state(job.handle(), job_dir));
    // Has to stand after the last read into the handle and before the rendering: an earlier
    // removal could be undone by the job file's own fields.
    if (ok && !shows_job_credentials(*state, job_dir)) remove_job_credentials(job.handle());
    ok = ok && render(job.handle(), &text);
    return ok && start_query_answer(answer, API_ANSWER_JOB_DETAILS) &&
                   cvm_set_void(answer, API_ANSWER_JOB_DETAILS_BUFFER, text.data(),
                                static_cast<uint32_t>(text.size()))
               ? 1
               : 0;
}

// ---- distribution details -------------------------------------------------------

namespace {

enum SprdDetailsAnswer : int16_t {
    API_ANSWER_SPRD_DETAILS = 1030,
    API_ANSWER_SPRD_BUFFER = 1031,
    API_ANSWER_SPRD_EDGES = 1032,
    API_ANSWER_SPRD_EDGE = 1033,
    API_ANSWER_SPRD_CORE = 1034,
};

constexpr int kNotDistribution = 26126;
// Edges given live from the scheduler, or from the distribution's files.
constexpr int32_t kLiveEdges = 1;
// Handled just as kLiveEdges is. A value that is none of these three constants sends the edge
// count without the edges.
constexpr int32_t kLiveEdgesToo = 2;
constexpr int32_t kEdgesFromFiles = 5;

bool put_bytes(cvm_message* answer, int16_t code, const std::string& text) {
    return cvm_set_void(answer, code, text.data(), static_cast<uint32_t>(text.size())) != 0;
}

// Adds a closing zero only when the text does not end in one, so text that is already terminated
// does not grow. An empty text becomes a single zero byte.
std::string terminated(std::string text) {
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return text;
}

// A null location asks about the job itself, and an edge passes its own location. Success may
// still give an empty text, which the callers test for separately.
bool scheduler_details(thread_data* state, const std::string& job_id, const char* location,
                       std::string* text) {
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!sa_get_sched_details(state->sa, job_id.c_str(), location, 2, &modified, &details,
                              &length)) {
        return false;
    }
    text->assign(details != nullptr ? details : "", details != nullptr ? length : 0);
    sa_free(&details);
    return true;
}

// One edge as the scheduler runs it: its scheduler details with the
// console's state, and its job file. False only for a failure that fails
// the whole request; an edge that cannot be gathered is left out.
bool live_edge(thread_data* state, const sa_job_entry& entry, cvm_message* answer) {
    // The scheduler's text is gathered first, then the edge's job file, and both end up in one
    // handle. Nothing is put into the answer before the last step, so an edge that drops out
    // midway leaves no trace there.
    std::string scheduler;
    std::string job_dir = entry.job_dir != nullptr ? entry.job_dir : "";
    if (!scheduler_details(state, entry.job_id, entry.job_location, &scheduler) ||
        scheduler.empty()) {
        err_clear_error_stack();
        return true;
    }
    support::ConfFile edge;
    if (!edge.create(get_query_fields_table(), get_Num_QueryFields())) return false;
    if (!conf_read_buffer_to_handle(edge.handle(), terminated(scheduler).c_str())) {
        err_clear_error_stack();
        return true;
    }
    int32_t client_state = 0;
    // The state comes from the mask in the enumeration's entry, not from the text just read, and
    // is written over the text's own state field.
    conv_cv_mask_state_to_vx_state(job_dir, entry.job_state, &client_state);
    std::string part;
    if (!conf_set_int_field_by_const(edge.handle(), 10103, client_state)) return false;
    if (!server_daily_conversion(*state, edge.handle())) {
        err_clear_error_stack();
        return true;
    }
    // The converted scheduler fields are kept as text here, because the job file is read into the
    // same handle next and they are needed again after it.
    if (!render(edge.handle(), &part)) return false;
    JobFileAnswer file;
    // Level 2 applies no query table, so the whole job file comes back, and the stamp of -1 makes
    // the reader send it whatever its time.
    if (part.empty() ||
        !vx_get_app_details(state, job_dir, 2, false, -1, entry.job_id, "job.cf", &file) ||
        file.status == kFileDeleted || file.buffer.empty()) {
        err_clear_error_stack();
        return true;
    }
    if (!conf_set_table(edge.handle(), keytables_get_job_cf_table(),
                        keytables_get_job_cf_keys_number())) {
        return false;
    }
    if (!conf_read_buffer_to_handle(edge.handle(), terminated(file.buffer).c_str())) {
        err_clear_error_stack();
        return true;
    }
    if (!server_filter_conversion(*state, edge.handle())) return false;
    // Read in last, so the console's state and the daily conversion made above come after the job
    // file's values for the same keys.
    if (!conf_read_buffer_to_handle(edge.handle(), terminated(part).c_str())) {
        err_clear_error_stack();
        return true;
    }
    if (!shows_job_credentials(*state, job_dir)) remove_job_credentials(edge.handle());
    std::string text;
    // An edge that renders to nothing adds no field and does not fail the request.
    return render(edge.handle(), &text) &&
           (text.empty() || put_bytes(answer, API_ANSWER_SPRD_EDGE, text));
}

bool live_edges(thread_data* state, const std::string& job_id, cvm_message* answer) {
    sa_enum_context* context = nullptr;
    if (!sa_init_enum_jobs(state->sa, 4095, nullptr, nullptr, 4, job_id.c_str(), 0, &context)) {
        return false;
    }
    bool ok = true;
    sa_job_entry entry{};
    while (ok && sa_get_next_job(context, &entry)) ok = live_edge(state, entry, answer);
    sa_free_enum_context(context);
    // Edges that were passed over and the end of the enumeration may leave errors, which must not
    // show on a good answer. After a failure the stack is kept, as it holds the reason.
    if (ok) err_clear_error_stack();
    return ok;
}

// The edges' own files in the distribution's directory, in list order; a
// file that cannot be read is passed over. An edge file is the operator's
// override of the core job as well as the scheduler's job file, so it is
// read with the job file table too: with the scheduler's fields alone the
// console would get back an edge without its own target, ports or logon.
bool edges_from_files(thread_data* state, const std::string& job_dir,
                      const std::vector<std::string>& edges, cvm_message* answer) {
    // Asked once for all edges, because their files lie in the same distribution directory.
    bool credentials = shows_job_credentials(*state, job_dir);
    for (const std::string& edge : edges) {
        // The names come from the distribution's own list and become file names here, so one that
        // is not a single path element is skipped.
        if (!is_path_element(edge)) continue;
        support::ConfFile file;
        if (!file.create(get_plantables_file_table(), get_Num_PlantablesFile()) ||
            !conf_set_table(file.handle(), keytables_get_job_cf_table(),
                            keytables_get_job_cf_keys_number())) {
            return false;
        }
        // A file that fails to read or convert is skipped and its errors cleared, while a handle
        // that cannot be set up fails the whole request.
        if (!conf_set_lock_use_on_handle(file.handle(), 1) ||
            !conf_read_file_to_handle(file.handle(), (job_dir + "/" + edge + ".cf").c_str()) ||
            !server_daily_conversion(*state, file.handle())) {
            err_clear_error_stack();
            continue;
        }
        if (!credentials) remove_job_credentials(file.handle());
        std::string text;
        if (!render(file.handle(), &text) || !put_bytes(answer, API_ANSWER_SPRD_EDGE, text)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int handle_sprd_job_details_request(thread_data* state, cvm_message* request, cvm_message* answer,
                                    std::string*) {
    std::string job_id;
    // Arrives in the query level field, but in this request it chooses where the edges come from.
    // The readers below use fixed levels.
    int32_t edges_from = -1;
    if (!read_unique_id(request, &job_id, &edges_from, nullptr)) return 0;
    if (job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "unique_id");
        return 0;
    }
    std::string job_dir;
    std::string scheduler;
    if (!job_dir_of(state, job_id, &job_dir) ||
        !scheduler_details(state, job_id, nullptr, &scheduler) || scheduler.empty()) {
        return 0;
    }
    support::ConfFile details;
    int32_t type = 0;
    // This first pass serves to learn the type, which decides the tables, the reader and the file
    // names used from here on. The handle is created afresh for the real contents below.
    if (!details.read_text(terminated(scheduler).c_str(), get_query_fields_table(),
                           get_Num_QueryFields()) ||
        !details.get_int(kApplicationTypeKey, &type)) {
        return 0;
    }
    bool rollback = type == 128;
    if (type != 2 && type != 16 && !rollback) {
        err_add_error(kNotDistribution, job_id.c_str());
        return 0;
    }
    JobFileAnswer distribution;
    int read =
        rollback
            ? vx_get_sprd_rollback_details(state, job_dir, false, -1, job_id, false, &distribution)
            : vx_get_sprd_details(state, job_dir, false, -1, job_id, false, &distribution);
    // A distribution whose file is gone can come back without an error on the stack, so one is
    // added only when the stack is empty and a more exact reason is not buried.
    if (!read || distribution.status == kFileDeleted || distribution.buffer.empty()) {
        if (err_get_stack_depth() == 0) err_add_error(QMTSVR_NOJOB, job_id.c_str());
        return 0;
    }
    std::vector<std::string> edges;
    std::string text;
    // The order matters: the tables must be set before the texts are read, the scheduler's text
    // goes on top of the distribution's file, and only then is the state mask there for
    // client_job_state to convert.
    bool ok =
        details.create(get_query_fields_table(), get_Num_QueryFields()) &&
        (rollback ? conf_set_table(details.handle(), GetDstrbRolbckTable(), GetDstrbRolbckNum())
                  : conf_set_table(details.handle(), keytables_get_sprd_cf_table(),
                                   keytables_get_sprd_cf_keys_number())) &&
        conf_read_buffer_to_handle(details.handle(), terminated(distribution.buffer).c_str()) &&
        conf_read_buffer_to_handle(details.handle(), terminated(scheduler).c_str()) &&
        details.get_lines(rollback ? 603 : 104, &edges) &&
        client_job_state(details.handle(), job_dir) &&
        server_daily_conversion(*state, details.handle());
    if (ok && !shows_job_credentials(*state, job_dir)) remove_job_credentials(details.handle());
    ok = ok && render(details.handle(), &text) && !text.empty();
    if (!ok || !start_query_answer(answer, API_ANSWER_SPRD_DETAILS) ||
        !put_bytes(answer, API_ANSWER_SPRD_BUFFER, text)) {
        return 0;
    }
    JobFileAnswer core;
    // The core job lies beside the distribution's file, in erb.cf for a rollback and in core.cf
    // otherwise. A missing one leaves the buffer empty, which fails the request.
    read = rollback ? vx_get_rollback_details(state, job_dir, false, -1, job_id, "erb.cf", &core)
                    : vx_get_app_details(state, job_dir, 2, false, -1, job_id, "core.cf", &core);
    // The count is that of the distribution's list and is sent even when it is 0 or no edges
    // follow. Skipped edges are not subtracted, so fewer edge fields than this number may arrive.
    if (!read || core.buffer.empty() || !put_bytes(answer, API_ANSWER_SPRD_CORE, core.buffer) ||
        !put_int(answer, API_ANSWER_SPRD_EDGES, static_cast<int64_t>(edges.size()))) {
        return 0;
    }
    if (edges.empty()) return 1;
    if (edges_from == kLiveEdges || edges_from == kLiveEdgesToo) {
        return live_edges(state, job_id, answer) ? 1 : 0;
    }
    if (edges_from == kEdgesFromFiles) return edges_from_files(state, job_dir, edges, answer);
    return 1;
}

int handle_get_remote_job_dir_request(thread_data*, cvm_message*, cvm_message* answer,
                                      std::string*) {
    const char* jobs = keytables_get_jobs_dir();
    if (jobs == nullptr) return 0;
    char* list = nullptr;
    int32_t length = 0;
    if (!gf_get_file_list_as_buffer(jobs, &list, &length, 0)) return 0;
    // Started without the query family code, unlike the other answers here. A null list is sent as
    // an empty attachment of length 0, and the buffer is freed only after the answer has taken it.
    bool ok = start_ok_answer(answer) &&
              cvm_set_buffer_as_att(answer, API_ANSWER_REMOTE_JOB_DIRS, list != nullptr ? list : "",
                                    static_cast<uint32_t>(list != nullptr ? length : 0), 0);
    std::free(list);
    return ok ? 1 : 0;
}

int handle_job_dirname_request(thread_data* state, cvm_message* request, cvm_message* answer,
                               std::string*) {
    std::string job_id;
    if (!read_unique_id(request, &job_id, nullptr, nullptr)) return 0;
    if (job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "application_id");
        return 0;
    }
    std::string job_dir;
    // The answer is started only once the folder is known, so a job that the scheduler cannot
    // place leaves it untouched.
    return job_dir_of(state, job_id, &job_dir) &&
                   start_query_answer(answer, API_ANSWER_JOB_DIRNAME) &&
                   put_string(answer, API_ANSWER_JOB_DIR, job_dir)
               ? 1
               : 0;
}

int handle_report_request(thread_data* state, cvm_message* request, cvm_message* answer,
                          std::string*) {
    std::string job_id;
    std::string kind;
    if (!read_unique_id(request, &job_id, nullptr, &kind)) return 0;
    if (job_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "application_id");
        return 0;
    }
    if (kind.empty()) {
        err_add_error(QMTSVR_REQVAL, "report_kind");
        return 0;
    }
    // A report kind names a file of the job directory, nothing else.
    if (!is_path_element(kind)) {
        // The kind may hold a zero byte, so the message shows only the part before it. Without
        // one, find gives npos and the whole kind is shown.
        err_add_error(QMTSVR_SCONEX, "report", kind.substr(0, kind.find('\0')).c_str());
        return 0;
    }
    // The two executive summary kinds are built at the time of the request, after the name check
    // and before the common path looks for the file. Other kinds must already be in the job's
    // folder.
    if (kind == kExecutiveSummaryReport && !build_executive_summary_report(state, job_id)) {
        return 0;
    }
    if (kind == kExecutiveSummaryConfig && !build_executive_summary_cf(state, job_id)) return 0;
    return build_report_answer(state, job_id, kind, answer) ? 1 : 0;
}

}  // namespace connhub
