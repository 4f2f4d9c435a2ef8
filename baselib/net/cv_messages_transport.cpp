// Network message transport: chunks, attachments and restart.
//
// Chunk header (big-endian): u16 1, u32 data size, u16 2, u16 kind. A sent
// message is its attachments in table order (each an optional information
// message, then its data) followed by the body. Every size that comes from
// the peer is bounded before anything is allocated for it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/cv_net.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "byte_order.h"
#include "cv_messages_files.h"
#include "cv_messages_internal.h"
#include "env_internal.h"
#include "trace.h"

using vx::cvm::Attachment;
using vx::cvm::memory_error;
using vx::cvm::params_error;

namespace {

using vx::bytes::get16;
using vx::bytes::get32;

// NT file times count 100-nanosecond steps from 1601, st_mtim counts from 1970.
// decide_should_write adds this offset before it scales: a file dated at 1970 exactly becomes
// 11644473600 * 10000000 = 116444736000000000 steps.
constexpr uint64_t kNtEpochOffset = 11644473600ULL;  // seconds from 1601 to 1970

// Fills ten bytes: the size code at 0, the data size at 2, the second code at 6 and the kind at 8.
// recv_header reads the same offsets, so the two functions must change together.
void put_header(unsigned char* at, uint32_t size, int kind) {
    vx::bytes::put16(at, CVM_MSG_SIZE_CODE);
    vx::bytes::put32(at + 2, size);
    vx::bytes::put16(at + 6, CVM_LAST_MSG_CODE);
    vx::bytes::put16(at + 8, static_cast<uint16_t>(kind));
}

// Used by attachment_room when the setting gives no other number.
constexpr long kDefaultMaxAttachments = 4096;

// The version is a double, so a tiny tolerance keeps a value that was rounded just below the
// protocol version from counting as older. A handle whose remote_version is still 0 is sent no
// restart chunk as long as the protocol version is above zero.
bool peer_knows_restart(const cvm_message* handle) {
    return handle->remote_version >= CVM_PROTOCOL_VERSION - 1e-9;
}

// ---- sending ----------------------------------------------------------

bool send_bytes(cv_net_handle* net, const unsigned char* data, uint32_t size) {
    int count = 0;
    // A short count is a failure even when the call itself reports success, because the peer would
    // take the next header for the missing data.
    if (cv_net_send(net, data, static_cast<int>(size), &count) && count == static_cast<int>(size))
        return true;
    err_add_error(CVM_ERR_SEND);
    return false;
}

// Chunks up to this size go out with their header in one send, so that a
// small message is one segment on the wire rather than two.
constexpr uint32_t kJoinedChunkSize = 4096;

bool send_chunk(cv_net_handle* net, const unsigned char* data, uint32_t size, int kind) {
    if (size <= kJoinedChunkSize) {
        // The frame is on the stack, so it costs no allocation, and its size is why the joined
        // path has an upper bound. A size of 0 is allowed with a null `data`, as send_restart
        // does, hence the test before the copy.
        unsigned char frame[CVM_CHUNK_HEADER_SIZE + kJoinedChunkSize];
        if (size > 0) std::memcpy(frame + CVM_CHUNK_HEADER_SIZE, data, size);
        put_header(frame, size, kind);
        return send_bytes(net, frame, size + CVM_CHUNK_HEADER_SIZE);
    }
    unsigned char head[CVM_CHUNK_HEADER_SIZE];
    put_header(head, size, kind);
    if (!send_bytes(net, head, sizeof head)) return false;
    return send_bytes(net, data, size);
}

// Sends a chunk whose data stands behind CVM_CHUNK_HEADER_SIZE bytes of
// room at `frame`, header and data in one call.
bool send_framed(cv_net_handle* net, unsigned char* frame, uint32_t size, int kind) {
    // The header overwrites the room before the data, so the caller can read a block straight to
    // its final place and nothing is copied again. The room must be there, as ensure_att_buffer
    // provides it.
    put_header(frame, size, kind);
    return send_bytes(net, frame, size + CVM_CHUNK_HEADER_SIZE);
}

// A body or information message: full pieces with kind `more`, then the
// rest (1 to 32768 bytes) with kind `last`.
bool send_message_chunks(cv_net_handle* net, const unsigned char* data, uint32_t size, int more,
                         int last) {
    uint32_t offset = 0;
    // The test is "greater than", so an exact multiple ends in a full last chunk and not in an
    // empty one. 70000 bytes go out as 32768, 32768 and 4464; 65536 bytes as 32768 and 32768, the
    // second with kind `last`. A size of 0 still sends one empty last chunk.
    while (size - offset > CVM_MSG_CHUNK_SIZE) {
        if (!send_chunk(net, data + offset, CVM_MSG_CHUNK_SIZE, more)) return false;
        offset += CVM_MSG_CHUNK_SIZE;
    }
    return send_chunk(net, data + offset, size - offset, last);
}

// The information message is a small message of its own, built in a temporary handle with its own
// end code and checksum. read_info_items takes it apart on the other side. The handle is freed on
// success and failure alike.
bool send_att_info(cv_net_handle* net, const Attachment& att) {
    cvm_message* info = nullptr;
    if (!cvm_allocate_handle(&info)) return false;
    bool ok = cvm_set_string(info, CVM_ATT_NAME_ON_TARGET_VALUE, att.target_name.c_str()) &&
              cvm_set_int(info, CVM_ATT_REPLACE_FILE_ON_TARGET_VALUE, att.replace ? 1 : 0);
    // A time of 0 means "no time" on both sides: it is left out here, and the receiver's fields
    // start at 0, so it then compares nothing.
    if (ok && att.compare_times && att.unix_time != 0)
        ok = cvm_set_int(info, CVM_ATT_UNIX_MOD_TIME_VALUE, att.unix_time);
    // The two halves travel together, because the receiver compares NT times only when both are
    // nonzero.
    if (ok && att.compare_times && att.nt_low != 0) {
        ok = cvm_set_int(info, CVM_ATT_NT_LSB_MOD_TIME_VALUE, att.nt_low) &&
             cvm_set_int(info, CVM_ATT_NT_MSB_MOD_TIME_VALUE, att.nt_high);
    }
    // The order matters: the checksum covers the bytes up to `used`, so the end code has to be in
    // place before the message is signed, and nothing may be added after that.
    ok = ok && cvm_insert_code(info, CVM_END_CODE) && cvm_sign_message(info) &&
         send_message_chunks(net, info->buffer, info->used, CVM_CHUNK_ATT_INFO_MORE,
                             CVM_CHUNK_ATT_INFO_LAST);
    cvm_free_handle(&info);
    return ok;
}

// Makes room for one block plus its header. The buffer stays with the handle and only grows here,
// so later attachments use it again; resizing it moves the storage, so pointers into it must be
// taken after this call, as the two data senders do.
bool ensure_att_buffer(cvm_message* handle) {
    size_t need = size_t{handle->att_buffer_size} + CVM_CHUNK_HEADER_SIZE;
    if (handle->att_buffer.size() >= need) return true;
    try {
        handle->att_buffer.resize(need);
    } catch (const std::bad_alloc&) {
        return memory_error("cvm_send_att", __LINE__);
    }
    return true;
}

bool send_file_data(cvm_message* handle, cv_net_handle* net, FILE* stream, const Attachment& att,
                    int more, int last) {
    unsigned char* frame = handle->att_buffer.data();
    uint32_t block = handle->att_buffer_size;
    for (;;) {
        // Reads behind the header room that send_framed fills. A short count alone does not tell
        // an error from the end of the file, so ferror is asked before anything of this block is
        // sent.
        size_t n = std::fread(frame + CVM_CHUNK_HEADER_SIZE, 1, block, stream);
        if (std::ferror(stream)) {
            err_set_system_error(1);
            err_add_error(CVM_ERR_ATTREAD, att.file_name.c_str());
            return false;
        }
        // A full block may be followed by more; the block that meets the
        // end (empty when the size is a multiple of the block) is the last.
        bool full = n == block && !std::feof(stream);
        if (!send_framed(net, frame, static_cast<uint32_t>(n), full ? more : last)) return false;
        if (!full) return true;
    }
}

// Sends a memory attachment in the same pieces as a file. The total is known here, so the final
// piece is marked last even when it is full: with a block of 4096, 10000 bytes go as 4096, 4096
// and 1808, and 8192 bytes as two pieces without an empty third.
bool send_buffer_data(cvm_message* handle, cv_net_handle* net, const Attachment& att, int more,
                      int last) {
    unsigned char* frame = handle->att_buffer.data();
    size_t total = att.buffer.size();
    size_t offset = 0;
    // The loop runs at least once, so an empty buffer still sends one empty last chunk. The
    // receiver needs that chunk to end the attachment and to record it.
    do {
        size_t piece = std::min<size_t>(handle->att_buffer_size, total - offset);
        if (piece > 0)
            std::memcpy(frame + CVM_CHUNK_HEADER_SIZE, att.buffer.data() + offset, piece);
        offset += piece;
        if (!send_framed(net, frame, static_cast<uint32_t>(piece), offset == total ? last : more))
            return false;
    } while (offset < total);
    return true;
}

bool send_attachment(cvm_message* handle, cv_net_handle* net, const Attachment& att) {
    FILE* stream = nullptr;
    // The file is opened before any chunk of this attachment is sent, so a missing file fails at a
    // chunk boundary and not after its information message has gone out.
    if (!att.is_buffer &&
        (stream = vx::cvm::open_attachment_source(att.file_name, att.mode)) == nullptr)
        return false;
    // The matching last kind is passed below as `more + 1`, so for text and binary alike the LAST
    // constant must stay one above its MORE constant.
    int more = att.mode == 0 ? CVM_CHUNK_TEXT_ATT_MORE : CVM_CHUNK_BINARY_ATT_MORE;
    bool ok = ensure_att_buffer(handle) && (!att.named_target || send_att_info(net, att)) &&
              (att.is_buffer ? send_buffer_data(handle, net, att, more, more + 1)
                             : send_file_data(handle, net, stream, att, more, more + 1));
    if (stream != nullptr) gf_fclose(stream);
    return ok;
}

// The restart chunk leaves the stack as the failure left it.
void send_restart(cv_net_handle* net) {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    // The entries are copied because the pointer leads into the error stack itself, which the send
    // below may change and the clear after it empties. Without the copy the caller of cvm_send
    // would lose the reason for the failure.
    std::vector<err_stack_entry> saved;
    if (err_get_stack_desc(&entries, &bytes, &count) && count > 0)
        saved.assign(entries, entries + count);
    // A failure to send the restart is only traced: cvm_send already fails, and the first error is
    // the one its caller should see.
    if (!send_chunk(net, nullptr, 0, CVM_CHUNK_RESTART))
        vx_trace(DBG_BIT_GMS, "cvm_send: restart chunk not sent\n");
    err_clear_error_stack();
    if (!saved.empty()) {
        err_set_stack_desc(saved.data(), static_cast<int>(saved.size() * sizeof(err_stack_entry)),
                           static_cast<int>(saved.size()));
    }
}

// ---- receiving --------------------------------------------------------

struct Chunk {
    uint32_t size = 0;
    int kind = 0;
};

// kNext goes on with the chunk now at hand, kRestart drops what was gathered and begins the
// message again, and kFail ends the receive with the error stack set.
enum class Step { kNext, kRestart, kFail };

// Gathers `size` bytes over as many receive calls as it takes, since one call may return fewer.
// For a size of 0 it succeeds without touching the connection or the buffer, which empty chunks
// and restart chunks rely on.
bool recv_exact(cv_net_handle* net, unsigned char* buffer, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        int count = 0;
        if (!cv_net_recv(net, buffer + got, static_cast<int>(size - got), &count)) break;
        if (count <= 0) {
            // The secured layer ends early on the peer's orderly close: in
            // the middle of a chunk that is a broken message.
            err_set_error(CV_NET_ERR_RECV);
            break;
        }
        got += static_cast<uint32_t>(count);
    }
    if (got == size) return true;
    err_add_error(CVM_ERR_RECV);
    return false;
}

