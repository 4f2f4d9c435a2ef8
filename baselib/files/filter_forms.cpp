// The old and new forms of filter specifications and the conversions
// between them.
//
// The old form names a file and a directory of the same name at once; the
// new form tells them apart. A conversion therefore checks, for every new
// pair, that the old form can say the same, and reports what it cannot.
// Work is done in the inside form ("\" between elements) whatever the
// caller's separator, and converted back on the way out.
#include <cstring>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/filter.h"
#include "baselib/str_utils.h"
#include "env_internal.h"
#include "filter_internal.h"
#include "trace.h"

#define FILTER_TRACE(...) vx_trace(DBG_BIT_FILTER, __VA_ARGS__)

namespace {

using vx::filter::Pair;
using vx::filter::same_ci;
using vx::filter::starts_ci;

constexpr char kSep = '\\';

const char* const kTitleMixed = "Mixed recursive and non-recursive Include list.";
const char* const kTitleSeparator = "The non-recursive part should end with a directory separator:";
const char* const kTitleWildcard =
    "Only the final part of the file specification may contain wildcard:";
const char* const kTitleLongNonRec =
    "The non-recursive part may contain only one level, and files only:";
const char* const kTitleLongRec = "The recursive part may contain only one level:";
const char* const kTitleFileDirInclude =
    "File Specification ending with a directory separator should be specified both as a file "
    "and as a directory:";
const char* const kTitleFileDirExclude =
    "Each File Specification should be specified both as a file and as a directory:";

// ---- texts ----

bool is_dir(const std::string& part) {
    return !part.empty() && part.back() == kSep;
}

std::string strip(const std::string& part) {
    return is_dir(part) ? part.substr(0, part.size() - 1) : part;
}

bool has_wildcard(const std::string& text) {
    return str_contain_wildcards(text.c_str()) != 0;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    return match_wildcard_with_strike(pattern.c_str(), name.c_str(), 0, 1) != 0;
}

// Between the caller's separator and the inside form (its own inverse).
std::string swapped(const char* text, char separator) {
    std::string out = text != nullptr ? text : "";
    if (separator == '/') {
        for (char& c : out) {
            if (c == '/') {
                c = '\\';
            } else if (c == '\\') {
                c = '/';
            }
        }
    }
    return out;
}

std::vector<std::string> read_list(char* const* list, char separator) {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        out.push_back(swapped(list[i], separator));
    }
    return out;
}

bool good_separator(char separator, const char* function) {
    if (separator == '/' || separator == '\\') return true;
    err_set_error(ERR_GEN_PARAMS, function, "sep");
    return false;
}

// An ordered list of texts without repeats.
class TextList {
  public:
    void add(const std::string& text, bool case_sensitive = true) {
        for (const std::string& have : items) {
            if (case_sensitive ? have == text : same_ci(have, text)) return;
        }
        items.push_back(text);
    }
    bool empty() const { return items.empty(); }
    std::vector<std::string> items;
};

// Fills a caller's list (made empty first) from texts in the inside form.
bool give_list(const std::vector<std::string>& texts, char separator, ml_list* out) {
    for (const std::string& text : texts) {
        if (!ml_add_element(out, swapped(text.c_str(), separator).c_str())) return false;
    }
    return true;
}

bool make_empty(ml_list* list, const char* function, const char* name) {
    if (list == nullptr) return err_set_error(ERR_GEN_PARAMS, function, name), false;
    return ml_init_list(0, list) != 0;
}

// "  title\n\tentry\n...\n" for a list with entries (the mixed list: its title).
void add_block(std::string& text, const char* title, const TextList& list, bool entries) {
    if (list.empty()) return;
    text += "  ";
    text += title;
    text += '\n';
    for (const std::string& entry : list.items) {
        if (entries) text += '\t' + entry + '\n';
    }
    text += '\n';
}

void report(std::string text, int failure_code) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string address = vx::env::product_setting(
        "FilterConversionHelp", "the filter conversion notes of the Vantorix documentation");
    err_set_error(FILTER_ERR_MORINFO, address.c_str());
    err_add_error(FILTER_ERR_SPEC_NOT_SUP, text.c_str());
    err_add_error(failure_code);
}

// ---- old to new ----

class OldToNew {
  public:
    OldToNew(bool include, char separator) : include_(include), separator_(separator) {}

