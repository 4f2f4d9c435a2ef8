// The stream split: the transfer work list ("<size> <name>" lines) dealt
// into one list of names per stream, consecutive runs of lines balanced by
// the bytes they carry (and by their number where bytes alone leave one
// stream with nearly every file), and the per-stream fields of the job
// file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"

namespace jobengine::transfer {
namespace {

constexpr uint64_t kOneStreamLimit = 1000000;
constexpr size_t kLineLimit = 7999;  // with its line end
constexpr char kStreamList[] = "source_transfer.rpl";

bool config_failure(const char* operation) {
    core_debug_printf("%s : failed in config file operation. should exit...\n", operation);
    return false;
}

// One line of the work list: its size and its name. A line longer than
// the limit or without a blank is outside the format: refused by number.
// The list is read in large blocks and the names are handed out as views
// into the block, valid until the next call: the split touches each byte
// about once.
class WorkList {
  public:
    explicit WorkList(const std::string& path)
        : path_(path), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) {
            report_reason("Error opening source multi-stream-transfer file <%s>\n", path.c_str());
            core_debug_printf(
                "split_transfer_list : error opening source multi stream transfer file <%s>\n",
                path.c_str());
        }
        buffer_.resize(kBlock + kLineLimit);
    }
    ~WorkList() {
        if (fd_ >= 0) close(fd_);
    }
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;
    bool is_open() const { return fd_ >= 0; }

    // false at the end or on a bad line (*bad set).
    bool next(uint64_t* size, std::string_view* name, bool* bad) {
        *bad = false;
        for (;;) {
            std::string_view line;
            if (!take_line(&line, bad)) return false;
            ++number_;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            if (line.size() + 1 > kLineLimit) return refuse(bad, "too long");
            size_t blank = line.find(' ');
            if (blank == std::string_view::npos) return refuse(bad, "without a blank");
            *size = 0;
            for (char digit : line.substr(0, blank)) {
                if (digit < '0' || digit > '9') break;
                *size = *size * 10 + static_cast<uint64_t>(digit - '0');
            }
            size_t start = line.find_first_not_of(' ', blank);
            *name = start == std::string_view::npos ? std::string_view() : line.substr(start);
            return true;
        }
    }

  private:
    static constexpr size_t kBlock = 1 << 20;

    // The next line without its line feed; false at the end.
    bool take_line(std::string_view* line, bool* bad) {
        for (;;) {
            char* from = buffer_.data() + begin_;
            auto* feed = static_cast<char*>(memchr(from, '\n', end_ - begin_));
            if (feed) {
                *line = std::string_view(from, static_cast<size_t>(feed - from));
                begin_ = static_cast<size_t>(feed - buffer_.data()) + 1;
                return true;
            }
            if (at_end_) {
                if (begin_ == end_) return false;
                *line = std::string_view(from, end_ - begin_);
                begin_ = end_;
                return true;
            }
            if (end_ - begin_ >= kLineLimit) {
                ++number_;
                return refuse(bad, "too long");
            }
            if (!fill(bad)) return false;
        }
    }

    // Keeps the unfinished line and reads the next block behind it.
    bool fill(bool* bad) {
        size_t kept = end_ - begin_;
        memmove(buffer_.data(), buffer_.data() + begin_, kept);
        begin_ = 0;
        end_ = kept;
        ssize_t got;
        do {
            got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            *bad = true;
            err_set_system_error(0);
            err_add_error(ERR_GEN_GENERAL, ("cannot read " + path_).c_str());
            return false;
        }
        if (got == 0) at_end_ = true;
        end_ += static_cast<size_t>(got);
        return true;
    }

    bool refuse(bool* bad, const char* why) {
        *bad = true;
        err_set_error(ERR_GEN_GENERAL,
                      ("line " + std::to_string(number_) + " of " + path_ + " is " + why).c_str());
        core_debug_printf("split_transfer_list : line %ld of <%s> is %s\n", number_, path_.c_str(),
                          why);
        return false;
    }

    std::string path_;
    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
    long number_ = 0;
};

// The stream lists: stream n's run of the work list ends before line
// ends[n - 1] (kWhole: at the list's end). One stream's list is
// "source_transfer.rpl", several are "<n>_source_transfer.rpl". Each goes
// to the disk, and into the seal, before the job file says the transfer
// started: a resumed transfer reads them. counts gets each one's names.
constexpr size_t kWhole = static_cast<size_t>(-1);