// The largest data size accepted for a kind. Attachment pieces are held to this handle's own
// att_buffer_size, so a peer that sends with a larger block is refused: the two ends need fitting
// sizes. Information chunks fall under the default, as body chunks do.
uint32_t chunk_limit(const cvm_message* handle, int kind) {
    switch (kind) {
        case CVM_CHUNK_RESTART:
            return 0;
        case CVM_CHUNK_TEXT_ATT_MORE:
        case CVM_CHUNK_TEXT_ATT_LAST:
        case CVM_CHUNK_BINARY_ATT_MORE:
        case CVM_CHUNK_BINARY_ATT_LAST:
            return handle->att_buffer_size;
        default:
            return CVM_MSG_CHUNK_SIZE;
    }
}

bool is_body_kind(int kind) {
    return kind == CVM_CHUNK_LAST || kind == CVM_CHUNK_MORE;
}

// The handle's own limits (cvm_set_recv_limits), checked on the header so
// that a refused chunk is never read: body chunks add to what the body
// already holds, and any attachment chunk is refused when none are taken.
bool within_recv_limits(const cvm_message* handle, const Chunk& chunk) {
    if (chunk.kind == CVM_CHUNK_RESTART) return true;
    if (!is_body_kind(chunk.kind)) {
        if (handle->recv_takes_attachments) return true;
        err_set_error(CVM_ERR_BADHEAD, chunk.kind, "a message without attachments");
        return false;
    }
    // The sum is taken in 64 bits so that it cannot wrap past the limit. With a limit of 1000 and
    // 900 bytes held, a chunk of 100 passes and one of 101 is refused.
    if (uint64_t{handle->used} + chunk.size <= handle->recv_body_limit) return true;
    err_set_error(CVM_ERR_BADHEAD, static_cast<int>(handle->recv_body_limit),
                  "a body within the receiver's limit");
    return false;
}