    void non_recursive(const std::vector<std::string>& elements, bool all_files) {
        if (include_ && all_files) return add("*", "");
        for (const std::string& element : elements) {
            if (element.empty() || strip(element).empty()) continue;
            if (include_ && strip(element).find(kSep) != std::string::npos) {
                long_parts_.add(quoted(element));  // an old non-recursive include is one level
                failed_ = true;
                continue;
            }
            if (!valid(element)) continue;
            if (include_) {
                add(strip(element), "");
            } else {
                add(element, "");
                add(is_dir(element) ? strip(element) : element + kSep, "");
            }
        }
    }

    void recursive(const std::vector<std::string>& elements, bool all_files) {
        if (include_ && all_files) {
            add("", "*");
            add("", std::string("*") + kSep);
            return;
        }
        for (const std::string& element : elements) {
            std::string bare = strip(element);
            if (bare.empty() || !valid(element)) continue;
            size_t cut = bare.rfind(kSep);
            std::string dir = cut == std::string::npos ? "" : bare.substr(0, cut + 1);
            std::string name = cut == std::string::npos ? bare : bare.substr(cut + 1);
            add(dir, name);
            if (include_) {
                add_way_to(dir);
            } else {
                add(dir, name + kSep);
            }
        }
    }

    // Hands the pairs out, or reports what could not be converted.
    bool finish(ml_list* nonrec, ml_list* rec) {
        if (failed_) {
            std::string text;
            add_block(text, kTitleWildcard, wildcards_, true);
            add_block(text, kTitleLongNonRec, long_parts_, true);
            report(text, include_ ? FILTER_ERR_FAIL_CNV_INC : FILTER_ERR_FAIL_CNV_EXC);
            return false;
        }
        std::vector<std::string> first, second;
        for (const Pair& pair : pairs_) {
            first.push_back(pair.nonrec);
            second.push_back(pair.rec);
        }
        if (first.size() != second.size()) return err_set_error(FILTER_ERR_SPEC_MISMATCH), false;
        return give_list(first, separator_, nonrec) && give_list(second, separator_, rec);
    }

  private:
    void add(const std::string& nonrec, const std::string& rec) {
        for (const Pair& pair : pairs_) {
            if (same_ci(pair.nonrec, nonrec) && same_ci(pair.rec, rec)) return;
        }
        pairs_.push_back({nonrec, rec});
    }

    // The old form allowed wildcards in the last element only.
    bool valid(const std::string& element) {
        std::string bare = strip(element);
        size_t cut = bare.rfind(kSep);
        if (cut == std::string::npos || !has_wildcard(bare.substr(0, cut))) return true;
        wildcards_.add(quoted(element));
        failed_ = true;
        return false;
    }

    // An include below a directory also needs the way down to it.
    void add_way_to(const std::string& dir) {
        std::string all_dirs = std::string("*") + kSep;
        if (dir.empty()) return add("", all_dirs);
        add(dir, "");
        add(dir, all_dirs);
        std::string up = strip(dir);
        for (size_t cut = up.rfind(kSep); cut != std::string::npos; cut = up.rfind(kSep)) {
            up.resize(cut);
            add(up + kSep, "");
        }
    }

    std::string quoted(const std::string& element) const {
        return "<" + swapped(strip(element).c_str(), separator_) + ">";
    }

    bool include_;
    char separator_;
    bool failed_ = false;
    std::vector<Pair> pairs_;
    TextList wildcards_;
    TextList long_parts_;
};

// ---- new to old ----

enum Status { kNotConverted = 0, kAuxiliary = 1, kConvert = 2 };

class NewToOld {
  public:
    NewToOld(std::vector<Pair> pairs, bool include, bool recursive, char separator)
        : pairs_(std::move(pairs)),
          status_(pairs_.size(), kConvert),
          include_(include),
          recursive_(recursive),
          separator_(separator) {}

    // Statuses of an include list converted as recursive.
    void prepare_recursive() {
        std::string all_dirs = std::string("*") + kSep;
        for (size_t i = 0; i < pairs_.size(); ++i) {
            const Pair& x = pairs_[i];
            if (x.nonrec.empty() && x.rec.empty()) {
                status_[i] = kNotConverted;
            } else if (x.rec == all_dirs) {
                bool beside = false;
                for (const Pair& y : pairs_) {
                    beside |= same_ci(y.nonrec, x.nonrec) && !y.rec.empty() && y.rec != all_dirs;
                }
                status_[i] = beside ? kAuxiliary : kConvert;
            } else if (x.rec.empty()) {
                bool on_the_way = false;
                for (const Pair& y : pairs_)
                    on_the_way |= !y.rec.empty() && starts_ci(y.nonrec, x.nonrec);
                status_[i] = on_the_way ? kAuxiliary : kNotConverted;
                if (!on_the_way) {
                    mixed_.add(entry(x));
                    failed_ = true;
                }
            }
        }
    }

