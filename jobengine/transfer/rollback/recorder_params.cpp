// recorder_parms.rpl: the recorder's parameters, written from the job file
// before every start. Writing it also settles the job's "RB Sched type",
// "RB Saved job id" and "RB Unique dir", which the eraser files and the
// retention line read afterwards.
#include <keytables.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/rollback/rollback.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

enum : int32_t {
    kVersion = 1,
    kWorkingDir = 2,
    kRecordingDir = 3,
    kJobId = 4,
    kJobTime = 5,
    kEncrypt = 6,
    kCompress = 7,
    kTrace = 8,
    kDebugFile = 9,
    kDebugMask = 10,
    kJobTargetDir = 13,
    kCrossPlatform = 14,
    kNtfsType = 15,
    kRecordingType = 16,
    kUniqueDir = 17,
    kAbortOnError = 18,
    kMetabaseReplication = 19,
    kIisEnabled = 21,
    kIncludeChildren = 22,
    kIncludeInherit = 23,
    kNewSection = 25,  // the new action's rows are 25-28, the update's 31-35
    kUpdateSection = 31,
    kUpdateFileName = 35,
    kAll = 51,
};

class Writer {
  public:
    Writer(conf_handle* job, conf_handle* file) : job_(job), file_(file) {}

    // One step of the writer; a failure names its step in the debug file.
    bool step(const char* number, bool done) {
        if (!done)
            core_debug_printf("rb_param_file : failed in step %s <%s>\n", number,
                              error_text().c_str());
        return done;
    }
    bool copy_bool(const char* number, int32_t from, int32_t to) {
        bool value = false;
        return step(number, read_bool(job_, from, &value) && write_bool(file_, to, value));
    }
    bool copy_text(const char* number, int32_t from, int32_t to) {
        std::string value;
        return step(number, read_text(job_, from, &value) && write_text(file_, to, value));
    }
    conf_handle* job() const { return job_; }
    conf_handle* file() const { return file_; }

  private:
    conf_handle* job_;
    conf_handle* file_;
};

bool upload() {
    return get_job_direction() == 1;
}

// The recorder's working directory: where its files are on its host.
bool working_dir(Writer& w, std::string* dir, std::string* separator) {
    if (!upload()) {
        *dir = get_local_job_dir();
        *separator = "/";
        return true;
    }
    const char* remote_separator = get_remote_dir_separator(w.job());
    *separator = remote_separator ? remote_separator : "/";
    return read_text(w.job(), jcf::kRemoteDir, dir);
}

bool general_rows(Writer& w) {
    std::string dir, separator;
    bool debug = false;
    int32_t version = get_filter_version(w.job()) == 1 ? 1 : 0;
    return w.step("1", write_int(w.file(), kVersion, version)) &&
           w.step("2", working_dir(w, &dir, &separator)) &&
           w.step("3", write_text(w.file(), kWorkingDir, dir)) &&
           w.copy_text("4", jcf::kRBRecordingDir, kRecordingDir) &&
           w.copy_text("6", jcf::kUniqueId, kJobId) &&
           w.step("10", write_int(w.file(), kJobTime, static_cast<int32_t>(time(nullptr)))) &&
           w.copy_bool("11", jcf::kRBEncryptData, kEncrypt) &&
           w.copy_bool("13", jcf::kRBCompressData, kCompress) &&
           w.step("15",
                  read_bool(w.job(), jcf::kDebug, &debug) && write_bool(w.file(), kTrace, debug)) &&
           w.step("18",
                  !debug || write_text(w.file(), kDebugFile,
                                       with_trailing_separator(dir, separator) + "recorder.log")) &&
           w.copy_text("19", jcf::kInternalDebugMask, kDebugMask);
}

int ntfs_type(conf_handle* job, bool* known) {
    bool advanced = false;
    *known = true;
    if (!upload()) {
        *known = read_bool(job, jcf::kControllerGotAdvancedFSType, &advanced);
        return advanced ? 1 : 0;
    }
    if (is_remote_unix(job)) return 0;
    *known = read_bool(job, jcf::kSatelliteGotAdvancedFSType, &advanced);
    return advanced ? 5 : 4;
}

bool target_rows(Writer& w) {
    bool known = false;
    int type = ntfs_type(w.job(), &known);
    bool cross = (is_local_unix(w.job()) != 0) != (is_remote_unix(w.job()) != 0);
    return w.copy_text("25", jcf::kTargetDir, kJobTargetDir) &&
           w.step("28", write_bool(w.file(), kCrossPlatform, cross)) &&
           w.step("29", known && write_int(w.file(), kNtfsType, type));
}

// One element of the unique directory: the eraser later deletes the
// directory these name, so none may lead elsewhere.
bool single_name(const std::string& part) {
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of("/\\") != std::string::npos) {
        err_set_error(ERR_GEN_GENERAL,
                      ("<" + part + "> cannot be part of the recording directory's name").c_str());
        return false;
    }
    return true;
}