// Receives and checks a chunk header; the data is read by the caller.
bool recv_header(cvm_message* handle, cv_net_handle* net, Chunk* chunk) {
    unsigned char head[CVM_CHUNK_HEADER_SIZE];
    if (!recv_exact(net, head, sizeof head)) return false;
    int first = get16(head);
    int third = get16(head + 6);
    auto kind = static_cast<int16_t>(get16(head + 8));
    chunk->size = get32(head + 2);
    chunk->kind = kind;
    // In these checks the comma operator drops the value of err_set_error, so that the function
    // returns false whatever that call returns.
    if (first != CVM_MSG_SIZE_CODE)
        return err_set_error(CVM_ERR_BADHEAD, first, "CVM_MSG_SIZE_CODE"), false;
    if (third != CVM_LAST_MSG_CODE)
        return err_set_error(CVM_ERR_BADHEAD, third, "CVM_LAST_MSG_CODE"), false;
    // The kind is checked before the size, because chunk_limit would give an unknown kind the body
    // limit. LAST and RESTART are the lowest and highest kinds, so a new kind outside that range
    // has to move these bounds.
    if (kind < CVM_CHUNK_LAST || kind > CVM_CHUNK_RESTART)
        return err_set_error(CVM_ERR_UNKTYP, int{kind}), false;
    if (chunk->size > chunk_limit(handle, kind)) {
        // The error argument is an int, so a size above INT32_MAX is cut to that value and does
        // not show up as a negative number.
        err_set_error(CVM_ERR_BADHEAD, static_cast<int>(std::min<uint32_t>(chunk->size, INT32_MAX)),
                      "a chunk size within the receiver's buffer");
        return false;
    }
    return within_recv_limits(handle, *chunk);
}