std::string stream_list_name(size_t used, size_t stream) {
    return used == 1 ? std::string(kStreamList) : std::to_string(stream) + "_" + kStreamList;
}

bool write_stream_lists(const std::string& work_list, const std::vector<size_t>& ends,
                        std::vector<int>* counts) {
    WorkList input(work_list);
    if (!input.is_open()) return false;
    std::vector<SealedList> sealed;
    uint64_t size = 0;
    std::string_view name;
    bool bad = false;
    size_t line = 0;
    counts->clear();
    for (size_t stream = 1; stream <= ends.size(); ++stream) {
        size_t end = ends[stream - 1], first = line;
        WorkListWriter list;
        std::string list_name = stream_list_name(ends.size(), stream);
        if (!list.open(list_name, 0, 0600)) {
            std::string path = local_file(list_name);
            report_reason("Error opening source transfer file <%s>\n", path.c_str());
            core_debug_printf("split_transfer_list : error opening target transfer file <%s>\n",
                              path.c_str());
            return false;
        }
        add_cleanup(list.path());
        for (; line < end && input.next(&size, &name, &bad); ++line) list.line(name);
        if (bad || (end != kWhole && line < end)) return false;  // the list changed under the split
        core_debug_printf("split_transfer_list : going to close list file <%s>\n",
                          list.path().c_str());
        counts->push_back(static_cast<int>(line - first));
        SealedList entry;
        if (!list.close(&entry)) {
            err_set_system_error(0);
            err_add_error(ERR_GEN_GENERAL, ("cannot write " + list.path()).c_str());
            return false;
        }
        sealed.push_back(std::move(entry));
    }
    if (seal_lists(sealed, false, kStreamList)) return true;
    err_set_system_error(0);
    err_add_error(ERR_GEN_GENERAL, "cannot record the stream lists");
    return false;
}

bool finish_split(conf_handle* job, int used, const std::vector<int>& counts, int configured) {
    int32_t largest = 1;
    if (!write_int(job, jcf::kMultiStreamsActualNumber, used) ||
        !read_int(job, jcf::kRTActualStreamsNum, &largest) ||
        !write_int(job, jcf::kRTActualStreamsNum, std::max(largest, used)) ||
        !set_accumulative_number_of_files_to_transfer(job, counts.data(), configured))
        return config_failure("split_transfer_list");
    core_debug_printf("finished to split transfer lists\n");
    return true;
}

// The sizes of the work list's lines, in order, to `each`; false on a bad
// line or a read error. The split reads the list once a pass rather than
// keeping a size a line: its memory stays the same whatever the list holds.
template <typename Each>
bool each_size(const std::string& work_list, Each each) {
    WorkList input(work_list);
    if (!input.is_open()) return false;
    uint64_t size = 0;
    std::string_view name;
    bool bad = false;
    while (input.next(&size, &name, &bad)) each(size);
    return !bad;
}

// The runs by running totals, in one pass: stream i is full at the first
// line that brings the sizes dealt so far to i shares, the last one opened
// takes every remaining line, and every stream opened while lines remain
// gets at least one. Beside them, what a stream that the totals leave
// almost idle shows (less than half its share of the bytes and of the
// files): its bytes and files, and the list's lines and weight, a file's
// fixed cost beside its bytes.
struct RunsByBytes {
    std::vector<size_t> ends;
    std::vector<uint64_t> bytes;  // each opened stream's
    std::vector<size_t> files;
    size_t lines = 0;
    uint64_t weight = 0;
};

bool runs_by_running_total(const std::string& work_list, uint64_t share, int opened,
                           uint64_t file_cost, RunsByBytes* runs) {
    runs->bytes.assign(static_cast<size_t>(opened), 0);
    runs->files.assign(static_cast<size_t>(opened), 0);
    uint64_t dealt = 0, threshold = share;
    int stream = 1;
    bool read = each_size(work_list, [&](uint64_t size) {
        dealt += size;
        runs->weight += size + file_cost;
        ++runs->lines;
        runs->bytes[static_cast<size_t>(stream - 1)] += size;
        ++runs->files[static_cast<size_t>(stream - 1)];
        if (stream < opened && dealt >= threshold) {
            runs->ends.push_back(runs->lines);
            threshold += share;
            ++stream;
        }
    });
    if (!read) return false;
    if (runs->lines > (runs->ends.empty() ? 0 : runs->ends.back()))
        runs->ends.push_back(runs->lines);
    return true;
}

