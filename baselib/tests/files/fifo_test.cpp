// Record queue files: ring arithmetic, walks, the file form and reopening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

// Tests record queues kept as a ring of fixed-width slots in a file. A handle comes from
// fifo_create or fifo_create_from_file, fifo_add stores a record, and walks run from fifo_last by
// fifo_prev or from fifo_first by fifo_next until -1. One slot always stays free, so n slots hold
// at most n - 1 records. The file is a 200-byte text header, the slots and a five-byte end mark.
// Queue releases its handle through this deleter, whose 0 leaves the file in place.
struct QueueDeleter {
    void operator()(fifo_handle* queue) const { fifo_destroy(queue, 0); }
};
using Queue = std::unique_ptr<fifo_handle, QueueDeleter>;

// Pads with dots to exactly width bytes, or cuts a longer text: record(1, 5) is "rec1." and
// record(10, 4) would be "rec1".
std::string record(int n, int width) {
    std::string text = "rec" + std::to_string(n);
    text.resize(static_cast<size_t>(width), '.');
    return text;
}

// Adds both ends of the range. fifo_add is given no length, so each record must be exactly as wide
// as the queue's slots.
void add_records(fifo_handle* queue, int from, int to) {
    for (int n = from; n <= to; ++n) {
        ASSERT_EQ(fifo_add(queue, record(n, fifo_width(queue)).data()), 1);
    }
}

std::vector<std::string> walk_back(fifo_handle* queue) {
    std::vector<std::string> seen;
    std::string buffer(static_cast<size_t>(fifo_width(queue)), '\0');
    for (int slot = fifo_last(queue); slot != -1; slot = fifo_prev(queue, slot)) {
        EXPECT_EQ(fifo_elt(queue, slot, buffer.data()), 1);
        seen.push_back(buffer);
        // Ends the walk if the slot numbers should run in a circle; the rings walked here have at
        // most six slots.
        if (seen.size() > 100) break;
    }
    return seen;
}

std::vector<std::string> walk_on(fifo_handle* queue) {
    std::vector<std::string> seen;
    std::string buffer(static_cast<size_t>(fifo_width(queue)), '\0');
    for (int slot = fifo_first(queue); slot != -1; slot = fifo_next(queue, slot)) {
        EXPECT_EQ(fifo_elt(queue, slot, buffer.data()), 1);
        seen.push_back(buffer);
        if (seen.size() > 100) break;
    }
    return seen;
}

std::string header_of(const std::string& path) {
    std::string content = vxtest::read_file(path);
    return std::string(content.c_str());  // up to the NUL padding
}

TEST(FifoTest, NewFileHasHeaderSlotsAndEndMark) {
    vxtest::TempDir dir;
    std::string path = dir.file("perf.fifo");
    Queue queue(fifo_create(10, 30, path.c_str()));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(fifo_count(queue.get()), 0);
    EXPECT_EQ(fifo_max(queue.get()), 10);
    EXPECT_EQ(fifo_width(queue.get()), 30);
    EXPECT_STREQ(fifo_name(queue.get()), path.c_str());

    std::string content = vxtest::read_file(path);
    // 200 bytes of header, 10 slots of 30 bytes and 5 bytes of end mark make 505, so the mark
    // begins at 500.
    ASSERT_EQ(content.size(), 505u);
    EXPECT_EQ(header_of(path), "max:00000010#width:00000030#in:00000000#out:00000000##");
    EXPECT_EQ(content.substr(500), "\n\rEOF");
}

