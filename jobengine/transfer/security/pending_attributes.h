// The names a run gave to its Unix permission passes, kept durably until
// the pass has covered them. The engines write a file well before its pass
// sets the file's extended attributes and ACL, and a snapshot line shows
// neither: a run that ends between the two would leave the replica without
// them and no later run would notice. The record lives in the job owner's
// home, one per replica (direction, satellite, source and target folder),
// so that a later run of any job onto that replica (a rerun, a resubmitted
// job) finds it; its comparison gives every name still pending a
// permission action, and the pass then covers it again.
#pragma once

#include <baselib.h>
#include <jobengine.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "worklists/scratch_lines.h"

namespace jobengine {

enum class PendingPass { kFiles, kDirectories };

// The names left pending by an earlier run, looked up as the comparison
// meets them. The record holds them in the order the run that wrote it met
// them, which is the order of the comparison's source list: it is read
// alongside that list, a name (or a few that the order holds for one) at a
// time, and its memory stays the same however many names wait. A record in
// another order (a job with another case rule onto the same replica), or
// names asked for out of that order, make it held whole, as a set.
class JOBENGINE_API PendingNames {
  public:
    // <0, 0, >0 as a comes before, with or after b.
    using Order = std::function<int(std::string_view, std::string_view)>;

    PendingNames() = default;
    PendingNames(const PendingNames&) = delete;
    PendingNames& operator=(const PendingNames&) = delete;
    ~PendingNames() { close(); }

    // The record of the pass (none when there is no record).
    void open(conf_handle* job, PendingPass pass, Order order);
    bool empty() const { return names_ == 0; }
    size_t size() const { return names_; }
    // Whether `name` is one of them.
    bool contains(std::string_view name);
    void close();

  private:
    bool next_name(std::string_view* name);
    bool load_group();
    void hold_whole();

    std::string path_;
    Order order_;
    FILE* file_ = nullptr;
    LineReader reader_;
    size_t names_ = 0;
    bool whole_ = false;  // held as a set
    std::unordered_set<std::string> set_;
    // The names the order holds for one, the one read past them and the
    // last name asked for.
    std::vector<std::string> group_;
    std::string ahead_, last_;
    bool has_ahead_ = false, has_last_ = false, at_end_ = false;
};

// Replaces the record with the lines of `names` (read from its first), on
// the disk before it returns; no names remove the record. False, with a
// report line, when the record cannot be kept.
bool store_pending_attributes(conf_handle* job, PendingPass pass, ScratchLines& names);

// The pass is over: its names need nothing more.
void clear_pending_attributes(conf_handle* job, PendingPass pass);

}  // namespace jobengine
