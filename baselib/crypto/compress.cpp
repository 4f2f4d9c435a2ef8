// Buffer compressor: LZW with a bounded dictionary that recycles its oldest
// leaf, 12-bit codes packed in pairs, and run codes for data that repeats
// what followed the previous occurrence of the string just coded.
//
// Compressor and decompressor make the same dictionary changes in the same
// order, so each can follow the other; the decompressor only learns the byte
// of a new string with the next code, and code 4095 names the string added
// one step before, whose number the decompressor cannot know yet.
#include "baselib/compress.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "baselib/errors.h"
#include "module_frame.h"
#include "trace.h"

namespace {

constexpr int kNodes = 3968;
constexpr uint16_t kRoot = 3967;
constexpr uint16_t kFirstString = 256;
constexpr uint16_t kLastString = 3966;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kRunBase = 3966;  // codes 3967-4093: runs of 1 to 127 bytes
constexpr uint32_t kShortRunMax = 127;
constexpr uint32_t kLongRun = 4094;
constexpr uint32_t kAddedLast = 4095;
constexpr int32_t kMinInput = 10;

// Children of a node, found by parent and byte: a direct table, in both
// directions. The compressor looks a child up at every input byte, each
// lookup waiting on the one before; the decompressor at every code, and
// every code also retires a child somewhere, which a table does with one
// store.
class DirectChildren {
  public:
    DirectChildren() : table_(allocate_table()) {
        std::fill(table_.get(), table_.get() + kEntries, kNone);
    }
    uint16_t find(uint16_t parent, uint8_t byte) const { return table_[key(parent, byte)]; }
    void insert(uint16_t parent, uint8_t byte, uint16_t child) {
        table_[key(parent, byte)] = child;
    }
    void erase(uint16_t parent, uint8_t byte, uint16_t) { table_[key(parent, byte)] = kNone; }
    // Empties the table, given the parent and byte of every node.
    void clear(const uint16_t* parents, const uint8_t* bytes) {
        for (int n = kFirstString; n <= kLastString; ++n) {
            if (parents[n] != kNone) table_[key(parents[n], bytes[n])] = kNone;
        }
    }

  private:
    static constexpr size_t kEntries = size_t{kNodes} << 8;
    static constexpr size_t kHugePage = size_t{2} << 20;
    struct Free {
        void operator()(uint16_t* table) const { std::free(table); }
    };
    std::unique_ptr<uint16_t[], Free> table_;

    // Rows by byte, so that the rows of the bytes a text uses stay in the
    // cache; on a huge page where the system gives one, so that the random
    // lookups cost no address translation misses.
    static uint32_t key(uint16_t parent, uint8_t byte) { return uint32_t{byte} * kNodes + parent; }
    static uint16_t* allocate_table() {
        size_t bytes = (kEntries * sizeof(uint16_t) + kHugePage - 1) / kHugePage * kHugePage;
        void* table = std::aligned_alloc(kHugePage, bytes);
        if (table == nullptr) throw std::bad_alloc();
        madvise(table, bytes, MADV_HUGEPAGE);
        return static_cast<uint16_t*>(table);
    }
};

// The fields of every node, one array per field so that what a step
// touches stays close.
struct NodeFields {
    uint16_t older[kNodes];  // recycling list, while listed
    uint16_t newer[kNodes];
    uint16_t parent[kNodes];    // kNone: a single byte, or a string node not in use
    uint16_t children[kNodes];  // number of children
    uint16_t depth[kNodes];     // length of the string; 0 for a string node not in use
    uint8_t byte[kNodes];
};

// The nodes as a reset leaves them, made once per process.
const NodeFields& fresh_fields() {
    static const NodeFields& fresh = *[] {
        auto* f = new NodeFields;
        for (uint16_t n = 0; n < kNodes; ++n) {
            f->older[n] =
                n > kFirstString && n <= kLastString ? static_cast<uint16_t>(n - 1) : kNone;
            f->newer[n] =
                n >= kFirstString && n < kLastString ? static_cast<uint16_t>(n + 1) : kNone;
            f->parent[n] = kNone;
            f->children[n] = 0;
            f->depth[n] = n < kFirstString ? 1 : 0;
            f->byte[n] = static_cast<uint8_t>(n);
        }
        return f;
    }();
    return fresh;
}

// The dictionary of one direction. A string node is in the recycling list
// exactly when it has no children.
class Dictionary {
  public:
    bool needs_reset = true;