// A whole chunk into the handle's receive buffer.
bool recv_chunk(cvm_message* handle, cv_net_handle* net, Chunk* chunk) {
    if (!recv_header(handle, net, chunk)) return false;
    try {
        // The buffer only grows and may hold the tail of an earlier, longer chunk. Its valid
        // length is chunk->size, never recv_buffer.size(). The resize comes after the header
        // checks, so its size is already bounded.
        if (handle->recv_buffer.size() < chunk->size) handle->recv_buffer.resize(chunk->size);
    } catch (const std::bad_alloc&) {
        return memory_error("cvm_recv_chunk", __LINE__);
    }
    return recv_exact(net, handle->recv_buffer.data(), chunk->size);
}

// Body: the first chunk's header is at hand; the data goes straight into
// the message buffer, chunk after chunk while they continue.
int recv_body(cvm_message* handle, cv_net_handle* net, Chunk chunk) {
    for (;;) {
        // reserve may move the buffer, so the address to read into is worked out after it. `used`
        // grows only once the data has arrived whole, and the limit check on the next header
        // counts from it.
        if (!vx::cvm::reserve(handle, chunk.size, "cvm_recv")) return 0;
        if (!recv_exact(net, handle->buffer + handle->used, chunk.size)) return 0;
        handle->used += chunk.size;
        if (chunk.kind != CVM_CHUNK_MORE) break;
        if (!recv_header(handle, net, &chunk)) return 0;
    }
    // The length test has to come first: get32 reads four bytes, and the checksum covers the bytes
    // from 4 to `used`, which means nothing for a shorter body.
    if (handle->used < vx::cvm::kHeadSize ||
        get32(handle->buffer) != vx::cvm::body_crc(handle->buffer, handle->used)) {
        err_set_error(CVM_ERR_CRC);
        return 0;
    }
    handle->position = vx::cvm::kHeadSize;
    return 1;
}

// What the receiver knows of the attachment at hand.
struct AttState {
    // Once this is false, the remaining pieces are still received but dropped, so the stream stays
    // in step. It turns false for a newer target and after a failure; `status` tells the two
    // apart.
    bool should_write = true;
    bool write_ok = true;
    bool named = false;
    bool replace = false;
    std::string name;
    uint32_t unix_time = 0;
    uint32_t nt_low = 0;
    uint32_t nt_high = 0;
    uint32_t status = CVM_ATT_WRITTEN;
    std::string status_text;
    // Closes and removes an uncommitted file when the state goes out of scope, so the early
    // returns in recv_attachment need no cleanup of their own.
    vx::cvm::ReceivedFile file;
};

// The information message, assembled from kinds 6 (and the chunk that ends
// the series); `chunk` holds the last one received.
bool recv_info(cvm_message* handle, cv_net_handle* net, Chunk* chunk,
               std::vector<unsigned char>* info) {
    for (;;) {
        // Each chunk is bounded by its header check, but their number is not, so the total is
        // bounded here before the vector grows.
        if (info->size() + chunk->size > CVM_MAX_MESSAGE_SIZE) {
            err_set_error(CVM_ERR_BADHEAD, static_cast<int>(info->size()),
                          "an information message of sane size");
            return false;
        }
        info->insert(info->end(), handle->recv_buffer.begin(),
                     handle->recv_buffer.begin() + chunk->size);
        if (chunk->kind != CVM_CHUNK_ATT_INFO_MORE) return true;
        if (!recv_chunk(handle, net, chunk)) return false;
    }
}

// Reads items until the end code, in whatever order they come; a repeated item replaces the
// earlier one. An empty name is refused here, while a missing one leaves att->name empty for
// take_info to refuse.
bool read_info_items(cvm_message* info, AttState* att) {
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(info, &code)) return false;
        char* text = nullptr;
        bool ok = true;
        switch (code) {
            case CVM_END_CODE:
                return true;
            case CVM_ATT_NAME_ON_TARGET_VALUE:
                ok = cvm_get_string(info, &text) != 0;
                if (ok && (text == nullptr || *text == '\0')) {
                    err_set_error(CVM_ERR_BADVAR, "Attachment name on target machine");
                    ok = false;
                }
                if (ok) att->name = text;
                // Runs after a good name and a refused one alike; att->name holds its own copy by
                // then.
                cv_free(&text);
                break;
            case CVM_ATT_REPLACE_FILE_ON_TARGET_VALUE: {
                uint32_t value = 0;
                ok = cvm_get_int(info, &value) != 0;
                att->replace = value != 0;
                break;
            }
            case CVM_ATT_UNIX_MOD_TIME_VALUE:
                ok = cvm_get_int(info, &att->unix_time) != 0;
                break;
            case CVM_ATT_NT_LSB_MOD_TIME_VALUE:
                ok = cvm_get_int(info, &att->nt_low) != 0;
                break;
            case CVM_ATT_NT_MSB_MOD_TIME_VALUE:
                ok = cvm_get_int(info, &att->nt_high) != 0;
                break;
            default:
                // Unknown items are stepped over, so a peer may send further ones without breaking
                // this receiver.
                ok = cvm_skip_element(info) != 0;
                break;
        }
        if (!ok) return false;
    }
}

