// The file packer: block layout, round trips, progress in the pack cf
// file, restored times, and unpacking that stays inside its target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

// Reads four bytes, most significant first. The casts to unsigned char matter: a plain char of
// 0x80 or more may be negative and would spread its sign over the upper bits. The caller must make
// sure that at + 3 lies inside the string, as operator[] does not check.
uint32_t be32(const std::string& bytes, size_t at) {
    return (uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
}

// One block of a pack: a 16-byte header of four big-endian words (payload length, index, method,
// continuation) and then the payload. index is the number of the last file in the block, method is
// 0 for stored and 4 for compressed data, and continuation counts the leading payload bytes that
// belong to a file begun in an earlier block.
struct Block {
    uint32_t index;
    uint32_t method;
    uint32_t continuation;
    std::string payload;
};

std::vector<Block> blocks_of(const std::string& pack) {
    std::vector<Block> blocks;
    // Stops when fewer than 16 bytes are left, so a partial header at the end yields no block.
    // substr shortens a payload that runs past the end instead of failing, so tests that care
    // about the length compare payload.size() themselves.
    for (size_t at = 0; at + 16 <= pack.size();) {
        uint32_t length = be32(pack, at);
        blocks.push_back({be32(pack, at + 4), be32(pack, at + 8), be32(pack, at + 12),
                          pack.substr(at + 16, length)});
        at += 16 + length;
    }
    return blocks;
}

// The same size and seed give the same text on each run, since the output of mt19937 is fixed by
// the standard. With 26 letters in 8-bit characters the text still leaves room for compression.
std::string random_text(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>('a' + engine() % 26);
    return text;
}

// A pack cf file written through the pack key table.
class PackCf {
  public:
    // The table has to be attached before the setters run, because they address fields by the
    // constants of that table.
    explicit PackCf(std::string path) : path_(std::move(path)) {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number());
    }
    ~PackCf() { conf_free_handle(&handle_); }
    // The destructor frees the handle, so a copy would free the same one twice.
    PackCf(const PackCf&) = delete;
    PackCf& operator=(const PackCf&) = delete;

    // The setters return the object so that calls can be chained. They change the handle in
    // memory; the packer sees the values after write().
    PackCf& set(int constant, int32_t value) {
        EXPECT_EQ(conf_set_int_field_by_const(handle_, constant, value), 1) << constant;
        return *this;
    }
    // Has its own name because a bool overload of set() would take string literals: the conversion
    // from pointer to bool ranks ahead of the one to std::string.
    PackCf& flag(int constant, bool value) {
        EXPECT_EQ(conf_set_bool_field_by_const(handle_, constant, value ? 1 : 0), 1) << constant;
        return *this;
    }
    PackCf& set(int constant, const std::string& value) {
        EXPECT_EQ(conf_set_string_field_by_const(handle_, constant, value.c_str()), 1) << constant;
        return *this;
    }
    // The two lists run in parallel: the file numbered indexes[i] is restored as names[i]. The
    // name list ends with a null pointer, while the integer list is passed with its count. The
    // char pointers borrow from names and are valid just for this call.
    PackCf& unpack(const std::vector<int32_t>& indexes, const std::vector<std::string>& names) {
        std::vector<char*> list;
        for (const std::string& name : names) list.push_back(const_cast<char*>(name.c_str()));
        list.push_back(nullptr);
        EXPECT_EQ(conf_set_ml_int_field_by_const(handle_, PACK_FILE_INDEXES, indexes.data(),
                                                 static_cast<int32_t>(indexes.size()), nullptr),
                  1);
        EXPECT_EQ(
            conf_set_ml_string_field_by_const(handle_, PACK_FILES_NAMES, list.data(), nullptr), 1);
        return *this;
    }
    // Returns the path, so that the call can stand directly as the argument of pack_list or
    // unpack_list.
    const std::string& write() {
        EXPECT_EQ(conf_write(handle_, path_.c_str()), 1) << err_get_error_msg();
        return path_;
    }
    // The progress fields as the file now holds them.
    std::string message() { return reread() ? text(PACK_PROCESS_MESSAGE) : "<unreadable>"; }
    // Gives -1 when the file cannot be read, a value no progress count in these tests expects.
    int32_t number(int constant) {
        int32_t value = -1;
        if (reread()) conf_get_int_field_by_const(handle_, constant, &value);
        return value;
    }

  private:
    // Empties the handle, attaches the table again and loads the file, so the tests see what the
    // packer wrote and not what they set before. Values set but not yet written are lost here.
    bool reread() {
        conf_clean_handle(handle_);
        conf_set_table(handle_, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number());
        return conf_read_file_to_handle(handle_, path_.c_str()) == 1;
    }
    std::string text(int constant) {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value != nullptr ? value : "";
    }
    std::string path_;
    conf_handle* handle_ = nullptr;
};

