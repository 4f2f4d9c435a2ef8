// Output and temporary names.
#include "transfer/prs_out.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "frame/module_frame.h"
#include "local/files.h"
#include "session/login.h"
#include "transfer/model.h"
#include "wire/messages.h"

namespace {

using namespace zl;

constexpr int kCaptures = 20;
constexpr size_t kNameMax = 8191;
constexpr char kMarker = 0x14;

struct ParseState {
    int unused = 0;
};

ZL_MODULE_FRAME(parse, ParseState)

// This host's names: only "/" separates; a backslash or a colon is a
// character of a name.
constexpr vx::names::Form kLocal = vx::names::Form::kUnix;

std::string text_path(const std::string& path) {
    return std::string(vx::names::parent_of(path, kLocal));
}

std::string text_name(const std::string& path) {
    return std::string(vx::names::last_element(path, kLocal));
}

std::optional<std::string> expand(const std::string& spec) {
    std::vector<char> out(kNameMax + 1);
    if (!gf_expand_full_path(spec.c_str(), out.data(), static_cast<int>(out.size())))
        return std::nullopt;
    return std::string(out.data());
}

std::string join(const std::string& a, const std::string& b) {
    return vx::names::join(a, b, kLocal);
}

// A name part that the partner sends must stay below the target: no
// absolute form and no ".." component.
bool safe_relative(const std::string& text) {
    return !vx::names::is_absolute(text, kLocal) && !vx::names::climbs(text, kLocal);
}

bool safe_file_name(const std::string& name) {
    return name != "." && name != ".." && vx::names::elements(name, kLocal).size() == 1;
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The wildcard scan: shortest match first for "*", one character for "?",
// letters compared without regard to case. States already known to fail
// are remembered, so the scan takes at most pattern x name steps.
struct Scanner {
    const std::string& pattern;
    const std::string& name;
    int* starts;
    int* lengths;
    std::vector<char> failed;

    Scanner(const std::string& p, const std::string& n, int* s, int* l)
        : pattern(p), name(n), starts(s), lengths(l), failed((p.size() + 1) * (n.size() + 1), 0) {}

    bool match(size_t pi, size_t ni, int capture) {
        char& known = failed[pi * (name.size() + 1) + ni];
        if (known) return false;
        bool ok = step(pi, ni, capture);
        if (!ok) known = 1;
        return ok;
    }

    bool step(size_t pi, size_t ni, int capture) {
        if (pi == pattern.size()) return ni == name.size();
        char c = pattern[pi];
        if (c == '*') {
            if (capture < kCaptures) starts[capture] = static_cast<int>(ni);
            if (pi + 1 == pattern.size()) {
                if (capture < kCaptures) lengths[capture] = static_cast<int>(name.size() - ni);
                return true;
            }
            for (size_t length = 0; ni + length <= name.size(); ++length) {
                if (capture < kCaptures) {
                    starts[capture] = static_cast<int>(ni);
                    lengths[capture] = static_cast<int>(length);
                }
                if (match(pi + 1, ni + length, capture + 1)) return true;
            }
            return false;
        }
        if (c == '?') {
            if (ni >= name.size()) return false;
            if (capture < kCaptures) {
                starts[capture] = static_cast<int>(ni);
                lengths[capture] = 1;
            }
            return match(pi + 1, ni + 1, capture + 1);
        }
        if (ni >= name.size() || upper(c) != upper(name[ni])) return false;
        return match(pi + 1, ni + 1, capture);
    }
};

int count_wildcards(const std::string& text) {
    int count = 0;
    for (char c : text)
        if (c == '*' || c == '?') ++count;
    return count;
}

void answer_failure(const char* name) {
    send_FILENAME_ANS(name, nullptr, 0, -1, 0, nullptr);
}

// The name procedure shared by PARSE_NAME, PARSE_OPEN_MODEL_FILE and
// FILE_TRANSFER (steps 2 to 7).
std::optional<std::string> output_name(const char* label, std::string source_name,
                                       const std::string& source_spec, std::string target_spec,
                                       const std::string& sub_dir, int source_is_dir, int name_case,
                                       bool rule_override, bool cut_dir) {
    if (rule_override && m_text(kRuleFilespec) != nullptr) {
        target_spec = m_text(kRuleFilespec);
        new_dbg_str(ZLSLAVE, "slave() - overriding dest_spec with <%s>\n", target_spec.c_str());
    }
    if (!safe_relative(sub_dir) || !safe_file_name(text_name(source_name))) {
        new_dbg_str(ZLSLAVE, "slave() - name outside the target refused\n");
        return std::nullopt;
    }
    auto expanded = expand(target_spec);
    if (!expanded) {
        new_dbg_str(ZLSLAVE, "slave() - error from expand %s\n", target_spec.c_str());
        return std::nullopt;
    }
    int assume_directory = 0;
    std::string target;
    if (gf_is_dir(expanded->c_str()) == 1) {
        assume_directory = 1;
        target = join(*expanded, sub_dir);
    } else {
        std::string path = text_path(*expanded);
        std::string name = text_name(*expanded);
        new_dbg_str(ZLSLAVE, "slave(): %s -dest name - %s dest_path - %s \n", label, name.c_str(),
                    path.c_str());
        target = join(join(path, sub_dir), name);
    }
    new_dbg_str(ZLSLAVE, "slave(): %s -  dest filespec after sub dir manipulation - %s \n", label,
                target.c_str());
    int partner = m_get_partner_os_type();
    if (partner == 1 || partner == kOsType) {
        std::string name = text_name(target);
        if (!assume_directory && (name == "*.*" || name == "*")) {
            new_dbg_str(ZLSLAVE, "slave(): removing %s from target spec \n", name.c_str());
            target = text_path(target);
            assume_directory = 1;
        }
        if (cut_dir && partner == 1) {
            size_t dir = source_name.find(".DIR");
            if (dir != std::string::npos) {
                source_name.resize(dir);
                new_dbg_str(ZLSLAVE, "slave(): changed source spec to %s\n", source_name.c_str());
            }
        }
    }
    return parse_output_name(source_spec, target, source_name, assume_directory, source_is_dir,
                             name_case);
}

}  // namespace

namespace zl {

std::string set_wildcards(const std::string& text) {
    if (text.empty()) {
        new_dbg_str(ZLMISC, "set_wildcards() - string is empty\n");
        return text;
    }
    std::string out;
    int n = 0;
    for (char c : text) {
        if (c == '*' || c == '?') {
            ++n;
            out += kMarker;
            out += static_cast<char>('0' + n);
        } else {
            out += c;
        }
    }
    return out;
}

bool scan_wildcards(const std::string& pattern, const std::string& name, int* starts,
                    int* lengths) {
    Scanner scanner(pattern, name, starts, lengths);
    return scanner.match(0, 0, 0);
}

std::optional<std::string> make_replacement(const std::string& marked, const int* starts,
                                            const int* lengths, const std::string& name) {
    std::string out;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] == kMarker && i + 1 < marked.size()) {
            int n = marked[i + 1] - '0';
            ++i;
            if (n >= 1 && n <= kCaptures && lengths[n - 1] > 0) {
                out.append(name, static_cast<size_t>(starts[n - 1]),
                           static_cast<size_t>(lengths[n - 1]));
            }
        } else {
            out += marked[i];
        }
        if (out.size() > kNameMax) {
            new_dbg_str(ZLMISC, "Replacement name too long.\n");
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> parse_output_name(const std::string& source_pattern,
                                             const std::string& target_pattern,
                                             std::string& source_name, int assume_directory,
                                             int source_is_directory, int name_case) {
    new_dbg_str(ZLFLOW, "parse_output_name() \n");
    new_dbg_str(ZLMISC,
                "parse_output_name() from_pattern - %s \n to_pattern - %s \n from_name - %s \n "
                "assume_dir - %d \n source_is_dir - %d\n",
                source_pattern.c_str(), target_pattern.c_str(), source_name.c_str(),
                assume_directory, source_is_directory);
    std::string pattern_name = text_name(source_pattern);
    bool lower = name_case == 0 || (name_case == 3 && m_get_partner_os_type() == 1);
    if (lower || name_case == 1) {
        for (char& c : source_name)
            c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c))
                                        : std::toupper(static_cast<unsigned char>(c)));
    }
    std::string source_part = source_is_directory ? std::string() : text_name(source_name);
    auto expanded = expand(target_pattern);
    if (!expanded) return std::nullopt;
    std::string keep_path;
    std::optional<std::string> replacement;
    if (assume_directory == 1 || gf_is_dir(expanded->c_str()) == 1) {
        // Into a folder the file keeps its own name as it is: a Linux name
        // may hold '*' and '?', which are no pattern there.
        keep_path = *expanded;
        replacement = source_part;
    } else {
        std::string output_pattern = text_name(*expanded);
        keep_path = text_path(*expanded);
        if (count_wildcards(pattern_name) > kCaptures ||
            count_wildcards(output_pattern) > kCaptures)
            return std::nullopt;
        std::string marked = set_wildcards(output_pattern);
        int starts[kCaptures] = {};
        int lengths[kCaptures] = {};
        scan_wildcards(pattern_name, source_part, starts, lengths);
        new_dbg_str(ZLMISC, "after scan len[0] - %d len[1] - %d \n", lengths[0], lengths[1]);
        replacement = make_replacement(marked, starts, lengths, source_part);
    }
    new_dbg_str(ZLMISC, "parse_output_name() - keep path is <%s>\n", keep_path.c_str());
    if (!replacement) return std::nullopt;
    std::string name = join(keep_path, *replacement);
    new_dbg_str(ZLMISC, "parse_output_name(): name before expand '%s' \n", name.c_str());
    auto output = expand(name);
    if (!output) return std::nullopt;
    // The output stays below the target the receiving side resolved.
    std::string base = vx::names::tidy_root(keep_path, kLocal);
    if (!base.empty() && base != "/" && *output != base && !vx::names::below(base, *output, kLocal))
        return std::nullopt;
    new_dbg_str(ZLMISC, "parse_output_name(): output parse result - %s \n", output->c_str());
    return output;
}