// Confines a file error to one attachment: the receive goes on, but the caller learns of it
// through full_success, and the current error text is kept for cvm_get_att_and_status.
void mark_failed(AttState* att, int* full_success) {
    *full_success = 0;
    att->should_write = false;
    att->write_ok = false;
    att->status = CVM_ATT_WRITE_FAILED;
    att->status_text = err_get_error_msg();
    att->file.discard();
}

// With times to compare, a target that exists and is newer is kept.
void decide_should_write(AttState* att) {
    struct stat facts {};
    int exists = att->file.stat_target(&facts);
    if (exists < 0) {
        att->write_ok = false;
        return;
    }
    if (exists == 0) return;
    // NT times are preferred, as they are finer: both sides become one 64-bit count of
    // 100-nanosecond steps. An equal time does not count as newer, so the target is written again.
    if (att->nt_low != 0 && att->nt_high != 0) {
        uint64_t mine =
            (static_cast<uint64_t>(facts.st_mtim.tv_sec) + kNtEpochOffset) * 10000000ULL +
            static_cast<uint64_t>(facts.st_mtim.tv_nsec) / 100;
        uint64_t theirs = (uint64_t{att->nt_high} << 32) | att->nt_low;
        if (mine > theirs) att->should_write = false;
    } else if (att->unix_time != 0) {
        // This comparison knows whole seconds only: a target changed later within the same second
        // as the sender's copy is still replaced.
        if (static_cast<int32_t>(facts.st_mtim.tv_sec) > static_cast<int32_t>(att->unix_time))
            att->should_write = false;
    }
}

Step take_info(cvm_message* handle, cv_net_handle* net, Chunk* chunk, AttState* att,
               int* full_success) {
    std::vector<unsigned char> bytes;
    cvm_message* info = nullptr;
    bool ok =
        recv_info(handle, net, chunk, &bytes) &&
        cvm_read_message_to_handle(&info, bytes.data(), static_cast<uint32_t>(bytes.size())) &&
        read_info_items(info, att);
    cvm_free_handle(&info);
    // A restart that cuts the series short leaves bytes that do not read as a message. The kind of
    // the last chunk then tells that case from a real failure.
    if (!ok) return chunk->kind == CVM_CHUNK_RESTART ? Step::kRestart : Step::kFail;
    att->named = true;
    if (att->name.empty()) {
        err_set_error(CVM_ERR_BADVAR, "Attachment name on target machine");
        return Step::kFail;
    }
    bool compare = att->unix_time != 0 || (att->nt_low != 0 && att->nt_high != 0);
    // A name that cannot be resolved does not end the receive. The attachment is marked failed
    // below and its pieces are read and dropped, so the other attachments and the body still
    // arrive.
    if (!att->file.resolve(cvm_get_base_dir(handle), att->name)) {
        att->write_ok = false;
    } else if (compare) {
        decide_should_write(att);
    }
    if (!att->write_ok) mark_failed(att, full_success);
    // should_write is false after a failure too, so the status is tested as well; otherwise a
    // failed attachment would be reported as one with a newer target.
    if (!att->should_write && att->status != CVM_ATT_WRITE_FAILED)
        att->status = CVM_ATT_TARGET_NEWER;
    return Step::kNext;
}

// Opens the attachment's file on its first piece. false ends the whole
// receive (no temporary name could be had).
bool open_piece_file(cvm_message* handle, AttState* att, int* full_success) {
    if (att->named) {
        // Still returns true after a failure here, which costs only this attachment. write_piece
        // therefore looks at should_write a second time after the call.
        if (!att->file.create_beside()) mark_failed(att, full_success);
        return true;
    }
    const char* dir = cvm_get_temp_dir(handle);
    if (att->file.create_temp(dir)) return true;
    err_add_text_error(dir != nullptr ? dir : "*NULL*");
    err_add_error(CVM_ERR_GETTEMP);
    return false;
}

// The file is opened on the first piece and not before, so an attachment that is to be skipped
// never creates one. A false result ends the whole receive; a failed write does not, it only marks
// the attachment.
bool write_piece(cvm_message* handle, AttState* att, const Chunk& chunk, int* full_success) {
    if (!att->should_write) return true;
    if (!att->file.is_open() && !open_piece_file(handle, att, full_success)) return false;
    if (!att->should_write) return true;
    if (!att->file.write(handle->recv_buffer.data(), chunk.size)) mark_failed(att, full_success);
    return true;
}