class PackerTest : public ::testing::Test {
  protected:
    // A fixed umask makes the mode of restored files predictable: 0666 becomes 0644 whatever the
    // environment of the test run. The target directory must exist before links are planted in it.
    void SetUp() override {
        err_clear_error_stack();
        umask(022);
        mkdir(target().c_str(), 0755);
    }

    // Source files named f1, f2, ... with the given contents, and the list.
    std::string sources(const std::vector<std::string>& contents) {
        // File names count from 1, like the default numbering in the pack, so f2 is the file to
        // ask for with index 2. The list holds one full path per line.
        std::string list;
        for (size_t i = 0; i < contents.size(); ++i) {
            std::string name = dir_.file("f" + std::to_string(i + 1));
            vxtest::write_file(name, contents[i]);
            list += name + "\n";
        }
        vxtest::write_file(dir_.file("list"), list);
        return dir_.file("list");
    }

    // Builds a fresh PackCf and writes the source files anew, which also renews their modification
    // times. The returned reference is good until the next call, which replaces cf_. A test can
    // override a field, such as the file count, by setting it again before write().
    PackCf& pack_cf(const std::vector<std::string>& contents, bool compress = false) {
        cf_ = std::make_unique<PackCf>(dir_.file("pack.cf"));
        cf_->set(PACK_LIST_NAME, sources(contents))
            .set(PACK_OUTPUT_FILE, pack())
            .set(PACK_NUMBER_OF_FILES, static_cast<int32_t>(contents.size()))
            .flag(PACK_COMPRESS_DATA, compress);
        return *cf_;
    }

    // Uses a cf file of its own, so the packing progress in pack.cf stays untouched. Returns what
    // unpack_list returns: 1 on success, 0 on failure.
    int unpack(const std::vector<int32_t>& indexes, const std::vector<std::string>& names) {
        PackCf cf(dir_.file("unpack.cf"));
        cf.set(PACK_TARGET_PATH, target()).unpack(indexes, names);
        return unpack_list(cf.write().c_str(), pack().c_str());
    }

    std::string pack() const { return dir_.file("out.pack"); }
    std::string target() const { return dir_.file("target"); }
    std::string restored(const std::string& name) const {
        return vxtest::read_file(target() + "/" + name);
    }
    // access follows symbolic links, so a link whose target is missing counts as not existing.
    bool exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    vxtest::TempDir dir_;
    std::unique_ptr<PackCf> cf_;
};

TEST_F(PackerTest, SmallFilesShareOneBlock) {
    std::vector<std::string> contents = {std::string(10, 'a'), std::string(20, 'b'),
                                         std::string(30, 'c')};
    ASSERT_EQ(pack_list(pack_cf(contents).write().c_str()), 1) << err_get_error_msg();

    std::vector<Block> blocks = blocks_of(vxtest::read_file(pack()));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].index, 3u);
    EXPECT_EQ(blocks[0].method, 0u);
    EXPECT_EQ(blocks[0].continuation, 0u);
    const std::string& content = blocks[0].payload;
    // Three file headers of 84 bytes and 10 + 20 + 30 bytes of data: 252 + 60 = 312.
    ASSERT_EQ(content.size(), 312u);
    size_t at = 0;
    // Walks the file headers: length 84 at offset 0, file number at 4, the time in two words at 8
    // and 12, a zero word at 16, and from 20 the size as decimal text ending in a null byte. The
    // data follows the header directly, so the next header starts 84 + size bytes further on.
    for (uint32_t index = 1; index <= 3; ++index) {
        EXPECT_EQ(be32(content, at), 84u);
        EXPECT_EQ(be32(content, at + 4), index);
        EXPECT_NE(be32(content, at + 8) | be32(content, at + 12), 0u);  // NT time
        EXPECT_EQ(be32(content, at + 16), 0u);
        EXPECT_STREQ(content.c_str() + at + 20, std::to_string(index * 10).c_str());
        EXPECT_EQ(content.substr(at + 84, index * 10), contents[index - 1]);
        at += 84 + index * 10;
    }
    EXPECT_EQ(cf_->message(), "Finished Packing");
    EXPECT_EQ(cf_->number(PACK_FILES_TOTAL), 3);
    EXPECT_EQ(cf_->number(PACK_FILES_INDEX), 3);
}