    Dictionary() { std::memcpy(&f_, &fresh_fields(), sizeof f_); }

    uint16_t parent(uint16_t n) const { return f_.parent[n]; }  // kNone: a single byte or unused
    uint8_t byte(uint16_t n) const { return f_.byte[n]; }
    // Length of the node's string; 0 for a string node not in use.
    uint16_t depth(uint16_t n) const { return f_.depth[n]; }
    // Position just after the last occurrence of the node's string; 0 none.
    // 16-bit, as blocks are.
    uint16_t& last(uint16_t n) { return last_[n]; }

    void reset() {
        children_index_.clear(f_.parent, f_.byte);
        std::memcpy(&f_, &fresh_fields(), sizeof f_);
        clear_positions();
        oldest_ = kFirstString;
        newest_ = kLastString;
        listed_ = kLastString - kFirstString + 1;
        needs_reset = false;
    }

    void clear_positions() { std::memset(last_, 0, sizeof last_); }

    uint16_t find_child(uint16_t parent, uint8_t byte) const {
        return parent == kRoot ? byte : children_index_.find(parent, byte);
    }

    uint16_t find_string_child(uint16_t parent, uint8_t byte) const {
        return children_index_.find(parent, byte);
    }

    // Hangs a recycled node under `parent`; kNone when the only recyclable
    // node is `parent` itself.
    uint16_t add_child(uint16_t parent, uint8_t byte, uint32_t last) {
        if (listed_ == 1 && oldest_ == parent) return kNone;
        if (listed(parent)) unlist(parent);
        uint16_t node = oldest_;
        unlist(node);
        uint16_t old_parent = f_.parent[node];
        if (old_parent != kNone) {
            children_index_.erase(old_parent, f_.byte[node], node);
            --f_.children[old_parent];
        }
        f_.parent[node] = parent;
        f_.byte[node] = byte;
        f_.depth[node] = static_cast<uint16_t>(f_.depth[parent] + 1);
        last_[node] = static_cast<uint16_t>(last);
        children_index_.insert(parent, byte, node);
        ++f_.children[parent];
        if (listed(old_parent)) list_oldest(old_parent);
        list_newest(node);
        return node;
    }

  private:
    NodeFields f_;
    uint16_t last_[kNodes];
    uint16_t oldest_ = kNone;
    uint16_t newest_ = kNone;
    int listed_ = 0;
    DirectChildren children_index_;

    bool listed(uint16_t n) const {
        return n >= kFirstString && n <= kLastString && f_.children[n] == 0;
    }

    void unlist(uint16_t n) {
        if (f_.older[n] != kNone) {
            f_.newer[f_.older[n]] = f_.newer[n];
        } else {
            oldest_ = f_.newer[n];
        }
        if (f_.newer[n] != kNone) {
            f_.older[f_.newer[n]] = f_.older[n];
        } else {
            newest_ = f_.older[n];
        }
        f_.older[n] = f_.newer[n] = kNone;
        --listed_;
    }

    void list_oldest(uint16_t n) {
        f_.older[n] = kNone;
        f_.newer[n] = oldest_;
        if (oldest_ != kNone) {
            f_.older[oldest_] = n;
        } else {
            newest_ = n;
        }
        oldest_ = n;
        ++listed_;
    }

    void list_newest(uint16_t n) {
        f_.newer[n] = kNone;
        f_.older[n] = newest_;
        if (newest_ != kNone) {
            f_.newer[newest_] = n;
        } else {
            oldest_ = n;
        }
        newest_ = n;
        ++listed_;
    }
};

using PackingDictionary = Dictionary;
using UnpackingDictionary = Dictionary;

struct CompressState {
    std::unique_ptr<PackingDictionary> packing;
    std::unique_ptr<UnpackingDictionary> unpacking;
};

}  // namespace

VX_MODULE_FRAME(compress, CompressState, vx::kSlotCompress)

namespace {

CompressState* state_or_complain() {
    CompressState* state = compress_local_vars();
    if (state == nullptr) {
        std::fputs("failed to get_local_vars()\n", stdout);
        std::fflush(stdout);
    }
    return state;
}

bool make_dictionaries(CompressState& state) {
    try {
        if (!state.packing) state.packing = std::make_unique<PackingDictionary>();
        if (!state.unpacking) state.unpacking = std::make_unique<UnpackingDictionary>();
        return true;
    } catch (const std::bad_alloc&) {
    }
    state.packing.reset();
    state.unpacking.reset();
    return false;
}

template <typename Dict>
void start_block(Dict& dict, int32_t reset) {
    if (reset != 0 || dict.needs_reset) {
        dict.reset();
    } else {
        dict.clear_positions();
    }
}

// Packs codes two to three bytes and counts them; gives up when a pair
// completes with the count at the limit.
class CodeWriter {
  public:
    CodeWriter(unsigned char* out, uint32_t limit) : out_(out), limit_(limit) {}