// Adds the record even for a skipped or failed attachment. Attachment elements in the body refer
// to records by index, so leaving one out would shift those that follow.
bool record_attachment(cvm_message* handle, AttState* att, int kind) {
    auto record = std::unique_ptr<Attachment>(new (std::nothrow) Attachment());
    if (record == nullptr) return memory_error("cvm_recv_att", __LINE__);
    try {
        record->named_target = att->named;
        record->has_target_name = att->named || !att->file.local_name().empty();
        record->target_name = att->named ? att->name : att->file.local_name();
        record->write_status = att->status;
        record->status_text = att->status_text;
        // The mode does not travel by itself; it follows from the kind of the last chunk.
        record->mode = kind == CVM_CHUNK_TEXT_ATT_LAST ? 0 : 1;
        // The table grows in steps of ten: a full table of 10 gets room for 20. Reserving first
        // means that push_back need not allocate.
        if (handle->attachments.size() == handle->table_capacity)
            handle->table_capacity += vx::cvm::kTableStep;
        handle->attachments.reserve(handle->table_capacity);
        handle->attachments.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return memory_error("cvm_recv_att", __LINE__);
    }
    return true;
}

bool is_piece(int kind) {
    return kind == CVM_CHUNK_TEXT_ATT_MORE || kind == CVM_CHUNK_BINARY_ATT_MORE;
}

bool is_last_piece(int kind) {
    return kind == CVM_CHUNK_TEXT_ATT_LAST || kind == CVM_CHUNK_BINARY_ATT_LAST;
}

// One attachment, from its first chunk to the chunk after its last piece,
// which `chunk` then holds.
Step recv_attachment(cvm_message* handle, cv_net_handle* net, Chunk* chunk, int* full_success) {
    AttState att;
    if (chunk->kind == CVM_CHUNK_ATT_INFO_MORE || chunk->kind == CVM_CHUNK_ATT_INFO_LAST) {
        Step step = take_info(handle, net, chunk, &att, full_success);
        if (step != Step::kNext) return step;
        if (!recv_chunk(handle, net, chunk)) return Step::kFail;
    }
    while (is_piece(chunk->kind)) {
        if (!write_piece(handle, &att, *chunk, full_success)) return Step::kFail;
        if (!recv_chunk(handle, net, chunk)) return Step::kFail;
    }
    if (chunk->kind == CVM_CHUNK_RESTART) return Step::kRestart;
    if (!is_last_piece(chunk->kind)) {
        err_set_error(CVM_ERR_BADHEAD, chunk->kind, "an attachment chunk");
        return Step::kFail;
    }
    // The last piece goes through write_piece even when it is empty, so an attachment of no bytes
    // still gets its file.
    if (!write_piece(handle, &att, *chunk, full_success)) return Step::kFail;
    // The commit comes before the record is made, so that a failure to close or rename shows up in
    // the recorded status.
    if (att.file.is_open() && !att.file.commit()) mark_failed(&att, full_success);
    if (!record_attachment(handle, &att, chunk->kind)) return Step::kFail;
    // The next chunk is read here, so the caller's loop always finds a chunk it has not yet
    // handled.
    return recv_chunk(handle, net, chunk) ? Step::kNext : Step::kFail;
}

// Sets `used` to 0 after the handle is initialised, because a received body brings its own
// checksum word and within_recv_limits counts from `used`.
bool start_over(cvm_message* handle) {
    if (!cvm_init_handle(handle)) return false;
    handle->position = 0;
    handle->used = 0;
    return true;
}

// The files of this message's attachments without a name on the target:
// new temporary files only this receive knows of. A restart or a failed
// receive removes them, or every restart of a hostile peer would leave its
// files behind.
class ReceivedTemporaries {
  public:
    explicit ReceivedTemporaries(cvm_message* handle) : handle_(handle) {}
    ~ReceivedTemporaries() {
        if (!kept_) remove();
    }
    ReceivedTemporaries(const ReceivedTemporaries&) = delete;
    ReceivedTemporaries& operator=(const ReceivedTemporaries&) = delete;

    void remove() {
        for (const auto& att : handle_->attachments) {
            // Files with a name on the target are passed over: a committed one has already
            // replaced its target, and a failed receive does not undo that.
            if (!att->named_target && att->has_target_name) ::unlink(att->target_name.c_str());
        }
    }
    void keep() { kept_ = true; }

  private:
    cvm_message* handle_;
    bool kept_ = false;
};

// How many attachments one message may bring: the setting
// MaxMessageAttachments.
bool attachment_room(const cvm_message* handle) {
    long limit = vx::env::product_number("MaxMessageAttachments", kDefaultMaxAttachments);
    // Counts the attachments already recorded, before the next one is taken: with a limit of 4096
    // the 4097th is refused.
    if (handle->attachments.size() < static_cast<size_t>(limit)) return true;
    err_set_error(CVM_ERR_BADHEAD, static_cast<int>(std::min<long>(limit, INT32_MAX)),
                  "no more attachments than MaxMessageAttachments");
    return false;
}

}  // namespace

// ---- attachments in the message -----------------------------------------