TEST_F(PackerTest, LargeFileContinuesInTheNextBlock) {
    std::string big = random_text(100000, 7);
    ASSERT_EQ(pack_list(pack_cf({big}).write().c_str()), 1) << err_get_error_msg();
    std::vector<Block> blocks = blocks_of(vxtest::read_file(pack()));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].continuation, 0u);
    // The default block holds 64000 bytes. The file header takes 84, leaving 63916 for data; the
    // other 100000 - 63916 = 36084 bytes open the second block, without a second file header.
    EXPECT_EQ(blocks[0].payload.size(), 64000u);
    EXPECT_EQ(blocks[0].payload.substr(84), big.substr(0, 63916));
    EXPECT_EQ(blocks[1].continuation, 36084u);
    EXPECT_EQ(blocks[1].payload, big.substr(63916));

    ASSERT_EQ(unpack({1}, {"big"}), 1) << err_get_error_msg();
    EXPECT_EQ(restored("big"), big);
}

TEST_F(PackerTest, CompressedRoundTripOverManyBlocks) {
    std::vector<std::string> contents;
    // Sizes run from 0 to 99011 bytes in steps of 9001, so with a block size of 20000 some files
    // fit into a block and others span several. The first file is already empty; a second empty
    // one follows between large files.
    for (unsigned i = 0; i < 12; ++i) contents.push_back(random_text(i * 9000 + i, i));
    contents.push_back("");
    std::string repeated;
    for (int i = 0; i < 5000; ++i) repeated += "the same line again\n";
    contents.push_back(repeated);
    pack_cf(contents, true).set(PACK_BUFFER_SIZE, 20000);
    ASSERT_EQ(pack_list(cf_->write().c_str()), 1) << err_get_error_msg();

    std::vector<Block> blocks = blocks_of(vxtest::read_file(pack()));
    ASSERT_GT(blocks.size(), 5u);
    bool any_compressed = false;
    // One compressed block is enough here; the test does not demand that the packer compress them
    // all.
    for (const Block& block : blocks) any_compressed |= block.method == 4;
    EXPECT_TRUE(any_compressed);

    std::vector<int32_t> all;
    std::vector<std::string> names;
    for (size_t i = 0; i < contents.size(); ++i) {
        all.push_back(static_cast<int32_t>(i + 1));
        // The directory "all" does not exist yet, so the unpacker has to create it inside the
        // target.
        names.push_back("all/r" + std::to_string(i + 1));
    }
    PackCf cf(dir_.file("unpack.cf"));
    cf.set(PACK_TARGET_PATH, target()).set(PACK_BUFFER_SIZE, 20000).unpack(all, names);
    ASSERT_EQ(unpack_list(cf.write().c_str(), pack().c_str()), 1) << err_get_error_msg();
    for (size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(restored(names[i]), contents[i]) << names[i];
    }
    EXPECT_EQ(cf.message(), "Finished Unpacking");
    EXPECT_EQ(cf.number(PACK_FILES_TOTAL), static_cast<int32_t>(contents.size()));
    EXPECT_EQ(cf.number(PACK_FILES_INDEX), static_cast<int32_t>(contents.size()));
}

