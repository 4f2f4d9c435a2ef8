#include "log_recognizer.h"

namespace logdigest {

namespace {

constexpr std::string_view kExpressMark = "LAN transfer to node <";
constexpr std::string_view kMulticastMark = "Going to transfer data using";
constexpr std::string_view kFountainMark = "Going to transfer using Fountain Engine";
constexpr std::string_view kTemporary = "Temporary output";
constexpr std::string_view kFileSize = "File size : ";
constexpr std::string_view kCopied = "ZLANE-S-FILE_COPIED, file '";
constexpr std::string_view kZephlaned = "Zephlaned to file '";
constexpr std::string_view kEnded = "Transfer ended at : ";
constexpr std::string_view kSourceName = "Source File name";
constexpr std::string_view kSourceNameValue = "Source File name : ";
constexpr std::string_view kTargetNameValue = "Target File name : ";
constexpr std::string_view kRename = "ZLANE-I-RENAME";
constexpr std::string_view kFailed = "Transfer failed with error";

// Log lines carry a time stamp in front: their text starts at the tenth
// character.
constexpr size_t kTextColumn = 9;

bool begins(std::string_view line, std::string_view marker) {
    return line.substr(0, marker.size()) == marker;
}

bool begins_at_text(std::string_view line, std::string_view marker) {
    return line.size() >= kTextColumn && begins(line.substr(kTextColumn), marker);
}

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The size: from behind "File size : " to the next blank.
void size_of(std::string_view line, std::string* size) {
    std::string_view rest = line.substr(kFileSize.size());
    size->assign(rest.substr(0, rest.find(' ')));
}

// The text between from and the closing quote: the last quote before limit.
std::string_view quoted(std::string_view line, size_t from, size_t limit) {
    if (from > line.size()) return {};
    size_t close = line.rfind('\'', limit == std::string_view::npos ? limit : limit - 1);
    if (close == std::string_view::npos || close < from) close = line.size();
    return line.substr(from, close - from);
}

// "\\node\path": the node, and the path behind the node's backslash.
void split_node_path(std::string_view text, std::string* node, std::string* path) {
    std::string_view rest = text.size() >= 2 ? text.substr(2) : std::string_view();
    size_t slash = rest.find('\\');
    if (node) node->assign(rest.substr(0, slash));
    if (slash == std::string_view::npos)
        path->clear();
    else
        path->assign(rest.substr(slash + 1));
}

}  // namespace

namespace {

// The next blank-separated word of text.
std::string_view next_word(std::string_view* text) {
    size_t start = text->find_first_not_of(' ');
    if (start == std::string_view::npos) {
        *text = {};
        return {};
    }
    size_t end = text->find(' ', start);
    if (end == std::string_view::npos) end = text->size();
    std::string_view word = text->substr(start, end - start);
    text->remove_prefix(end);
    return word;
}

// The leading digits of a word as a number (0 when none), and what follows.
int number_of(std::string_view* word) {
    int value = 0;
    size_t at = 0;
    while (at < word->size() && at < 9 && (*word)[at] >= '0' && (*word)[at] <= '9')
        value = value * 10 + ((*word)[at++] - '0');
    word->remove_prefix(at);
    return value;
}

void put_digits(std::string* out, int value, int width) {
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 11);
    for (int pad = count; pad < width; ++pad) out->push_back('0');
    while (count > 0) out->push_back(digits[--count]);
}

}  // namespace

// Read as weekday, month name, day, hh:mm:ss and year; parts that are not
// there count as 0.
std::string iso_time(std::string_view text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    next_word(&text);  // the weekday
    std::string_view month_name = next_word(&text);
    std::string_view day_word = next_word(&text);
    std::string_view clock = next_word(&text);
    std::string_view year_word = next_word(&text);
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (month_name == kMonths[i]) month = i + 1;
    int day = number_of(&day_word);
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        parts[i] = number_of(&clock);
        if (clock.empty() || clock[0] != ':') break;
        clock.remove_prefix(1);
    }
    int year = number_of(&year_word);
    std::string result;
    result.reserve(20);
    put_digits(&result, year, 4);
    result += '-';
    put_digits(&result, month, 2);
    result += '-';
    put_digits(&result, day, 2);
    result += ' ';
    put_digits(&result, parts[0], 2);
    result += ':';
    put_digits(&result, parts[1], 2);
    result += ':';
    put_digits(&result, parts[2], 2);
    return result;
}

