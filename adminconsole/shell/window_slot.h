// The console windows of one kind this account has open at once. Each
// takes the lowest free slot, an exclusive lock on a private runtime object
// ("console.<uid>.<kind>.<n>"), and holds it while it lives: the lock goes
// with the window, or with the process however it ends, so a window's slot
// is how many of its kind opened before it and are still open.
#pragma once

#include <string>

#include "core/shell/console_api.h"

class ADMINCONSOLE_API CWindowSlot {
  public:
    explicit CWindowSlot(const std::string& kind);
    ~CWindowSlot();
    CWindowSlot(const CWindowSlot&) = delete;
    CWindowSlot& operator=(const CWindowSlot&) = delete;

    // 0 for the first window open; 0 as well when no slot could be taken
    // (no runtime directory): the window then places itself as the only one.
    int Index() const { return m_index; }

    static constexpr int kSlots = 32;

  private:
    int m_fd = -1;
    int m_index = 0;
};
