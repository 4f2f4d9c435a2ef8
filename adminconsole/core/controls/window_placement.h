// The saved placement of a top-level window: the 44-byte little-endian
// record kept as a binary registry value, and the fitting of its normal
// rectangle into the screen's work area. The value comes from a per-user
// file, so it is read as untrusted bytes: anything that is not exactly one
// whole record is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

// Show commands of the record.
enum : uint32_t {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_RESTORE = 9,
};

inline constexpr std::size_t kPlacementSize = 44;
// The flags value that marks a record not to be used.
inline constexpr uint32_t kPlacementUnusable = 0xFFFFFFFFu;

ADMINCONSOLE_API std::array<unsigned char, kPlacementSize> EncodePlacement(
    const WINDOWPLACEMENT& placement);
// False, leaving `placement` as it is, unless `size` is 44, the length field
// says 44 and the flags are not -1.
ADMINCONSOLE_API bool DecodePlacement(const unsigned char* data, std::size_t size,
                                      WINDOWPLACEMENT* placement);

// The show command a restore applies: a window minimised now is restored,
// one maximised now stays maximised, else the stored command holds.
ADMINCONSOLE_API uint32_t ShowCommandForRestore(uint32_t stored, bool minimisedNow,
                                                bool maximisedNow);

// The rectangle shrunk at its right and bottom to the work area's size,
// moved back over the work area's right and bottom edges, then over its
// left and top edges.
ADMINCONSOLE_API RECT FitToWorkArea(const RECT& normal, const RECT& workArea);

// Where the window of the index-th console open at once goes (0 the first):
// its kept rectangle, fitted to the work area, moved `index` steps of
// `step` pixels right and down. A run that would leave the work area starts
// again at its top left corner, so each window stays on the screen.
ADMINCONSOLE_API RECT CascadeInWorkArea(const RECT& normal, int index, int step,
                                        const RECT& workArea);