void LogRecognizer::start_log(std::string_view first_line) {
    if (mode_ == Mode::kUnknown) {
        if (begins_at_text(first_line, kExpressMark))
            mode_ = Mode::kExpress;
        else if (full_ && begins_at_text(first_line, kMulticastMark))
            mode_ = Mode::kMulticast;
        else if (full_ && begins_at_text(first_line, kFountainMark))
            mode_ = Mode::kFountain;
        else
            mode_ = Mode::kStandard;
    }
    switch (mode_) {
        case Mode::kExpress:
            state_ = State::S5;
            break;
        case Mode::kMulticast:
        case Mode::kFountain:
            state_ = State::S6;
            break;
        default:
            state_ = State::S2;
            break;
    }
    temporary_output_ = false;
    first_copied_line_ = true;
}

// "ZLANE-S-FILE_COPIED, file '<source>'[, Zephlaned to file '<target>']":
// an upload names a local source and a target behind its node, a download
// the other way round.
void LogRecognizer::copied_line(std::string_view line) {
    line = trim_right(line);
    size_t source_at = kCopied.size();
    if (direction_ == 0) direction_ = source_at < line.size() && line[source_at] == '\\' ? 2 : 1;
    size_t target_mark = line.find(kZephlaned, source_at);
    std::string_view source = quoted(line, source_at, target_mark);
    bool first = first_copied_line_;
    first_copied_line_ = false;
    if (direction_ == 2)
        split_node_path(source, first ? &values_.node : nullptr, &values_.source);
    else
        values_.source.assign(source);
    if (target_mark == std::string_view::npos) return;
    std::string_view target = quoted(line, target_mark + kZephlaned.size(), std::string_view::npos);
    if (direction_ == 1)
        split_node_path(target, first ? &values_.node : nullptr, &values_.destination);
    else
        values_.destination.assign(target);
}

void LogRecognizer::ended_line(std::string_view line) {
    values_.ended.assign(trim_right(line.substr(kEnded.size())));
    if (make_iso_time_) values_.ended_iso = iso_time(values_.ended);
}

// S3: a temporary output is renamed into place, or dropped.
bool LogRecognizer::after_ended(std::string_view line) {
    if (begins(line, kSourceName)) {
        state_ = State::S0;
    } else if (begins(line, kRename)) {
        line = trim_right(line);
        if (line.size() >= 2) {
            size_t open = line.rfind('\'', line.size() - 2);
            if (open != std::string_view::npos)
                values_.destination = std::string(line.substr(open + 1, line.size() - open - 2));
        }
        state_ = State::S4;
    }
    return false;
}

// S5 to S8: the per-file blocks of express, multicast and fountain logs.
bool LogRecognizer::in_stream_states(std::string_view line) {
    switch (state_) {
        case State::S5:
            if (begins_at_text(line, kExpressMark)) {
                std::string_view rest = line.substr(kTextColumn + kExpressMark.size());
                values_.node.assign(rest.substr(0, rest.find('>')));
                state_ = State::S6;
            }
            break;
        case State::S6:
            if (begins(line, kSourceNameValue)) {
                values_.source.assign(line.substr(kSourceNameValue.size()));
                state_ = mode_ == Mode::kMulticast ? State::S8 : State::S7;
            }
            break;
        case State::S7:
            if (full_ && begins(line, kFailed)) {
                state_ = State::S6;
            } else if (begins(line, kTargetNameValue)) {
                values_.destination.assign(line.substr(kTargetNameValue.size()));
                state_ = State::S8;
            }
            break;
        case State::S8:
            if (full_ && begins(line, kFailed)) {
                state_ = State::S6;
            } else if (begins(line, kFileSize)) {
                size_of(line, &values_.size);
                state_ = mode_ == Mode::kFountain ? State::S4 : State::S1;
            }
            break;
        default:
            break;
    }
    return false;
}

bool LogRecognizer::feed(std::string_view line) {
    if (line.empty()) return false;
    switch (state_) {
        case State::S2:
            if (begins(line, kTemporary)) {
                temporary_output_ = true;
            } else if (begins(line, kFileSize)) {
                size_of(line, &values_.size);
                state_ = State::S0;
            }
            return false;
        case State::S0:
            if (begins(line, kCopied)) {
                copied_line(line);
                if (line.find(kZephlaned) != std::string_view::npos) state_ = State::S1;
            }
            return false;
        case State::S1:
            if (begins(line, kEnded)) {
                ended_line(line);
                bool direct =
                    mode_ == Mode::kExpress || mode_ == Mode::kMulticast || !temporary_output_;
                state_ = direct ? State::S4 : State::S3;
            }
            return false;
        case State::S3:
            return after_ended(line);
        case State::S4:
            state_ = mode_ == Mode::kStandard ? State::S2 : State::S6;
            return true;
        default:
            return in_stream_states(line);
    }
}

}  // namespace logdigest
