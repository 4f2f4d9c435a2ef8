// The enciphered form of debug.rpl, written through the key tables
// library's enciphered log.
#pragma once

#include <string>

namespace jobengine {

struct EncipheredLog;

// Null with the reason on the error stack when it cannot be opened.
EncipheredLog* open_enciphered_log(const std::string& path);
void write_enciphered_line(EncipheredLog* log, const std::string& line);
void close_enciphered_log(EncipheredLog* log);

}  // namespace jobengine
