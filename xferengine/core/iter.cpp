// The item iterator: per-item settings from the qualifiers in force for
// each source specification.
#include "core/iter.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "baselib.h"
#include "baselib/path_names.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "local/files.h"
#include "local/filters.h"
#include "local/report.h"
#include "local/slink.h"
#include "session/protocol.h"
#include "transfer/model.h"
#include "transfer/snd_data.h"
#include "wire/compress.h"

namespace {

using namespace zl;

struct IterState {
    int count = 0;
};

ZL_MODULE_FRAME(iter, IterState)

IterState& st() {
    static thread_local IterState fallback;
    IterState* s = iter_local_vars();
    return s != nullptr ? *s : fallback;
}

bool equals(const char* value, const char* word) {
    return value != nullptr && std::strcmp(value, word) == 0;
}

int compression_method() {
    const char* value = qual_present(kQualCompression) ? qual_text(kQualCompression) : nullptr;
    if (equals(value, "power")) return kMethodLzhuf;
    if (equals(value, "normal")) return kMethodLzw;
    if (equals(value, "ap")) return kMethodAdaptive;
    return kMethodStored;
}

void set_replace(bool first) {
    cli_parse_node* node = nullptr;
    if (!cli_true_present(kQualReplace, 'Q', &node) || node == nullptr || !node->given) {
        pr_set_replace(99);
        return;
    }
    if (node->marks & CLI_MARK_DEFAULTED) {
        if (first) pr_set_replace(99);
        return;
    }
    if (node->marks & CLI_MARK_ROW_DEFAULT) {
        pr_set_replace(3);
        return;
    }
    const char* value = node->value;
    if (equals(value, "always")) {
        pr_set_replace(3);
    } else if (equals(value, "different_modification")) {
        pr_set_replace(3);
        files_set_copy_mode(2);
    } else if (equals(value, "newer_modification")) {
        pr_set_replace(3);
        files_set_copy_mode(1);
    } else if (equals(value, "never")) {
        pr_set_replace(7);
    } else {
        pr_set_replace(99);
    }
}

int preserve_flags() {
    int flags = 3;
    const char* value = qual_present(kQualPreserve) ? qual_text(kQualPreserve) : nullptr;
    if (value != nullptr) {
        std::string list = value;
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string item =
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (item == "protection") flags |= 1;
            if (item == "noprotection") flags &= ~1;
            if (item == "dir_protection") flags |= 2;
            if (item == "nodir_protection") flags &= ~2;
            if (item == "modification_date") flags |= 8;
            if (item == "nomodification_date") flags &= ~8;
            if (item == "creation_date") flags |= 0x10;
            if (item == "nocreation_date") flags &= ~0x10;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (qual_present(kQualProtectionMask)) flags |= 1;
    return flags;
}

// A date qualifier's value as the internal time, shifted for the partner's
// time zone.
bool date_of(int id, zltime* out) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id, 'Q', &node) || node == nullptr) return false;
    struct tm date = node->date;
    if (!conv_tm_to_zephlane(&date, out)) return false;
    cli_conv_string_to_localtime(node->value, out);
    return true;
}

void set_dates() {
    int kind = 3;
    if (qual_present(kQualChangedStatus)) {
        kind = 4;
    } else if (qual_present(kQualModified)) {
        kind = 2;
    } else if (qual_present(kQualCreated)) {
        kind = 1;
    } else if (qual_present(kQualBackup)) {
        kind = 0;
    }
    zltime time{};
    if (date_of(kQualBefore, &time)) {
        filters_set_before_date(&time);
        if (kind == 3) kind = 1;
    } else {
        filters_set_before_date(nullptr);
    }
    if (date_of(kQualSince, &time)) {
        filters_set_since_date(&time);
        if (kind == 3) kind = 2;
    }
    filters_set_date_kind(kind);
}

}  // namespace

