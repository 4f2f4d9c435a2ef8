/*
 * Keeps lines in temporary files and sorts more of them than memory should hold. sort_lines()
 * gathers lines up to a budget, spills each sorted batch into a ScratchLines and merges the
 * batches through a heap. A ScratchLines is used in order: open(), line(), rewind(), then
 * reader().
 */
#include "worklists/scratch_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jobengine {

LineReader::LineReader(LineReader&& other) noexcept {
    *this = std::move(other);
}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
    if (this != &other) {
        free(buffer_);
        // The old file is not closed, as a reader never owns it. The other reader is left with a
        // null buffer, so its destructor does not free this one.
        file_ = std::exchange(other.file_, nullptr);
        buffer_ = std::exchange(other.buffer_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        failed_ = std::exchange(other.failed_, false);
    }
    return *this;
}

LineReader::~LineReader() {
    free(buffer_);
}

bool LineReader::next(std::string_view* line) {
    if (file_ == nullptr || failed_) return false;
    errno = 0;
    // getline() reuses and regrows buffer_, so a returned view holds only until the next call.
    ssize_t length = getline(&buffer_, &capacity_, file_);
    if (length < 0) {
        failed_ = ferror(file_) != 0;
        return false;
    }
    size_t size = static_cast<size_t>(length);
    // A last line without a newline is returned whole, and an empty line is an empty view with
    // true.
    if (size > 0 && buffer_[size - 1] == '\n') --size;
    *line = std::string_view(buffer_, size);
    return true;
}

bool ScratchLines::open(std::string_view dir) {
    close();
    std::string path(dir);
    int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, gone at once.
        std::string pattern = path + "/.scratch.XXXXXX";
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
        ::unlink(pattern.c_str());
    }
    file_ = fdopen(fd, "w+");
    if (file_ == nullptr) {
        int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    return true;
}

// Write errors are not seen here; they stay in the stream's error flag until flush() looks. The
// file must be open.
void ScratchLines::line(std::string_view text) {
    fwrite(text.data(), 1, text.size(), file_);
    fputc('\n', file_);
    ++lines_;
}

bool ScratchLines::flush() {
    if (fflush(file_) != 0) return false;
    if (ferror(file_)) {
        // The failed write may be long past and errno cleared since; callers still need a reason.
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

bool ScratchLines::rewind() {
    if (!flush() || fseek(file_, 0, SEEK_SET) != 0) return false;
    reader_ = LineReader(file_);
    return true;
}

int ScratchLines::fd() const {
    return file_ ? fileno(file_) : -1;
}

void ScratchLines::close() {
    // The reader goes first, so it never points at a closed file.
    reader_ = LineReader();
    if (file_) fclose(file_);
    file_ = nullptr;
    lines_ = 0;
}

namespace {

using Runs = std::vector<std::unique_ptr<ScratchLines>>;

bool in_order(std::string_view a, std::string_view b, bool descending) {
    return descending ? b < a : a < b;
}

// Merges the runs [first, last) to `emit`; each run is read from its first.
bool merge(Runs& runs, size_t first, size_t last, bool descending,
           const std::function<void(std::string_view)>& emit) {
    struct Head {
        // The runs are held by pointer, so this address stays good when the vector of runs grows.
        LineReader* reader;
        std::string_view line;
    };
    std::vector<Head> heads;
    for (size_t i = first; i < last; ++i) {
        if (!runs[i]->rewind()) return false;
        Head head{&runs[i]->reader(), {}};
        if (head.reader->next(&head.line))
            heads.push_back(head);
        else if (head.reader->failed())
            return false;
    }
    // A heap whose top is the line that comes next.
    auto after = [descending](const Head& a, const Head& b) {
        // The standard heap keeps its greatest element on top, so the operands are swapped:
        // ascending, the smallest line surfaces.
        return in_order(b.line, a.line, descending);
    };
    std::make_heap(heads.begin(), heads.end(), after);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), after);
        Head& head = heads.back();
        // The line must be emitted before next(), which overwrites the buffer it points into.
        emit(head.line);
        if (head.reader->next(&head.line)) {
            std::push_heap(heads.begin(), heads.end(), after);
        } else {
            if (head.reader->failed()) return false;
            heads.pop_back();
        }
    }
    return true;
}

}  // namespace

bool sort_lines(LineReader& input, bool descending, std::string_view dir,
                const std::function<void(std::string_view)>& emit, size_t budget, size_t fan_in) {
    struct Entry {
        // Offsets rather than views, because text may move as it grows.
        size_t offset, size;
    };
    std::string text;
    std::vector<Entry> entries;
    Runs runs;
    auto sorted = [&] {
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            return in_order(std::string_view(text).substr(a.offset, a.size),
                            std::string_view(text).substr(b.offset, b.size), descending);
        });
    };
    auto each_sorted = [&](const std::function<void(std::string_view)>& to) {
        sorted();
        for (const Entry& entry : entries)
            to(std::string_view(text).substr(entry.offset, entry.size));
    };
    auto spill = [&] {
        auto run = std::make_unique<ScratchLines>();
        if (!run->open(dir)) return false;
        each_sorted([&](std::string_view line) { run->line(line); });
        if (!run->flush()) return false;
        runs.push_back(std::move(run));
        text.clear();
        entries.clear();
        return true;
    };
    std::string_view line;
    while (input.next(&line)) {
        // Each entry's record counts towards the budget too. A line larger than the budget is
        // still taken when nothing is held, and becomes a run almost by itself.
        if (!entries.empty() &&
            text.size() + line.size() + (entries.size() + 1) * sizeof(Entry) > budget && !spill())
            return false;
        entries.push_back({text.size(), line.size()});
        text.append(line);
    }
    if (input.failed()) return false;
    if (runs.empty()) {
        // It all fits: no run reaches the disk.
        each_sorted(emit);
        return true;
    }
    if (!entries.empty() && !spill()) return false;
    // clear() would keep the capacity; swapping with an empty one releases it before the merge.
    std::string().swap(text);
    std::vector<Entry>().swap(entries);
    // Each merge turns fan_in runs into one, so a value of 1 would never lower their number.
    fan_in = std::max<size_t>(fan_in, 2);
    // Merged a group at a time into a run of its own, until one merge is left.
    size_t first = 0;
    // With 70 runs and a fan_in of 32, two rounds leave 39 and then 8, which the last merge sends
    // to `emit`.
    while (runs.size() - first > fan_in) {
        auto run = std::make_unique<ScratchLines>();
        if (!run->open(dir)) return false;
        ScratchLines* into = run.get();
        if (!merge(runs, first, first + fan_in, descending,
                   [into](std::string_view merged) { into->line(merged); }) ||
            !into->flush())
            return false;
        // Closing the merged runs frees their disk space; the empty slots stay and `first` moves
        // past them.
        for (size_t i = first; i < first + fan_in; ++i) runs[i].reset();
        first += fan_in;
        runs.push_back(std::move(run));
    }
    return merge(runs, first, runs.size(), descending, emit);
}

}  // namespace jobengine
