// The slave loop: the receiving side of a session. It reads one request of
// the master at a time, performs it on the local file system and answers
// it, until the master ends the session or hands the master role over. The
// file-writing requests (create, open, data blocks, close, one-request
// small files) are handled here too.
#include "transfer/slave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/block_crc.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zl_commands.h"
#include "images/zl_monitor.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "platform/parent_write.h"
#include "platform/partial_name.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/master.h"
#include "transfer/model.h"
#include "transfer/post_file.h"
#include "transfer/prs_out.h"
#include "transfer/recover.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferbase.h"

namespace {

using namespace zl;

struct SlaveState {
    unsigned char* data = nullptr;
    unsigned char* compressed = nullptr;
    int discard = 0;
    int16_t failure_category = 0;
    int16_t failure_code = 0;
    uint32_t block_length = 0;
    int block_number = 0;
    // Answers to small files held until the files received before them
    // are on disk, in the order of their requests. A file kept for its
    // batch's flush is still under its partial name: it takes its own name
    // only once its data is on disk, so that a crash never leaves the name
    // with less than the file.
    struct Answer {
        std::string name, temp;
        int32_t check = 0;
        int32_t success = 0;
        bool flushed_first = false;  // a file kept open for the batch's flush
        std::string monitor_text;
        std::string partial;                  // the name it is written under until then
        std::vector<int> descriptors;         // kept open for the flush
        std::vector<err_stack_entry> errors;  // of a failed file, which its answer carries
    };
    std::vector<Answer> held;
    // The batch being flushed and put in place on a thread of its own
    // while later files are received, with its answers; older than every
    // held answer. The result is each kept file's errno.
    std::future<std::vector<int>> flush;
    std::vector<Answer> flushing;
};

// Small files received back to back are flushed together, up to this many
// at once (each keeps a descriptor open until then).
constexpr size_t kFlushBatch = 128;

ZL_MODULE_FRAME(slave, SlaveState)

std::vector<err_stack_entry> stack_entries() {
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    if (!err_get_stack_desc(&entries, &bytes, &count) || entries == nullptr || count <= 0)
        return {};
    return {entries, entries + count};
}

// While one file is received the error stack holds its errors alone, so
// that its answer can carry them; afterwards they follow what the stack
// held before, as they would have without it.
class FileErrors {
  public:
    FileErrors() : before_(stack_entries()) { err_clear_error_stack(); }
    ~FileErrors() {
        std::vector<err_stack_entry> all = std::move(before_);
        std::vector<err_stack_entry> added = stack_entries();
        all.insert(all.end(), added.begin(), added.end());
        size_t keep = std::min<size_t>(all.size(), ERR_MAX_ENTRIES);
        const err_stack_entry* newest = all.data() + (all.size() - keep);
        err_set_stack_desc(newest, static_cast<int>(keep * sizeof(err_stack_entry)),
                           static_cast<int>(keep));
    }
    FileErrors(const FileErrors&) = delete;
    FileErrors& operator=(const FileErrors&) = delete;

