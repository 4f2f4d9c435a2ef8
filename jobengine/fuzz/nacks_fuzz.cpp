// The failed-files lists are written by the transfer streams and read back
// on every cycle of continuous update: the line reader, the source-prefix
// match, the normalising sort and the containment check must take any bytes,
// end, and keep their promises (sorted, each name once, a list contains its
// own parts).
#include <baselib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "realtime/realtime.h"

namespace {

namespace nacks = jobengine::nacks;

FILE* as_file(const std::vector<std::string>& lines) {
    FILE* file = tmpfile();
    if (!file) abort();
    for (const std::string& line : lines) {
        fputs(line.c_str(), file);
        fputc('\n', file);
    }
    rewind(file);
    return file;
}

bool contained(const std::vector<std::string>& first, const std::vector<std::string>& second,
               bool case_sensitive) {
    FILE* a = as_file(first);
    FILE* b = as_file(second);
    bool result = false;
    if (!nacks::contained(a, b, case_sensitive, &result)) abort();
    fclose(a);
    fclose(b);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (err_init(), true);
    (void)ready;
    if (size < 1) return 0;
    bool case_sensitive = data[0] & 1;
    char separator = (data[0] & 2) ? '\\' : '/';
    std::string source = (data[0] & 4) ? "C:\\Src" : "/srv/src";
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
    if (!file) return 0;
    std::vector<std::string> lines;
    bool read = nacks::read_lines(file, &lines);
    fclose(file);
    err_clear_error_stack();
    if (!read) return 0;

    std::vector<std::string> entries;
    std::string entry;
    for (const std::string& line : lines)
        if (nacks::entry_of_line(line, source, separator, case_sensitive, &entry))
            entries.push_back(entry);
    nacks::normalize(&entries, case_sensitive);
    for (size_t i = 1; i < entries.size(); ++i)
        if (nacks::compare(entries[i - 1], entries[i], case_sensitive) >= 0) abort();

    // Names holding a NUL cannot survive a list file; the rest must.
    std::vector<std::string> listed;
    for (const std::string& name : entries)
        if (name.find('\0') == std::string::npos) listed.push_back(name);
    if (!contained(listed, listed, case_sensitive)) abort();
    std::vector<std::string> half;
    for (size_t i = 0; i < listed.size(); i += 2) half.push_back(listed[i]);
    if (!contained(half, listed, case_sensitive)) abort();
    err_clear_error_stack();
    return 0;
}
