// The security helper: exports the security of the items a work list names
// (below its source root) into an output file, and imports such a file below
// its target root. It is run on the source and the target host of a job by
// the job engine, which reads what it prints (its log): a "status=" line,
// the failure text after a failing one, and "END".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sechelper {

// The settings of a work list (or an output file) up to its "===" line.
struct Header {
    std::string source_root, target_root;
    bool transfer_uid = true, transfer_gid = true;
    uint32_t mode_mask = 0xffffffffu;
    std::vector<std::string> attribute_names;  // without "user."
    std::string output_file, export_log, import_log;
    // How many items follow the header ("item count="); -1 in a file of a
    // writer that did not count them.
    int64_t item_count = -1;
    // "owner keeps write": the import gives directories their security but
    // leaves their owner write, so that their contents can still go in; a
    // later import without it gives them their modes.
    bool owner_keeps_write = false;
    // How the job sends symbolic links to files and to directories ("links
    // to files=", "links to directories="): 2 sends what the link points
    // to, any other value leaves the link a link or out.
    int links_to_files = 0, links_to_directories = 0;
};

// Whether a source's link whose target is (or is not) a directory reaches
// the target as a copy of what it points to: its security is then that of
// what it points to.
bool follows_link(const Header& header, bool to_directory);

// Reads "name=value" lines up to "==="; false (with the reason) when the
// header is incomplete or holds a value that cannot be taken.
bool read_header(std::istream& in, Header* header, std::string* reason);

// The record as applied: owner and group kept as the target has them unless
// transferred, mode bits cut to the mask, and only the named attributes
// (their full names in *kept when given). False when the record is not of
// the known form.
bool filter_record(const std::string& record, const Header& header, uint32_t target_uid,
                   uint32_t target_gid, std::string* filtered,
                   std::vector<std::string>* kept = nullptr);

// A relative name of a list taken apart into its elements; false for an
// absolute name, one with an empty, "." or ".." element, or one holding a
// NUL.
bool relative_elements(const std::string& name, std::vector<std::string>* elements);

// The two modes; each prints its log to out and gives the exit code.
int export_security(const std::string& list, std::ostream& out);
int import_security(const std::string& file, std::ostream& out);

}  // namespace sechelper
