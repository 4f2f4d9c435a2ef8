// Helpers shared by every producer: type characters, relative names, the
// ignored-files list, entry order, pacing, debug breaks and the clean-up.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ml_context.h"

char ML_file_type_enum_to_char(int type) {
    switch (type) {
        case GF_TYPE_FILE:
            return 'f';
        case GF_TYPE_DIR:
            return 'd';
        case GF_TYPE_LINK_FILE:
            return 'l';
        case GF_TYPE_LINK_DIR:
            return 'm';
        case GF_TYPE_LINK_OTHER:
            return 'u';
        default:
            return '?';
    }
}

int ML_get_file_relative_to_basedir(ml_context* context, const char* path, char* out) {
    if (context == nullptr || path == nullptr || out == nullptr) return 0;
    std::string relative(ml::relative_name(context, path));
    if (relative.size() > ML_PATH_MAX) {
        err_add_error(ML_ERR_PATHLEN, static_cast<int>(relative.size()), path);
        return 0;
    }
    std::memcpy(out, relative.c_str(), relative.size() + 1);
    return 1;
}

int ML_print_ignored_file(ml_context* context, const char* path, char type, char reason) {
    if (context == nullptr || path == nullptr) return 0;
    std::string line = std::string(1, reason) + ' ' + type + ' ';
    line += ml::relative_name(context, path);
    return ml::put_line(context, context->ignored, line) ? 1 : 0;
}

int ML_add_ul_ignored_dir_entry(ml_ignored_entry** entries, int* count, int* capacity,
                                const char* path, char type, char reason) {
    if (entries == nullptr || count == nullptr || capacity == nullptr || path == nullptr) return 0;
    if (*count >= *capacity) {
        int grown = *capacity + ML_ENTRIES_STEP;
        auto* bigger = static_cast<ml_ignored_entry*>(
            std::realloc(*entries, sizeof(ml_ignored_entry) * static_cast<size_t>(grown)));
        if (bigger == nullptr) {
            ml::memory_error("ML_add_ul_ignored_dir_entry", "snapshotlib/ml_globals", __LINE__);
            return 0;
        }
        *entries = bigger;
        *capacity = grown;
    }
    char* name = strdup(path);
    if (name == nullptr) {
        ml::memory_error("ML_add_ul_ignored_dir_entry", "snapshotlib/ml_globals", __LINE__);
        return 0;
    }
    (*entries)[(*count)++] = ml_ignored_entry{name, type, reason};
    return 1;
}

namespace {

// Each byte with A-Z turned into a-z, and nothing else changed: a sort of
// a large directory makes millions of comparisons.
struct FoldTable {
    unsigned char byte[256];
    constexpr FoldTable() : byte() {
        for (int c = 0; c < 256; ++c)
            byte[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr FoldTable kFold;

}  // namespace

unsigned char ml::fold_byte(unsigned char byte, bool fold) {
    return fold ? kFold.byte[byte] : byte;
}

int ml::compare_entry_names(const char* a, const char* b, bool fold) {
    if (!fold) return std::strcmp(a, b);  // compares the bytes as unsigned values
    for (;; ++a, ++b) {
        unsigned char x = kFold.byte[static_cast<unsigned char>(*a)];
        unsigned char y = kFold.byte[static_cast<unsigned char>(*b)];
        if (x != y || x == 0) return x < y ? -1 : x > y ? 1 : 0;
    }
}

int ML_case_sensitive_compare_dir_entry_s(const void* a, const void* b) {
    return ml::compare_entry_names(static_cast<const ml_dir_entry*>(a)->name,
                                   static_cast<const ml_dir_entry*>(b)->name, false);
}

int ML_non_case_sensitive_compare_dir_entry_s(const void* a, const void* b) {
    return ml::compare_entry_names(static_cast<const ml_dir_entry*>(a)->name,
                                   static_cast<const ml_dir_entry*>(b)->name, true);
}

// No duplicate-name check runs in this system: every step of it is guarded
// by this answer.
int need_dup_check(ml_context*) {
    return 0;
}

int ML_check_dups_s(ml_context* context, ml_dir_entry*, int) {
    return need_dup_check(context) ? 0 : 1;
}

namespace {

int g_pace_level = -1;
long g_pace_calls = 0;
struct timespec g_last_yield {};

// Whether the walk has had the processor for a scheduler tick since it last
// gave it up. The coarse clock reads the tick without a system call, so a
// walk yields once per time slice rather than once per item: a yield per
// item cost more than the walk's own stat calls, and on a busy host each
// one could hand the processor away.
bool slice_used() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec == g_last_yield.tv_sec && now.tv_nsec == g_last_yield.tv_nsec) return false;
    g_last_yield = now;
    return true;
}

}  // namespace

int ML_sleep_check(conf_handle* handle) {
    if (g_pace_level < 0) {
        int32_t level = 0;
        if (handle == nullptr || !conf_get_int_field_by_const(handle, 29, &level)) level = 0;
        g_pace_level = level;
    }
    if (g_pace_level >= 1 && g_pace_level <= 10) {
        if (++g_pace_calls % (1101 - 100 * g_pace_level) == 0) std_os_sleep(50);
    } else if (slice_used()) {
        sched_yield();
    }
    return 1;
}

// A debug break waits for the operator only on a terminal: a job's
// producer has none, and must never hang.
int check_debug_breaks(ml_context* context, const char* label) {
    if (context == nullptr || context->conf == nullptr) return 1;
    int32_t on = 0;
    if (!conf_get_bool_field_by_const(context->conf, 35, &on) || !on) return 1;
    std::printf("got to a debug break <%s>, recurse level is <%d>\n", label, context->level);
    std::printf("press the recurse level number and ENTER when want to continue...\n");
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO)) return 1;
    int number = 0;
    if (std::scanf("%d", &number) != 1) return 1;
    return 1;
}

int ML_cleanup(ml_context* context) {
    if (context == nullptr) return 1;
    int ok = 1;
    for (ListFile* list : {&context->list, &context->second, &context->ignored}) {
        if (list->file == nullptr) continue;
        if (std::fclose(list->file) != 0) {
            ml::debug("ML_cleanup : failed to close output file <%s>\n", list->name.c_str());
            ok = 0;
        }
        list->file = nullptr;
    }
    return ok;
}