TEST_F(PackerTest, UnpacksOnlyTheListedFiles) {
    std::vector<std::string> contents = {random_text(70000, 1), random_text(300, 2),
                                         random_text(90000, 3)};
    ASSERT_EQ(pack_list(pack_cf(contents, true).write().c_str()), 1);
    // The wanted file lies between two large ones, so the unpacker must step over the data of the
    // first and stop caring about the third.
    ASSERT_EQ(unpack({2}, {"sub/a.txt"}), 1) << err_get_error_msg();
    EXPECT_EQ(restored("sub/a.txt"), contents[1]);
    EXPECT_FALSE(exists(target() + "/f1"));

    ASSERT_EQ(unpack({3}, {"third"}), 1) << err_get_error_msg();
    EXPECT_EQ(restored("third"), contents[2]);
    struct stat facts {};
    ASSERT_EQ(stat((target() + "/third").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);  // 0666 less the umask
}

// Every name a run may carry packs and unpacks as itself: a backslash is no
// separator, blanks at either end stay, and the byte 0xFF (which the
// progress message names while packing) reaches the file.
TEST_F(PackerTest, OddNamesPackAndUnpackAsThemselves) {
    const std::vector<std::string> names = {
        "a\\b", "c:\\x", " ", "   ", " . ", "new \\ name/inner ", "odd\xFF", "wild*?[]{}\\\"'"};
    std::string list;
    std::vector<std::string> contents;
    mkdir(dir_.file("src").c_str(), 0755);
    for (size_t i = 0; i < names.size(); ++i) {
        // The number in front keeps the source names distinct, and up to four bytes of the odd
        // name go into the path. Some lines of the list therefore end in a blank, as with "2 ",
        // and are found only if the list is read without trimming.
        std::string source = dir_.file("src/" + std::to_string(i) + names[i].substr(0, 4));
        if (names[i].find('/') != std::string::npos) source = dir_.file("src/x\xFF ");
        contents.push_back(random_text(100 + i, static_cast<unsigned>(i)));
        vxtest::write_file(source, contents.back());
        list += source + "\n";
    }
    vxtest::write_file(dir_.file("list"), list);
    PackCf cf(dir_.file("pack.cf"));
    cf.set(PACK_LIST_NAME, dir_.file("list"))
        .set(PACK_OUTPUT_FILE, pack())
        .set(PACK_NUMBER_OF_FILES, static_cast<int32_t>(names.size()));
    ASSERT_EQ(pack_list(cf.write().c_str()), 1) << err_get_error_msg();
    std::vector<int32_t> indexes;
    for (size_t i = 0; i < names.size(); ++i) indexes.push_back(static_cast<int32_t>(i + 1));
    ASSERT_EQ(unpack(indexes, names), 1) << err_get_error_msg();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(restored(names[i]), contents[i]) << "<" << names[i] << ">";
    // These paths would appear if a backslash had been turned into a directory separator.
    EXPECT_FALSE(exists(target() + "/a/b"));
    EXPECT_FALSE(exists(target() + "/new / name"));
}

TEST_F(PackerTest, FirstFileIndexNumbersFromTheNextValue) {
    // Numbering starts after the given value, so the two files become 11 and 12, and the block
    // carries the last number, 12.
    pack_cf({"x", "yy"}).set(PACK_FIRST_FILE_INDEX, 10);
    ASSERT_EQ(pack_list(cf_->write().c_str()), 1);
    std::vector<Block> blocks = blocks_of(vxtest::read_file(pack()));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].index, 12u);
    EXPECT_EQ(be32(blocks[0].payload, 4), 11u);
    // The second header follows the first header and its single byte of data, at 84 + 1; the file
    // number sits 4 bytes into it.
    EXPECT_EQ(be32(blocks[0].payload, 84 + 1 + 4), 12u);
    // Progress counts files and not their numbers, so both fields are 2 although the last file is
    // number 12.
    EXPECT_EQ(cf_->number(PACK_FILES_TOTAL), 2);
    EXPECT_EQ(cf_->number(PACK_FILES_INDEX), 2);
    ASSERT_EQ(unpack({12}, {"second"}), 1);
    EXPECT_EQ(restored("second"), "yy");
}

// A list shorter than "Number Of Files" still has every listed file packed.
TEST_F(PackerTest, ShortListLosesNothing) {
    // Replaces the count of 2 that pack_cf has set.
    pack_cf({"one", "two"}).set(PACK_NUMBER_OF_FILES, 5);
    ASSERT_EQ(pack_list(cf_->write().c_str()), 1);
    ASSERT_EQ(unpack({1, 2}, {"one", "two"}), 1) << err_get_error_msg();
    EXPECT_EQ(restored("one"), "one");
    EXPECT_EQ(restored("two"), "two");
}

