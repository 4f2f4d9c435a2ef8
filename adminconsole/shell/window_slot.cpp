#include "shell/window_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "platform/runtime_dir.h"

CWindowSlot::CWindowSlot(const std::string& kind) {
    namespace platform = vx::platform;
    std::string directory;
    if (!platform::ensure_runtime_object_directory(platform::Sharing::kPrivate, &directory)) {
        new_dbg_str(kConsoleTraceMask, "CWindowSlot: no runtime directory for [%s]\n",
                    kind.c_str());
        return;
    }
    const std::string prefix = "console." + std::to_string(geteuid()) + "." + kind + ".";
    for (int index = 0; index < kSlots; ++index) {
        int fd = platform::open_runtime_object(prefix + std::to_string(index),
                                               platform::Sharing::kPrivate,
                                               platform::ObjectKind::kFile, O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            m_index = index;
            return;
        }
        close(fd);
    }
    new_dbg_str(kConsoleTraceMask, "CWindowSlot: every slot of [%s] is taken\n", kind.c_str());
}

CWindowSlot::~CWindowSlot() {
    if (m_fd >= 0) close(m_fd);
}
