// The outside starter of shareable images: what the process runner and the
// starter program agree on. The runner starts the program by this name with
// the four pipe descriptors on its command line and names the library in
// the starter's environment; the starter removes the variable, loads the
// library and hands its command line to the library's general_shr_main.
#pragma once

namespace vx::platform::imagestarter {

inline constexpr const char* kProgramName = "imagestarter";
inline constexpr const char* kLibraryVariable = "VX_SHR_LIBRARY";
inline constexpr const char* kEntryName = "general_shr_main";

// Exit codes of the starter itself, when it never reaches the entry.
inline constexpr int kNoLibraryNamed = 120;
inline constexpr int kCannotLoad = 121;
inline constexpr int kNoEntry = 122;

}  // namespace vx::platform::imagestarter