    // False once the block is not worth compressing.
    bool put(uint32_t code) {
        ++count_;
        if (!pending_) {
            first_ = code;
            pending_ = true;
            return true;
        }
        out_[0] = static_cast<unsigned char>(first_);
        out_[1] = static_cast<unsigned char>((first_ >> 8) | (code & 0x0F) << 4);
        out_[2] = static_cast<unsigned char>(code >> 4);
        out_ += 3;
        pending_ = false;
        return count_ < limit_;
    }

    unsigned char* finish() {
        if (pending_) {
            out_[0] = static_cast<unsigned char>(first_);
            out_[1] = static_cast<unsigned char>(first_ >> 8);
            out_ += 2;
            pending_ = false;
        }
        return out_;
    }

    uint32_t count() const { return count_; }

  private:
    unsigned char* out_;
    uint32_t limit_;
    uint32_t count_ = 0;
    uint32_t first_ = 0;
    bool pending_ = false;
};

bool put_run(CodeWriter& writer, uint32_t length) {
    if (length <= kShortRunMax) return writer.put(kRunBase + length);
    return writer.put(kLongRun) && writer.put(length & 0x0FFF) && writer.put(length >> 12);
}

uint32_t finish_block(CodeWriter& writer, unsigned char* out) {
    uint32_t size = static_cast<uint32_t>(writer.finish() - out);
    out[0] = static_cast<unsigned char>(writer.count());
    out[1] = static_cast<unsigned char>(writer.count() >> 8);
    return size;
}

// Whether the bytes from `since` to `at` (inclusive) repeat those from
// `from` on; `from` lies before `since`.
bool repeats(const unsigned char* in, uint32_t from, uint32_t since, uint32_t at) {
    for (uint32_t k = 0; k <= at - since; ++k) {
        if (in[from + k] != in[since + k]) return false;
    }
    return true;
}

// Codes `length` (10 to 65535) bytes into `out`; returns the block's size,
// or 0 when it gave up. The first byte always leads from the root to its
// single-byte node, so the loop starts on the second with that node current.
//
// After each code the bytes that follow may repeat what followed the
// previous occurrence of the coded string; when the dictionary has no
// longer string, a run code says how many bytes repeat. Whether they repeat
// is asked only then, not at every byte.
uint32_t encode(PackingDictionary& dict, const unsigned char* in, uint32_t length,
                unsigned char* out) {
    CodeWriter writer(out + 2, (2 * length - 6) / 3 - 1);
    uint16_t current = in[0];
    uint16_t added = kNone;  // node added at the previous step
    uint32_t from = 0;       // after the previous occurrence of the last coded string; 0 none
    uint32_t since = 0;      // where the bytes after the last code begin
    uint32_t saved_last = dict.last(current);
    dict.last(current) = 1;
    for (uint32_t at = 1; at < length;) {
        unsigned char byte = in[at];
        uint16_t child = dict.find_string_child(current, byte);
        if (child != kNone) {
            current = child;
            ++at;
        } else if (from != 0 && repeats(in, from, since, at)) {
            uint32_t source = from + (at - since) + 1;
            uint32_t run = 1;
            for (++at; at < length && in[at] == in[source]; ++at, ++source) ++run;
            if (!put_run(writer, run)) return 0;
            if (at == length) return finish_block(writer, out);
            byte = in[at++];
            from = 0;
            added = kNone;
            current = byte;
        } else {
            if (!writer.put(current == added ? kAddedLast : current)) return 0;
            added = dict.add_child(current, byte, at + 1);
            current = byte;
            from = saved_last;
            since = at;
            ++at;
        }
        saved_last = dict.last(current);
        dict.last(current) = static_cast<uint16_t>(at);
    }
    if (!writer.put(current == added ? kAddedLast : current)) return 0;
    return finish_block(writer, out);
}

// Reads the packed codes of a block whose size has been checked.
class CodeReader {
  public:
    CodeReader(const unsigned char* codes, uint32_t count) : codes_(codes), count_(count) {}