// A stream, opened or not, that the running totals leave almost idle. A
// stream behind one that overshot (a large file) opens past its own
// threshold and closes after a single line, and every small file behind
// it lands in the last stream; a large file at the end fills the first
// stream with everything.
bool leaves_a_stream_idle(const RunsByBytes& runs, uint64_t share, int opened) {
    for (size_t stream = 0; stream < static_cast<size_t>(opened); ++stream)
        if (runs.bytes[stream] * 2 < share &&
            runs.files[stream] * 2 * static_cast<size_t>(opened) < runs.lines)
            return true;
    return false;
}

// Runs that share out what is left: each stream, as it opens, takes its
// part of the weight still to deal and closes on whichever side of that
// part its last line comes nearer. A large file fills its stream alone,
// and the files on either side of it are shared out among the others.
// `weight` is that of the whole list, of `lines` lines; the list is read
// once more, a line ahead of the stream that weighs it.
bool runs_sharing_what_is_left(const std::string& work_list, size_t lines, uint64_t weight,
                               uint64_t file_cost, int opened, std::vector<size_t>* ends) {
    WorkList input(work_list);
    if (!input.is_open()) return false;
    uint64_t size = 0;
    std::string_view name;
    bool bad = false;
    size_t line = 0;
    auto next = [&](uint64_t* next_weight) {
        if (!input.next(&size, &name, &bad)) return false;
        *next_weight = size + file_cost;
        return true;
    };
    uint64_t left = weight, ahead = 0;
    bool have = next(&ahead);
    for (int stream = 1; stream <= opened && have; ++stream) {
        if (stream == opened) {
            ends->push_back(lines);
            break;
        }
        uint64_t part = left / static_cast<uint64_t>(opened - stream + 1);
        uint64_t taken = ahead;
        ++line;
        have = next(&ahead);
        // Nearer with the line: taken + weight - part <= part - taken.
        while (have && taken < part && 2 * taken + ahead <= 2 * part) {
            taken += ahead;
            ++line;
            have = next(&ahead);
        }
        left -= taken;
        ends->push_back(line);
    }
    if (bad) return false;
    // Read to its end, the list has other lines than the first pass counted.
    if (!have && line != lines) {
        err_set_error(ERR_GEN_GENERAL, ("the lines of " + work_list + " changed").c_str());
        return false;
    }
    return true;
}

// What a file costs to move beside its bytes (its exchange, its creation
// and its flush on the target): about the time 64 KB take on the wire.
constexpr uint64_t kFileCost = 64 * 1024;

// Where each stream's run ends: the whole list for one stream, else the
// runs where the sizes dealt reach each stream's share of the total,
// unless that leaves a stream idle; then the runs share out what is left,
// weighing each file's fixed cost beside its bytes.
bool plan_runs(const std::string& work_list, int configured, uint64_t total,
               std::vector<size_t>* ends) {
    if (configured <= 1 || total <= kOneStreamLimit) {
        ends->assign(1, kWhole);
        return true;
    }
    uint64_t share = total / static_cast<uint64_t>(configured);
    RunsByBytes by_bytes;
    if (!runs_by_running_total(work_list, share, configured, kFileCost, &by_bytes)) return false;
    if (!leaves_a_stream_idle(by_bytes, share, configured)) {
        *ends = std::move(by_bytes.ends);
        return true;
    }
    std::vector<size_t> shared;
    if (!runs_sharing_what_is_left(work_list, by_bytes.lines, by_bytes.weight, kFileCost,
                                   configured, &shared))
        return false;
    // Too few lines to do better (one file, a few large ones) leave it be.
    if (shared != by_bytes.ends)
        core_debug_printf(
            "split_transfer_list : bytes alone leave a stream idle: the streams share the "
            "files too\n");
    *ends = std::move(shared);
    return true;
}

