// The security helper's lists come from the job engine (its work list) and
// from the source host (the exported file an import reads): any bytes must
// end in a log, never a crash. A record the filter accepts is accepted
// again unchanged, and what an export writes, an import reads.
//
// The roots and the output file are always the fuzzer's own scratch
// directory, so that nothing outside it is read or changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_harness.h"
#include "security_helper.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    std::string dir, source, target;
    Scratch() {
        dir = vxfuzz::scratch_dir("sechelper");
        source = dir + "/source";
        target = dir + "/target";
        for (const std::string& root : {source, target}) {
            fs::create_directories(root + "/d");
            std::ofstream(root + "/f") << "f";
            std::ofstream(root + "/d/g") << "g";
        }
    }
    // The target's items back to one state before each input.
    void reset() const {
        for (const char* name : {"/f", "/d", "/d/g"}) {
            std::string path = target + name;
            chmod(path.c_str(), std::string_view(name) == "/d" ? 0755 : 0644);
            lchown(path.c_str(), getuid(), getgid());
        }
    }
    std::string write(const char* name, const std::string& text) const {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
};

// The fuzzer's text without the lines that name roots or files, after the
// scratch directory's own.
std::string confined(std::string_view text, const std::string& settings) {
    std::string out = settings;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("source root=", 0) == 0 || line.rfind("target root=", 0) == 0 ||
            line.rfind("output file=", 0) == 0)
            continue;
        out += line + "\n";
    }
    return out;
}

void filter_twice(std::string_view bytes, uint8_t settings) {
    sechelper::Header header;
    header.transfer_uid = settings & 1;
    header.transfer_gid = settings & 2;
    header.mode_mask = settings & 4 ? 07777u : 0755u;
    header.attribute_names = {"a", "mime_type"};
    std::string once, twice;
    if (!sechelper::filter_record(std::string(bytes), header, 1000, 1000, &once)) return;
    if (!sechelper::filter_record(once, header, 1000, 1000, &twice) || twice != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size < 1) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ostringstream log;
    switch (data[0] % 3) {
        case 0:
            filter_twice(text, data[0] >> 2);
            break;
        case 1: {
            scratch.reset();
            std::string file =
                scratch.write("in.rpl", confined(text, "target root=" + scratch.target + "\n"));
            sechelper::import_security(file, log);
            break;
        }
        default: {
            scratch.reset();
            std::string output = scratch.dir + "/out.rpl";
            unlink(output.c_str());
            std::string list = scratch.write(
                "work.rpl", confined(text, "source root=" + scratch.source + "\ntarget root=" +
                                               scratch.target + "\noutput file=" + output + "\n"));
            sechelper::export_security(list, log);
            if (access(output.c_str(), F_OK) != 0) break;
            std::ostringstream imported;
            sechelper::import_security(output, imported);
            std::string answer = imported.str();
            if (answer.find(output + "> is corrupt") != std::string::npos ||
                answer.find(output + "> holds a bad record") != std::string::npos)
                std::abort();  // an export the import cannot read
            break;
        }
    }
    // Every run of the helper ends its log, whatever it read.
    std::string answer = log.str();
    if (data[0] % 3 != 0 && (answer.size() < 4 || answer.compare(answer.size() - 4, 4, "END\n")))
        std::abort();
    return 0;
}
