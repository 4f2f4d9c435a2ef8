// The adaptive block coder over zlib's raw deflate.
#include "wire/ap_coder.h"

#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

struct Coder {
    z_stream deflater{};
    z_stream inflater{};
    bool deflater_ready = false;
    bool inflater_ready = false;
    bool deflater_fresh = true;  // the next block must start a new stream
    bool inflater_fresh = true;

    ~Coder() {
        if (deflater_ready) deflateEnd(&deflater);
        if (inflater_ready) inflateEnd(&inflater);
    }
};

thread_local std::unique_ptr<Coder> t_coder;

Coder* coder() {
    if (!t_coder) t_coder = std::make_unique<Coder>();
    return t_coder.get();
}

bool start_deflater(Coder* c) {
    if (!c->deflater_ready) {
        if (deflateInit2(&c->deflater, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            return false;
        c->deflater_ready = true;
    } else if (deflateReset(&c->deflater) != Z_OK) {
        return false;
    }
    c->deflater_fresh = false;
    return true;
}

bool start_inflater(Coder* c) {
    if (!c->inflater_ready) {
        if (inflateInit2(&c->inflater, -15) != Z_OK) return false;
        c->inflater_ready = true;
    } else if (inflateReset(&c->inflater) != Z_OK) {
        return false;
    }
    c->inflater_fresh = false;
    return true;
}

}  // namespace

namespace zl {

int ap_compress(const unsigned char* input, int length, unsigned char* output, int* output_length,
                int* status, int restart) {
    *status = 0;
    Coder* c = coder();
    if (restart) c->deflater_fresh = true;
    if (input == nullptr || output == nullptr || length < 10) {
        c->deflater_fresh = true;
        return 1;
    }
    if (c->deflater_fresh && !start_deflater(c)) return 1;
    z_stream& z = c->deflater;
    z.next_in = const_cast<unsigned char*>(input);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = output;
    z.avail_out = static_cast<uInt>(length);
    int rc = deflate(&z, Z_SYNC_FLUSH);
    // The block must be consumed and flushed whole, with room to spare, or
    // the stored form is no longer than the coded one.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0 || z.avail_out == 0) {
        c->deflater_fresh = true;
        return 1;
    }
    *output_length = length - static_cast<int>(z.avail_out);
    *status = 4;
    return 1;
}

int ap_decompress(const unsigned char* input, int length, unsigned char* output, int room,
                  int* produced, int restart) {
    *produced = 0;
    Coder* c = coder();
    if (restart) c->inflater_fresh = true;
    if (input == nullptr || output == nullptr || length <= 0 || room <= 0) {
        c->inflater_fresh = true;
        return 0;
    }
    if (c->inflater_fresh && !start_inflater(c)) return 0;
    z_stream& z = c->inflater;
    z.next_in = const_cast<unsigned char*>(input);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = output;
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_SYNC_FLUSH);
    bool damaged = (rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_in != 0;
    int count = room - static_cast<int>(z.avail_out);
    if (!damaged && z.avail_out == 0) {
        // A full output buffer: the block may hold more than there is room
        // for, which makes it a damaged block.
        unsigned char extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        rc = inflate(&z, Z_SYNC_FLUSH);
        damaged = z.avail_out == 0 || (rc != Z_OK && rc != Z_BUF_ERROR);
    }
    if (damaged) {
        c->inflater_fresh = true;
        return 0;
    }
    *produced = count;
    return 1;
}

void ap_free() {
    t_coder.reset();
}

}  // namespace zl