    void prepare_plain() {
        for (size_t i = 0; i < pairs_.size(); ++i) {
            if (pairs_[i].nonrec.empty() && pairs_[i].rec.empty()) status_[i] = kNotConverted;
        }
    }

    // Converts every pair of status 2 into `plain` (non-recursive) or
    // `nested` (recursive) old elements; false, with every pair the old form
    // cannot say reported, when there is any.
    bool convert(TextList& plain, TextList& nested) {
        for (size_t i = 0; i < pairs_.size(); ++i) {
            if (status_[i] != kConvert) continue;
            const Pair& x = pairs_[i];
            bool as_recursive = include_ ? recursive_ : !x.rec.empty();
            if (!judge(i, as_recursive)) {
                failed_ = true;
                continue;
            }
            if (as_recursive) {
                std::string text = x.nonrec;
                if (!text.empty() && !is_dir(text)) text += kSep;
                nested.add(strip(text + x.rec), false);
            } else {
                plain.add(strip(x.nonrec), false);
            }
        }
        if (failed_) report_failure();
        return !failed_;
    }

    bool gentle() const { return !gentle_.empty(); }
    const TextList& gentle_list() const { return gentle_; }

  private:
    void report_failure() const {
        std::string text;
        add_block(text, kTitleMixed, mixed_, false);
        add_block(text, kTitleSeparator, separator_missing_, true);
        add_block(text, kTitleWildcard, wildcards_, true);
        add_block(text, kTitleLongNonRec, long_nonrec_, true);
        add_block(text, kTitleLongRec, long_rec_, true);
        add_block(text, include_ ? kTitleFileDirInclude : kTitleFileDirExclude, file_dir_, true);
        report(text, include_ ? FILTER_ERR_FAIL_CNV_INC : FILTER_ERR_FAIL_CNV_EXC);
    }

    std::string entry(const Pair& x) const {
        return "<" + swapped(strip(x.nonrec).c_str(), separator_) + ">, <" +
               swapped(strip(x.rec).c_str(), separator_) + ">";
    }

    // The rules in order; every rule that fails lists the pair.
    bool judge(size_t i, bool as_recursive) {
        const Pair& x = pairs_[i];
        bool bad = false;
        auto fail = [&](TextList& list) {
            list.add(entry(x));
            bad = true;
        };
        if (!x.nonrec.empty() && !x.rec.empty() && !is_dir(x.nonrec)) fail(separator_missing_);
        if (include_ && !recursive_ && !x.rec.empty()) fail(mixed_);
        if (has_wildcard(x.rec.empty() ? dir_part(x.nonrec) : x.nonrec)) fail(wildcards_);
        if (include_ && !recursive_ && x.nonrec.find(kSep) != std::string::npos) fail(long_nonrec_);
        if (!x.rec.empty() && strip(x.rec).find(kSep) != std::string::npos) fail(long_rec_);
        if (bad) return false;
        if (expressible(i)) return true;
        const std::string& judged = as_recursive ? x.rec : x.nonrec;
        if (include_ && !is_dir(judged)) {
            if (as_recursive) gentle_.add(entry(x));  // converted with a wider meaning
            return true;
        }
        file_dir_.add(entry(x));
        return false;
    }

    // The directory of a non-recursive part: up to its last separator.
    static std::string dir_part(const std::string& nonrec) {
        std::string bare = strip(nonrec);
        size_t cut = bare.rfind(kSep);
        return cut == std::string::npos ? std::string() : bare.substr(0, cut + 1);
    }

    static std::string last_element(const std::string& nonrec) {
        std::string bare = strip(nonrec);
        size_t cut = bare.rfind(kSep);
        std::string last = cut == std::string::npos ? bare : bare.substr(cut + 1);
        return is_dir(nonrec) ? last + kSep : last;
    }

    static Pair twin(const Pair& x) {
        auto toggle = [](const std::string& part) {
            return is_dir(part) ? strip(part) : part + kSep;
        };
        return x.rec.empty() ? Pair{toggle(x.nonrec), ""} : Pair{x.nonrec, toggle(x.rec)};
    }

