// One run of the program: start, producer init, header, walk, completion.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "keytables.h"
#include "ml_context.h"
#include "ml_ul.h"

namespace {

// A failure before the list's name is known goes, alone, into
// ML_debug.rpl in the installation root; when that cannot be written, to
// standard error.
void write_debug_file(const std::string& text) {
    const char* root = keytables_get_root_dir();
    bool written = false;
    if (root != nullptr) {
        std::string name = std::string(root) + "/ML_debug.rpl";
        // With O_NOFOLLOW the open fails when ML_debug.rpl is itself a symbolic link, so nothing
        // is truncated through the link and the text goes to standard error instead.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A short write counts as a failure too: the whole text then appears on standard
            // error, even if part of it reached the file.
            written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            // close() stands first in the condition so that the descriptor is released even after
            // a failed write; an error it reports also sends the text to standard error.
            written = ::close(fd) == 0 && written;
        }
    }
    if (!written) std::fputs(text.c_str(), stderr);
}

// Non-zero means success. For both user-list methods UL_init runs only once FS_init has succeeded.
int producer_init(ml_context* context) {
    switch (context->method) {
        case ML_METHOD_FS:
            return FS_init(context);
        case ML_METHOD_OVS:
            return OVS_init(context);
        case ML_METHOD_UL:
        case ML_METHOD_UL_SORTED:
            return FS_init(context) && UL_init(context);
        default:
            err_add_error(ERR_GEN_PARAMS, "method", std::to_string(context->method).c_str());
            return 0;
    }
}

// Returns ML_EXIT_DONE, the same value as a successful run, so the exit value alone does not tell
// the two apart. The error form needs the context and is therefore written before the context is
// freed.
int finish_with_error(ml_context* context, const char* why) {
    if (why != nullptr) ml::debug("%s", why);
    ml::write_error_form(context);
    if (context->method == ML_METHOD_OVS) ml::ovs_clean();
    ml::free_context(context);
    return ML_EXIT_DONE;
}

}  // namespace

int snapshotter_run(int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr || *argv[1] == '\0') {
        write_debug_file("parameters file should be defined !!!\nprogram aborted abnormaly\n");
        return ML_EXIT_NO_PARAMS;
    }
    dbg_init_debug("SNAPSHOTTER_MAIN");
    err_init();
    err_clear_error_stack();

    ml_context* context = nullptr;
    bool output_known = false;
    if (!ml::start(argv[1], &context, &output_known)) {
        // output_known is set only after the context was allocated, so the context is not null
        // here.
        if (output_known) return finish_with_error(context, nullptr);
        std::string text = err_get_error_msg();
        write_debug_file(text.empty() ? std::string("snapshotter/start failed\n") : text + "\n");
        ml::free_context(context);
        return ML_EXIT_START;
    }
    if (!producer_init(context))
        return finish_with_error(context, "snapshotter/failed in method init\n");
    if (!ml::write_header(context))
        return finish_with_error(
            context, "snapshotter/failed in ML_put_list_header - fail to write to disk\n");
    int written = 0;
    if (!ml::walk(context, context->base, &written))
        return finish_with_error(context, "snapshotter/failed in put list error\n");
    if (!ml::complete_lists(context, true))
        return finish_with_error(
            context,
            "snapshotter/failed in ML_put_list_success_in_header - fail to write to disk\n");
    // Called here so that its failure can still be reported; free_context calls ML_cleanup again,
    // so it has to accept a second call.
    if (!ML_cleanup(context)) return finish_with_error(context, nullptr);
    if (context->method == ML_METHOD_OVS) ml::ovs_clean();
    ml::free_context(context);
    return ML_EXIT_DONE;
}
