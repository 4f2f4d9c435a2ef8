// Recognising the files a transfer log records: a state machine over the
// log's lines whose markers the job engine and the transfer engine write.
#pragma once

#include <string>
#include <string_view>

namespace logdigest {

enum class Mode { kUnknown, kStandard, kExpress, kMulticast, kFountain };

// What the log told of the last file. Values persist from one file to the
// next: a field a file's lines do not give keeps the previous file's value.
struct FileValues {
    std::string source;       // %s
    std::string destination;  // %d
    std::string ended;        // %t, as the log gives it
    std::string ended_iso;    // %q, "YYYY-MM-DD hh:mm:ss"
    std::string node;         // %n
    std::string size;         // %z
};

class LogRecognizer {
  public:
    // The full command knows multicast and fountain logs and drops the
    // files of a failed transfer; the simple command does neither.
    explicit LogRecognizer(bool full) : full_(full) {}

    // The mode from the first non-empty line of a log, unless an earlier log
    // of the run fixed it; then the log's own state starts afresh.
    void start_log(std::string_view first_line);

    // One line of the log (without its line end). Returns true when the
    // pending file's list line is due now: values() then describes it.
    bool feed(std::string_view line);

    const FileValues& values() const { return values_; }
    // %q is made only for a body that shows it.
    void make_iso_time(bool on) { make_iso_time_ = on; }
    Mode mode() const { return mode_; }

  private:
    enum class State { S0, S1, S2, S3, S4, S5, S6, S7, S8 };

    void copied_line(std::string_view line);
    void ended_line(std::string_view line);
    bool after_ended(std::string_view line);
    bool in_stream_states(std::string_view line);

    bool full_;
    Mode mode_ = Mode::kUnknown;
    State state_ = State::S2;
    bool temporary_output_ = false;
    bool first_copied_line_ = true;  // of this log
    bool make_iso_time_ = true;
    int direction_ = 0;              // of the run: 0 not yet known, 1 upload, 2 download
    FileValues values_;
};

// "Fri Dec 18 00:56:46 2026" as "2026-12-18 00:56:46"; unknown parts are 0.
std::string iso_time(std::string_view text);

}  // namespace logdigest