TEST_F(PackerTest, EmptyFilesAndTimesAreRestored) {
    for (bool cross_platform : {false, true}) {
        SCOPED_TRACE(cross_platform ? "cross platform" : "NT times");
        pack_cf({"", "data"}).flag(PACK_CROSS_PLATFORM, cross_platform);
        // UTIME_OMIT leaves the access time alone; the second entry sets the modification time. NT
        // times count steps of 100 ns, so 123456700 ns comes back exactly. The cross-platform pass
        // uses whole seconds.
        timespec times[2] = {{0, UTIME_OMIT}, {981173106, cross_platform ? 0 : 123456700}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("f1").c_str(), times, 0), 0);
        // An hour between the files shows that each gets its own time back and not that of its
        // neighbour.
        times[1].tv_sec += 3600;
        ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("f2").c_str(), times, 0), 0);
        ASSERT_EQ(pack_list(cf_->write().c_str()), 1);

        PackCf cf(dir_.file("unpack.cf"));
        // The unpacking cf carries the same flag as the packing one. In the second pass the target
        // files already exist, so this also covers unpacking over them.
        cf.set(PACK_TARGET_PATH, target())
            .flag(PACK_CROSS_PLATFORM, cross_platform)
            .unpack({1, 2}, {"empty", "data"});
        ASSERT_EQ(unpack_list(cf.write().c_str(), pack().c_str()), 1) << err_get_error_msg();
        EXPECT_EQ(restored("empty"), "");
        struct stat facts {};
        ASSERT_EQ(stat((target() + "/empty").c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mtim.tv_sec, 981173106);
        EXPECT_EQ(facts.st_mtim.tv_nsec, cross_platform ? 0 : 123456700);
        ASSERT_EQ(stat((target() + "/data").c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mtim.tv_sec, 981173106 + 3600);
    }
}

TEST_F(PackerTest, EncryptDataChangesNothing) {
    std::vector<std::string> contents = {random_text(5000, 4), random_text(80000, 5)};
    ASSERT_EQ(pack_list(pack_cf(contents, true).write().c_str()), 1);
    std::string plain = vxtest::read_file(pack());
    // Reuses cf_ instead of calling pack_cf again, which would rewrite the sources; their new
    // modification times would change the file headers and so the bytes compared below.
    ASSERT_EQ(pack_list(cf_->flag(PACK_ENCRYPT_DATA, true).write().c_str()), 1);
    // Same files, same times: the "encrypted" pack is the same bytes.
    EXPECT_EQ(vxtest::read_file(pack()), plain);
}

