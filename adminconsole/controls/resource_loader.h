// Icons, bitmaps, strings, dialog templates and raw resources by id, from
// the console's own tables or from a resource library the loader loads. One
// loader may be shared between threads: every lookup runs under its lock,
// and the status it leaves is the loader's own.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <mutex>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/resources.h"

// Image kinds of LoadImage.
enum : unsigned { IMAGE_BITMAP = 0, IMAGE_ICON = 1 };
// Load flags of LoadImage that change the result: LR_DEFAULTSIZE takes the
// system's size (32 by 32) for a zero width or height instead of the image's
// own.
enum : unsigned { LR_DEFAULTCOLOR = 0, LR_DEFAULTSIZE = 0x40 };

class ADMINCONSOLE_API CResourceLoader {
  public:
    enum Status {
        kSuccess = 0,
        kNoModule = 1,  // no module holds the resource, or the library did not load
        kModuleAlreadySet = 2,
        kLibraryNotFound = 3,
        kFreeFailed = 4,
        kNotLoaded = 5,  // the resource is not there or would not load
        kNoOutputString = 6,
    };

    // Without a path the module is found on first use among the loaded
    // libraries' tables; with one, that library is loaded now.
    explicit CResourceLoader(const char* libraryPath = nullptr, unsigned flags = 0);
    virtual ~CResourceLoader();
    CResourceLoader(const CResourceLoader&) = delete;
    CResourceLoader& operator=(const CResourceLoader&) = delete;

    int LoadModule(const char* libraryPath, unsigned flags);
    // Lets the library go; the loader stays usable (a later lookup finds a
    // module again).
    int FreeModule();

    wxBitmap LoadImage(const ui::ResourceName& name, unsigned type, int width, int height,
                       unsigned flags);
    wxIcon LoadIconByName(const char* name, int width, int height, unsigned flags);
    wxIcon LoadIcon(int id, int width, int height, unsigned flags);
    // Up to size - 1 characters and a terminator into the buffer; the
    // length copied.
    int LoadString(int id, wchar_t* buffer, int size);
    void LoadString(int id, CString* text);
    ui::FoundResource FindResource(const ui::ResourceName& name, const ui::ResourceName& type);
    const void* LoadResource(const ui::FoundResource& found);
    const void* FindAndLoadResource(const ui::ResourceName& name, const ui::ResourceName& type);
    const ui::DialogTemplate* LoadDialogResource(int id);

    int GetStatus() const;

  private:
    // All called with the lock held.
    bool EnsureModule(ui::ResourceType type, const ui::ResourceName& name);
    int FreeModuleLocked();
    wxBitmap LoadImageLocked(const ui::ResourceName& name, unsigned type, int width, int height,
                             unsigned flags);
    const void* FindAndLoadLocked(const ui::ResourceName& name, const ui::ResourceName& type);

    int status_ = kSuccess;
    ui::ModuleHandle module_ = nullptr;
    int ownsModule_ = 1;
    void* library_ = nullptr;  // dlopen handle when the loader loaded the module
    mutable std::mutex lock_;
};
