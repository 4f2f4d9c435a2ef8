// The difference file of a metabase element (mb_job_dif.xml): what the
// transform keeps from the source's export, sets from the job, replaces and
// drops before the import on the target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobengine.h"

namespace jobengine::metabase {

// What the file is made from: the job's settings for the element type and
// the keys of the snapshots (or of the created target).
struct DifDefinition {
    int element_type = 1;  // 0 web site, 1 virtual directory, 2 application pool
    std::string source_key, target_key;
    std::string target_parent_name;  // a web site's target name ("ServerComment")
    std::string source_dir, target_dir;
    bool preserve_server_bindings = true, preserve_ssl_bindings = true;
    std::vector<std::string> server_bindings, ssl_bindings;
    bool paths_auto_conversion = true, use_find_replace = false;
    std::vector<std::string> replace_from, replace_to;
    std::vector<std::string> excludes;
};

// The document as formatted text; false with the reason on the error stack.
JOBENGINE_API bool build_dif_document(const DifDefinition& definition, std::string* text);

// `text` as one XPath string literal: quoted with whichever quote it does not
// hold, or put together with concat() when it holds both.
JOBENGINE_API std::string xpath_literal(std::string_view text);

}  // namespace jobengine::metabase