    bool done() const { return next_ == count_; }
    bool has(uint32_t n) const { return count_ - next_ >= n; }

    uint32_t take() {
        const unsigned char* pair = codes_ + 3 * (next_ / 2);
        uint32_t code = (next_ & 1) == 0 ? pair[0] | (pair[1] & 0x0Fu) << 8
                                         : pair[1] >> 4 | uint32_t{pair[2]} << 4;
        ++next_;
        return code;
    }

  private:
    const unsigned char* codes_;
    uint32_t count_;
    uint32_t next_ = 0;
};

enum class Decoded { ok, damaged, too_long };

class Decoder {
  public:
    Decoder(UnpackingDictionary& dict, unsigned char* out, uint32_t room)
        : dict_(dict), out_(out), room_(room) {}

    uint32_t produced() const { return at_; }

    Decoded code(CodeReader& reader) {
        uint32_t code = reader.take();
        if (code < kRoot) return string(static_cast<uint16_t>(code));
        if (code == kAddedLast) return repeat_added();
        uint32_t run = code - kRunBase;
        if (code == kLongRun) {
            if (!reader.has(2)) return Decoded::damaged;
            uint32_t low = reader.take();
            uint32_t high = reader.take();
            if (high > 0x0F) return Decoded::damaged;
            run = low | high << 12;
        }
        return repeat_source(run);
    }

  private:
    UnpackingDictionary& dict_;
    unsigned char* out_;
    uint32_t room_;
    uint32_t at_ = 0;
    uint16_t current_ = kNone;
    uint32_t source_ = 0;

    // Gives `node` and its ancestors the positions just after their bytes
    // in a copy of the node's string that starts at `start`.
    void mark(uint16_t node, uint32_t start) {
        for (uint16_t n = node; n != kNone; n = dict_.parent(n)) {
            dict_.last(n) = static_cast<uint16_t>(start + dict_.depth(n));
        }
    }

    // In a block that compress made, the new string never exists yet.
    bool add_under_current(unsigned char byte, uint32_t last, uint16_t* added) {
        *added = kNone;
        if (current_ == kNone) return true;
        if (dict_.find_child(current_, byte) != kNone) return false;
        *added = dict_.add_child(current_, byte, last);
        return true;
    }

    // One walk up from the node writes its string backwards and marks every
    // prefix with the position just after it.
    Decoded string(uint16_t node) {
        uint32_t length = dict_.depth(node);
        if (length == 0) return Decoded::damaged;  // a string node not in use
        if (length > room_ - at_) return Decoded::too_long;
        source_ = dict_.last(node);
        uint32_t end = at_ + length;
        for (uint16_t n = node; n != kNone; n = dict_.parent(n)) {
            dict_.last(n) = static_cast<uint16_t>(end);
            out_[--end] = dict_.byte(n);
        }
        uint16_t added;
        if (!add_under_current(out_[at_], at_ + 1, &added)) return Decoded::damaged;
        current_ = node;
        at_ += length;
        return Decoded::ok;
    }

    Decoded repeat_added() {
        if (current_ == kNone) return Decoded::damaged;
        uint32_t previous = dict_.depth(current_);
        if (previous == 0 || previous > at_) return Decoded::damaged;
        if (previous + 1 > room_ - at_) return Decoded::too_long;
        std::memcpy(out_ + at_, out_ + at_ - previous, previous);
        out_[at_ + previous] = out_[at_];
        source_ = at_ + 1;
        mark(current_, at_);
        uint16_t added;
        if (!add_under_current(out_[at_], at_ + previous + 1, &added)) return Decoded::damaged;
        current_ = added;
        at_ += previous + 1;
        return Decoded::ok;
    }

