#include "shell/version_info.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/shell/stringu.h"
#include "shell/local_files.h"

namespace {

constexpr size_t kModulePathMax = 259;

bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, static_cast<char*>(out) + done, size - done,
                            static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool ReadElfSection(const char* path, const char* name, std::unique_ptr<unsigned char[]>* bytes,
                    size_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    Elf64_Ehdr header{};
    if (ReadAt(fd, 0, &header, sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr) &&
        header.e_shstrndx < header.e_shnum) {
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        if (ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
            const Elf64_Shdr& names = sections[header.e_shstrndx];
            std::string table(names.sh_size, '\0');
            if (names.sh_size < (1u << 24) &&
                ReadAt(fd, names.sh_offset, table.data(), table.size())) {
                for (const Elf64_Shdr& section : sections) {
                    if (section.sh_name >= table.size() ||
                        std::strcmp(table.c_str() + section.sh_name, name) != 0 ||
                        section.sh_type == SHT_NOBITS || section.sh_size > (1u << 24)) {
                        continue;
                    }
                    bytes->reset(new unsigned char[section.sh_size]);
                    *size = section.sh_size;
                    found = ReadAt(fd, section.sh_offset, bytes->get(), section.sh_size);
                    break;
                }
            }
        }
    }
    close(fd);
    return found;
}

BOOL CVFXGetModuleName::GetModulePath(CString& path, void* process, const void* address) {
    (void)process;
    path.clear();
    std::string name;
    if (address == nullptr) {
        char buffer[4096];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) return FALSE;
        name.assign(buffer, static_cast<size_t>(length));
    } else {
        Dl_info info{};
        if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return FALSE;
        name = info.dli_fname;
    }
    if (name.empty()) return FALSE;
    path = CStringU(name.c_str()).Left(kModulePathMax);
    return TRUE;
}

void CVFXPointer::Set(unsigned char* buffer, bool owns) {
    if (owns_) delete[] buffer_;
    buffer_ = buffer;
    owns_ = owns;
}

CVFXVersionInfo::CVFXVersionInfo(uint16_t codePage, uint16_t language)
    : codePage_(codePage), language_(language) {}

BOOL CVFXVersionInfo::GetVersionString(const VersionRecord& block, const CString& name,
                                       CString& out, int size) const {
    out.clear();
    if (block.language != language_ || block.codePage != codePage_ || size <= 0) return FALSE;
    CString wanted = name;
    CString prefix =
        CString::Format("\\StringFileInfo\\%04x%04x\\", unsigned{language_}, unsigned{codePage_});
    if (wanted.Lower().StartsWith(prefix.Lower())) wanted = wanted.Mid(prefix.length());
    for (int i = 0; i < kVersionStringCount; ++i) {
        if (wanted != kVersionStringNames[i]) continue;
        char text[kVersionStringSize + 1] = {};
        std::memcpy(text, block.strings[i], kVersionStringSize);
        out = CStringU(text).Left(static_cast<size_t>(size - 1));
        return TRUE;
    }
    return FALSE;
}

BOOL CVFXVersionInfo::ReadVersionStrings(CVFXVersionRes& record, const CString& modulePath) {
    record.Clear();
    CString path = modulePath;
    path.Trim(true).Trim(false);
    if (path.empty()) {
        if (!CVFXGetModuleName().GetModulePath(path)) return FALSE;
    } else if (!GuiFileExist(path)) {
        return FALSE;
    }
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    if (!ReadElfSection(CStringToUTF8(path).c_str(), kVersionSectionName, &bytes, &size) ||
        size < sizeof(VersionRecord)) {
        return FALSE;
    }
    VersionRecord block;
    std::memcpy(&block, bytes.get(), sizeof block);
    if (std::memcmp(block.magic, kVersionRecordMagic, sizeof block.magic) != 0) return FALSE;
    record.modulePath = path;
    std::memcpy(record.fileVersion, block.fileVersion, sizeof record.fileVersion);
    std::memcpy(record.productVersion, block.productVersion, sizeof record.productVersion);
    for (int i = 0; i < kVersionStringCount; ++i) {
        GetVersionString(block, kVersionStringNames[i], record.strings[i], 256);
    }
    return TRUE;
}
