// The scheduler's job files leaving its private folder, as an inotify
// descriptor sees them: the scheduler's interface server and the
// connection worker each drop what they keep of jobs that went.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::platform {

// The scheduler's job files: lock and temporary files are no job's.
inline bool is_job_file_name(const char* name) {
    auto ends_with = [name](const char* suffix) {
        size_t length = std::strlen(name), tail = std::strlen(suffix);
        return length >= tail && std::strcmp(name + length - tail, suffix) == 0;
    };
    return ends_with(".submit") || ends_with(".active") || ends_with(".archive");
}

// Reads everything a non-blocking inotify descriptor has queued; true when
// a job file was among the names, or events were lost to a full queue
// (they may have named job files too).
inline bool job_files_went(int watch) {
    bool went = false;
    alignas(inotify_event) char events[16384];
    for (;;) {
        ssize_t got = read(watch, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return went;
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                (event->len > 0 && is_job_file_name(event->name)))
                went = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace vx::platform