bool recording_rows(Writer& w) {
    std::string father = get_father_id();
    std::string saved = father, sprd_id;
    int32_t type = 0;
    if (!father.empty()) {
        bool continuous = false;
        if (!w.step("38.2", read_bool(w.job(), jcf::kRealTimeEnabled, &continuous))) return false;
        type = continuous ? 2 : 1;
    } else {
        if (!w.step("38.1", read_text(w.job(), jcf::kSprdId, &sprd_id))) return false;
        saved = sprd_id.empty() ? get_unique_id() : sprd_id;
    }
    int32_t submitted = 0;
    const char* local = get_local_machine_name();
    const char* remote = get_remote_node_name(w.job());
    if (!w.step("38.3", write_int(w.file(), kRecordingType, type) &&
                            write_int(w.job(), jcf::kRBSchedType, type)) ||
        !w.step("39.0", write_text(w.job(), jcf::kRBSavedJobId, saved)) ||
        !w.step("39", read_int(w.job(), jcf::kSubmitTime, &submitted)))
        return false;
    std::string local_name = local ? local : "", remote_name = remote ? remote : "";
    std::string submit = std::to_string(submitted);
    if (!w.step("40", single_name(local_name) && single_name(remote_name) && single_name(saved) &&
                          single_name(submit)))
        return false;
    std::string unique = local_name + "_" + remote_name + "_" + saved + "_" + submit;
    if (unique.size() > 255) {
        err_set_error(ERR_GEN_GENERAL, "the recording directory's name is too long");
        return w.step("40", false);
    }
    return w.step("40", write_text(w.file(), kUniqueDir, unique) &&
                            write_text(w.job(), jcf::kRBUniqueDir, unique));
}

// The job-file constant of an element type's setting; -1 for none.
bool element_field(int element, int kind, int32_t* key) {
    *key = -1;
    return getCfConstByMetabaseType(element, kind, key) != 0;
}

bool action_section(Writer& w, int first_row, int element, int32_t key_type_field) {
    int32_t all_key = -1, name_key = -1, key_key = -1, key_type = 0;
    bool all = false;
    std::string name, key;
    if (!w.step("42.6", element_field(element, E_IIS_METABASE_REPLICATE_ALL, &all_key) &&
                            element_field(element, E_IIS_METABASE_TARGET_NAME, &name_key)) ||
        !w.step("42.7", element_field(element, E_IIS_METABASE_TARGET_KEY, &key_key)))
        return false;
    bool read = (all_key < 0 || read_bool(w.job(), all_key, &all)) &&
                (name_key < 0 || read_text(w.job(), name_key, &name)) &&
                (key_key < 0 || read_text(w.job(), key_key, &key)) &&
                read_int(w.job(), key_type_field, &key_type);
    if (all) name = std::string("all ") + getMbEntityTypeStr(element, 1);
    return w.step(first_row == kNewSection ? "42.8" : "43.1",
                  read && write_int(w.file(), first_row, element) &&
                      write_text(w.file(), first_row + 1, name) &&
                      write_text(w.file(), first_row + 2, key) &&
                      write_int(w.file(), first_row + 3, key_type));
}

bool metabase_rows(Writer& w) {
    int32_t replication = 0, element = 0, action = 0, all_key = -1;
    bool in_cycle = false, all = false;
    if (!w.step("41",
                [&] {
                    bool abort_on_error = true;
                    return read_bool(w.job(), jcf::kRBAbortOnError, &abort_on_error) &&
                           write_bool(w.file(), kAbortOnError, abort_on_error);
                }()) ||
        !w.step("42.0", read_int(w.job(), jcf::kIIsMetabaseReplicationType, &replication)) ||
        !w.step("42.00", write_int(w.file(), kMetabaseReplication, replication)) ||
        !w.step("42.1", read_int(w.job(), jcf::kIIsMetabaseElementType, &element)) ||
        !w.step("42.2", read_int(w.job(), jcf::kIIsMetabaseTargetAction, &action)) ||
        !w.step("42.3", read_bool(w.job(), jcf::kInRealTimeStage, &in_cycle) &&
                            write_bool(w.file(), kIisEnabled, replication != 0 && !in_cycle)) ||
        !w.step("42.4", write_bool(w.file(), kIncludeChildren, true)) ||
        !w.step("42.5", write_bool(w.file(), kIncludeInherit, false)) ||
        !w.step("42.5.1", element_field(element, E_IIS_METABASE_REPLICATE_ALL, &all_key)) ||
        !w.step("42.5.2", all_key < 0 || read_bool(w.job(), all_key, &all)) ||
        !w.step("42.5.3", write_bool(w.file(), kAll, all)))
        return false;
    if ((action == 0 || action == 3) &&
        !action_section(w, kNewSection, element, jcf::kSourceIIsKeyType))
        return false;
    if (action >= 1 && action <= 3 &&
        (!action_section(w, kUpdateSection, element, jcf::kTargetIIsKeyType) ||
         !w.copy_text("43.5", jcf::kTargetIIsExportXmlFileName, kUpdateFileName)))
        return false;
    return true;
}

}  // namespace

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int rb_param_file(conf_handle* job) {
    conf_handle* file = nullptr;
    if (!conf_allocate_handle(&file) ||
        !conf_set_table(file, GetRolbckRecTable(), GetRolbckRecNum())) {
        core_debug_printf("rb_param_file : cannot allocate <%s>\n", error_text().c_str());
        if (file) conf_free_handle(&file);
        return 0;
    }
    Writer w(job, file);
    std::string path = local_file(kRecorderParams);
    bool written = general_rows(w) && target_rows(w) && recording_rows(w) && metabase_rows(w) &&
                   w.step("44", conf_write(file, path.c_str()) != 0);
    conf_free_handle(&file);
    // The file names the target and the recording directory: the job owner's alone.
    if (written) chmod(path.c_str(), 0600);
    return written ? 1 : 0;
}