bool split_into_streams(conf_handle* job, const std::string& work_list, int configured,
                        uint64_t total) {
    core_debug_printf("split_transfer_list : spliting transfer to target to <%d> streams\n",
                      configured);
    set_multi_streams_num(configured);
    std::vector<size_t> ends;
    std::vector<int> counts;
    if (!plan_runs(work_list, configured, total, &ends) ||
        !write_stream_lists(work_list, ends, &counts))
        return false;
    int used = static_cast<int>(ends.size());
    counts.resize(static_cast<size_t>(configured), 0);
    if (!init_cf_fields(job, used)) return false;
    return finish_split(job, used, counts, configured);
}

}  // namespace
}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int split_transfer_list(conf_handle* job, const char* list_name) {
    int32_t configured = 1;
    if (!read_configured_streams(job, &configured))
        return config_failure("split_transfer_list") ? 1 : 0;
    core_debug_printf("starting to split transfer lists\n");
    // A count below 1 would divide by zero: one stream.
    if (configured < 1) configured = 1;
    if (!work_list_readable(list_name)) return 0;
    std::string work_list = local_file(list_name);
    std::vector<int> counts;
    if (configured == 1) {
        set_multi_streams_num(1);
        if (!write_int(job, jcf::kMultiStreamsActualNumber, 1) ||
            !write_stream_lists(work_list, {kWhole}, &counts))
            return 0;
        if (!set_accumulative_number_of_files_to_transfer(job, counts.data(), 1)) {
            core_debug_printf("split_transfer_list : failed in set accumulative...\n");
            return 0;
        }
        return init_cf_fields(job, 1);
    }
    uint64_t total = 0;
    if (!read_big(job, jcf::kTotalTransferedFileSize, &total))
        return config_failure("split_transfer_list") ? 1 : 0;
    if (total <= kOneStreamLimit) {
        core_debug_printf(
            "split_transfer_list : total transfer size is smaller then 1 Mega and "
            "therefore only one stream shall be activated\n");
        set_multi_streams_num(1);
        if (!write_stream_lists(work_list, {kWhole}, &counts) || !init_cf_fields(job, 1)) return 0;
        return finish_split(job, 1, counts, 1) ? 1 : 0;
    }
    return split_into_streams(job, work_list, configured, total) ? 1 : 0;
}

namespace jobengine::transfer {

// The stream lists of a transfer that started are as the split wrote
// them, or made again from the transfer list as the split made them (the
// streams' contexts and acknowledgements name their files in that order).
bool stream_lists_readable(conf_handle* job) {
    int32_t used = 1, configured = 1;
    uint64_t total = 0;
    if (!read_int(job, jcf::kMultiStreamsActualNumber, &used) ||
        !read_configured_streams(job, &configured) ||
        !read_big(job, jcf::kTotalTransferedFileSize, &total))
        return config_failure("stream_lists_readable");
    size_t lists = static_cast<size_t>(std::max(used, 1));
    std::string damaged, why;
    for (size_t stream = 1; stream <= lists && damaged.empty(); ++stream) {
        std::string name = stream_list_name(lists, stream);
        if (check_work_list(name, &why) == ListState::kDamaged) damaged = name;
    }
    if (damaged.empty()) return true;
    core_report_line("The stream list <%s> is damaged: %s; it is made again from <%s>\n",
                     damaged.c_str(), why.c_str(), kWorkList);
    if (!work_list_readable(kWorkList)) return false;
    std::string work_list = local_file(kWorkList);
    std::vector<size_t> ends;
    std::vector<int> counts;
    if (!plan_runs(work_list, std::max(configured, 1), total, &ends)) return false;
    if (ends.size() != lists)
        return damaged_work_list(damaged, why + "; the transfer list no longer gives it");
    return write_stream_lists(work_list, ends, &counts);
}

}  // namespace jobengine::transfer

extern "C" int init_cf_fields(conf_handle* job, int streams) {
    write_int_list(job, jcf::kMultiStreamingState, std::vector<int32_t>(streams, 0));
    bool initiated = false;
    if (!read_bool(job, jcf::kTransferFieldsInitiated, &initiated)) {
        core_debug_printf("init_cf_fields : failed in config file operation 3. should exit...\n");
        return 0;
    }
    if (initiated) return 1;
    bool real_time = false;
    read_bool(job, jcf::kRealTimeEnabled, &real_time);
    if (real_time) {
        int32_t configured = 1;
        if (!read_configured_streams(job, &configured))
            return config_failure("init_cf_fields") ? 1 : 0;
        streams = std::max(configured, 1);
    }
    std::vector<int32_t> zeros(static_cast<size_t>(streams), 0);
    std::vector<std::string> none(static_cast<size_t>(streams), "N.A.");
    if (!write_int_list(job, jcf::kNumberOfCopiedFilesPerStream, zeros) ||
        !write_int_list(job, jcf::kNumberOfFailedFilesPerStream, zeros) ||
        !write_lines(job, jcf::kSourceFiles, none) || !write_lines(job, jcf::kTargetFiles, none) ||
        !write_bool(job, jcf::kTransferFieldsInitiated, true) || !cf_access(job))
        return config_failure("init_cf_fields") ? 1 : 0;
    return 1;
}

