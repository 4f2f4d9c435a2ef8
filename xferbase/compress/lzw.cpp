// The LZW block compressor: 12-bit codes packed two into three bytes, low
// bits first; the dictionary starts again at 4096 codes in both directions.
#include <cstdio>
#include <cstring>
#include <memory>

#include "compress/block_errors.h"
#include "xferbase.h"

namespace {

constexpr int kCodes = 4096;
constexpr int kFirstFree = 256;
constexpr int kLargestBlock = 64512;
constexpr uint32_t kSlots = 8192;  // open-addressed child table, twice the codes

// The compressor's dictionary: the child of (prefix, byte) by hash, with a
// generation stamp so that starting again costs nothing.
struct Compressor {
    struct Slot {
        uint32_t key;  // prefix << 8 | byte
        uint16_t code;
        uint16_t generation;
    };
    Slot slots[kSlots];
    uint16_t generation = 1;
    int next_free = kFirstFree;
    int current = 0;
    bool first_call = true;

    void reset() {
        if (++generation == 0) {
            std::memset(slots, 0, sizeof slots);
            generation = 1;
        }
        next_free = kFirstFree;
    }
    static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> 19; }  // 13 bits
    int find(int prefix, unsigned char byte) const {
        uint32_t key = static_cast<uint32_t>(prefix) << 8 | byte;
        for (uint32_t at = hash(key);; at = (at + 1) & (kSlots - 1)) {
            const Slot& slot = slots[at];
            if (slot.generation != generation) return -1;
            if (slot.key == key) return slot.code;
        }
    }
    void add(int prefix, unsigned char byte, int code) {
        uint32_t key = static_cast<uint32_t>(prefix) << 8 | byte;
        uint32_t at = hash(key);
        while (slots[at].generation == generation) at = (at + 1) & (kSlots - 1);
        slots[at] = Slot{key, static_cast<uint16_t>(code), generation};
    }
};

struct Expander {
    int prefix[kCodes];
    unsigned char byte[kCodes];
    unsigned char stack[kCodes];
    int next_free = kFirstFree;
    int previous = 0;
    unsigned char previous_first = 0;
    bool first_call = true;
};

thread_local std::unique_ptr<Compressor> t_compressor;
thread_local std::unique_ptr<Expander> t_expander;

// Codes into bytes: an even code takes byte 0 and the low half of byte 1,
// an odd code the high half of byte 1 and byte 2.
struct Packer {
    unsigned char* out;
    int written = 0;
    int count = 0;
    void put(int code) {
        if ((count & 1) == 0) {
            out[written] = static_cast<unsigned char>(code & 0xFF);
            out[written + 1] = static_cast<unsigned char>((code >> 8) & 0x0F);
            written += 2;
        } else {
            out[written - 1] = static_cast<unsigned char>(out[written - 1] | ((code & 0x0F) << 4));
            out[written] = static_cast<unsigned char>((code >> 4) & 0xFF);
            written += 1;
        }
        ++count;
    }
};

int read_code(const unsigned char* in, int index) {
    const unsigned char* p = in + 3 * (index / 2);
    if ((index & 1) == 0) return p[0] | ((p[1] & 0x0F) << 8);
    return (p[1] >> 4) | (p[2] << 4);
}

}  // namespace

int init_lzw_compress(const unsigned char* data) {
    if (!t_compressor) {
        t_compressor.reset(new (std::nothrow) Compressor{});
        if (!t_compressor) {
            std::printf("Fatal allocation error in init_compress\n");
            return 2;
        }
    }
    t_compressor->reset();
    t_compressor->current = data != nullptr ? data[0] : 0;
    t_compressor->first_call = true;
    return 1;
}

int lzw_compress(const unsigned char* data, int length, unsigned char* out) {
    Compressor* dictionary = t_compressor.get();
    if (dictionary == nullptr || data == nullptr || out == nullptr || length <= 0) return 0;
    Packer packer{out};
    int current = dictionary->current;
    for (int i = dictionary->first_call ? 1 : 0; i < length; ++i) {
        unsigned char byte = data[i];
        int child = dictionary->find(current, byte);
        if (child >= 0) {
            current = child;
        } else {
            packer.put(current);
            dictionary->add(current, byte, dictionary->next_free);
            if (++dictionary->next_free == kCodes) dictionary->reset();
            current = byte;
        }
        if (packer.written > length) return length + 5;
    }
    dictionary->first_call = false;
    packer.put(current);  // the last code is not checked: "A" gives 3
    return 3 * (packer.count / 2) + ((packer.count & 1) ? 2 : 0) + 1;
}

int init_lzw_uncompress(const unsigned char* in, int, unsigned char* out) {
    if (!t_expander) {
        t_expander.reset(new (std::nothrow) Expander{});
        if (!t_expander) {
            std::printf("fatal allocation error in init_uncompre\n");
            return 0;
        }
    }
    Expander& e = *t_expander;
    for (int i = 0; i < kFirstFree; ++i) {
        e.prefix[i] = -1;
        e.byte[i] = static_cast<unsigned char>(i);
    }
    e.next_free = kFirstFree;
    e.first_call = true;
    if (in == nullptr || out == nullptr) return 0;
    int code = read_code(in, 0);
    if (code >= kFirstFree) return xb::corrupt_block("init_lzw_uncompress"), 0;
    out[0] = static_cast<unsigned char>(code);
    e.previous = code;
    e.previous_first = static_cast<unsigned char>(code);
    return 1;
}

int lzw_uncompress_sized(const unsigned char* in, int length, unsigned char* out, int room) {
    Expander* e = t_expander.get();
    if (e == nullptr || in == nullptr || out == nullptr || length < 2 || room < 1)
        return xb::corrupt_block("lzw_uncompress"), -1;
    // Two codes take three bytes and a last odd one two: one byte over is
    // half a code.
    if ((length - 1) % 3 == 1) return xb::corrupt_block("lzw_uncompress"), -1;
    int codes = 2 * ((length - 1) / 3) + (((length - 1) % 3) != 0 ? 1 : 0);
    int written = 1;  // the first code, written by the init
    for (int index = e->first_call ? 1 : 0; index < codes; ++index) {
        int code = read_code(in, index);
        int depth = 0;
        int spelled = code;
        if (code > e->next_free) return xb::corrupt_block("lzw_uncompress"), -1;
        if (code == e->next_free) {
            // The string being defined: the previous one and its first byte.
            e->stack[depth++] = e->previous_first;
            spelled = e->previous;
        }
        while (spelled >= kFirstFree) {
            if (depth >= kCodes) return xb::corrupt_block("lzw_uncompress"), -1;
            e->stack[depth++] = e->byte[spelled];
            spelled = e->prefix[spelled];
        }
        unsigned char first = static_cast<unsigned char>(spelled);
        if (written + depth + 1 > room) return xb::corrupt_block("lzw_uncompress"), -1;
        out[written++] = first;
        while (depth > 0) out[written++] = e->stack[--depth];
        e->prefix[e->next_free] = e->previous;
        e->byte[e->next_free] = first;
        if (++e->next_free == kCodes) e->next_free = kFirstFree;
        e->previous = code;
        e->previous_first = first;
    }
    e->first_call = false;
    return written;
}

int lzw_uncompress(const unsigned char* in, int length, unsigned char* out) {
    return lzw_uncompress_sized(in, length, out, kLargestBlock);
}