    // Bytes are always copied from behind the output position, so a run may
    // overlap the bytes it produces.
    Decoded repeat_source(uint32_t run) {
        if (source_ == 0 || source_ >= at_) return Decoded::damaged;
        if (at_ == room_) return Decoded::too_long;
        uint16_t added;
        if (!add_under_current(out_[source_], at_ + 1, &added)) return Decoded::damaged;
        uint16_t node = out_[source_];
        while (node != kNone) {
            if (at_ == room_) return Decoded::too_long;
            out_[at_++] = out_[source_++];
            dict_.last(node) = static_cast<uint16_t>(at_);
            node = dict_.find_child(node, out_[source_]);
        }
        if (run > room_ - at_) return Decoded::too_long;
        if (at_ - source_ >= run) {
            std::memcpy(out_ + at_, out_ + source_, run);
            at_ += run;
            source_ += run;
        } else {
            for (uint32_t i = 0; i < run; ++i) out_[at_++] = out_[source_++];
        }
        current_ = kNone;
        return Decoded::ok;
    }
};

Decoded decode(UnpackingDictionary& dict, const unsigned char* block, uint32_t size,
               unsigned char* out, uint32_t room, uint32_t* produced) {
    *produced = 0;
    if (size < 2) return Decoded::damaged;
    uint32_t count = block[0] | uint32_t{block[1]} << 8;
    if (size - 2 < (12 * count + 7) / 8) return Decoded::damaged;
    CodeReader reader(block + 2, count);
    // compress makes no longer block, and positions are 16-bit.
    Decoder decoder(dict, out, std::min<uint32_t>(room, COMPRESS_MAX_INPUT));
    while (!reader.done()) {
        Decoded result = decoder.code(reader);
        if (result != Decoded::ok) return result;
    }
    *produced = decoder.produced();
    return Decoded::ok;
}

}  // namespace

int compress_init_nodes() {
    CompressState* state = state_or_complain();
    if (state == nullptr) return 0;
    if (!make_dictionaries(*state)) {
        err_set_error(ERR_GEN_MEMORY, "new dictionaries", "compress", __LINE__);
        return 0;
    }
    state->packing->needs_reset = true;
    state->unpacking->needs_reset = true;
    return 1;
}

int compress_free_nodes() {
    CompressState* state = state_or_complain();
    if (state == nullptr) return 0;
    state->packing.reset();
    state->unpacking.reset();
    return 1;
}

int compress(const unsigned char* input, int32_t length, unsigned char* output,
             int32_t* compressed_size, int32_t* method, int32_t reset) {
    if ((input == nullptr && length > 0) || length < 0 || output == nullptr ||
        compressed_size == nullptr || method == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "compress", "input/output");
        return 0;
    }
    CompressState* state = state_or_complain();
    if (state == nullptr) return 0;
    *method = COMPRESS_METHOD_STORED;
    if (length < kMinInput || length > COMPRESS_MAX_INPUT || !make_dictionaries(*state)) {
        if (length > COMPRESS_MAX_INPUT) {
            vx_trace(DBG_BIT_COMPRESSION, "compress: %d bytes exceed the block limit, stored\n",
                     static_cast<int>(length));
        }
        if (state->packing) state->packing->needs_reset = true;
        return 1;
    }
    PackingDictionary& dict = *state->packing;
    start_block(dict, reset);
    uint32_t size = encode(dict, input, static_cast<uint32_t>(length), output);
    if (size == 0) {
        dict.needs_reset = true;
        vx_trace(DBG_BIT_COMPRESSION, "compress: %d bytes do not compress\n",
                 static_cast<int>(length));
        return 1;
    }
    *compressed_size = static_cast<int32_t>(size);
    *method = COMPRESS_METHOD_LZW;
    vx_trace(DBG_BIT_COMPRESSION, "compress: %d bytes -> %d\n", static_cast<int>(length),
             static_cast<int>(size));
    return 1;
}

int vx_decompress(const unsigned char* block, int32_t block_size, unsigned char* output,
                  int32_t* length, int32_t reset) {
    if (block == nullptr || block_size < 0 || length == nullptr || *length < 0 ||
        (output == nullptr && *length > 0)) {
        err_set_error(ERR_GEN_PARAMS, "vx_decompress", "block/output");
        return 0;
    }
    CompressState* state = state_or_complain();
    if (state == nullptr) return 0;
    if (!make_dictionaries(*state)) {
        err_set_error(ERR_GEN_MEMORY, "new dictionaries", "compress", __LINE__);
        return 0;
    }
    UnpackingDictionary& dict = *state->unpacking;
    start_block(dict, reset);
    uint32_t produced = 0;
    Decoded result = decode(dict, block, static_cast<uint32_t>(block_size), output,
                            static_cast<uint32_t>(*length), &produced);
    if (result != Decoded::ok) {
        dict.needs_reset = true;
        err_set_error(ERR_GEN_GENERAL,
                      result == Decoded::too_long
                          ? "vx_decompress: the block does not fit the output buffer"
                          : "vx_decompress: damaged or truncated compressed block");
        return 0;
    }
    *length = static_cast<int32_t>(produced);
    return 1;
}
