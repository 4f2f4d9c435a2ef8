// The move of a finished job into the archive part of the store.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "active/active.h"
#include "archive/archive.h"
#include "store/store.h"

namespace jobplanner {

namespace {

// Neither result is looked at, so a job file or lock that is already gone doesn't matter.
void delete_job_file(const std::string& job_file) {
    unlink(job_file.c_str());
    unlink((job_file + ".lock").c_str());
}

}  // namespace

// Moves the job directory first and the job file after it. A call that failed between the two can
// be repeated: it finds the directory in the archive and goes on with the file. A job with no
// directory left also returns 1.
int move_to_archive(const char* location, const char* job_file, const char* id) {
    if (id == nullptr) {
        new_dbg_str(kTrace, "move_to_archive - job_id be NULL");
        return 0;
    }
    if (location == nullptr) {
        new_dbg_str(kTrace, "location parameter cannot be NULL");
        return 0;
    }
    const char* private_dir = sched_get_private_dir();
    const char* archive = sched_get_archive_dir();
    if (private_dir == nullptr || archive == nullptr || !is_plain_job_id(id)) return 0;
    conf_handle* handle = nullptr;
    bool opened =
        cconf_allocate_handle(&handle, job_file, get_sched_file_table(0), get_Num_SchedFile()) != 0;
    std::string target_file = join(private_dir, std::string(id) + ".archive");
    // For these ids only the job file moves; no job directory is looked for. The end time is
    // written and the handle given up while the file still has its old path, by which both calls
    // name it.
    if (std::strncmp(id, "active_", 7) == 0) {
        if (opened) {
            conf_set_int_field_by_const(handle, SCHED_END_TIME,
                                        static_cast<int32_t>(std::time(nullptr)));
            cconf_write_handle(job_file);
            cconf_free_handle(job_file);
        }
        return rename(job_file, target_file.c_str()) == 0 ? 1 : system_error();
    }
    std::string archive_dir = join(archive, id);
    // Every location other than "ACTIVE_DIR" is taken as the submit part.
    Location where =
        std::strcmp(location, "ACTIVE_DIR") == 0 ? Location::kActive : Location::kSubmit;
    std::string source = join(location_dir(where), id);
    // The move is skipped only when the archive alone has the directory. If both places have one,
    // the source wins and the archive's is removed below.
    if (!(is_directory(archive_dir) && !is_directory(source))) {
        if (!is_directory(source)) {
            new_dbg_str(kTrace, "no job directory <%s> ", source.c_str());
            if (opened) cconf_free_handle(job_file);
            delete_job_file(job_file);
            return 1;
        }
        activate_kill_list_without_handle(id, 2);
        // The eraser file is named by its path inside the source directory, so it has to be handed
        // over before the rename takes that path away.
        std::string eraser = join(source, std::string(id) + "_tmp_usr_dir_temp_dir.erase");
        if (!put_eraser_file_in_eraser_dir(eraser)) {
            new_dbg_str(kTrace, "Failed in put_eraser_file_in_eraser_dir\n%s\n",
                        err_get_error_msg());
            if (opened) cconf_free_handle(job_file);
            return 0;
        }
        // rename() cannot replace a directory that has entries, so whatever stands under the
        // archive name goes first.
        if (file_exists(archive_dir)) gf_remove_recursive(archive_dir.c_str(), 1);
        if (rename(source.c_str(), archive_dir.c_str()) != 0) {
            system_error();
            new_dbg_str(kTrace, "failed to move job directory to archive, error is <%s>",
                        err_get_error_msg());
            if (opened) cconf_free_handle(job_file);
            return 0;
        }
    } else {
        new_dbg_str(kTrace, "job directory already in archive...");
    }
    // The copy under a "tmp_" name is ignored by the archive scan until it
    // is renamed into place.
    std::string copy = join(private_dir, std::string("tmp_") + id + ".archive");
    time_t before = modification_time(job_file);
    if (!gf_copy_plain_file(job_file, copy.c_str())) {
        new_dbg_str(kTrace, "failed to move job file , error is %s", err_get_error_msg());
        if (opened) cconf_free_handle(job_file);
        return 0;
    }
    unlink((std::string(job_file) + ".lock").c_str());
    // Without a handle the copy is archived as it was read, with no new end time or location.
    if (opened) {
        conf_set_int_field_by_const(handle, SCHED_END_TIME,
                                    static_cast<int32_t>(std::time(nullptr)));
        conf_set_string_field_by_const(handle, SCHED_LOCATION, "ARCHIVE_DIR");
        conf_set_lock_use_on_handle(handle, 0);
        conf_write(handle, copy.c_str());
        cconf_free_handle(job_file);
    }
    // The mode is set under the temporary name, so the record has it from the moment it appears as
    // "<id>.archive".
    chmod(copy.c_str(), 0600);
    if (rename(copy.c_str(), target_file.c_str()) != 0) return system_error();
    keep_time_ahead(target_file, before);
    // The old job file goes last: when the rename above fails, it is still there for another
    // attempt.
    delete_job_file(job_file);
    return 1;
}

}  // namespace jobplanner
