// The per-thread block of the library: the thread's names cache, its
// alternative roots and the generator of its unique names.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <optional>
#include <random>
#include <string>

namespace kt {

// Every name the cache can hold. The roots come first: they are read from
// the registry, every other name is built on one of them.
enum class NameId : int {
    root_dir,
    j5_root_dir,
    hxb_root_dir,
    nvo_root_dir,
    tkl_root_dir,
    zlane_dir,
#define VX_NAME(name, base, part) name,
#include "names/name_table.def"
#undef VX_NAME
    hubservice_logfile_name,
    ssl_control_file_name,
    ssl_data_file_name,
    environment,
    count
};

inline constexpr size_t kNameCount = static_cast<size_t>(NameId::count);
inline constexpr size_t kRootCount = static_cast<size_t>(NameId::zlane_dir) + 1;

struct ThreadBlock {
    // Strings never move once stored (the block stays put), so the pointers
    // handed out stay valid until the slot is reset.
    std::array<std::optional<std::string>, kNameCount> names;
    std::array<std::optional<std::string>, kRootCount> alternatives;
    pid_t hubservice_pid = 0;
    std::optional<std::mt19937> random;
};

// The calling thread's block, made on first use; NULL when it cannot be
// made or the library is being unloaded.
ThreadBlock* thread_block();

}  // namespace kt