std::optional<std::string> make_temp_name(const std::string& directory) {
    new_dbg_str(ZLMISC, "dir for temporary is %s\n", directory.c_str());
    std::string dir = vx::names::tidy_root(directory, kLocal);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        struct tm utc {};
        time_t seconds = now.tv_sec;
        gmtime_r(&seconds, &utc);
        char name[64];
        std::snprintf(name, sizeof name, "zl_%02d%02d%04d%02d%02d%02d%03d", utc.tm_mday,
                      utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<int>(now.tv_usec / 1000));
        std::string path = join(dir, name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            new_dbg_str(ZLMISC, "tmp name is %s\n", path.c_str());
            return path;
        }
        if (errno != EEXIST) {
            err_add_system_error(0);
            return std::nullopt;
        }
        ::usleep(1000);
    }
    return std::nullopt;
}

namespace {
thread_local std::string parsed_output;
}  // namespace

const std::string& last_parsed_output() {
    return parsed_output;
}

void slave_parse_name() {
    parsed_output.clear();
    new_dbg_str(ZLSLAVE, "slave() : got PARSE_FILESPEC_REQ \n");
    const NameRequest& r = msg_records().name_request;
    std::string source = r.source_file.value_or("");
    std::string source_spec = r.source_spec.value_or("");
    std::string dest_spec = r.dest_spec.value_or("");
    std::string sub_dir = r.sub_dir.value_or("");
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  source filename = %s\n", source.c_str());
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  source filespec = %s\n",
                source_spec.c_str());
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  dest filespec = %s\n", dest_spec.c_str());
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  sub_dir = %s\n", sub_dir.c_str());
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  source_is_dir = %d\n", r.source_is_dir);
    int source_is_dir = r.source_is_dir == 1 && sub_dir.empty() ? 0 : r.source_is_dir;
    auto output = output_name("PARSE_FILESPEC_REQ", source, source_spec, dest_spec, sub_dir,
                              source_is_dir, r.name_case, true, true);
    if (!output) {
        answer_failure(dest_spec.c_str());
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  OUTPUT - %s \n", output->c_str());
    parsed_output = *output;
    if (gf_file_exist_no_error(output->c_str())) {
        time_t mtime = 0;
        gf_get_plain_file_modify_time(output->c_str(), &mtime);
        char size[GF_SIZE_TEXT_SIZE] = "0";
        gf_get_plain_file_size(output->c_str(), size);
        send_FILENAME_ANS(output->c_str(), "", 1, 0, static_cast<int32_t>(mtime), size);
    } else {
        send_FILENAME_ANS(output->c_str(), "", 0, 0, 0, "0");
    }
}