TEST(FifoTest, FullRingDropsOldestAndWalksBothWays) {
    vxtest::TempDir dir;
    std::string path = dir.file("q");
    Queue queue(fifo_create(4, 8, path.c_str()));
    ASSERT_NE(queue, nullptr);
    // Four slots hold three records. Records 1 to 5 go to slots 0, 1, 2, 3 and 0 again, which
    // leaves in at 1 and out at 2, so records 3, 4 and 5 remain in slots 2, 3 and 0.
    add_records(queue.get(), 1, 5);

    EXPECT_EQ(fifo_count(queue.get()), 3);
    EXPECT_EQ(fifo_first(queue.get()), 2);
    EXPECT_EQ(fifo_last(queue.get()), 0);
    // Going back from slot 0 wraps to the top slot, since the oldest record lies further on in
    // slot 2.
    EXPECT_EQ(fifo_prev(queue.get(), 0), 3);
    EXPECT_EQ(header_of(path), "max:00000004#width:00000008#in:00000001#out:00000002##");

    std::vector<std::string> newest_first{record(5, 8), record(4, 8), record(3, 8)};
    EXPECT_EQ(walk_back(queue.get()), newest_first);
    std::vector<std::string> oldest_first{record(3, 8), record(4, 8), record(5, 8)};
    EXPECT_EQ(walk_on(queue.get()), oldest_first);
}

TEST(FifoTest, LastWrapsToTopSlotWhenInIsZero) {
    vxtest::TempDir dir;
    Queue queue(fifo_create(3, 4, dir.file("q").c_str()));
    ASSERT_NE(queue, nullptr);
    // Three adds in three slots bring in back to 0 and move out to 1. The newest record is then in
    // slot 2, and slot 1 holds the oldest, where the way back ends.
    add_records(queue.get(), 1, 3);
    EXPECT_EQ(fifo_last(queue.get()), 2);
    EXPECT_EQ(fifo_prev(queue.get(), 2), 1);
    EXPECT_EQ(fifo_prev(queue.get(), 1), -1);
    EXPECT_EQ(walk_back(queue.get()).size(), 2u);
}

TEST(FifoTest, EmptyQueueWalksNothing) {
    vxtest::TempDir dir;
    Queue queue(fifo_create(5, 4, dir.file("q").c_str()));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(fifo_first(queue.get()), -1);
    EXPECT_EQ(fifo_last(queue.get()), -1);
    EXPECT_TRUE(walk_on(queue.get()).empty());
    EXPECT_TRUE(walk_back(queue.get()).empty());
}

TEST(FifoTest, ReopenedFileContinuesWhereWriterStopped) {
    vxtest::TempDir dir;
    std::string path = dir.file("q");
    Queue writer(fifo_create(6, 5, path.c_str()));
    ASSERT_NE(writer, nullptr);
    // Seven adds in six slots leave records 3 to 7, with in at 1 and out at 2; the reader takes
    // these positions from the header.
    add_records(writer.get(), 1, 7);

    Queue reader(fifo_create_from_file(path.c_str()));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(fifo_max(reader.get()), 6);
    EXPECT_EQ(fifo_width(reader.get()), 5);
    EXPECT_EQ(fifo_count(reader.get()), 5);
    EXPECT_EQ(walk_on(reader.get()), walk_on(writer.get()));

    // The reader's copy of the positions does not follow later adds.
    add_records(writer.get(), 8, 8);
    // The writer put record 8 into slot 1, but the reader's in is still 1, so its newest record is
    // number 7 in slot 0.
    EXPECT_EQ(walk_back(reader.get()).front(), record(7, 5));
    // The reader adds at its own position, slot 1, where record 8 lay, and writes its own header.
    // A handle opened afterwards therefore sees record 9 as the newest.
    add_records(reader.get(), 9, 9);
    Queue again(fifo_create_from_file(path.c_str()));
    EXPECT_EQ(walk_back(again.get()).front(), record(9, 5));
}

