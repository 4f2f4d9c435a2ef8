// Snapshot lists come from the producers, the satellite's from the other
// host: the item-line parser of every extraction type, the header reader and
// the whole clean-and-merge must take any bytes, end, and read no further
// than their lines.
#include <keytables.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compare/list_reader.h"
#include "fuzz_harness.h"
#include "jobengine.h"

namespace {

// Built once per process, so the job handle and the scratch directory carry over from one input to
// the next. An input must therefore set every job field and rewrite every list whose value should
// not come from the input before it.
struct Setup {
    conf_handle* job = nullptr;
    std::string dir;
    Setup() {
        err_init();
        dir = vxfuzz::scratch_dir("compare");
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        set_remote_version_from_string(job, "2.012");
        core_report_init();
    }
    void write(const char* name, std::string_view text) const {
        // Mode "wb" truncates, so a short list leaves no tail of a longer one from an earlier
        // input.
        FILE* file = fopen((dir + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
};

// Splits at the first "\x01" (the rest stays in text).
std::string_view take(std::string_view* text) {
    size_t cut = text->find('\x01');
    // With no separator, cut is npos: substr returns the whole text and the remainder becomes
    // empty, so later calls return empty parts. "a\x01b\x01c" gives "a" and leaves "b\x01c".
    std::string_view part = text->substr(0, cut);
    *text = cut == std::string_view::npos ? std::string_view() : text->substr(cut + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // Two control bytes come before the text; without this check, size - 2 would wrap around.
    if (size < 2) return 0;
    int mode = data[0] % 8;
    int options = data[1];
    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (mode >= 1 && mode <= 6) {
        jobengine::Element element;
        size_t start = 0;
        // The bound is inclusive so that an empty text, or the end after a final line feed, is
        // still parsed as an empty line. For "ab", end is 2 and start becomes 3, which ends the
        // loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            jobengine::extract_line_elements(text.substr(start, end - start), &element, mode,
                                             options & 1 ? '/' : '\\');
            start = end + 1;
        }
    } else if (mode == 0) {
        // fmemopen takes a writable buffer, while the input is const. The copy must outlive the
        // list that reads from it.
        std::string copy(text);
        FILE* file = fmemopen(copy.data(), copy.size(), "r");
        if (file) {
            jobengine::ListFile list;
            list.adopt(file);
            jobengine::ListHeader header;
            jobengine::read_list_header(list, "Master", &header);
        }
    } else {
        conf_set_string_field_by_const(setup.job, 364, options & 1 ? "Unix" : "Windows NT");
        // This choice shares its bits with the flags below: options 8 gives 8 >> 1 = 4, 4 % 3 = 1,
        // and also sets field 137.
        conf_set_int_field_by_const(setup.job, 60, (options >> 1) % 3);
        conf_set_bool_field_by_const(setup.job, 137, (options >> 3) & 1);
        conf_set_bool_field_by_const(setup.job, 66, (options >> 4) & 1);
        conf_set_int_field_by_const(setup.job, 68, (options >> 5) & 1 ? 3600 : 0);
        conf_set_bool_field_by_const(setup.job, 65, 1);
        // The order of the calls fixes which part becomes which list. Missing parts are written as
        // empty files, which replaces the lists of the previous input; anything after a fourth
        // separator is ignored.
        setup.write("controller_list.rpl", take(&text));
        setup.write("satellite_list.rpl", take(&text));
        setup.write("controller_ignore_list.rpl", take(&text));
        setup.write("satellite_ignore_list.rpl", take(&text));
        int stage = 0;
        core_compare_lists(setup.job, &stage);
        // Both files are emptied after each comparison so that they do not grow over a long run.
        truncate((setup.dir + "/report.log").c_str(), 0);
        truncate((setup.dir + "/local_cleanup.rpl").c_str(), 0);
    }
    err_clear_error_stack();
    return 0;
}
