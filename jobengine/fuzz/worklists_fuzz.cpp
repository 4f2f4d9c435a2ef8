// Picture lists may have been replaced by a console's text and the
// confirmation answer comes from a console: the picture-line reader, the
// transform over two arbitrary picture lists and the consolidation of an
// arbitrary answer must take any bytes and end.
#include <keytables.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_harness.h"
#include "jobengine.h"
#include "worklists/picture_lines.h"

namespace {

// Lives for the whole process. The constructor sets dir before any call to write or read, since
// both build their paths from it.
struct Setup {
    conf_handle* job = nullptr;
    std::string dir, out_document;
    Setup() {
        err_init();
        dir = vxfuzz::scratch_dir("worklists");
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(job, 364, "Unix");
        conf_set_string_field_by_const(job, 52, "/srv/s");
        conf_set_string_field_by_const(job, 55, "/srv/t");
        core_report_init();
        // Both picture lists must exist before build_confirmation_xml runs, because it describes
        // the actions planned in them.
        write("source_action.rpl", "T F 5 d/f\nT D 0 d\nT F 1 x\n");
        write("target_action.rpl", "A F 3 e/g\nB D 0 d\n");
        build_confirmation_xml(job);
        // Kept in memory so that each confirmation input can start from the same document,
        // whatever happened to the file since.
        out_document = read("source_target_action_out.xml");
    }
    void write(const char* name, std::string_view text) const {
        FILE* file = fopen((dir + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    std::string read(const char* name) const {
        std::string text;
        // A file that cannot be opened yields an empty text, because the loop tests file before it
        // reads. 5000 bytes arrive as 4096, then 904, and the next read returns 0.
        FILE* file = fopen((dir + "/" + name).c_str(), "rb");
        char buffer[4096];
        size_t n;
        while (file && (n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        if (file) fclose(file);
        return text;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The first byte picks the target by its remainder, and bit 2 picks the separator in the first
    // case: 3 gives that case with a backslash, 6 the same case with a slash.
    switch (data[0] % 3) {
        case 0: {
            // One object serves all lines, so the parser also meets the values left by the line
            // before.
            jobengine::PictureLine line;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string_view::npos) end = text.size();
                jobengine::parse_picture_line(text.substr(start, end - start),
                                              data[0] & 4 ? '/' : '\\', &line);
                start = end + 1;
            }
            break;
        }
        case 1: {
            // Without a separator the whole text becomes the source list and the target list is
            // written empty.
            size_t cut = text.find('\x01');
            setup.write("source_action.rpl", text.substr(0, cut));
            setup.write("target_action.rpl",
                        cut == std::string_view::npos ? "" : text.substr(cut + 1));
            // Receives the stage to resume at after a failure. It is not used here, since a
            // rejected list is an acceptable outcome and the next input that needs the lists
            // writes them again.
            int resume = 0;
            core_transform_lists(setup.job, &resume);
            break;
        }
        default:
            // The lists and the outgoing document are restored first: the transform case
            // overwrites the lists with arbitrary text, and consolidation applies its answer to
            // them. Otherwise a result would depend on earlier inputs and could not be reproduced
            // from its own bytes.
            setup.write("source_action.rpl", "T F 5 d/f\nT D 0 d\nT F 1 x\n");
            setup.write("target_action.rpl", "A F 3 e/g\nB D 0 d\n");
            setup.write("source_target_action_out.xml", setup.out_document);
            setup.write("source_target_action_in.xml", text);
            consolidate_confirmation_xml(setup.job);
            break;
    }
    truncate((setup.dir + "/report.log").c_str(), 0);
    truncate((setup.dir + "/local_cleanup.rpl").c_str(), 0);
    // Rejected input leaves its reasons on the error stack, which would otherwise carry over into
    // the next input.
    err_clear_error_stack();
    return 0;
}
