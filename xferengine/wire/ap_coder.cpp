// The adaptive block coder over zlib's raw deflate.
//
// The receiver keeps one inflater across the blocks of a run, so all a
// block must be is the continuation of one raw deflate stream that ends
// on a sync flush. The sender codes each block afresh with the last 32 KB
// of what it coded before as the preset dictionary: the same window the
// receiver's inflater holds. A large block is cut into pieces coded side
// by side on worker threads, each with the 32 KB before it as its
// dictionary and each ending on a sync flush (byte-aligned), so that the
// pieces put together in order are one valid continuation of the stream.
#include "wire/ap_coder.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWindow = 32768;        // what an inflater can refer back to
constexpr int kPieceMin = 16384;      // blocks under two of these are coded whole
constexpr int kMostPieces = 4;        // pieces of one block coded side by side
constexpr int kLargestBlock = 65536;  // the largest block the coder is asked for

struct Deflater {
    z_stream z{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
};

// Codes `length` bytes at `input` with the `dictionary` bytes before them
// as the window, ending on a sync flush, into `output` (room for `room`
// bytes). The bytes written, or -1 when they would not fit.
int code_piece(Deflater& d, const unsigned char* dictionary, int dictionary_length,
               const unsigned char* input, int length, unsigned char* output, int room) {
    if (!d.ready) {
        if (deflateInit2(&d.z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return -1;
        d.ready = true;
    } else if (deflateReset(&d.z) != Z_OK) {
        return -1;
    }
    if (dictionary_length > 0 &&
        deflateSetDictionary(&d.z, dictionary, static_cast<uInt>(dictionary_length)) != Z_OK)
        return -1;
    d.z.next_in = const_cast<unsigned char*>(input);
    d.z.avail_in = static_cast<uInt>(length);
    d.z.next_out = output;
    d.z.avail_out = static_cast<uInt>(room);
    int rc = deflate(&d.z, Z_SYNC_FLUSH);
    // Consumed and flushed whole, with room to spare (a full buffer may
    // hold only part of the flush).
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || d.z.avail_in != 0 || d.z.avail_out == 0) return -1;
    return room - static_cast<int>(d.z.avail_out);
}

// One piece of a block handed to a worker, and the block's count of
// pieces still being coded.
struct Batch {
    int pending = 0;
};

struct Piece {
    const unsigned char* dictionary = nullptr;
    int dictionary_length = 0;
    const unsigned char* input = nullptr;
    int length = 0;
    unsigned char* output = nullptr;
    int room = 0;
    int written = -1;
    Batch* batch = nullptr;
};

// The workers shared by the process's coding threads. Made on first use
// and again in a child after fork (whose threads did not come along); never
// destroyed, so that no exiting thread waits for a worker.
class Workers {
public:
    explicit Workers(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                std::thread([this] { work(); }).detach();
                ++started_;
            } catch (...) {
                break;
            }
        }
    }

    int started() const { return started_; }

    // Codes the pieces: the calling thread takes the first itself and then
    // any still waiting, so a busy pool never leaves it idle.
    void run(Piece* pieces, int count, Deflater& own) {
        Batch batch;
        batch.pending = count - 1;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int i = 1; i < count; ++i) {
                pieces[i].batch = &batch;
                queue_.push_back(&pieces[i]);
            }
            queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
            wake = sleeping_ > 0;
        }
        if (wake) ready_.notify_all();
        code(pieces[0], own);
        std::unique_lock<std::mutex> lock(mutex_);
        while (batch.pending > 0) {
            if (!queue_.empty()) {
                Piece* piece = take();
                lock.unlock();
                code(*piece, own);
                lock.lock();
                finish(piece);
                continue;
            }
            done_.wait(lock);
        }
    }

private:
    static void code(Piece& p, Deflater& d) {
        p.written = code_piece(d, p.dictionary, p.dictionary_length, p.input, p.length, p.output,
                               p.room);
    }

    // Under the lock.
    void finish(Piece* piece) {
        if (--piece->batch->pending == 0) done_.notify_all();
    }

    // Under the lock, with the queue not empty.
    Piece* take() {
        Piece* piece = queue_.front();
        queue_.pop_front();
        queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
        return piece;
    }

    // A worker that has just coded a piece looks for the next one for a
    // short while before it sleeps: the blocks of a file come one after
    // another, and waking a sleeping thread for every piece would cost
    // more than the piece.
    void work() {
        Deflater own;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                lock.unlock();
                auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
                while (queued_.load(std::memory_order_acquire) == 0 &&
                       std::chrono::steady_clock::now() < until) {
                }
                lock.lock();
                while (queue_.empty()) {
                    ++sleeping_;
                    ready_.wait(lock);
                    --sleeping_;
                }
            }
            Piece* piece = take();
            lock.unlock();
            code(*piece, own);
            lock.lock();
            finish(piece);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable done_;
    std::deque<Piece*> queue_;
    std::atomic<int> queued_{0};  // the queue's length, read without the lock
    int sleeping_ = 0;            // workers waiting on ready_
    int started_ = 0;
};