    bool present(const Pair& x) const {
        for (const Pair& y : pairs_) {
            if (same_ci(y.nonrec, x.nonrec) && same_ci(y.rec, x.rec)) return true;
        }
        return false;
    }

    // Some converted pair's recursive part of the same kind takes x in from
    // a directory on x's way.
    bool covered(const Pair& x) const {
        std::string name = x.rec.empty() ? last_element(x.nonrec) : x.rec;
        for (size_t j = 0; j < pairs_.size(); ++j) {
            const Pair& q = pairs_[j];
            if (status_[j] == kNotConverted || q.rec.empty() || is_dir(q.rec) != is_dir(name))
                continue;
            if (wildcard_match(strip(q.rec), strip(name)) && starts_ci(x.nonrec, q.nonrec))
                return true;
        }
        return false;
    }

    bool under_excluded_dir(size_t i) const {
        const Pair& x = pairs_[i];
        const std::string& text = x.nonrec.empty() ? x.rec : x.nonrec;
        for (size_t j = 0; j < pairs_.size(); ++j) {
            const Pair& e = pairs_[j];
            if (j == i || (!e.rec.empty() && !is_dir(e.rec)) ||
                (!e.nonrec.empty() && !is_dir(e.nonrec)))
                continue;
            if (vx::filter::match_pair(e, text.c_str(), true, true, false) == 1) return true;
        }
        return false;
    }

    bool expressible(size_t i) const {
        const Pair& x = pairs_[i];
        if (!x.rec.empty()) {
            if (!include_) return present(twin(x)) || covered(twin(x)) || under_excluded_dir(i);
            return recursive_include_expressible(x);
        }
        Pair other = twin(x);
        if (present(other)) return true;
        std::string dir = dir_part(x.nonrec);
        std::string wanted = last_element(other.nonrec);
        for (const Pair& y : pairs_) {
            if (!y.rec.empty() || !same_ci(dir_part(y.nonrec), dir)) continue;
            std::string last = last_element(y.nonrec);
            if (is_dir(last) == is_dir(wanted) && wildcard_match(strip(last), strip(wanted)))
                return true;
        }
        return !include_ && (covered(x) || under_excluded_dir(i));
    }

    bool recursive_include_expressible(const Pair& x) const {
        std::string all_dirs = std::string("*") + kSep;
        if (is_dir(x.rec)) {
            for (const Pair& f : pairs_) {
                if (!f.rec.empty() && !is_dir(f.rec) && starts_ci(x.nonrec, f.nonrec) &&
                    wildcard_match(f.rec, strip(x.rec)))
                    return true;
            }
            if (!present(twin(x)) && !covered(twin(x))) return false;
        }
        bool way_open = false;
        for (size_t j = 0; j < pairs_.size(); ++j) {
            way_open |= status_[j] != kNotConverted && same_ci(pairs_[j].rec, all_dirs) &&
                        starts_ci(x.nonrec, pairs_[j].nonrec);
        }
        if (!way_open) return false;
        // Every directory on the way is listed, unless all directories below
        // a shorter one already are.
        for (size_t cut = x.nonrec.find(kSep); cut != std::string::npos;
             cut = x.nonrec.find(kSep, cut + 1)) {
            std::string lead = x.nonrec.substr(0, cut + 1);
            if (present({lead, ""})) continue;
            bool opened = false;
            for (size_t j = 0; j < pairs_.size(); ++j) {
                const Pair& q = pairs_[j];
                opened |= status_[j] != kNotConverted && same_ci(q.rec, all_dirs) &&
                          q.nonrec.size() < lead.size() && starts_ci(lead, q.nonrec);
            }
            if (!opened) return false;
        }
        return true;
    }

    std::vector<Pair> pairs_;
    std::vector<int> status_;
    bool include_;
    bool recursive_;
    char separator_;
    bool failed_ = false;
    TextList mixed_, separator_missing_, wildcards_, long_nonrec_, long_rec_, file_dir_, gentle_;
};

// The pairs of two new lists; false (traced) when their lengths differ.
bool read_pairs(char* const* nonrec, char* const* rec, char separator, std::vector<Pair>& pairs,
                const char* function) {
    std::vector<std::string> first = read_list(nonrec, separator);
    std::vector<std::string> second = read_list(rec, separator);
    if (first.size() != second.size()) {
        FILTER_TRACE("%s - list lengths %zu and %zu differ\n", function, first.size(),
                     second.size());
        err_set_error(FILTER_ERR_SPEC_MISMATCH);
        return false;
    }
    for (size_t i = 0; i < first.size(); ++i) pairs.push_back({first[i], second[i]});
    return true;
}

}  // namespace

