// The set family: storing, deleting, renaming and copying the operator's
// stored objects and containers, as the connected user.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "set/objects.h"

namespace connhub {

namespace {

enum SetCode : int16_t {
    API_REQUEST_DELETE_OBJECT = 31,
    API_REQUEST_DELETE_CONTAINER = 32,
    API_REQUEST_UPDATE_RENAME_CONTAINER = 34,
    API_REQUEST_UPDATE_COPY_CONTAINER = 35,
    API_REQUEST_STORE_OBJECT = 55,
    API_REQUEST_STORE_CONTAINER = 56,
    API_REQUEST_SOURCE_TYPE = 76,
    API_REQUEST_SOURCE_NAME = 77,
    API_REQUEST_TARGET_TYPE = 78,
    API_REQUEST_TARGET_NAME = 79,
    API_REQUEST_OBJECT_BUFFER = 80,
    API_REQUEST_OBJECT_TYPE = 81,
    API_REQUEST_OBJECT_NAME = 82,
    API_REQUEST_CONTAINER_FILE = 85,
    API_REQUEST_FILE_NAME = 86,
    API_REQUEST_FILE_CONTENTS = 87,
    API_END_OF_STRUCT = 10,
};

constexpr int kRename = 1;
constexpr int kCopy = 2;
constexpr int kFolderTries = 1000;
constexpr const char* kBackupSuffix = "__CRITICAL_SAVE";

// The type and name most set requests carry.
struct ObjectRequest {
    bool has_type = false;
    int32_t type = -1;
    std::string name;
};

Field read_object_field(cvm_message* request, int16_t code, ObjectRequest* object) {
    if (code == API_REQUEST_OBJECT_TYPE) {
        object->has_type = true;
        return read_int(request, &object->type) ? Field::kRead : Field::kFailed;
    }
    if (code == API_REQUEST_OBJECT_NAME)
        return read_string_exact(request, &object->name) ? Field::kRead : Field::kFailed;
    return Field::kUnknown;
}

bool answer_done(cvm_message* answer) {
    return start_ok_answer(answer);
}

int handle_set_object(thread_data* state, cvm_message* request, cvm_message* answer) {
    ObjectRequest object;
    std::string text;
    bool has_text = false;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_OBJECT_BUFFER) {
            has_text = true;
            return read_bytes(request, &text) ? Field::kRead : Field::kFailed;
        }
        return read_object_field(request, code, &object);
    });
    if (!read || !has_text) return 0;
    if (!object.has_type) {
        err_add_error(QMTSVR_REQVAL, "object_type");
        return 0;
    }
    ObjectPlace place;
    if (!build_object_file_name(*state, object.name, object.type, &place) ||
        !make_object_folder(*state, place)) {
        return 0;
    }
    conf_handle* handle = nullptr;
    text.push_back('\0');
    bool ok = conf_allocate_handle(&handle) && conf_read_buffer_to_handle(handle, text.c_str()) &&
              conf_write(handle, place.file.c_str());
    if (handle != nullptr) conf_free_handle(&handle);
    struct stat facts {};
    if (ok && stat(place.file.c_str(), &facts) == 0) {
        chmod(place.file.c_str(), (facts.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
    return ok && answer_done(answer) ? 1 : 0;
}

int handle_delete_object(thread_data* state, cvm_message* request, cvm_message* answer) {
    ObjectRequest object;
    if (!read_fields(request,
                     [&](int16_t code) { return read_object_field(request, code, &object); }))
        return 0;
    if (object.name.empty() || !object.has_type) {
        dbg_str("handle_delete_object: no object name or type\n");
        return 0;
    }
    ObjectPlace place;
    return build_object_file_name(*state, object.name, object.type, &place) &&
                   gf_delete_plain_file(place.file.c_str()) && answer_done(answer)
               ? 1
               : 0;
}

// One received file of a container and the name it takes there.
struct ContainerFile {
    std::string name;
    std::string received;
};

// Received files that were not moved into the container go.
class ReceivedFiles {
  public:
    ~ReceivedFiles() {
        for (const ContainerFile& file : files) {
            if (!file.received.empty()) unlink(file.received.c_str());
        }
    }
    std::vector<ContainerFile> files;
};

bool read_container_file(cvm_message* request, ReceivedFiles* received) {
    ContainerFile file;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return false;
        if (code == API_END_OF_STRUCT) break;
        bool ok = true;
        if (code == API_REQUEST_FILE_NAME) {
            ok = read_string_exact(request, &file.name);
        } else if (code == API_REQUEST_FILE_CONTENTS) {
            ok = read_attachment(request, &file.received, nullptr);
        } else {
            ok = skip_unknown(request, code);
        }
        if (!ok) {
            if (!file.received.empty()) unlink(file.received.c_str());
            return false;
        }
    }
    received->files.push_back(std::move(file));
    return true;
}

bool build_container_dir(const thread_data& state, const ObjectPlace& place) {
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        if (make_object_folder(state, place)) {
            err_clear_error_stack();
            return true;
        }
        if (gf_is_dir(place.root.c_str()) != 1) break;  // nothing will make it
    }
    return false;
}

