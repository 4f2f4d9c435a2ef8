// The LZHUF block compressor: LZSS over a 4096-byte window with matches of
// up to 20 bytes, literals and lengths in an adaptive Huffman code, match
// positions through the fixed position tables. A block is its length
// (16-bit little-endian) and the bit stream, most significant bit first.
#include <array>
#include <cstring>
#include <memory>

#include "compress/block_errors.h"
#include "xferbase.h"

namespace {

constexpr int N = 4096;
constexpr int F = 20;
constexpr int kThreshold = 2;
constexpr int kNil = N;
constexpr int kChars = 256 - kThreshold + F;  // 274
constexpr int T = kChars * 2 - 1;             // 547
constexpr int R = T - 1;
constexpr unsigned kMaxFreq = 0x8000;
constexpr int kLargestBlock = 64512;

// The position code of the upper six bits of a position: lengths 3 to 8,
// codes given left-aligned in a byte, and their inverse for decoding.
struct PositionTables {
    std::array<unsigned char, 64> p_len{};
    std::array<unsigned char, 64> p_code{};
    std::array<unsigned char, 256> d_code{};
    std::array<unsigned char, 256> d_len{};
    PositionTables() {
        // Codes of each length, in order: 1 of 3 bits, 3 of 4, 8 of 5,
        // 12 of 6, 24 of 7, 16 of 8.
        const int counts[] = {1, 3, 8, 12, 24, 16};
        int index = 0;
        unsigned code = 0;
        for (int length = 3; length <= 8; ++length) {
            for (int k = 0; k < counts[length - 3]; ++k, ++index) {
                p_len[index] = static_cast<unsigned char>(length);
                p_code[index] = static_cast<unsigned char>(code);
                unsigned span = 1u << (8 - length);
                for (unsigned v = code; v < code + span; ++v) {
                    d_code[v] = static_cast<unsigned char>(index);
                    d_len[v] = static_cast<unsigned char>(length);
                }
                code += span;
            }
        }
    }
};
const PositionTables kTables;

struct Huffman {
    unsigned freq[T + 1];
    int prnt[T + kChars];
    int son[T];

    void start() {
        for (int i = 0; i < kChars; ++i) {
            freq[i] = 1;
            son[i] = i + T;
            prnt[i + T] = i;
        }
        for (int i = 0, j = kChars; j <= R; i += 2, ++j) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
        }
        freq[T] = 0xFFFF;
        prnt[R] = 0;
    }

    // Rebuilds the tree from halved leaf frequencies.
    void reconstruct() {
        int j = 0;
        for (int i = 0; i < T; ++i) {
            if (son[i] >= T) {
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                ++j;
            }
        }
        for (int i = 0, k = kChars; k < T; i += 2, ++k) {
            unsigned f = freq[k] = freq[i] + freq[i + 1];
            int l = k - 1;
            while (f < freq[l]) --l;
            ++l;
            std::memmove(&freq[l + 1], &freq[l], sizeof freq[0] * static_cast<size_t>(k - l));
            freq[l] = f;
            std::memmove(&son[l + 1], &son[l], sizeof son[0] * static_cast<size_t>(k - l));
            son[l] = i;
        }
        for (int i = 0; i < T; ++i) {
            int k = son[i];
            if (k >= T) {
                prnt[k] = i;
            } else {
                prnt[k] = prnt[k + 1] = i;
            }
        }
    }

    void update(int c) {
        if (freq[R] == kMaxFreq) reconstruct();
        c = prnt[c + T];
        do {
            unsigned k = ++freq[c];
            int l = c + 1;
            if (k > freq[l]) {
                while (k > freq[++l]) {
                }
                --l;
                freq[c] = freq[l];
                freq[l] = k;
                int i = son[c];
                prnt[i] = l;
                if (i < T) prnt[i + 1] = l;
                int j = son[l];
                son[l] = i;
                prnt[j] = c;
                if (j < T) prnt[j + 1] = c;
                son[c] = j;
                c = l;
            }
        } while ((c = prnt[c]) != 0);
    }
};

// Bits out, most significant first, through a 64-bit buffer.
struct BitWriter {
    unsigned char* out;
    size_t written = 0;
    uint64_t buffer = 0;
    int bits = 0;
    void put(int count, uint32_t value) {  // the top `count` bits of a 16-bit value
        buffer = (buffer << count) | ((value >> (16 - count)) & ((1u << count) - 1));
        bits += count;
        while (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>(buffer >> bits);
        }
    }
    void flush() {
        if (bits > 0) out[written++] = static_cast<unsigned char>(buffer << (8 - bits));
        bits = 0;
    }
};

struct State {
    unsigned char text[N + F - 1];
    int lson[N + 1];
    int rson[N + 257];
    int dad[N + 1];
    int match_position = 0;
    int match_length = 0;
    Huffman huffman;

    void init_tree() {
        for (int i = N + 1; i <= N + 256; ++i) rson[i] = kNil;
        for (int i = 0; i < N; ++i) dad[i] = kNil;
    }