TEST_F(PackerTest, PackFailuresLeaveNoPartialOutput) {
    vxtest::write_file(pack(), "an earlier pack");
    pack_cf({"a", "b"});
    // The first file exists and the second does not, so the failure comes with a valid file
    // already listed. The earlier pack must survive it unchanged.
    vxtest::write_file(dir_.file("list"), dir_.file("f1") + "\n" + dir_.file("missing") + "\n");
    EXPECT_EQ(pack_list(cf_->write().c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOFILEFND);
    EXPECT_EQ(vxtest::read_file(pack()), "an earlier pack");

    // A file of 2 GB cannot be described by the format.
    std::string huge = dir_.file("huge");
    vxtest::write_file(huge, "");
    // truncate extends the file without writing data. 1 << 31 is 2147483648, one more than a
    // signed 32-bit size can hold.
    ASSERT_EQ(truncate(huge.c_str(), int64_t{1} << 31), 0);
    vxtest::write_file(dir_.file("list"), huge + "\n");
    err_clear_error_stack();
    EXPECT_EQ(pack_list(cf_->write().c_str()), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("too large"), std::string::npos);

    cf_->set(PACK_LIST_NAME, dir_.file("no-list"));
    err_clear_error_stack();
    EXPECT_EQ(pack_list(cf_->write().c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOFILEFND);

    // 84 bytes is exactly the length of a file header, which would leave no room for data in a
    // block, so the size is refused as a bad parameter.
    cf_->set(PACK_LIST_NAME, dir_.file("list")).set(PACK_BUFFER_SIZE, 84);
    err_clear_error_stack();
    EXPECT_EQ(pack_list(cf_->write().c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_EQ(pack_list(dir_.file("no.cf").c_str()), 0);
}

TEST_F(PackerTest, UnpackingStaysInsideTheTarget) {
    ASSERT_EQ(pack_list(pack_cf({"payload"}).write().c_str()), 1);
    std::string outside = dir_.file("outside");
    mkdir(outside.c_str(), 0755);
    // Two ways out through links: "link" leads to a directory outside, and "trap" is a dangling
    // link, where opening the name for writing would create the file "victim" outside.
    ASSERT_EQ(symlink(outside.c_str(), (target() + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/victim").c_str(), (target() + "/trap").c_str()), 0);

    for (const char* name :
         {"../escaped", "sub/../../escaped", "/tmp/absolute", "link/x", "trap"}) {
        err_clear_error_stack();
        EXPECT_EQ(unpack({1}, {name}), 0) << name;
        // Refusing is not enough: the caller must also find an error on the stack, which was
        // cleared just before.
        EXPECT_NE(err_get_stack_depth(), 0) << name;
    }
    // The target lies directly in the test directory, so both names with ".." would have landed
    // here.
    EXPECT_FALSE(exists(dir_.file("escaped")));
    EXPECT_FALSE(exists(outside + "/x"));
    EXPECT_FALSE(exists(outside + "/victim"));
    EXPECT_FALSE(exists("/tmp/absolute"));

    // A backslash is a byte of the name, not a separator: such a name stays
    // in the target, whatever it looks like.
    for (const char* name : {"win\\dir\\file", "..\\escaped"}) {
        ASSERT_EQ(unpack({1}, {name}), 1) << err_get_error_msg();
        EXPECT_EQ(restored(name), "payload");
    }
    EXPECT_FALSE(exists(target() + "/win"));
}

TEST_F(PackerTest, DamagedPacksAreRefused) {
    std::vector<std::string> contents = {random_text(3000, 8), random_text(3000, 9)};
    // With blocks of 2000 bytes the first one holds the 84-byte header and 1916 bytes of the first
    // file; its other 1084 bytes go into the second block.
    ASSERT_EQ(pack_list(pack_cf(contents).set(PACK_BUFFER_SIZE, 2000).write().c_str()), 1);
    const std::string good = vxtest::read_file(pack());

    // text is a part of the error message that the damage must produce, so a case cannot pass by
    // failing for some other reason.
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
    };
    std::string bad_header = good;
    // The block header takes the first 16 bytes, so the length of the file header fills bytes 16
    // to 19, with its lowest byte last: 84 becomes 85.
    bad_header[16 + 3] = 85;  // the first file header's length
    std::string huge_block = good;
    // Sets the highest byte of the block length, which makes it more than two billion bytes, far
    // beyond the buffer.
    huge_block[0] = 0x7f;
    // The cut inside a block header keeps the first block (16 + 2000 bytes) and 8 of the 16 header
    // bytes of the second.
    const Case cases[] = {
        {"cut inside a block", good.substr(0, good.size() - 10), "Read buffer is smaller"},
        {"cut inside a block header", good.substr(0, 2000 + 16 + 8), "Read buffer is smaller"},
        {"file header", bad_header, "damaged"},
        {"block larger than the buffer", huge_block, "damaged"},
    };
    for (const Case& c : cases) {
        vxtest::write_file(pack(), c.bytes);
        err_clear_error_stack();
        EXPECT_EQ(unpack({1, 2}, {"one", "two"}), 0) << c.what;
        EXPECT_NE(std::string(err_get_error_msg()).find(c.text), std::string::npos)
            << c.what << ": " << err_get_error_msg();
    }
    // A pack that ends at a block boundary inside a file's data is cut too.
    std::vector<Block> blocks = blocks_of(good);
    // Keeps exactly the first block, so no read comes up short. The failure must come from
    // noticing that just 1916 of the 3000 bytes of the first file have arrived.
    vxtest::write_file(pack(), good.substr(0, 16 + blocks[0].payload.size()));
    EXPECT_EQ(unpack({1}, {"one"}), 0);
}

}  // namespace