// The container moves aside under the first free backup name, so that a
// store that fails half-way leaves the old files there.
bool back_up(const std::string& folder, int32_t type, std::string* backup) {
    *backup = folder + kBackupSuffix;
    for (int number = 0; gf_file_exist_no_error(backup->c_str()) == 1; ++number) {
        *backup = folder + kBackupSuffix + std::to_string(number);
    }
    err_clear_error_stack();
    if (gf_rename_plain_file(folder.c_str(), backup->c_str())) return true;
    std::string text = "Error in creating a backup for <" + object_kind_name(type) + ">";
    err_add_error(GEN_GENERAL, text.c_str());
    return false;
}

int handle_set_container(thread_data* state, cvm_message* request, cvm_message* answer) {
    ObjectRequest object;
    ReceivedFiles received;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_CONTAINER_FILE)
            return read_container_file(request, &received) ? Field::kRead : Field::kFailed;
        return read_object_field(request, code, &object);
    });
    if (!read) return 0;
    // Every name is checked before anything is touched.
    for (const ContainerFile& file : received.files) {
        if (!check_object_name(object.type, file.name)) return 0;
    }
    ObjectPlace place;
    if (!get_container_dir(*state, object.name, object.type, &place)) return 0;
    std::string backup;
    if (gf_is_dir(place.folder.c_str()) == 1 && !back_up(place.folder, object.type, &backup)) {
        return 0;
    }
    err_clear_error_stack();
    if (!build_container_dir(*state, place)) return 0;
    for (ContainerFile& file : received.files) {
        std::string target = place.folder + "/" + file.name;
        if (!gf_rename_plain_file(file.received.c_str(), target.c_str())) return 0;
        file.received.clear();
    }
    if (!backup.empty()) gf_remove_recursive(backup.c_str(), 1);
    return answer_done(answer) ? 1 : 0;
}

int handle_delete_container(thread_data* state, cvm_message* request, cvm_message* answer) {
    ObjectRequest object;
    if (!read_fields(request,
                     [&](int16_t code) { return read_object_field(request, code, &object); }))
        return 0;
    constexpr int32_t kNamed = 0x8 | 0x80 | 0x100000 | 0x1000000;
    if ((object.type & kNamed) != 0 && object.name.empty()) {
        dbg_str("handle_delete_container: no container name\n");
        return 0;
    }
    ObjectPlace place;
    return get_container_dir(*state, object.name, object.type, &place) &&
                   gf_remove_recursive(place.folder.c_str(), 1) && answer_done(answer)
               ? 1
               : 0;
}

int handle_update_container(int action, thread_data* state, cvm_message* request,
                            cvm_message* answer) {
    ObjectRequest source;
    ObjectRequest target;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_SOURCE_TYPE:
                return read_int(request, &source.type) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SOURCE_NAME:
                return read_string_exact(request, &source.name) ? Field::kRead : Field::kFailed;
            case API_REQUEST_TARGET_TYPE:
                return read_int(request, &target.type) ? Field::kRead : Field::kFailed;
            case API_REQUEST_TARGET_NAME:
                return read_string_exact(request, &target.name) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read) return 0;
    if (source.name.empty()) {
        err_add_error(QMTSVR_REQVAL, "source_container_name");
        return 0;
    }
    if (target.name.empty()) {
        err_add_error(QMTSVR_REQVAL, "target_container_name");
        return 0;
    }
    ObjectPlace from;
    ObjectPlace to;
    if (!get_container_dir(*state, source.name, source.type, &from) ||
        !get_container_dir(*state, target.name, target.type, &to)) {
        return 0;
    }
    if (from.folder == to.folder) {
        dbg_str("error - cannot rename/copy containers with the same path\n");
        return 0;
    }
    if (gf_is_dir(from.folder.c_str()) != 1 || gf_file_exist_no_error(to.folder.c_str()) == 1) {
        err_clear_error_stack();
        return 0;
    }
    // The target's folder above the container is made like any other.
    ObjectPlace parent = to;
    parent.folder = to.folder.substr(0, to.folder.rfind('/'));
    if (!make_object_folder(*state, parent)) return 0;
    bool done = action == kRename ? container_rename(from.folder.c_str(), to.folder.c_str())
                                  : container_copy(from.folder.c_str(), to.folder.c_str());
    return done && answer_done(answer) ? 1 : 0;
}

}  // namespace

int deencaps_set(thread_data* state, cvm_message* request, cvm_message* answer) {
    if (state->deployment_mode) {
        err_add_error(QMTSVR_SRVINVCMD, "Any change of Defaults/Preferences/Templates/Containers",
                      role_of(state->appl_id).c_str());
        return 0;
    }
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    switch (sub_code) {
        case API_REQUEST_DELETE_OBJECT:
            return handle_delete_object(state, request, answer);
        case API_REQUEST_DELETE_CONTAINER:
            return handle_delete_container(state, request, answer);
        case API_REQUEST_UPDATE_RENAME_CONTAINER:
            return handle_update_container(kRename, state, request, answer);
        case API_REQUEST_UPDATE_COPY_CONTAINER:
            return handle_update_container(kCopy, state, request, answer);
        case API_REQUEST_STORE_OBJECT:
            return handle_set_object(state, request, answer);
        case API_REQUEST_STORE_CONTAINER:
            return handle_set_container(state, request, answer);
        default:
            if (cvm_skip_element(request)) return 1;
            err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
            return 0;
    }
}

}  // namespace connhub