  private:
    std::vector<err_stack_entry> before_;
};

SlaveState& st() {
    static thread_local SlaveState fallback;
    SlaveState* s = slave_local_vars();
    return s != nullptr ? *s : fallback;
}

bool daemon_side() {
    return m_get_side() == kSideDaemon;
}

const char* text_of(const OptText& text) {
    return text ? text->c_str() : nullptr;
}

// Pushes and pops event 5 (the open output file).
void push_open_file_event() {
    check_error(kEventControl, 1, kEventOpenFile);
}
void pop_to_open_file_event() {
    check_error(kEventControl, 0, kEventOpenFile);
}

int block_failure(int16_t category, int16_t code) {
    SlaveState& s = st();
    s.discard = 1;
    s.failure_category = category;
    s.failure_code = code;
    return 0;
}

uint32_t crc_of(const unsigned char* data, uint32_t length) {
    return block_crc(data, length);
}

// The data block as DATA_BUF and FILE_TRANSFER carry it.
struct DataBlock {
    int16_t check_flags = 0;
    int32_t post_crc = 0;
    int32_t pre_crc = 0;
    int32_t sent_length = 0;
    int32_t encrypted = 0;
    std::string announced;
    const unsigned char* bytes = nullptr;
};

// The check chain of one block: the sent bytes' check value, deciphering,
// the announced size, decompression, the block's check value, the write.
int slave_write_block(const DataBlock& block) {
    SlaveState& s = st();
    new_dbg_str(ZLSLAVE, "slave() - got data buf sized <%d>\n", block.sent_length);
    if (block.sent_length < 1 || block.sent_length > kWorkBufferSize || block.bytes == nullptr) {
        return block_failure(8, 13);
    }
    bool checks = (block.check_flags & kVerifyCrc) != 0;
    uint32_t computed = 0;
    if (checks) {
        new_dbg_str(ZLSLAVE, "slave() - verifying post crc\n");
        computed = crc_of(block.bytes, static_cast<uint32_t>(block.sent_length));
        new_dbg_str(ZLSLAVE, "slave() - post_crc calculated - %d \n",
                    static_cast<int32_t>(computed));
    }
    if (static_cast<int32_t>(computed) != block.post_crc) {
        new_dbg_str(ZLSLAVE, "slave() - post_crc %d != source_post_crc %d \n",
                    static_cast<int32_t>(computed), block.post_crc);
        return block_failure(8, 13);
    }
    const unsigned char* bytes = block.bytes;
    int length = block.sent_length;
    if (block.encrypted != 0) {
        new_dbg_str(ZLSLAVE, "slave() - data is encrypted\n");
        int out = kWorkBufferSize;
        if (!zls_decrypt_block(block.bytes, block.sent_length, s.compressed, &out)) {
            return block_failure(3, 34);
        }
        std::string mine = std::to_string(out);
        if (mine != block.announced) {
            new_dbg_str(ZLSLAVE,
                        "slave() - mismatch between compressed sizes. network size is <%s> and "
                        "mine is <%s>\n",
                        block.announced.c_str(), mine.c_str());
            err_add_error(kZlCmpMismatch);
            return block_failure(3, 34);
        }
        bytes = s.compressed;
        length = out;
    }
    new_dbg_str(ZLSLAVE, "slave() - compressed_len %d \n", length);
    new_dbg_str(ZLSLAVE, "slave() - verify level is %d \n", block.check_flags);
    // A stored block is written from where it arrived.
    const unsigned char* plain = s.data;
    int produced = zl_uncompress_view(bytes, length, s.data, &plain);
    if (produced < 0) return block_failure(8, 14);
    s.block_length = static_cast<uint32_t>(produced);
    new_dbg_str(ZLSLAVE, "slave() - after uncompress real size - %d \n", produced);
    uint32_t block_crc = 0;
    if (checks) {
        block_crc = crc_of(plain, s.block_length);
        new_dbg_str(ZLSLAVE, "slave() - pre_crc (uncompressed) - %d \n",
                    static_cast<int32_t>(block_crc));
    }
    if (static_cast<int32_t>(block_crc) != block.pre_crc) return block_failure(8, 14);
    new_dbg_str(ZLSLAVE, "slave() - write output real len is %d \n", produced);
    if (files_write_rec(plain, produced) != 0) {
        new_dbg_str(ZLSLAVE, "slave() - after write failed \n");
        return block_failure(3, 10);
    }
    return 1;
}

// A block written: acknowledgement, report line, context.
void block_written(int credited) {
    SlaveState& s = st();
    send_ack();
    s.block_number = con_get_position() + 1;
    new_dbg_str(ZLSLAVE, "slave() - after send_ack \n");
    zlr_print_block(s.block_number, static_cast<int>(s.block_length), credited);
    con_set_position(s.block_number);
    con_add_compressed_size(std::to_string(credited).c_str());
    pr_update_context(1);
    new_dbg_str(ZLSLAVE, "slave() - after update context of send ack \n");
}

void handle_data_buf() {
    new_dbg_str(ZLSLAVE, "slave() : got DATA \n");
    const DataBufRecord& r = msg_records().data_buf;
    DataBlock block;
    block.check_flags = r.verify_flags;
    block.post_crc = r.post_crc;
    block.pre_crc = r.pre_crc;
    block.sent_length = r.block != nullptr ? r.block_size : 0;
    block.encrypted = r.encrypted;
    block.announced = r.length_before_encryption;
    block.bytes = r.block;
    if (slave_write_block(block)) {
        block_written(block.sent_length - 1);
    } else {
        net_send_nack();
    }
}

void handle_write_from_model() {
    new_dbg_str(ZLSLAVE, "slave() : got WRITE_FROM_MODEL_REQ \n");
    SlaveState& s = st();
    const Records& r = msg_records();
    if (files_model_set_position(r.model_block) != 0) {
        new_dbg_str(ZLSLAVE, "slave() - after position on model failed \n");
        net_send_nack();
        block_failure(3, 10);
        return;
    }
    int bytes = 0;
    if (files_model_read_rec(s.data, &bytes) != 0) {
        new_dbg_str(ZLSLAVE, "slave() - after read from model failed \n");
        net_send_nack();
        block_failure(3, 10);
        return;
    }
    s.block_length = static_cast<uint32_t>(bytes);
    uint32_t crc = crc_of(s.data, s.block_length);
    new_dbg_str(ZLSLAVE, "slave() - local_crc (uncompressed) - %d \n", static_cast<int32_t>(crc));
    if (static_cast<int32_t>(crc) != r.model_crc) {
        new_dbg_str(ZLSLAVE, "slave() - after compare crc failed \n");
        net_send_nack();
        block_failure(8, 14);
        return;
    }
    if (files_write_rec(s.data, bytes) != 0) {
        new_dbg_str(ZLSLAVE, "slave() - after write failed \n");
        net_send_nack();
        block_failure(3, 10);
        return;
    }
    send_ack();
    s.block_number = con_get_position() + 1;
    zlr_print_block(s.block_number, bytes, 0);
    con_set_position(s.block_number);
    con_add_compressed_size("12");
    pr_update_context(1);
}

// The overwrite rule of the daemon side: an existing target needs the
// rule's overwrite action. Sets the monitoring text.
bool overwrite_allowed(const char* name, std::string* monitor_text) {
    bool exists = gf_file_exist_no_error(name) != 0;
    *monitor_text = exists ? "File was overwritten." : "New File.";
    if (!daemon_side() || !exists) return true;
    std::string value;
    if (zllg_rule_value(43, &value)) return true;
    err_add_error(kZlNoOver);
    return false;
}

// The checks every received file passes before it is created.
bool receive_checks(const char* name, int kind) {
    if (zls_check_object(name, kind, 1) != 1) return false;
    new_dbg_str(ZLSLAVE, "slave() - checking filters\n");
    if (zls_filter(name, 3) != 1) return false;
    return zls_check_received_file(zl_msg_next_file_key_index()) != 0;
}

std::string text_path_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The file a partial copy's name stands for: the output the last naming
// gave, or the name read back from a short partial name (with the job's tag
// the master put in it, or of the form without one); "" for any other name.
std::string file_of_partial(const std::string& name) {
    using vx::platform::kWideAreaPartialMark;
    using vx::platform::partial_path;
    const std::string& parsed = last_parsed_output();
    size_t slash = name.rfind('/');
    size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    std::string tagged = vx::platform::wide_area_tag_of(std::string_view(name).substr(leaf));
    for (const std::string& tag : {tagged, std::string()}) {
        if (!parsed.empty() && partial_path(parsed, tag, kWideAreaPartialMark) == name)
            return parsed;
        size_t mark = std::strlen(kWideAreaPartialMark) + (tag.empty() ? 0 : tag.size() + 1);
        if (name.size() < leaf + 2 + mark || name[leaf] != '.') continue;
        std::string candidate =
            name.substr(0, leaf) + name.substr(leaf + 1, name.size() - leaf - 1 - mark);
        if (partial_path(candidate, tag, kWideAreaPartialMark) == name) return candidate;
    }
    return "";
}

// The tag of the job's partial copies the master gives with a file sent in
// one message; "" from a master that gives none (the form without a tag).
std::string partial_tag_of(const FileTransferRecord& r) {
    return r.partial_tag && vx::platform::is_partial_tag(*r.partial_tag) ? *r.partial_tag
                                                                         : std::string();
}

void handle_create_file() {
    new_dbg_str(ZLSLAVE, "slave() : got CREATE_FILE_REQ \n");
    const CreateFileRecord& r = msg_records().create_file;
    std::string name = r.name.value_or("");
    new_dbg_str(ZLSLAVE, "slave() - checking security on target\n");
    if (!receive_checks(name.c_str(), r.is_directory ? 2 : 3)) {
        send_CREATE_ANS(-1);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave() - checking if overrideable\n");
    std::string monitor_text;
    if (!overwrite_allowed(name.c_str(), &monitor_text)) {
        send_CREATE_ANS(-1);
        return;
    }
    if (r.is_directory) {
        new_dbg_str(ZLSLAVE, "slave() - going to create dir %s with protection %d\n", name.c_str(),
                    r.protection);
        if (files_make_path(name.c_str(), r.protection)) {
            send_CREATE_ANS(0);
            std::string source = con_source_name();
            zlw_file_start(source.c_str(), name.c_str(), nullptr, nullptr, 1,
                           con_get_file_size().c_str());
        } else {
            send_CREATE_ANS(-1);
        }
        return;
    }
    std::string path_of;
    if (r.final_name && !r.final_name->empty()) {
        new_dbg_str(ZLSLAVE, "slave() : got the final name <%s> \n", r.final_name->c_str());
        path_of = *r.final_name;
    } else {
        new_dbg_str(ZLSLAVE, "slave() : no final target make path will be on <%s> \n",
                    name.c_str());
        path_of = name;
    }
    size_t slash = path_of.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path_of.substr(0, slash);
    new_dbg_str(ZLSLAVE, "slave() - creating path\n");
    if (!directory.empty() && !files_make_path(directory.c_str(), r.directory_protection)) {
        send_CREATE_ANS(-1);
        return;
    }
    files_set_create_attributes(r.create_attributes);
    if (!set_file_name(name.c_str())) {
        send_CREATE_ANS(-1);
        return;
    }
    files_set_protection(r.protection);
    verify_clear();
    verify_add(r.verify_flags);
    new_dbg_str(ZLSLAVE, "slave(): create_file - protection is %d verify level %d\n", r.protection,
                r.verify_flags);
    fdl_set_create_kind(r.file_type);
    files_set_file_description(r.description, r.description_length);
    files_set_io_type();
    load_trans_msg_st(m_get_partner_unique_id(), name.c_str(), monitor_text.c_str());
    daemon_fs_mon_server(6, "slave, create file");
    push_open_file_event();
    files_set_replaced_name(file_of_partial(name).c_str());
    if (files_create_file() == 0) {
        con_set_position(0);
        send_CREATE_ANS(0);
        zlw_start_timer();
    } else {
        send_CREATE_ANS(-1);
    }
}

void handle_open_file() {
    new_dbg_str(ZLSLAVE, "slave() : got OPEN_FILE_REQ \n");
    const Records& r = msg_records();
    std::string name = r.open_name.value_or("");
    if (!set_file_name(name.c_str())) {
        send_OPEN_ANS(-1);
        return;
    }
    files_set_open_existing(1);
    verify_clear();
    verify_add(r.open_verify_flags);
    new_dbg_str(ZLSLAVE, "slave(): open file - %s, position -%d verify level-%d \n", name.c_str(),
                r.open_position, r.open_verify_flags);
    push_open_file_event();
    if (files_open_file() == 0 && files_set_position(r.open_position) == 0) {
        new_dbg_str(ZLSLAVE, "slave(): open + position - successful \n");
        send_OPEN_ANS(0);
        if (daemon_side()) con_set_position(r.open_position);
    } else {
        send_OPEN_ANS(-1);
    }
}

// Stops at the first failure with one answer.
void handle_open_model_file() {
    new_dbg_str(ZLSLAVE, "slave() : got OPEN_MODEL_FILE_REQ \n");
    if (model_get_opened_flag()) {
        files_close_model_file();
        model_set_opened_flag(0);
    }
    std::string name = msg_records().model_name.value_or("");
    if (zls_check_object(name.c_str(), 1, 0) != 1 || !sec_init() || !files_init_model_file() ||
        !set_file_model_name(name.c_str())) {
        send_OPEN_ANS(-1);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): open model file - %s \n", name.c_str());
    if (files_open_model_file() != 0) {
        model_set_opened_flag(1);
        new_dbg_str(ZLSLAVE, "slave(): open model file - successful \n");
        send_OPEN_ANS(0);
    } else {
        model_set_opened_flag(0);
        send_OPEN_ANS(-1);
    }
}

// A final size above the file's length would pad it with zeros: refused.
void handle_close_file() {
    new_dbg_str(ZLSLAVE, "slave() : got CLOSE_FILE_REQ \n");
    const std::string& size = msg_records().close_size;
    int status = 0;
    if (!size.empty() && files_is_open()) {
        // Cutting to the announced size never pads: a size beyond the
        // written data is refused.
        struct stat facts {};
        char* end = nullptr;
        unsigned long long wanted = std::strtoull(size.c_str(), &end, 10);
        bool known = end != size.c_str() && *end == '\0' && fstat(files_get_fd(), &facts) == 0;
        if (!known || wanted > static_cast<unsigned long long>(facts.st_size) ||
            !files_truncate(size.c_str())) {
            status = -1;
        }
    }
    pop_to_open_file_event();
    if (files_take_close_error() != 0) status = -1;
    send_CLOSE_ANS(status);
    if (model_get_opened_flag()) {
        files_close_model_file();
        model_set_opened_flag(0);
    }
    new_dbg_str(ZLSLAVE, "slave(): close file performed \n");
}

// A file kept for its batch's flush: where it is, where it goes.
struct HeldFile {
    std::string partial, name;
    std::vector<int> descriptors;
};

std::vector<HeldFile> held_files(const std::vector<SlaveState::Answer>& answers) {
    std::vector<HeldFile> files;
    for (const SlaveState::Answer& answer : answers)
        if (answer.flushed_first)
            files.push_back({answer.partial, answer.name, answer.descriptors});
    return files;
}

// Puts a batch's kept files in place: their data is flushed, then each
// file on disk is renamed from its partial name to its own, then the
// folders renamed into are flushed. A file whose flush failed keeps its
// partial name (whatever its own name held stays whole there); one whose
// rename failed is removed. The errno of each file, 0 for one on disk
// under its name. Safe on any thread: it touches nothing but the files.
std::vector<int> place_files(const std::vector<HeldFile>& files) {
    std::vector<int> descriptors, owner;
    for (size_t i = 0; i < files.size(); ++i)
        for (int fd : files[i].descriptors) {
            descriptors.push_back(fd);
            owner.push_back(static_cast<int>(i));
        }
    std::vector<int> flushed = files_flush_descriptors(descriptors);
    std::vector<int> results(files.size(), 0);
    for (size_t i = 0; i < flushed.size(); ++i)
        if (flushed[i] != 0) results[owner[i]] = flushed[i];
    std::vector<std::string> renamed;
    std::vector<size_t> renamed_file;
    for (size_t i = 0; i < files.size(); ++i) {
        if (results[i] != 0) continue;
        const HeldFile& file = files[i];
        if (!gf_rename_plain_file(file.partial.c_str(), file.name.c_str())) {
            results[i] = errno != 0 ? errno : EIO;
            vx::platform::with_parent_write_of(file.partial,
                                               [&] { return ::unlink(file.partial.c_str()); });
            continue;
        }
        renamed.push_back(file.name);
        renamed_file.push_back(i);
    }
    std::vector<int> folders = files_flush_folders(renamed);
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i] != 0) results[renamed_file[i]] = folders[i];
    return results;
}

