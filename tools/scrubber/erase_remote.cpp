// Erasing on a remote node through its connection server: the node deletes
// the listed entries under the session's user.
#include <unistd.h>

#include <cstring>

#include "eraser.h"
#include "nodelink.h"
#include "text.h"

namespace scrubber {

namespace {

constexpr int kApplicationId = 128;
constexpr int kOldestNode = 2012;  // version 2.012 as major * 1000 + minor

// At most one session is open; disconnecting clears it.
class Session {
  public:
    // Covers the early returns of erase_remote that leave a session open.
    ~Session() { close(); }
    nodelink_session* get() const { return session_; }
    bool open(const EraseFile& file, const std::string& working_dir);
    void close() {
        // Makes a second close harmless: erase_remote closes by hand and the destructor then runs
        // on a null pointer.
        if (!session_) return;
        nodelink_disconnect(session_);
        nodelink_free_session(session_);
        nodelink_free_session_handle(session_);
        session_ = nullptr;
    }

  private:
    nodelink_session* session_ = nullptr;
};

struct Secret {
    std::string text;
    // Wipes the clear password on every way out of the scope, failures included.
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

bool Session::open(const EraseFile& file, const std::string& working_dir) {
    std::string user, domain, node;
    Secret password;
    int32_t ssl = 0, send = 0, receive = 0, connect = 0, port = 0;
    // All fields are read before a session is allocated, so a bad file leaves nothing to close.
    // The password comes last and is extracted only when the rest could be read.
    if (!read_text(file.handle, kUserName, &user) || !read_text(file.handle, kDomain, &domain) ||
        !read_text(file.handle, kNodeToEraseIn, &node) ||
        !conf_get_bool_field_by_const(file.handle, kUseSsl, &ssl) ||
        !conf_get_int_field_by_const(file.handle, kSendTimeout, &send) ||
        !conf_get_int_field_by_const(file.handle, kReceiveTimeout, &receive) ||
        !conf_get_int_field_by_const(file.handle, kConnectTimeout, &connect) ||
        !conf_get_int_field_by_const(file.handle, kEraserPort, &port) ||
        !erase_password(file, &password.text))
        return false;
    session_ = nodelink_allocate_session(kApplicationId);
    if (!session_) return false;
    // The order matters: address, credentials, SSL and timeouts are set before nodelink_connect,
    // the temporary directory after it. The chain stops at the first failure. A timeout below 1 is
    // not passed on, so 0 leaves that setting untouched.
    bool ok = nodelink_set_session_connect_info(session_, node.c_str(), port) &&
              nodelink_set_session_credentials(session_, user.c_str(), password.text.c_str(),
                                               domain.c_str()) &&
              (!ssl || nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr)) &&
              (send < 1 || nodelink_set_session_send_timeout(session_, send)) &&
              (receive < 1 || nodelink_set_session_recv_timeout(session_, receive)) &&
              (connect < 1 || nodelink_set_session_connect_timeout(session_, connect)) &&
              nodelink_connect(session_) &&
              nodelink_set_session_temp_dir(session_, working_dir.c_str());
    // A session that was only partly set up is released here, so get() returns null after a failed
    // open.
    if (!ok) close();
    return ok;
}

// The entries that may lie at or below the root in either form the node
// may read them in; the others are reported.
std::vector<std::string> entries_in_either_form(Report& report, char** entries,
                                                const std::string& root) {
    std::vector<std::string> kept;
    for (char** at = entries; at && *at; ++at) {
        // The node's form is known only once a session is open, so an entry passes here if either
        // reading puts it below the root. entries_to_send repeats the test in the one form that
        // applies.
        if (inside_root(*at, root, vx::names::Form::kUnix) ||
            inside_root(*at, root, vx::names::Form::kNT)) {
            kept.push_back(*at);
        } else {
            report.line("Failed processing <%s>\n", *at);
        }
    }
    return kept;
}

// The entries the node is asked to delete: those at or below the root as
// the node reads its names. A Unix node reads "\" as a byte of a name, so
// "/r\x" is no entry below "/r".
std::vector<std::string> entries_to_send(Report& report, const std::vector<std::string>& entries,
                                         const std::string& root, vx::names::Form form) {
    std::vector<std::string> sent;
    for (const std::string& entry : entries) {
        // Entries dropped here passed the first test only in the other form, so no entry is
        // reported twice.
        if (inside_root(entry, root, form)) {
            sent.push_back(entry);
        } else {
            report.line("Failed processing <%s>\n", entry.c_str());
        }
    }
    return sent;
}

bool write_list(const std::string& path, const std::vector<std::string>& entries) {
    // Mode "w" truncates, so a list left behind by an earlier run with a missing root is replaced;
    // "e" sets close-on-exec.
    FILE* list = fopen(path.c_str(), "we");
    if (!list) {
        err_set_system_error(0);
        return false;
    }
    // The directive is the first line of the list, ahead of the entries, which follow one to a
    // line.
    fputs("remove_recursive_abort_all_delete_errors\n", list);
    for (const std::string& entry : entries) fprintf(list, "%s\n", entry.c_str());
    // fclose flushes the buffered lines, so a full disk may show only here; the list must not be
    // sent then.
    if (fclose(list) != 0) {
        err_set_system_error(0);
        return false;
    }
    return true;
}

bool node_supported(Report& report, nodelink_session* session) {
    nodelink_version_record version{};
    if (!nodelink_get_controller_version(session, &version)) return false;
    // Version 2.12 gives 2012 and passes, 2.11 gives 2011 and is refused, 3.0 gives 3000 and
    // passes.
    if (version.major * 1000 + version.minor >= kOldestNode) return true;
    report.line("Vantorix Eraser is not supported for Edge versions smaller than 2.012\n");
    report.space();
    // The text goes on the error stack as well, because scan prints that stack when the file's
    // handling fails.
    err_set_error(ERR_GEN_GENERAL,
                  "Vantorix Eraser is not supported for Edge versions smaller than 2.012");
    return false;
}

}  // namespace

bool erase_remote(Eraser* eraser, EraseFile* file) {
    Report& report = eraser->report;
    std::string node;
    char** entries = nullptr;
    // The list is read before any connection is made, so a file without a readable node or list
    // fails early.
    if (!read_text(file->handle, kNodeToEraseIn, &node) ||
        !conf_get_ml_string_field_by_const(file->handle, kPurgeList, &entries))
        return false;
    report.line("Handling data erase on %s\n", node.c_str());
    report.space();
    // No session for a list that names nothing below the root in any form.
    std::vector<std::string> candidates = entries_in_either_form(report, entries, file->root);
    if (candidates.empty()) {
        file->erased = true;  // nothing to remove: no session is opened
        return true;
    }
    std::string list = vxtools::join_path(eraser->working_dir, "delete_file_list.rpl");
    std::string log = vxtools::join_path(eraser->working_dir, "delete_local_log.rpl");
    // Declared ahead of the steps that can fail, so each return below also ends the session.
    Session session;
    int exists = 0;
    bool ok = session.open(*file, eraser->working_dir) && node_supported(report, session.get());
    if (!ok) return false;
    // Asked of the node itself, which needs the open session; the form decides whether "\"
    // separates steps or belongs to a name.
    vx::names::Form form = nodelink_is_controller_windows(session.get()) ? vx::names::Form::kNT
                                                                         : vx::names::Form::kUnix;
    std::vector<std::string> sent = entries_to_send(report, candidates, file->root, form);
    // Nothing is left for the node to delete, so neither the list file nor the delete request is
    // made; the destructor closes the session.
    if (sent.empty()) {
        file->erased = true;
        return true;
    }
    if (!write_list(list, sent)) return false;
    // A failed query is kept apart from a missing root: ok is then false, the retry branch is
    // skipped, and the function cleans up and returns false without counting a retry.
    ok = nodelink_file_exist(session.get(), file->root.c_str(), &exists);
    if (ok && !exists) {
        // The node is not needed any more, so the session ends before the erase file is rewritten
        // with its new count.
        session.close();
        if (!count_retry(eraser, file)) return false;
        report.line("Inaccessible or Non-present %s of job \"%s\" [%s], created on %s\n",
                    file->entity.c_str(), file->job_name.c_str(), file->job_id.c_str(),
                    file->job_time.c_str());
        if (!file->keep)
            report.line("Exceeded the erasing maximum retries for %s\n", file->path.c_str());
        report.line("Continuing to search for expired data\n");
        report.space();
        return true;  // the list stays in the working directory
    }
    // Skipped when the existence query failed. The session is closed and the list removed whatever
    // the result, while the log file is left in place.
    ok = ok && nodelink_delete_file_list(session.get(), list.c_str(), log.c_str(), nullptr);
    session.close();
    unlink(list.c_str());
    // On failure erased stays false and scan leaves the erase file for a later run without raising
    // its retry count.
    file->erased = ok;
    return ok;
}

}  // namespace scrubber