namespace zl {

void iterator_reset(int parameter) {
    cli_init_iterator(parameter);
    st().count = 0;
}

int iterator_next(char* item, size_t size) {
    IterState& s = st();
    files_reset_spec();
    compress_set_adaptive_default();
    verify_clear();
    if (!cli_iterator_next(item, size)) return 0;
    ++s.count;
    new_dbg_str(ZLMASTER, "iterator(%d) next item %s\n", s.count, item);
    if (const char* prefix = qual_text(kQualDirectoryPrefix); prefix != nullptr) {
        // A folder of this host: only "/" separates, a "\\" is part of a name.
        std::string p = vx::names::tidy_root(prefix, vx::names::Form::kUnix);
        std::string rest = item;
        if (m_transfer_direction() == 2 && s.count == 1) {
            std::vector<char> out(rest.size() + 1);
            gf_extract_remote_filespec(rest.c_str(), out.data());
            rest = out.data();
        }
        std::string joined = p == "/" ? p + rest : p + "/" + rest;
        copy_text(item, size, joined.c_str());
        new_dbg_str(ZLMASTER, "item including prefix is <%s>\n", item);
    }
    m_set_text(kCode, qual_text(kQualCode));
    int method = compression_method();
    new_dbg_str(ZLMISC, "METHODS - %d , partner - %d \n", method, m_get_partner_protocol());
    if (method == kMethodLzhuf && (m_get_partner_protocol() & 2) == 0) {
        method = kMethodStored;
        check_error(kOperationError, -1, 12);
        zlr_print("ZLANE-W-RESET_COMPRESS, compression method reset to \"none\"", 1);
    }
    compress_set_method(method);
    const char* copy = qual_text(kQualCopyFiles);
    files_set_copy_mode(equals(copy, "newer") ? 1 : equals(copy, "date_difference") ? 2 : 0);
    set_replace(s.count == 1);
    const char* recursion = qual_present(kQualRecursion) ? qual_text(kQualRecursion) : nullptr;
    int recursion_mode = equals(recursion, "source") ? 1 : equals(recursion, "both") ? 2 : 0;
    files_set_recursion(recursion_mode);
    files_set_remove_dirs(qual_present(kQualRemoveDir) ? 1 : 0);
    const char* links = qual_present(kQualLinks) ? qual_text(kQualLinks) : nullptr;
    // 0 skips a link, 1 sends it as a link (its text, never followed), 2 sends
    // what it points to; "both" is sent as a file: one name cannot be both.
    slink_set_file_mode(equals(links, "ignore") ? 0 : equals(links, "link") ? 1 : 2);
    dir_set_follow_links_flag(qual_present(kQualFollowLinks) ? 1 : 0);
    if (qual_present(kQualDirLinks)) {
        const char* dir_links = qual_text(kQualDirLinks);
        slink_set_dir_mode(equals(dir_links, "ignore") ? 0 : equals(dir_links, "link") ? 1 : 2);
    } else {
        slink_set_dir_mode(recursion_mode == 2 ? 2 : 0);
    }
    int32_t min_size = 1;
    if (!qual_number(kQualMinModelSize, &min_size)) min_size = 1;
    model_set_min_size(min_size);
    if (qual_present(kQualVerify)) {
        const char* words = qual_text(kQualVerify);
        int flags = 0;
        if (words != nullptr) {
            if (std::strstr(words, "sync") != nullptr) flags |= kVerifySync;
            if (std::strstr(words, "compare") != nullptr) flags |= kVerifyCompare;
            if (std::strstr(words, "crc") != nullptr) flags |= kVerifyCrc;
        }
        verify_set(flags);
    }
    pr_set_preserve_flags(preserve_flags());
    const char* name_case = qual_present(kQualCase) ? qual_text(kQualCase) : nullptr;
    files_set_name_case(equals(name_case, "lower")   ? 0
                        : equals(name_case, "upper") ? 1
                        : equals(name_case, "exact") ? 2
                                                     : 3);
    filters_reset_dates();
    set_dates();
    std::vector<char> local(std::strlen(item) + 1);
    gf_extract_remote_filespec(item, local.data());
    filters_set_exclude(qual_present(kQualExclude) ? qual_text_or(kQualExclude, "") : "");
    filters_set_source_spec(local.data());
    filters_build();
    int32_t interval = 0;
    sd_set_pause(qual_number(kQualInterval, &interval) ? interval : 0);
    files_set_flush_rate(qual_text(kQualFlushRate));
    const char* type = qual_text(kQualType);
    files_set_transfer_type(equals(type, "text")     ? 0
                            : equals(type, "binary") ? 1
                            : equals(type, "vmsc")   ? 3
                                                     : 2);
    int32_t tolerance = 0;
    filters_set_time_tolerance(qual_number(kQualTimeTolerance, &tolerance) ? tolerance : 0);
    fdl_setup_from_command();
    files_set_io_type();
    int32_t window = 3;
    if (!qual_number(kQualMaxWindowSize, &window)) window = 3;
    sd_set_window_size(window);
    return 1;
}

}  // namespace zl