// Sends a batch's answers; a file kept for the flush fails when it did
// not reach the disk under its name (`results`, one for each such file).
void send_answers(std::vector<SlaveState::Answer>& answers, const std::vector<int>& results) {
    size_t next = 0;
    for (SlaveState::Answer& answer : answers) {
        if (answer.flushed_first) {
            int error = next < results.size() ? results[next] : EIO;
            ++next;
            if (error == 0) {
                load_trans_msg_st(m_get_partner_unique_id(), answer.name.c_str(),
                                  answer.monitor_text.c_str());
                daemon_fs_mon_server(6, "slave, file transfer");
            } else {
                FileErrors scope;
                errno = error;
                err_add_system_error(0);
                err_add_error(kZlWrtOut, answer.name.c_str());
                answer.errors = stack_entries();
                answer.success = 0;
                answer.temp.clear();
            }
        }
        send_FILE_TRANSFER_ANS(answer.name.c_str(), answer.temp.c_str(), answer.check,
                               answer.success, &answer.errors);
    }
    answers.clear();
}

// Answers the batch being flushed once its flush has ended (waiting for it
// when asked to). The batch leaves the state before its answers go, so a
// session that breaks while they go finds it done.
void end_flush(bool wait) {
    SlaveState& s = st();
    if (!s.flush.valid()) return;
    if (!wait && s.flush.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::vector<int> results = s.flush.get();
    std::vector<SlaveState::Answer> answers;
    answers.swap(s.flushing);
    send_answers(answers, results);
}

// Starts flushing the held files on a thread of their own, once the batch
// before them is answered: the files that arrive meanwhile make the next
// batch, so that the waits for the disk overlap the receiving.
void start_flush() {
    SlaveState& s = st();
    if (s.held.empty() || s.flush.valid()) return;
    s.flushing.swap(s.held);
    s.flush = std::async(std::launch::async, place_files, held_files(s.flushing));
}

// Flushes every small file received so far, puts it in place and sends
// all the answers held: a file is acknowledged only once it is on disk.
void release_answers() {
    SlaveState& s = st();
    end_flush(true);
    if (s.held.empty()) return;
    std::vector<SlaveState::Answer> answers;
    answers.swap(s.held);
    std::vector<int> results = place_files(held_files(answers));
    send_answers(answers, results);
}

// Whether a request for `path` meets a file kept for its batch's flush:
// the kept file's own name or partial name is the path or one of its
// folders. Such a request waits until the kept files are in place.
bool meets_held_file(const std::string& path) {
    const SlaveState& s = st();
    for (const std::vector<SlaveState::Answer>* answers : {&s.held, &s.flushing}) {
        for (const SlaveState::Answer& answer : *answers) {
            if (!answer.flushed_first) continue;
            for (const std::string* kept : {&answer.name, &answer.partial}) {
                if (path.compare(0, kept->size(), *kept) == 0 &&
                    (path.size() == kept->size() || path[kept->size()] == '/'))
                    return true;
            }
        }
    }
    return false;
}

// An answer goes behind those still held; a failure releases them at once.
// A failure's answer carries the errors of its file (the stack's, inside
// the file's FileErrors).
void answer_file_transfer(const std::string& name, const std::string& temp, int32_t check,
                          int32_t success) {
    SlaveState& s = st();
    std::vector<err_stack_entry> errors;
    if (success != 1) errors = stack_entries();
    if (s.held.empty() && !s.flush.valid()) {
        send_FILE_TRANSFER_ANS(name.c_str(), temp.c_str(), check, success, &errors);
        return;
    }
    SlaveState::Answer answer;
    answer.name = name;
    answer.temp = temp;
    answer.check = check;
    answer.success = success;
    answer.errors = std::move(errors);
    s.held.push_back(std::move(answer));
    if (success != 1) release_answers();
}

void handle_file_transfer() {
    new_dbg_str(ZLSLAVE, "slave() : got FILE_TRANSFER_REQ \n");
    FileErrors errors;
    const FileTransferRecord& r = msg_records().file_transfer;
    std::string dest_spec = r.dest_spec.value_or("");
    std::string monitor_text = "Dest file name is: " + dest_spec;
    load_trans_msg_st(m_get_partner_unique_id(), text_of(r.source_file), monitor_text.c_str());
    daemon_fs_mon_server(8, "slave, file transfer");
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  source filename = %s\n",
                or_null(text_of(r.source_file)));
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  source filespec = %s\n",
                or_null(text_of(r.source_spec)));
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  dest filespec = %s\n", dest_spec.c_str());
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  sub_dir = %s\n",
                or_null(text_of(r.sub_dir)));

    auto output = file_transfer_output_name();
    if (!output) {
        answer_file_transfer(dest_spec, "", 0, 0);
        return;
    }
    // A file of that name, or below it, still waiting for its batch's
    // flush is put in place first: this one then meets what it would have
    // met had the earlier one been put in place at once.
    const std::string partial_tag = partial_tag_of(r);
    if (meets_held_file(*output) ||
        meets_held_file(
            vx::platform::partial_path(*output, partial_tag, vx::platform::kWideAreaPartialMark)))
        release_answers();
    std::string temp;
    std::string temp_dir = r.temp_dir.value_or("");
    if (!temp_dir.empty()) {
        auto expanded = zl_expand_spec(temp_dir);
        if (!expanded) {
            answer_file_transfer(temp_dir, "", 0, 0);
            return;
        }
        int kind = 0;
        if (!files_check_filespec(expanded->c_str(), 2, &kind)) {
            new_dbg_str(ZLSLAVE, "access error on %s\n", expanded->c_str());
            answer_file_transfer(*expanded, "", 0, 0);
            return;
        }
        auto made = make_temp_name(*expanded);
        if (!made) {
            answer_file_transfer(*expanded, "", 0, 0);
            return;
        }
        temp = *made;
        if (zls_check_object(temp.c_str(), 3, 1) != 1) {
            answer_file_transfer(temp, "", 0, 0);
            return;
        }
    }
    std::string ignored;
    if (!receive_checks(output->c_str(), 3) || !overwrite_allowed(output->c_str(), &ignored)) {
        answer_file_transfer(*output, "", 0, 0);
        return;
    }
    // Without a temporary folder the file is written under its partial
    // name and renamed over its name once whole; a failure removes it.
    std::string partial =
        temp.empty()
            ? vx::platform::partial_path(*output, partial_tag, vx::platform::kWideAreaPartialMark)
            : std::string();
    const std::string& written = temp.empty() ? partial : temp;
    const std::string& shown = temp.empty() ? *output : temp;
    std::vector<int> kept;  // the descriptor kept for the batch's flush
    auto fail = [&](const std::string& name) {
        for (int fd : kept) ::close(fd);
        kept.clear();
        if (!partial.empty())
            vx::platform::with_parent_write_of(partial, [&] { return ::unlink(partial.c_str()); });
        answer_file_transfer(name, "", 0, 0);
    };
    files_set_create_attributes(r.create_attributes);
    if (!set_file_name(written.c_str())) {
        answer_file_transfer(shown, "", 0, 0);
        return;
    }
    files_set_protection(0600);
    verify_clear();
    verify_add(r.verify_flags);
    fdl_set_create_kind(r.file_type);
    files_set_file_description(r.description, r.description_length);
    files_set_io_type();
    size_t slash = output->rfind('/');
    std::string directory =
        slash == std::string::npos || slash == 0 ? "" : output->substr(0, slash);
    if (!directory.empty() && gf_is_dir(directory.c_str()) != 1) {
        new_dbg_str(ZLSLAVE, "output path of target is <%s>\n", directory.c_str());
        if (!files_make_path(directory.c_str(), -1)) {
            answer_file_transfer(*output, "", 0, 0);
            return;
        }
    }
    // A file new on the target takes the mode the master gives it; one
    // that replaces a file keeps what that file had.
    struct stat existing {};
    bool fresh = ::lstat(output->c_str(), &existing) != 0 && errno == ENOENT;
    push_open_file_event();
    files_set_replaced_name(partial.empty() ? "" : output->c_str());
    if (files_create_file() != 0) {
        fail(shown);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  output file opened \n");
    DataBlock block;
    block.check_flags = static_cast<int16_t>(r.verify_flags & 0xFFFF);
    block.post_crc = r.post_crc;
    block.pre_crc = r.pre_crc;
    block.sent_length = r.block != nullptr ? r.block_size : 0;
    block.encrypted = r.encrypted;
    block.announced = r.length_before_encryption;
    block.bytes = r.block;
    if (!slave_write_block(block)) {
        // A small file has no later blocks to drop.
        st().discard = 0;
        pop_to_open_file_event();
        fail(shown);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  data written \n");
    // On the daemon side a file written under its partial name is flushed
    // with the others that arrive with it, before any of them is answered
    // or takes its name.
    bool batched = daemon_side() && temp.empty();
    files_defer_flush(batched ? 1 : 0);
    pop_to_open_file_event();
    files_defer_flush(0);
    kept = files_take_deferred();
    batched = batched && !kept.empty();
    if (int error = files_take_close_error()) {
        errno = error;
        err_add_system_error(0);
        err_add_error(kZlWrtOut, written.c_str());
        fail(shown);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  after close file  \n");
    int32_t check = 0;
    if (r.verify_flags & kVerifyCompare) {
        if (pr_verify(written.c_str(), &check) == -1) {
            fail(shown);
            return;
        }
    }
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ - calculated crc in verify is %d \n", check);
    if (fresh && r.new_file_mode >= 0 &&
        !gf_set_plain_file_protection(written.c_str(), r.new_file_mode & 0777)) {
        fail(shown);
        return;
    }
    ReceivedAttributes attributes;
    attributes.version = r.version >= 4 ? 2 : 1;
    attributes.flags = r.attribute_flags;
    attributes.protection = r.protection;
    attributes.mtime = r.mtime;
    attributes.nt_attributes = r.nt_attributes;
    attributes.creation_low = r.creation_low;
    attributes.creation_high = r.creation_high;
    attributes.write_low = r.write_low;
    attributes.write_high = r.write_high;
    attributes.security = r.security;
    attributes.security_length = r.security_length;
    if (!apply_received_attributes(written.c_str(), attributes)) {
        fail(*output);
        return;
    }
    if (batched) {
        // Kept for the batch's flush: it takes its name once its data is
        // on disk, and its answer waits for that.
        SlaveState& s = st();
        SlaveState::Answer answer;
        answer.name = *output;
        answer.temp = temp;
        answer.check = check;
        answer.success = 1;
        answer.flushed_first = true;
        answer.monitor_text = ignored;
        answer.partial = written;
        answer.descriptors = std::move(kept);
        s.held.push_back(std::move(answer));
        if (s.held.size() >= kFlushBatch) {
            end_flush(true);
            start_flush();
        }
        return;
    }
    // A file flushed alone (at its close) has its name flushed now.
    if (!gf_rename_plain_file(written.c_str(), output->c_str())) {
        fail(*output);
        return;
    }
    if (!files_flush_folder_of(*output)) {
        err_add_error(kZlWrtOut, output->c_str());
        answer_file_transfer(*output, "", 0, 0);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave(): FILE_TRANSFER_REQ -  after rename stage \n");
    int sent = block.sent_length - 1;
    if (!daemon_side()) {
        con_set_dest_filename(output->c_str());
        con_set_temporary_dest_filename(temp.c_str());
        con_reset_compressed_size();
        con_add_compressed_size(std::to_string(sent).c_str());
        con_set_recover_status(kRsFileDone);
        con_set_file_size(std::to_string(st().block_length).c_str());
        con_inc_num_files_should_have();
        con_file_done();
        pr_update_context(2);
        zlr_print_file_header(0);
        zlr_print_block(1, static_cast<int>(st().block_length), sent);
        zlr_print_file_end(4);
        if (!temp.empty()) {
            std::string line =
                "ZLANE-I-RENAME, temporary output file '" + temp + "' renamed to '" + *output + "'";
            log_msg(line.c_str(), 1);
        }
        if (r.verify_flags & kVerifyCompare)
            log_msg("ZLANE-I-VERIFY_OK, files compared successfully\n", 3);
    } else {
        load_trans_msg_st(m_get_partner_unique_id(), output->c_str(), ignored.c_str());
        daemon_fs_mon_server(6, "slave, file transfer");
    }
    answer_file_transfer(*output, temp, check, 1);
}

void handle_check_filespec() {
    new_dbg_str(ZLSLAVE, "slave() : got CHECK_FILESPEC \n");
    const Records& r = msg_records();
    std::string spec = r.check_filespec.value_or("");
    new_dbg_str(ZLSLAVE, "slave(): filespec to check - %s\n", spec.c_str());
    new_dbg_str(ZLSLAVE, "slave(): create option - %d\n", r.create_option);
    if (m_text(kRuleFilespec) != nullptr) {
        spec = m_text(kRuleFilespec);
        new_dbg_str(ZLSLAVE, "slave() - overriding filespec to check to <%s>\n", spec.c_str());
    }
    int kind = 0;
    int result = r.create_option == -1
                     ? files_check_filespec(spec.c_str(), 2, &kind)
                     : files_check_target_spec(spec.c_str(), 2, &kind, r.create_option);
    if (result == 1) {
        new_dbg_str(ZLSLAVE, "slave() - file checked ok\n");
        send_filespec_ans(0, 0);
    } else {
        send_filespec_ans(-1, kind);
    }
}

void handle_check_dir() {
    new_dbg_str(ZLSLAVE, "slave() : got CHECK_DIR \n");
    std::string name = msg_records().check_dir.value_or("");
    new_dbg_str(ZLSLAVE, "slave(): dir to check - %s\n", name.c_str());
    if (gf_is_dir(name.c_str()) != 1 || zls_check_object(name.c_str(), 2, 1) != 1) {
        send_filespec_ans(-1, 3);
        return;
    }
    int kind = 0;
    if (files_check_filespec(name.c_str(), 2, &kind) == 1) {
        send_filespec_ans(0, kind);
    } else {
        send_filespec_ans(-1, kind);
    }
}

void handle_replace() {
    new_dbg_str(ZLSLAVE, "slave() : got REPLACE_REQ \n");
    const Records& r = msg_records();
    const char* target = text_of(r.confirm_a);
    bool exists = target != nullptr && gf_file_exist_no_error(target);
    load_trans_msg_st(m_get_partner_unique_id(), target,
                      exists ? "File was overwritten." : "New File.");
    daemon_fs_mon_server(6, "slave, replace");
    pr_confirm_overwrite(target, text_of(r.confirm_b), r.replace_mtime, r.replace_size.c_str());
}

void handle_inform() {
    new_dbg_str(ZLSLAVE, "slave() : got INFORM \n");
    const Records& r = msg_records();
    std::string text = r.inform_text.value_or("");
    log_msg(text.c_str(), r.inform_severity);
    if (err_get_image() != 4 && zlw_get_file_in_progress()) zlw_file_end_from_context(text.c_str());
    new_dbg_str(ZLSLAVE, "slave():after printf of informed message \n");
}

void handle_report() {
    new_dbg_str(ZLSLAVE, "slave() : got REPORT_REQUEST \n");
    int kind = msg_records().report_kind;
    if (kind >= 0 && kind <= 2) {
        zlr_print_file_header(kind);
    } else if (kind >= 4 && kind <= 6) {
        zlr_print_file_end(kind);
    } else if (kind == 7) {
        zlr_print_termination_statistics();
    }
}

void handle_update_context() {
    new_dbg_str(ZLSLAVE, "slave() : got UPDATE_CONTEXT \n");
    con_unpack_recover_record(con_received_update());
    pr_update_context(2);
    if (err_get_image() != 4 && con_get_recover_status() == kRsTargetCreated) {
        zlw_file_start_from_context();
    }
}

void post_finished() {
    load_short_msg_st(m_get_partner_unique_id(), "Zephlane operation finished.");
    daemon_fs_mon_server(4, "slave, end of session");
}

[[noreturn]] void handle_terminate(bool monitor) {
    new_dbg_str(ZLSLAVE, "slave() : got TERMINATE \n");
    const Records& r = msg_records();
    err_set_no_recover(r.term_no_recover);
    err_set_delete_context(r.term_delete);
    new_dbg_str(ZLSLAVE, "slave() - terminate - setting remote statuses\n");
    err_set_partner_exit(r.term_exit);
    if (monitor) post_finished();
    check_error(kEventControl, 0, 0);
    zl_end_run();
}

void handle_get_error_stack() {
    send_ERROR_STACK_DESC();
    if (msg_records().error_stack_clear != 0) err_clear_error_stack();
}

// A command line of the partner in this host's form; ends the run when it
// cannot be converted.
std::string local_command(const std::string& standard) {
    int table = std_get_table();
    std_set_table(0);
    char* converted = std_acc_standard_to_command(standard.c_str(), STD_OS_NT);
    std_set_table(table);
    if (converted == nullptr) {
        new_dbg_str(ZLSLAVE, "slave() - standard_to_command() failed\n");
        check_error(kOperationError, 2, 19);
        return {};
    }
    std::string out = converted;
    std::free(converted);
    return out;
}

[[noreturn]] void handle_be_master() {
    new_dbg_str(ZLSLAVE, "slave() : got BE_MASTER \n");
    Records& r = msg_records();
    con_set_recover_vars(con_received_record());
    new_dbg_str(ZLSLAVE, "slave after set recover vars()\n");
    m_set_mode(kModeMaster);
    check_error(kEventControl, 1, kEventCommandLine);
    cli_acc_set_command_table(r.be_master_parse_mode);
    if (r.be_master_table != nullptr && r.be_master_table_length > 0) {
        if (!files_set_remote_translation_table(r.be_master_table)) {
            new_dbg_str(ZLSLAVE, "slave() - translation table error\n");
            check_error(kOperationError, 2, 19);
        }
    }
    int16_t version = r.be_master_version;
    int32_t timezone = r.be_master_timezone;
    unsigned char* buffer = bu_net_buf("slave() \n");
    if (!get_protocol_msg(kMsgCurrentCmd, buffer)) check_error(kOperationError, 2, 1);
    std::string command = local_command(msg_records().command_line.value_or(""));
    new_dbg_str(ZLSLAVE, "slave() - after standard_to_command\n");
    new_dbg_str(ZLSLAVE, "slave() - command returned is %s\n", zl_hidden(command.c_str()).c_str());
    if (version > 3) m_set_partner_timezone(timezone);
    con_set_recover_status(kRsStarted);
    // Names in the partner's command are text: "@name" reads no local file.
    int files_lists = cli_get_files_lists();
    cli_set_files_lists(0);
    cli_acc_dcl_parse(command.c_str());
    if (qual_present(kQualRecover)) {
        cli_remove_defaults();
        con_set_recover_status(kRsRemotePreDone);
        if (!get_protocol_msg(kMsgOriginalCmd, buffer)) check_error(kOperationError, 2, 1);
        std::string original = msg_records().command_line.value_or("");
        con_set_cmd_line(original.c_str(), static_cast<int>(original.size()));
        cli_acc_set_command_table(con_get_parse_mode());
        std::string recovery = local_command(con_get_recover_command());
        new_dbg_str(ZLSLAVE, "slave() - original command for recovery : %s \n",
                    zl_hidden(recovery.c_str()).c_str());
        cli_acc_dcl_parse_overriden(recovery.c_str());
        con_set_recover_status(kRsRemotePreDone);
    }
    cli_set_files_lists(files_lists);
    recover_mode();
    zlr_set_report(1);
    char* source = nullptr;
    char* target = nullptr;
    cli_get_string_value(kParamSource, 'P', &source);
    cli_get_string_value(kParamTarget, 'P', &target);
    std::string node = remote_node_of(source);
    if (node.empty()) node = remote_node_of(target);
    zllg_set_partner_node(node.c_str());
    master();
    zlmd_post_commands();
    con_set_recover_status(kRsComplete);
    pr_update_context(2);
    err_set_delete_context(1);
    err_set_no_recover(2);
    post_finished();
    check_error(kEventControl, 0, 0);
    zl_end_run();
}

void handle_exist_query() {
    new_dbg_str(ZLSLAVE, "slave() : got EXIST_QUERY \n");
    std::string name = msg_records().exist_name.value_or("");
    int exists = 0;
    if (zls_check_object(name.c_str(), 1, 1) == 1)
        exists = gf_file_exist_no_error(name.c_str()) ? 1 : 0;
    send_EXIST_ANS(static_cast<int16_t>(exists));
}

void handle_create_link(bool file_link) {
    if (file_link) {
        new_dbg_str(ZLSLAVE, "slave() : got CREATE_FILE_LINK_REQ \n");
        send_CREATE_FILE_LINK_ANS(-1);
        return;
    }
    new_dbg_str(ZLSLAVE, "slave() : got CREATE_LINK_REQ \n");
    const CreateFileRecord& r = msg_records().create_file;
    std::string name = r.name.value_or("");
    std::string monitor_text;
    // The link's text is stored as it came and never followed here: a link
    // that leads outside the target is only a name.
    bool made = !name.empty() && r.link && zls_check_object(name.c_str(), 3, 1) == 1 &&
                zls_filter(name.c_str(), 3) == 1 &&
                overwrite_allowed(name.c_str(), &monitor_text) &&
                (text_path_of(name).empty() ||
                 files_make_path(text_path_of(name).c_str(), r.directory_protection)) &&
                files_create_link(name.c_str(), r.link->c_str()) == 0;
    send_CREATE_LINK_ANS(made ? 0 : -1);
    load_trans_msg_st(m_get_partner_unique_id(), text_of(r.link), "Created a link.");
    daemon_fs_mon_server(6, "slave, create link");
}

void handle_zlane_init() {
    new_dbg_str(ZLSLAVE, "slave(): INIT_SLAVE \n");
    int result = files_init_file();
    if (result == 1) compress_init_adaptive();
    send_ZLANE_INIT_ANS(result, -1);
}

void handle_query_n_to_m_crc() {
    new_dbg_str(ZLSLAVE, "slave() : got QUERY_N_TO_M_CRC_REQ \n");
    int start = 0;
    int end = 0;
    const uint32_t* table = nullptr;
    model_get_n_to_m_crc(&start, &end, &table);
    send_N_TO_M_CRC(1, end - start + 1, table);
}

void unknown_message() {
    new_dbg_str(ZLSLAVE, "slave() : got unknown message \n");
    new_dbg_str(ZLSLAVE, "slave() - code = %d len = %d type = %d \n", msg_last_code(),
                msg_last_length(), msg_last_class());
    check_error(kOperationError, -1, 1);
}

// Reads the next request: 1 to dispatch it, 0 to read again.
bool read_request(unsigned char* buffer) {
    new_dbg_str(ZLSLAVE, "slave before get protocol message()\n");
    int result = get_protocol_msg(kMsgAnyCode, buffer);
    if (result == 2) {
        new_dbg_str(ZLSLAVE, "warning from message disassembly ( probably standard ).\n");
        return false;
    }
    if (result == 0) {
        // A request that could not be decoded is never acted upon.
        new_dbg_str(ZLSLAVE, "error in message.\n");
        release_answers();
        send_UNEXPECTED_ERROR(3, -1);
        return false;
    }
    new_dbg_str(ZLSLAVE, "slave after return from get protocol message()\n");
    if (msg_last_class() == kClassError) {
        // The master never answers the slave with an error frame.
        release_answers();
        check_error(kOperationError, -1, 1);
        return false;
    }
    return true;
}

void dispatch(int code) {
    const Records& r = msg_records();
    switch (code) {
        case kMsgBeMaster:
            handle_be_master();
        case kMsgUpdateContext:
            handle_update_context();
            break;
        case kMsgDeleteContext:
            new_dbg_str(ZLSLAVE, "slave() : got DELETE_CONTEXT \n");
            pr_delete_context();
            break;
        case kMsgCloseContext:
            new_dbg_str(ZLSLAVE, "slave() : got CLOSE_CONTEXT \n");
            pr_close_context();
            break;
        case kMsgCheckFilespec:
            handle_check_filespec();
            break;
        case kMsgCalcCrc:
            slave_calc_crc();
            break;
        case kMsgParseName:
            slave_parse_name();
            break;
        case kMsgConfirm:
            new_dbg_str(ZLSLAVE, "slave() : got CONFIRM_REQ \n");
            pr_confirm_copy(text_of(r.confirm_a), text_of(r.confirm_b), text_of(r.confirm_c),
                            r.confirm_value != 0);
            break;
        case kMsgReplace:
            handle_replace();
            break;
        case kMsgOpenFile:
            handle_open_file();
            break;
        case kMsgCreateFile:
            handle_create_file();
            break;
        case kMsgDataBuf:
            handle_data_buf();
            break;
        case kMsgCloseFile:
            handle_close_file();
            break;
        case kMsgTerminate:
            handle_terminate(true);
        case kMsgInform:
            handle_inform();
            break;
        case kMsgReport:
            handle_report();
            break;
        case kMsgVerify:
            new_dbg_str(ZLSLAVE, "slave() : got VERIFY_REQ \n");
            slave_verify();
            break;
        case kMsgLCommand:
            slave_l_command();
            break;
        case kMsgXCommandPost:
        case kMsgXCommand:
            slave_x_command(code);
            break;
        case kMsgQueryNack:
            new_dbg_str(ZLSLAVE, "slave() : got QUERY_NACK \n");
            send_NACK_ANS(st().failure_category, st().failure_code);
            net_reset_ack_number();
            break;
        case kMsgQueryAck:
            new_dbg_str(ZLSLAVE, "slave() : got QUERY_ACK \n");
            send_ACK_ANS(net_last_ack_number());
            break;
        case kMsgRestAck:
            new_dbg_str(ZLSLAVE, "slave() : got RESET_ACK \n");
            net_reset_ack_number();
            break;
        case kMsgCheckDir:
            handle_check_dir();
            break;
        case kMsgParseTemporaryName:
            slave_parse_temporary_name();
            break;
        case kMsgRename:
            slave_rename();
            break;
        case kMsgExistQuery:
            handle_exist_query();
            break;
        case kMsgQuerySysMsg:
            new_dbg_str(ZLSLAVE, "slave() : got QUERY_SYS_MSG \n");
            send_SYS_MSG();
            pr_clear_message_stack();
            break;
        case kMsgCreateLink:
            handle_create_link(false);
            break;
        case kMsgCreateFileLink:
            handle_create_link(true);
            break;
        case kMsgOpenModelFile:
            handle_open_model_file();
            break;
        case kMsgCalcNToMCrc:
            new_dbg_str(ZLSLAVE, "slave() : got CALC_N_TO_M_CRC_REQ \n");
            model_calc_n_to_m_crc(r.n_from, r.n_to);
            new_dbg_str(ZLSLAVE, "slave() : calculated %d to %d crc \n", r.n_from, r.n_to);
            break;
        case kMsgQueryNToMCrc:
            handle_query_n_to_m_crc();
            break;
        case kMsgWriteFromModel:
            handle_write_from_model();
            break;
        case kMsgZlaneInit:
            handle_zlane_init();
            break;
        case kMsgSetExitInfo:
            err_set_partner_exit_info(r.exit_clear);
            check_error(kEventControl, 0, 0);
            zl_end_run();
        case kMsgGetErrorStack:
            handle_get_error_stack();
            break;
        case kMsgPreserveAttributes:
            slave_preserve_attributes();
            break;
        case kMsgFileTransfer:
            handle_file_transfer();
            break;
        case kMsgParseOpenModelFile:
            slave_parse_open_model_file();
            break;
        case kMsgTranslate:
            new_dbg_str(ZLSLAVE, "slave() : got FILE_TRANSLATE_REQ\n");
            slave_translate();
            break;
        case kMsgGetRemoteLog:
            slave_get_remote_log();
            break;
        case kMsgDeleteRemoteLog:
            slave_delete_remote_log();
            break;
        case kMsgRenameUsingHook:
            slave_rename_using_hook();
            break;
        default:
            unknown_message();
            break;
    }
}

}  // namespace

namespace zl {

[[noreturn]] void slave() {
    new_dbg_str(ZLSLAVE, "slave()\n");
    SlaveState& s = st();
    s.data = bu_data_buf("slave() \n");
    s.compressed = bu_compressed_buf("slave() \n");
    unsigned char* buffer = bu_net_buf(nullptr);
    s.discard = 0;
    for (;;) {
        // Answers wait only while the next request is already coming; the
        // batch in hand is flushed meanwhile.
        if (!s.held.empty() || s.flush.valid()) {
            if (peeking()) {
                end_flush(false);
                start_flush();
            } else {
                release_answers();
            }
        }
        if (!read_request(buffer)) continue;
        int code = msg_last_code();
        if (code != kMsgFileTransfer) release_answers();
        if (s.discard == 1 && code == kMsgDataBuf) continue;
        s.discard = 0;
        new_dbg_str(ZLSLAVE, "slave(): command for slave is %d \n", code);
        dispatch(code);
    }
}

void slave_end_run() {
    SlaveState& s = st();
    if (s.flush.valid()) s.flush.get();
    s.flushing.clear();
    std::vector<SlaveState::Answer> answers;
    answers.swap(s.held);
    if (!answers.empty()) place_files(held_files(answers));
}

[[noreturn]] void r_slave() {
    new_dbg_str(ZLSLAVE, "r_slave()\n");
    unsigned char* buffer = bu_net_buf(nullptr);
    for (;;) {
        if (!read_request(buffer)) continue;
        int code = msg_last_code();
        new_dbg_str(ZLSLAVE, "slave(): command for slave is %d \n", code);
        if (code == kMsgTerminate) handle_terminate(false);
        if (code == kMsgGetErrorStack) {
            handle_get_error_stack();
        } else {
            unknown_message();
        }
    }
}

}  // namespace zl