void slave_parse_open_model_file() {
    new_dbg_str(ZLSLAVE, "slave() : got PARSE_OPEN_MODEL_REQ \n");
    const NameRequest& r = msg_records().name_request;
    std::string source = r.source_file.value_or("");
    std::string sub_dir = r.sub_dir.value_or("");
    int source_is_dir = r.source_is_dir == 1 && sub_dir.empty() ? 0 : r.source_is_dir;
    auto output =
        output_name("PARSE_OPEN_MODEL_REQ", source, r.source_spec.value_or(""),
                    r.dest_spec.value_or(""), sub_dir, source_is_dir, r.name_case, false, false);
    if (!output) {
        answer_failure(r.dest_spec ? r.dest_spec->c_str() : nullptr);
        return;
    }
    bool opened = false;
    if (zls_check_object(output->c_str(), 1, 0) == 1 && files_init_model_file() &&
        set_file_model_name(output->c_str())) {
        new_dbg_str(ZLSLAVE, "slave(): open model file - %s \n", output->c_str());
        opened = files_open_model_file() != 0;
    }
    model_set_opened_flag(opened ? 1 : 0);
    if (opened) {
        send_FILENAME_ANS(output->c_str(), "", 1, 0, 0, nullptr);
    } else {
        send_FILENAME_ANS(output->c_str(), "", 0, -1, 0, nullptr);
    }
}