int convert_include_old_to_new(const char* old_text, int all_files, int recursive, ml_list* nonrec,
                               ml_list* rec, char separator) {
    const char* function = "convert_include_old_to_new";
    if (!make_empty(nonrec, function, "new_non_rec") || !make_empty(rec, function, "new_rec") ||
        !good_separator(separator, function))
        return 0;
    if (old_text == nullptr) return 1;
    ml_list items = nullptr;
    if (!str_convert_string_to_list(old_text, &items)) return 0;
    std::vector<std::string> elements = read_list(items, separator);
    ml_free(items);
    OldToNew conversion(true, separator);
    if (recursive) {
        conversion.recursive(elements, all_files != 0);
    } else {
        conversion.non_recursive(elements, all_files != 0);
    }
    return conversion.finish(nonrec, rec) ? 1 : 0;
}

int convert_exclude_old_to_new(char* const* old_nonrec, char* const* old_rec, ml_list* nonrec,
                               ml_list* rec, char separator) {
    const char* function = "convert_exclude_old_to_new";
    if (!make_empty(nonrec, function, "new_non_rec") || !make_empty(rec, function, "new_rec") ||
        !good_separator(separator, function))
        return 0;
    OldToNew conversion(false, separator);
    conversion.non_recursive(read_list(old_nonrec, separator), false);
    conversion.recursive(read_list(old_rec, separator), false);
    return conversion.finish(nonrec, rec) ? 1 : 0;
}

int convert_include_new_to_old(char* const* nonrec, char* const* rec, int* recursive,
                               char** old_text, char separator, int* gentle, ml_list* gentle_list) {
    const char* function = "convert_include_new_to_old";
    if (recursive == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "recursive"), 0;
    if (gentle == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "gentle"), 0;
    if (old_text == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "old_include"), 0;
    *gentle = 0;
    if (!make_empty(gentle_list, function, "gentle_list") || !good_separator(separator, function))
        return 0;
    if (nonrec == nullptr || rec == nullptr) return cv_strdup("", old_text);
    std::vector<Pair> pairs;
    if (!read_pairs(nonrec, rec, separator, pairs, function)) return 0;
    *recursive = 0;
    if (pairs.empty()) return 1;
    for (const Pair& pair : pairs) *recursive |= pair.rec.empty() ? 0 : 1;
    NewToOld conversion(std::move(pairs), true, *recursive != 0, separator);
    if (*recursive) {
        conversion.prepare_recursive();
    } else {
        conversion.prepare_plain();
    }
    TextList plain, nested;
    if (!conversion.convert(plain, nested)) return 0;
    std::vector<std::string> elements = *recursive ? nested.items : plain.items;
    for (std::string& element : elements) element = swapped(element.c_str(), separator);
    ml_list joined = nullptr;
    if (!ml_init_list(0, &joined)) return 0;
    for (const std::string& element : elements) {
        if (!ml_add_element(&joined, element.c_str())) return ml_free(joined), 0;
    }
    int done = str_convert_list_to_string(joined, old_text);
    ml_free(joined);
    if (!done) return 0;
    for (const std::string& text : conversion.gentle_list().items) {
        if (!ml_add_element(gentle_list, text.c_str())) return 0;
    }
    *gentle = conversion.gentle() ? 1 : 0;
    return 1;
}

int convert_exclude_new_to_old(char* const* nonrec, char* const* rec, ml_list* old_nonrec,
                               ml_list* old_rec, char separator) {
    const char* function = "convert_exclude_new_to_old";
    if (!make_empty(old_nonrec, function, "old_non_rec") ||
        !make_empty(old_rec, function, "old_rec") || !good_separator(separator, function))
        return 0;
    if (nonrec == nullptr || rec == nullptr) return 1;
    std::vector<Pair> pairs;
    if (!read_pairs(nonrec, rec, separator, pairs, function)) return 0;
    NewToOld conversion(std::move(pairs), false, false, separator);
    conversion.prepare_plain();
    TextList plain, nested;
    if (!conversion.convert(plain, nested)) return 0;
    return give_list(plain.items, separator, old_nonrec) &&
                   give_list(nested.items, separator, old_rec)
               ? 1
               : 0;
}