namespace {

// Makes the record only; the file is not opened until cvm_send, so it must still exist and be
// readable then. The caller fills in the rest and hands the record to add_attachment.
int add_file_attachment(cvm_message* handle, int16_t code, const char* file_name, uint32_t mode,
                        std::unique_ptr<Attachment>* made, const char* operation) {
    if (handle == nullptr) return params_error(operation, "handle");
    if (file_name == nullptr) return params_error(operation, "file_name");
    made->reset(new (std::nothrow) Attachment());
    if (*made == nullptr) return memory_error(operation, __LINE__);
    (*made)->has_file_name = true;
    (*made)->file_name = file_name;
    (*made)->mode = mode;
    return 1;
}

// Reads an attachment element at the current position: one type byte, then a four-byte index into
// the table, hence the minimum of 5. The record stays owned by the handle, so the pointer is good
// only while the table keeps it.
int read_att_element(cvm_message* handle, Attachment** record, uint32_t* mode) {
    if (handle == nullptr) return params_error("cvm_get_att", "handle");
    if (handle->buffer == nullptr) return params_error("cvm_get_att", "message_buf");
    // Both numbers are unsigned; without the test, a position past `used` would wrap to a huge
    // remainder and pass the length check.
    uint32_t left = handle->position < handle->used ? handle->used - handle->position : 0;
    if (left < 5) {
        err_set_error(CVM_ERR_BADHEAD, static_cast<int>(left), "an element inside the message");
        return 0;
    }
    // A wrong type leaves the position where it was, so the element can still be read as what it
    // is.
    auto type = static_cast<signed char>(handle->buffer[handle->position]);
    if (type != CVM_TYPE_TEXT_ATT && type != CVM_TYPE_BINARY_ATT) {
        err_set_error(CVM_ERR_TYPMIS, static_cast<int>(type), static_cast<int>(CVM_TYPE_TEXT_ATT));
        return 0;
    }
    uint32_t index = get32(handle->buffer + handle->position + 1);
    handle->position += 5;
    // The index comes from the message, so it is checked against the table before use; in a
    // received message it could name an attachment that never came.
    if (index >= handle->attachments.size()) {
        err_set_error(CVM_ERR_NOATT, static_cast<int>(index));
        return 0;
    }
    *record = handle->attachments[index].get();
    if (mode != nullptr) *mode = (*record)->mode;
    return 1;
}

// Succeeds with a null result when there is no text, so callers must take null as "none" and not
// as an error. Otherwise the copy belongs to the caller.
int copy_text(bool has, const std::string& text, char** out, const char* operation) {
    *out = nullptr;
    if (!has) return 1;
    *out = strdup(text.c_str());
    return *out != nullptr ? 1 : memory_error(operation, __LINE__);
}

}  // namespace

int cvm_set_att(cvm_message* handle, int16_t code, const char* file_name, uint32_t mode) {
    std::unique_ptr<Attachment> made;
    if (!add_file_attachment(handle, code, file_name, mode, &made, "cvm_set_att")) return 0;
    return vx::cvm::add_attachment(handle, code, std::move(made)) ? 1 : 0;
}

int cvm_set_att_with_target_fn(cvm_message* handle, int16_t code, const char* file_name,
                               const char* att_filename_on_trgt, uint32_t replace,
                               uint32_t compare_times, uint32_t unix_time, uint32_t nt_time_low,
                               uint32_t nt_time_high, uint32_t mode) {
    const char* operation = "cvm_set_att_with_target_fn";
    if (att_filename_on_trgt == nullptr) return params_error(operation, "att_filename_on_trgt");
    std::unique_ptr<Attachment> made;
    if (!add_file_attachment(handle, code, file_name, mode, &made, operation)) return 0;
    made->named_target = true;
    made->has_target_name = true;
    made->target_name = att_filename_on_trgt;
    made->replace = replace != 0;
    made->compare_times = compare_times != 0;
    // Without compare_times the times passed in are ignored and stay 0, so none of them is sent.
    if (made->compare_times) {
        made->unix_time = unix_time;
        made->nt_low = nt_time_low;
        made->nt_high = nt_time_high;
    }
    return vx::cvm::add_attachment(handle, code, std::move(made)) ? 1 : 0;
}

int cvm_set_buffer_as_att(cvm_message* handle, int16_t code, const void* data, uint32_t size,
                          uint32_t mode) {
    // A null pointer is accepted with a size of 0 and gives an empty attachment.
    if (data == nullptr && size != 0) return params_error("cvm_set_buffer_as_att", "buffer");
    std::unique_ptr<Attachment> made;
    if (!add_file_attachment(handle, code, CVM_BUFFER_ATT_NAME, mode, &made,
                             "cvm_set_buffer_as_att"))
        return 0;
    made->is_buffer = true;
    try {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The bytes are copied, so the caller may change or free its data before the message is
        // sent.
        made->buffer.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return memory_error("cvm_set_buffer_as_att", __LINE__);
    }
    return vx::cvm::add_attachment(handle, code, std::move(made)) ? 1 : 0;
}

int cvm_get_att(cvm_message* handle, char** local_file_name, uint32_t* mode) {
    if (local_file_name == nullptr) return params_error("cvm_get_att", "att_file_name");
    *local_file_name = nullptr;
    Attachment* record = nullptr;
    if (!read_att_element(handle, &record, mode)) return 0;
    return copy_text(record->has_target_name, record->target_name, local_file_name, "cvm_get_att");
}