    // Among matches of equal length the smaller position wins.
    void insert(int r) {
        int cmp = 1;
        const unsigned char* key = &text[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = kNil;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != kNil) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != kNil) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < F; ++i) {
                if ((cmp = key[i] - text[p + i]) != 0) break;
            }
            if (i > kThreshold) {
                int position = ((r - p) & (N - 1)) - 1;
                if (i > match_length) {
                    match_position = position;
                    if ((match_length = i) >= F) break;
                }
                if (i == match_length && position < match_position) match_position = position;
            }
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = kNil;
    }

    void remove(int p) {
        if (dad[p] == kNil) return;
        int q;
        if (rson[p] == kNil) {
            q = lson[p];
        } else if (lson[p] == kNil) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != kNil) {
                do {
                    q = rson[q];
                } while (rson[q] != kNil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = kNil;
    }

    void encode_char(BitWriter& writer, int c) {
        uint32_t code = 0;
        int length = 0;
        // The path from the leaf up, collected from the top bit down.
        for (int k = huffman.prnt[c + T]; k != R; k = huffman.prnt[k]) {
            code >>= 1;
            if (k & 1) code |= 0x80000000u;
            ++length;
        }
        // Up to 17 bits in rare trees: write them in two pieces.
        if (length > 16) {
            writer.put(16, code >> 16);
            writer.put(length - 16, (code & 0xFFFF));
        } else {
            writer.put(length, code >> 16);
        }
        huffman.update(c);
    }

    void encode_position(BitWriter& writer, int c) {
        int i = c >> 6;
        writer.put(kTables.p_len[i], static_cast<uint32_t>(kTables.p_code[i]) << 8);
        writer.put(6, static_cast<uint32_t>(c & 0x3F) << 10);
    }
};

thread_local std::unique_ptr<State> t_state;

State* state() {
    if (!t_state) t_state.reset(new (std::nothrow) State);
    return t_state.get();
}

// Bits in, most significant first; reading past the stream is an error.
struct BitReader {
    const unsigned char* in;
    size_t size;
    size_t position = 0;  // in bits
    bool overrun = false;
    int bit() {
        if (position >= size * 8) {
            overrun = true;
            return 0;
        }
        int value = (in[position >> 3] >> (7 - (position & 7))) & 1;
        ++position;
        return value;
    }
    int byte() {
        int value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 1) | bit();
        return value;
    }
};

}  // namespace

int lh_compress(const unsigned char* in, int length, unsigned char* out) {
    if (in == nullptr || out == nullptr || length <= 0 || length > 0xFFFF) return 0;
    State* st = state();
    if (st == nullptr) return 0;
    out[0] = static_cast<unsigned char>(length & 0xFF);
    out[1] = static_cast<unsigned char>(length >> 8);
    size_t limit = static_cast<size_t>(length / 10 * 9);
    BitWriter writer{out + 2};
    st->huffman.start();
    st->init_tree();
    int s = 0;
    int r = N - F;
    std::memset(st->text, ' ', static_cast<size_t>(r));
    int len = 0;
    int next = 0;
    for (; len < F && next < length; ++len) st->text[r + len] = in[next++];
    for (int i = 1; i <= F; ++i) st->insert(r - i);
    st->insert(r);
    do {
        if (st->match_length > len) st->match_length = len;
        if (st->match_length <= kThreshold) {
            st->match_length = 1;
            st->encode_char(writer, st->text[r]);
        } else {
            st->encode_char(writer, 255 - kThreshold + st->match_length);
            st->encode_position(writer, st->match_position);
        }
        if (writer.written >= limit) return length + 7;
        int last = st->match_length;
        int i = 0;
        for (; i < last && next < length; ++i) {
            unsigned char c = in[next++];
            st->remove(s);
            st->text[s] = c;
            if (s < F - 1) st->text[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            st->insert(r);
        }
        while (i++ < last) {
            st->remove(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) st->insert(r);
        }
    } while (len > 0);
    writer.flush();
    if (writer.written >= limit) return length + 7;
    return static_cast<int>(writer.written) + 2;
}

int lh_uncompress_sized(const unsigned char* in, int length, unsigned char* out, int room) {
    if (in == nullptr || out == nullptr || length < 2)
        return xb::corrupt_block("lh_uncompress"), -1;
    State* st = state();
    if (st == nullptr) return -1;
    int size = in[0] | (in[1] << 8);
    if (size > room) return xb::corrupt_block("lh_uncompress"), -1;
    BitReader reader{in + 2, static_cast<size_t>(length - 2)};
    Huffman& huffman = st->huffman;
    huffman.start();
    std::memset(st->text, ' ', N - F);
    int r = N - F;
    int count = 0;
    while (count < size) {
        int c = huffman.son[R];
        while (c < T) c = huffman.son[c + reader.bit()];
        c -= T;
        huffman.update(c);
        if (reader.overrun) return xb::corrupt_block("lh_uncompress"), -1;
        if (c < 256) {
            out[count++] = static_cast<unsigned char>(c);
            st->text[r++] = static_cast<unsigned char>(c);
            r &= N - 1;
            continue;
        }
        int i = reader.byte();
        int position = kTables.d_code[i] << 6;
        for (int j = kTables.d_len[i] - 2; j > 0; --j) i = (i << 1) + reader.bit();
        position |= i & 0x3F;
        if (reader.overrun) return xb::corrupt_block("lh_uncompress"), -1;
        int from = (r - position - 1) & (N - 1);
        int copy = c - 255 + kThreshold;
        if (count + copy > size) return xb::corrupt_block("lh_uncompress"), -1;
        for (int k = 0; k < copy; ++k) {
            unsigned char byte = st->text[(from + k) & (N - 1)];
            out[count++] = byte;
            st->text[r++] = byte;
            r &= N - 1;
        }
    }
    return count;
}

int lh_uncompress(const unsigned char* in, int length, unsigned char* out) {
    return lh_uncompress_sized(in, length, out, kLargestBlock);
}