int piece_count() {
    static const int count =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, kMostPieces);
    return count;
}

Workers* workers() {
    static std::mutex guard;
    static Workers* pool = nullptr;
    static pid_t owner = 0;
    if (piece_count() < 2) return nullptr;
    std::lock_guard<std::mutex> lock(guard);
    if (pool == nullptr || owner != getpid()) {
        pool = new Workers(piece_count() - 1);  // an earlier process's pool is left as it is
        owner = getpid();
    }
    return pool->started() > 0 ? pool : nullptr;
}

struct Coder {
    Deflater deflater;
    z_stream inflater{};
    bool inflater_ready = false;
    bool deflater_fresh = true;  // the next block must start a new stream
    bool inflater_fresh = true;
    // The window followed by the block being coded: the last kWindow bytes
    // coded since the stream began, then the block.
    std::vector<unsigned char> span = std::vector<unsigned char>(kWindow + kLargestBlock);
    int window = 0;
    // Each piece's output, before they are put together.
    std::vector<unsigned char> scratch =
        std::vector<unsigned char>(kMostPieces * (kLargestBlock / 2 + 1024));

    ~Coder() {
        if (inflater_ready) inflateEnd(&inflater);
    }
};

thread_local std::unique_ptr<Coder> t_coder;

Coder* coder() {
    if (!t_coder) t_coder = std::make_unique<Coder>();
    return t_coder.get();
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

// Codes the block now at span + window into output (room for `room`
// bytes); the bytes written, or -1 when the block does not shrink.
int code_block(Coder* c, int length, unsigned char* output, int room) {
    const unsigned char* block = c->span.data() + c->window;
    int count = std::min(piece_count(), length / kPieceMin);
    Workers* pool = count > 1 ? workers() : nullptr;
    if (pool == nullptr) {
        return code_piece(c->deflater, c->span.data(), c->window, block, length, output, room);
    }
    Piece pieces[kMostPieces];
    int slot = static_cast<int>(c->scratch.size()) / count;
    for (int i = 0, at = 0; i < count; ++i) {
        int size = (length - at) / (count - i);
        int before = std::min(kWindow, c->window + at);
        Piece& p = pieces[i];
        p.dictionary = block + at - before;
        p.dictionary_length = before;
        p.input = block + at;
        p.length = size;
        p.output = c->scratch.data() + i * slot;
        p.room = std::min(slot, size + 1024);
        at += size;
    }
    pool->run(pieces, count, c->deflater);
    int total = 0;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].written < 0 || total + pieces[i].written >= room) return -1;
        std::memcpy(output + total, pieces[i].output, static_cast<size_t>(pieces[i].written));
        total += pieces[i].written;
    }
    return total;
}

}  // namespace

namespace zl {

int ap_compress(const unsigned char* input, int length, unsigned char* output, int* output_length,
                int* status, int restart) {
    *status = 0;
    Coder* c = coder();
    if (restart) c->deflater_fresh = true;
    if (input == nullptr || output == nullptr || length < 10 || length > kLargestBlock) {
        c->deflater_fresh = true;
        return 1;
    }
    if (c->deflater_fresh) c->window = 0;
    std::memcpy(c->span.data() + c->window, input, static_cast<size_t>(length));
    // The coded form must be shorter than the block, or it goes stored.
    int written = code_block(c, length, output, length);
    if (written < 0 || written >= length) {
        c->deflater_fresh = true;
        return 1;
    }
    // The window for the next block: the last kWindow bytes coded.
    int end = c->window + length;
    int keep = std::min(kWindow, end);
    std::memmove(c->span.data(), c->span.data() + end - keep, static_cast<size_t>(keep));
    c->window = keep;
    c->deflater_fresh = false;
    *output_length = written;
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