void slave_parse_temporary_name() {
    new_dbg_str(ZLSLAVE, "slave() : got PARSE_TEMPORARY_FILESPEC_REQ \n");
    std::string directory = msg_records().temporary_dir.value_or("");
    new_dbg_str(ZLSLAVE, "slave(): PARSE_TEMPORARY_FILESPEC_REQ -  dest_dir = %s\n",
                directory.c_str());
    auto expanded = expand(directory);
    if (!expanded) {
        new_dbg_str(ZLSLAVE, "slave() - error from expand %s\n", directory.c_str());
        answer_failure(directory.c_str());
        return;
    }
    int kind = 0;
    if (!files_check_filespec(expanded->c_str(), 2, &kind)) {
        new_dbg_str(ZLSLAVE, "access error on %s\n", expanded->c_str());
        answer_failure(expanded->c_str());
        return;
    }
    auto temp = make_temp_name(*expanded);
    if (!temp) {
        answer_failure(expanded->c_str());
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): PARSE_FILESPEC_REQ -  OUTPUT - %s \n", temp->c_str());
    send_FILENAME_ANS(temp->c_str(), "", gf_file_exist_no_error(temp->c_str()) ? 1 : 0, 0, 0,
                      nullptr);
}

std::optional<std::string> zl_expand_spec(const std::string& spec) {
    return expand(spec);
}

std::optional<std::string> file_transfer_output_name() {
    const FileTransferRecord& r = msg_records().file_transfer;
    return output_name("FILE_TRANSFER_REQ", r.source_file.value_or(""), r.source_spec.value_or(""),
                       r.dest_spec.value_or(""), r.sub_dir.value_or(""), 0, r.name_case, true,
                       false);
}

}  // namespace zl