extern "C" int set_accumulative_number_of_files_to_transfer(conf_handle* job, const int* counts,
                                                            int streams) {
    std::vector<int32_t> copied, failed;
    int32_t configured = 1;
    uint64_t total = 0, run_total = 0;
    if (!read_int_list(job, jcf::kNumberOfCopiedFilesPerStream, &copied) ||
        !read_int_list(job, jcf::kNumberOfFailedFilesPerStream, &failed) ||
        !read_configured_streams(job, &configured) ||
        !read_big(job, jcf::kTotalTransferedFileSize, &total) ||
        !read_big(job, jcf::kRTTotalBytesToTransfer, &run_total)) {
        core_debug_printf(
            "set_accumulative_number_of_files_to_transfer : failed in config (get) "
            "file operation. should exit...\n");
        return 0;
    }
    configured = std::max(configured, 1);
    std::vector<int32_t> files(static_cast<size_t>(configured), 0);
    int32_t sum = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        if (k < copied.size()) files[k] += copied[k];
        if (k < failed.size()) files[k] += failed[k];
        if (static_cast<int>(k) < streams) files[k] += counts[k];
        sum += files[k];
    }
    if (!write_int_list(job, jcf::kNumberOfFilesPerStream, files) ||
        !write_big(job, jcf::kRTTotalBytesToTransfer, run_total + total) ||
        !write_int(job, jcf::kSourceFilesToReplicate, sum)) {
        core_debug_printf(
            "set_accumulative_number_of_files_to_transfer : failed in config (set) "
            "file operation. should exit...\n");
        return 0;
    }
    return 1;
}

extern "C" int save_last_streams_info(conf_handle* job) {
    static bool first_call = true;
    core_debug_printf("->save_last_streams_info\n");
    std::vector<int32_t> copied, failed, last_copied, last_failed;
    uint64_t bytes = 0;
    int32_t configured = 1;
    if (!read_int_list(job, jcf::kNumberOfCopiedFilesPerStream, &copied) ||
        !read_int_list(job, jcf::kNumberOfFailedFilesPerStream, &failed) ||
        !read_int_list(job, jcf::kRTLastNumberOfCopiedFilesPerStream, &last_copied) ||
        !read_int_list(job, jcf::kRTLastNumberOfFailedFilesPerStream, &last_failed) ||
        !read_big(job, jcf::kTotalBytesTransferred, &bytes) ||
        !write_big(job, jcf::kRTLastTotalBytesTransferred, bytes) ||
        !read_configured_streams(job, &configured))
        return config_failure("save_last_streams_info") ? 1 : 0;
    if (first_call) {
        last_copied.assign(static_cast<size_t>(std::max(configured, 1)), 0);
        last_failed.assign(static_cast<size_t>(std::max(configured, 1)), 0);
        first_call = false;
    }
    if (last_copied.size() < copied.size() || last_failed.size() < failed.size()) {
        core_debug_printf(
            "save_last_streams_info: last_length is less then length, something is "
            "currupt, exiting\n");
        return 0;
    }
    core_debug_printf("last_length <%d> length <%d>\n", static_cast<int>(last_copied.size()),
                      static_cast<int>(copied.size()));
    std::copy(copied.begin(), copied.end(), last_copied.begin());
    std::copy(failed.begin(), failed.end(), last_failed.begin());
    if (!write_int_list(job, jcf::kRTLastNumberOfCopiedFilesPerStream, last_copied) ||
        !write_int_list(job, jcf::kRTLastNumberOfFailedFilesPerStream, last_failed)) {
        core_debug_printf(
            "save_last_streams_info : failed in config (set) file operation. should "
            "exit...\n");
        return 0;
    }
    return 1;
}