TEST(FifoTest, RefusesBadFilesAndArguments) {
    vxtest::TempDir dir;
    EXPECT_EQ(fifo_create_from_file(dir.file("missing").c_str()), nullptr);
    EXPECT_EQ(fifo_create(0, 4, dir.file("zero").c_str()), nullptr);
    EXPECT_EQ(fifo_create(4, -1, dir.file("neg").c_str()), nullptr);
    EXPECT_EQ(fifo_create(4, 4, dir.file("no/such/dir").c_str()), nullptr);

    struct Case {
        const char* what;
        std::string content;
    };
    std::string good = "max:00000004#width:00000004#in:00000001#out:00000000##";
    const Case cases[] = {
        {"short header", good},
        {"not a header", std::string(200, 'x')},
        {"in outside ring", "max:00000004#width:00000004#in:00000004#out:00000000##"},
        {"out negative", "max:00000004#width:00000004#in:00000001#out:-0000001##"},
        // A walk of such a ring would try forty million slots of a file that
        // holds none of them.
        {"more slots than the file holds",
         "max:40000088#width:00000030#in:00000003#out:00000008##"},
    };
    for (const Case& c : cases) {
        std::string content = c.content;
        // The short header row stays at 54 bytes, so with 16 record bytes and the end mark the
        // file has 75 bytes instead of 221. The other rows get the full length and must fail by
        // their values: with four slots, in and out have to lie between 0 and 3.
        if (std::string(c.what) != "short header") content.resize(200, '\0');
        content += std::string(16, 'r') + "\n\rEOF";  // where four slots of four bytes end
        vxtest::write_file(dir.file("bad"), content);
        EXPECT_EQ(fifo_create_from_file(dir.file("bad").c_str()), nullptr) << c.what;
    }
    // The header of the first row, now padded, is accepted, so it was the length alone that failed
    // there. In at 1 and out at 0 make one record.
    std::string padded = good;
    padded.resize(200, '\0');
    vxtest::write_file(dir.file("ok"), padded + std::string(16, 'r') + "\n\rEOF");
    Queue ok(fifo_create_from_file(dir.file("ok").c_str()));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(fifo_count(ok.get()), 1);

    // Null handles and slots outside the ring.
    char buffer[4];
    EXPECT_EQ(fifo_count(nullptr), -1);
    EXPECT_EQ(fifo_first(nullptr), -1);
    EXPECT_EQ(fifo_last(nullptr), -1);
    EXPECT_EQ(fifo_max(nullptr), -1);
    EXPECT_EQ(fifo_name(nullptr), nullptr);
    EXPECT_EQ(fifo_add(nullptr, buffer), 0);
    EXPECT_EQ(fifo_destroy(nullptr, 1), 0);
    EXPECT_EQ(fifo_elt(ok.get(), -1, buffer), 0);
    EXPECT_EQ(fifo_elt(ok.get(), 4, buffer), 0);
    EXPECT_EQ(fifo_next(ok.get(), -1), -1);
}

TEST(FifoTest, DestroyDeletesOnRequest) {
    vxtest::TempDir dir;
    std::string kept = dir.file("kept");
    std::string gone = dir.file("gone");
    // The handle goes straight into fifo_destroy and not into a Queue, whose deleter would destroy
    // it a second time.
    EXPECT_EQ(fifo_destroy(fifo_create(2, 2, kept.c_str()), 0), 1);
    EXPECT_EQ(fifo_destroy(fifo_create(2, 2, gone.c_str()), 1), 1);
    EXPECT_EQ(access(kept.c_str(), F_OK), 0);
    EXPECT_NE(access(gone.c_str(), F_OK), 0);
}

TEST(FifoTest, ExistingFileIsReusedNotTruncated) {
    vxtest::TempDir dir;
    std::string path = dir.file("q");
    {
        // The block ends the first handle before the path is used again, and the deleter keeps the
        // file.
        Queue queue(fifo_create(3, 4, path.c_str()));
        add_records(queue.get(), 1, 2);
    }
    Queue fresh(fifo_create(3, 4, path.c_str()));
    ASSERT_NE(fresh, nullptr);
    // The second fifo_create writes a new header with both positions at 0, so the two earlier
    // records no longer count.
    EXPECT_EQ(fifo_count(fresh.get()), 0);
    // The old slot bytes are still there; the new header simply ignores them.
    EXPECT_EQ(vxtest::read_file(path).substr(200, 4), record(1, 4));
}

}  // namespace