int cvm_get_att_and_status(cvm_message* handle, char** att_file_name, uint32_t* mode,
                           uint32_t* write_status, char** att_status_error_msg) {
    const char* operation = "cvm_get_att_and_status";
    if (att_file_name == nullptr) return params_error(operation, "att_file_name");
    if (att_status_error_msg == nullptr) return params_error(operation, "att_status_error_msg");
    *att_file_name = nullptr;
    *att_status_error_msg = nullptr;
    Attachment* record = nullptr;
    if (!read_att_element(handle, &record, mode)) return 0;
    if (write_status != nullptr) *write_status = record->write_status;
    if (!copy_text(record->has_target_name, record->target_name, att_file_name, operation))
        return 0;
    if (copy_text(!record->status_text.empty(), record->status_text, att_status_error_msg,
                  operation))
        return 1;
    // The name was already copied; it is freed again so that a failed call leaves the caller
    // nothing to release.
    cv_free(att_file_name);
    return 0;
}

// ---- sending and receiving whole messages --------------------------------

int cvm_send(cvm_message* handle, cv_net_handle* connection, int end_flag) {
    if (handle == nullptr) return params_error("cvm_send", "handle");
    if (handle->buffer == nullptr) return params_error("cvm_send", "message_buf");
    if (connection == nullptr) return params_error("cvm_send", "connection");
    // With end_flag 0 the buffer goes out as it stands, so the caller must have signed it already,
    // as the receiver compares the checksum. A failure here comes before the first chunk, so no
    // restart is needed.
    if (end_flag && !(cvm_insert_code(handle, CVM_END_CODE) && cvm_sign_message(handle))) return 0;
    bool ok = true;
    // Table order is part of the format: the receiver adds its records in order of arrival, and
    // the indexes in the body count on both tables matching.
    for (const auto& att : handle->attachments) {
        if (!(ok = send_attachment(handle, connection, *att))) break;
    }
    ok = ok && send_message_chunks(connection, handle->buffer, handle->used, CVM_CHUNK_MORE,
                                   CVM_CHUNK_LAST);
    if (!ok && peer_knows_restart(handle)) send_restart(connection);
    return ok ? 1 : 0;
}

int cvm_recv_with_success_indication(cvm_message* handle, cv_net_handle* connection,
                                     int* full_success) {
    if (handle == nullptr) return params_error("cvm_recv", "handle");
    // A wrapped buffer is refused at once, since reserve cannot grow it to take the body.
    if (!handle->owns_buffer || handle->buffer == nullptr)
        return params_error("cvm_recv", "message_buf");
    if (connection == nullptr) return params_error("cvm_recv", "connection");
    int success = 1;
    Chunk chunk;
    bool fresh = true;
    // Named before the handle is reset, so that a previous message's files,
    // which belong to the caller now, are never touched.
    ReceivedTemporaries temporaries(handle);
    for (;;) {
        if (fresh) {
            // Failures noted before a restart belong to attachments that are sent again, so the
            // flag starts anew with each attempt.
            success = 1;
            temporaries.remove();
            if (!start_over(handle) || !recv_chunk(handle, connection, &chunk)) return 0;
            fresh = false;
        }
        if (chunk.kind == CVM_CHUNK_RESTART) {
            fresh = true;
            continue;
        }
        if (chunk.kind == CVM_CHUNK_LAST || chunk.kind == CVM_CHUNK_MORE) break;
        if (!attachment_room(handle)) return 0;
        Step step = recv_attachment(handle, connection, &chunk, &success);
        if (step == Step::kFail) return 0;
        fresh = step == Step::kRestart;
    }
    // The body's first chunk was read whole into the receive buffer (an
    // empty one left that buffer without storage).
    Chunk first = chunk;
    if (!vx::cvm::reserve(handle, first.size, "cvm_recv")) return 0;
    // The first body chunk takes this detour because its kind was not known until its header had
    // been read; recv_body reads the later ones straight into the message buffer.
    if (first.size > 0) std::memcpy(handle->buffer, handle->recv_buffer.data(), first.size);
    handle->used = first.size;
    if (first.kind == CVM_CHUNK_MORE) {
        if (!recv_header(handle, connection, &chunk)) return 0;
        if (!recv_body(handle, connection, chunk)) return 0;
    } else if (handle->used < vx::cvm::kHeadSize ||
               get32(handle->buffer) != vx::cvm::body_crc(handle->buffer, handle->used)) {
        err_set_error(CVM_ERR_CRC);
        return 0;
    }
    // Reading starts behind the checksum word, at offset 4.
    handle->position = vx::cvm::kHeadSize;
    // Written on success only. A result of 1 with *full_success 0 means that the body is good but
    // at least one attachment could not be written; a target kept because it is newer does not
    // count as a failure.
    if (full_success != nullptr) *full_success = success;
    temporaries.keep();
    return 1;
}

int cvm_recv(cvm_message* handle, cv_net_handle* connection) {
    // Passes no flag, so a caller that has to know about failed attachment files must ask for each
    // status through cvm_get_att_and_status.
    return cvm_recv_with_success_indication(handle, connection, nullptr);
}
