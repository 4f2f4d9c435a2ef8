#include "controls/resource_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "baselib/errors.h"
#include "core/shell/stringu.h"
#include "shell/check_error.h"
#include "ui/vocabulary.h"

namespace {

constexpr int kDefaultIconSize = 32;

void EnsurePngHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
    });
}

wxImage DecodePng(const ui::ImageData& data) {
    EnsurePngHandler();
    wxMemoryInputStream stream(data.png.data(), data.png.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

// The icon's image of that size, else the largest, scaled.
const ui::ImageData* BestImage(const ui::IconResource& icon, int width, int height) {
    const ui::ImageData* best = nullptr;
    for (const ui::ImageData& image : icon.images) {
        if (image.width == width && image.height == height) return &image;
        if (best == nullptr || image.width > best->width) best = &image;
    }
    return best;
}

// The file was not there: the library does not exist under that name. A
// path is looked at directly; a bare name is searched for by the loader,
// whose message then carries the system's text for a missing file.
bool IsMissingFile(const char* path, const char* why) {
    if (std::strchr(path, '/') != nullptr) {
        struct stat info;
        return stat(path, &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    return why != nullptr && std::strstr(why, std::strerror(ENOENT)) != nullptr;
}

}  // namespace

CResourceLoader::CResourceLoader(const char* libraryPath, unsigned flags) {
    LoadModule(libraryPath, flags);
}

CResourceLoader::~CResourceLoader() {
    FreeModule();
}

int CResourceLoader::LoadModule(const char* libraryPath, unsigned flags) {
    std::unique_lock lock(lock_);
    if (module_ != nullptr) return status_ = kModuleAlreadySet;
    if (libraryPath == nullptr || *libraryPath == '\0') {
        ownsModule_ = 0;
        return status_ = kSuccess;
    }
    // The library's constructor registers its tables as it loads.
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
        library_ = library;
        module_ = ui::ModuleOfLibrary(library);
        ownsModule_ = 1;
        return status_ = kSuccess;
    }
    const char* why = dlerror();
    status_ = IsMissingFile(libraryPath, why) ? kLibraryNotFound : kNoModule;
    lock.unlock();
    // The loader's message, which names the file and the system's reason.
    err_clear_error_stack();
    err_add_text_error(why != nullptr ? why : libraryPath);
    CheckError(nullptr, "Error in loading resources handle", "GUI", TRUE, MB_OK | MB_ICONSTOP,
               FALSE);
    return GetStatus();
}

int CResourceLoader::FreeModule() {
    std::lock_guard lock(lock_);
    return FreeModuleLocked();
}

int CResourceLoader::FreeModuleLocked() {
    if (module_ == nullptr) return status_;
    status_ = kFreeFailed;
    if (library_ != nullptr && dlclose(library_) == 0) {
        library_ = nullptr;
        module_ = nullptr;
        status_ = kSuccess;
    }
    return status_;
}

bool CResourceLoader::EnsureModule(ui::ResourceType type, const ui::ResourceName& name) {
    if (module_ != nullptr) return true;
    module_ = ui::Resources::FindModule(type, name);
    if (module_ == nullptr) {
        status_ = kNoModule;
        return false;
    }
    ownsModule_ = 0;
    return true;
}

wxBitmap CResourceLoader::LoadImage(const ui::ResourceName& name, unsigned type, int width,
                                    int height, unsigned flags) {
    std::lock_guard lock(lock_);
    return LoadImageLocked(name, type, width, height, flags);
}

wxBitmap CResourceLoader::LoadImageLocked(const ui::ResourceName& name, unsigned type, int width,
                                          int height, unsigned flags) {
    bool icon = type == IMAGE_ICON;
    ui::ResourceType kind = icon ? ui::RT_GROUP_ICON : ui::RT_BITMAP;
    if (!EnsureModule(kind, name)) return wxBitmap();
    status_ = kNotLoaded;
    ui::FoundResource found = ui::Resources::Find(module_, kind, name);
    if (!found) return wxBitmap();
    if ((flags & LR_DEFAULTSIZE) != 0) {
        if (width == 0) width = kDefaultIconSize;
        if (height == 0) height = kDefaultIconSize;
    }
    const ui::ImageData* data =
        icon ? BestImage(*static_cast<const ui::IconResource*>(found.object), width, height)
             : &static_cast<const ui::BitmapResource*>(found.object)->image;
    if (data == nullptr) return wxBitmap();
    wxImage image = DecodePng(*data);
    if (!image.IsOk()) return wxBitmap();
    if (width == 0) width = image.GetWidth();
    if (height == 0) height = image.GetHeight();
    if (width != image.GetWidth() || height != image.GetHeight()) {
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    }
    wxBitmap bitmap(image);
    if (bitmap.IsOk()) status_ = kSuccess;
    return bitmap;
}

wxIcon CResourceLoader::LoadIconByName(const char* name, int width, int height, unsigned flags) {
    wxIcon icon;
    std::lock_guard lock(lock_);
    wxBitmap bitmap = LoadImageLocked(name, IMAGE_ICON, width, height, flags);
    if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
    return icon;
}

wxIcon CResourceLoader::LoadIcon(int id, int width, int height, unsigned flags) {
    wxIcon icon;
    std::lock_guard lock(lock_);
    wxBitmap bitmap = LoadImageLocked(id, IMAGE_ICON, width, height, flags);
    if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
    return icon;
}

int CResourceLoader::LoadString(int id, wchar_t* buffer, int size) {
    std::lock_guard lock(lock_);
    if (!EnsureModule(ui::RT_STRING, id)) return 0;
    status_ = kNotLoaded;
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    ui::FoundResource found = ui::Resources::Find(module_, ui::RT_STRING, id);
    if (!found) return 0;
    CStringU text(static_cast<const ui::StringResource*>(found.object)->text);
    int length = std::min(static_cast<int>(text.length()), size - 1);
    std::wmemcpy(buffer, text.wc_str(), static_cast<size_t>(length));
    buffer[length] = 0;
    if (length > 0) status_ = kSuccess;
    return length;
}

void CResourceLoader::LoadString(int id, CString* text) {
    std::lock_guard lock(lock_);
    if (text == nullptr) {
        status_ = kNoOutputString;
        return;
    }
    if (!EnsureModule(ui::RT_STRING, id)) return;
    status_ = kNotLoaded;
    ui::FoundResource found = ui::Resources::Find(module_, ui::RT_STRING, id);
    if (!found) return;
    // The whole text in one copy, however long.
    CStringU loaded(static_cast<const ui::StringResource*>(found.object)->text);
    if (loaded.empty()) return;
    *text = loaded;
    status_ = kSuccess;
}

ui::FoundResource CResourceLoader::FindResource(const ui::ResourceName& name,
                                                const ui::ResourceName& type) {
    std::lock_guard lock(lock_);
    if (module_ == nullptr) {
        module_ = ui::ProcessModule();
        ownsModule_ = 0;
    }
    ui::FoundResource found = ui::Resources::Find(module_, type, name);
    status_ = found ? kSuccess : kNotLoaded;
    return found;
}

const void* CResourceLoader::LoadResource(const ui::FoundResource& found) {
    std::lock_guard lock(lock_);
    if (module_ == nullptr) {
        status_ = kNoModule;
        return nullptr;
    }
    status_ = found ? kSuccess : kNotLoaded;
    return found.object;
}

const void* CResourceLoader::FindAndLoadResource(const ui::ResourceName& name,
                                                 const ui::ResourceName& type) {
    std::lock_guard lock(lock_);
    return FindAndLoadLocked(name, type);
}

const void* CResourceLoader::FindAndLoadLocked(const ui::ResourceName& name,
                                               const ui::ResourceName& type) {
    if (module_ == nullptr) {
        module_ = ui::ProcessModule();
        ownsModule_ = 0;
    }
    ui::FoundResource found = ui::Resources::Find(module_, type, name);
    status_ = found ? kSuccess : kNotLoaded;
    return found.object;
}

const ui::DialogTemplate* CResourceLoader::LoadDialogResource(int id) {
    std::lock_guard lock(lock_);
    if (!EnsureModule(ui::RT_DIALOG, id)) return nullptr;
    return static_cast<const ui::DialogTemplate*>(FindAndLoadLocked(id, ui::RT_DIALOG));
}

int CResourceLoader::GetStatus() const {
    std::lock_guard lock(lock_);
    return status_;
}
