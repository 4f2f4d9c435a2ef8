// Lines a stage keeps on the disk rather than in memory while it works: a
// file of the job directory without a name (it goes with its last handle,
// and a kill leaves nothing behind), written first and then read back,
// and the sort of such lines in runs of a bounded size.
#pragma once

#include <jobengine.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace jobengine {

// Reads the lines of an open file from where it stands: each line without
// its "\n", of any length. The file stays its owner's.
class JOBENGINE_API LineReader {
  public:
    LineReader() = default;
    explicit LineReader(FILE* file) : file_(file) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    LineReader(LineReader&& other) noexcept;
    LineReader& operator=(LineReader&& other) noexcept;
    ~LineReader();

    // False at the end or on a read error (failed() tells them apart).
    bool next(std::string_view* line);
    bool failed() const { return failed_; }

  private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    bool failed_ = false;
};

class JOBENGINE_API ScratchLines {
  public:
    ScratchLines() = default;
    ScratchLines(const ScratchLines&) = delete;
    ScratchLines& operator=(const ScratchLines&) = delete;
    ~ScratchLines() { close(); }

    // A new empty file in `dir`; false with errno.
    bool open(std::string_view dir);
    bool is_open() const { return file_ != nullptr; }
    void line(std::string_view text);
    size_t lines() const { return lines_; }
    // Everything written is in the file; false with errno when some of it
    // could not be.
    bool flush();
    // From its first line again, for reading; false with errno.
    bool rewind();
    // The lines, after rewind().
    LineReader& reader() { return reader_; }
    int fd() const;
    void close();

  private:
    FILE* file_ = nullptr;
    LineReader reader_;
    size_t lines_ = 0;
};

// The lines left in `input` in ascending order, or
// descending, to `emit`: runs of at most `budget` bytes are sorted in
// memory and kept in scratch files of `dir`, which are then merged, at
// most `fan_in` at a time. The order is that of std::sort on the lines as
// std::string. False with errno on a write or read error.
JOBENGINE_API bool sort_lines(LineReader& input, bool descending, std::string_view dir,
                              const std::function<void(std::string_view)>& emit,
                              size_t budget = 1024 * 1024, size_t fan_in = 32);

}  // namespace jobengine
