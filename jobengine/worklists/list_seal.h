// Work lists that a later step or a resumed run can trust.
//
// Every list a later stage reads (the transform's work lists, the stream
// lists) is written through a temporary beside its name, flushed to disk
// when it holds entries, and renamed over the name. The writer of a set of
// lists then records each one's size, entries and MD5 in the seal
// ("work_lists.seal" in the job directory), which reaches the disk before
// the job file's save that makes the lists the run's own. A list is checked
// against the seal before it is read or handed on: one that a crash or a
// power loss cut short, emptied or garbled is never taken for whole.
//
// Lists another writer made in the job directory (the snapshot producer's
// lists and their ignore lists, those fetched from the satellite, the
// comparison's picture lists) are sealed the same way once they are whole:
// flushed to disk where they are and recorded in the seal before the save
// that sends a resumed run past the stage that made them.
//
// The lists themselves keep their form: their readers on either host (the
// security helper, both transfer engines, the satellite's connection
// server, the directory maker) read every line as a name, and a mark of
// the end would be one more name to them.
#pragma once

#include <baselib.h>
#include <jobengine.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rewrite.h"

namespace jobengine {

inline constexpr char kSealName[] = "work_lists.seal";

// What the seal keeps of one list of the job directory.
struct SealedList {
    std::string name;
    uint64_t size = 0;
    uint64_t entries = 0;  // lines after the list's fixed head
    std::string md5;       // 32 lower-case hex digits
};

// One work list being written: lines go through a buffer into a temporary
// beside the list, which replaces the list at close().
class WorkListWriter {
  public:
    WorkListWriter() = default;
    WorkListWriter(const WorkListWriter&) = delete;
    WorkListWriter& operator=(const WorkListWriter&) = delete;

    // The list `name` of the local job directory; `head_lines` leading
    // lines are no entries (a delete list's policy line); `mode` the new
    // list's permission bits (-1: those of the list it replaces, or 0666
    // less the umask). False with errno.
    bool open(const std::string& name, int head_lines = 0, int mode = -1);
    bool is_open() const { return open_; }
    void line(std::string_view text);
    // The list in place, on the disk when it holds entries; false with
    // errno when it could not be written (the list keeps what it had).
    bool close(SealedList* sealed);
    // An unfinished list: its temporary goes, the list keeps what it had.
    void abandon();
    const std::string& path() const { return path_; }

  private:
    bool flush();

    vx::platform::FileRewrite file_;
    std::string path_, buffer_;
    SealedList sealed_;
    md5_context md5_{};
    int head_lines_ = 0;
    uint64_t lines_ = 0;
    bool open_ = false, failed_ = false;
    int error_ = 0;
};

// The seal of the job directory gets these lists: with replace_all it
// names them alone, else they replace its entries of the same names and
// every entry whose name ends with `drop_ending` ("" for none) goes; a
// directory without a seal, or with a damaged one, keeps it so. On the
// disk before it returns; false with errno.
bool seal_lists(const std::vector<SealedList>& lists, bool replace_all,
                const std::string& drop_ending = "");

// Lists of the job directory another writer made and closed: each one that
// is there is flushed to disk and measured (one that is not is left out),
// and the seal gets them as seal_lists() has it. False with errno.
JOBENGINE_API bool seal_written_lists(const std::vector<std::string>& names, bool replace_all);

// The seal's entries of these lists, for a writer that seals a new set of
// lists with replace_all and must keep the record of lists made before it
// that a resumed run still reads. Those the seal does not name are left
// out; a missing or damaged seal gives none.
std::vector<SealedList> sealed_entries(const std::vector<std::string>& names);

// What a kill left between a list's (or the seal's) temporary and its
// rename: ".<list>.<random>" in the job directory, for the ".rpl" lists and
// the seal. For the start and the end of a run: its own writers make fresh
// ones, and none goes into the job's archive.
JOBENGINE_API void remove_list_temporaries();

enum class ListState { kWhole, kDamaged, kUnsealed };

// Whether the list of the job directory is as its seal has it. kUnsealed:
// there is no seal (lists an engine before this one wrote, or a test's);
// they are read as that engine read them. *why says what is wrong.
JOBENGINE_API ListState check_work_list(const std::string& name, std::string* why);

// A list found damaged: a report line and the error stack name it, and the
// run remembers it, so that the stage machine can build the lists again.
// Always false, for the reader's failure path.
bool damaged_work_list(const std::string& name, const std::string& why);

// check_work_list, with damaged_work_list on a damaged list; true when the
// list may be read.
bool work_list_readable(const std::string& name);

// The list the run last found damaged ("" when none), and forgetting it.
JOBENGINE_API const std::string& last_damaged_work_list();
JOBENGINE_API void forget_damaged_work_list();

}  // namespace jobengine
