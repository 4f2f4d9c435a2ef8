// Interactive confirmation prompt.
//
// Each thread's answers live under a thread-local key of this module's own,
// made once for the process on first use. The key's destructor is the C
// library's free, so a thread's record goes with the thread even after the
// library itself has been unloaded.
#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/utilities.h"

namespace {

struct ConfirmRecord {
    char last;
    char default_answer;
    char answer_for_all;
};

// A thread's answers before its first fs_init_confirm, and the answers used
// for one call when no record can be made: no earlier "all" answer, "no".
constexpr ConfirmRecord kFreshRecord = {'*', 'n', 'n'};

pthread_mutex_t g_key_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_key_t g_key;
bool g_key_made = false;  // written once under g_key_mutex

bool confirm_key(pthread_key_t* key) {
    pthread_mutex_lock(&g_key_mutex);
    if (!g_key_made) g_key_made = pthread_key_create(&g_key, std::free) == 0;
    bool made = g_key_made;
    *key = g_key;
    pthread_mutex_unlock(&g_key_mutex);
    return made;
}

// The calling thread's record, made on first use; nullptr when it cannot be
// made (nothing is left behind, and the next call tries again).
ConfirmRecord* thread_record() {
    pthread_key_t key;
    if (!confirm_key(&key)) return nullptr;
    auto* record = static_cast<ConfirmRecord*>(pthread_getspecific(key));
    if (record != nullptr) return record;
    record = static_cast<ConfirmRecord*>(std::malloc(sizeof(ConfirmRecord)));
    if (record == nullptr) return nullptr;
    *record = kFreshRecord;
    if (pthread_setspecific(key, record) != 0) {
        std::free(record);
        return nullptr;
    }
    return record;
}

bool is_allowed(int c, const char* allowed) {
    return c != EOF && c != '\0' && std::strchr(allowed, c) != nullptr;
}

int lower(int c) {
    return c == EOF ? EOF : std::tolower(static_cast<unsigned char>(c));
}

// Reads until an allowed letter; an empty first answer or the end of the
// input gives the default. *last_read is the last character taken from the
// input.
int read_answer(const ConfirmRecord& record, const char* allowed, int* last_read) {
    int c = std::getchar();
    *last_read = c;
    if (c == '\n' || c == EOF) c = record.default_answer;
    c = lower(c);
    while (!is_allowed(c, allowed)) {
        c = std::getchar();
        *last_read = c;
        if (c == EOF) return lower(record.default_answer);
        c = lower(c);
    }
    return c;
}

}  // namespace

void fs_init_confirm(char default_answer, char answer_for_all) {
    ConfirmRecord* record = thread_record();
    if (record == nullptr) return;
    record->default_answer = default_answer;
    record->answer_for_all = answer_for_all;
    record->last = '*';
}

char fs_last_confirm_char() {
    ConfirmRecord* record = thread_record();
    return record != nullptr ? record->last : kFreshRecord.last;
}

char fs_confirm(const char* question, const char* allowed) {
    ConfirmRecord fallback = kFreshRecord;
    ConfirmRecord* record = thread_record();
    if (record == nullptr) record = &fallback;
    if (record->last == 'a') return record->answer_for_all;
    if (allowed == nullptr) allowed = "";

    std::printf("%s [%c] ", question != nullptr ? question : "", record->default_answer);
    std::fflush(stdout);
    int last_read = EOF;
    int answer = read_answer(*record, allowed, &last_read);
    record->last = static_cast<char>(answer);
    if (answer == 'a' && last_read != '\n' && last_read != EOF) {
        last_read = std::getchar();
        int next = lower(last_read);
        if (is_allowed(next, allowed)) record->answer_for_all = static_cast<char>(next);
        answer = record->answer_for_all;
    } else if (answer == 'a') {
        answer = record->answer_for_all;
    }
    // The rest of the line is dropped, but never the next line.
    while (last_read != '\n' && last_read != EOF) last_read = std::getchar();
    return static_cast<char>(answer);
}
