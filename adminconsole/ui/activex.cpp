/*
 * Makes controls from libraries found through the registry. CreateControlByClassId asks
 * RegisteredServerPath for the library, has LoadServer map it or reuse the mapped one, and calls
 * the factory it exports. The first stage to fail leaves its reason in a text that is traced and
 * handed to the caller.
 */
#include "ui/activex.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "WidgetPack/time_frame_picker.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/edition_words.h"

namespace ui {

namespace {

// Libraries once loaded, by path: their controls' code must stay mapped.
void* LoadServer(const std::string& path, CString* reason) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    // Held across dlopen too, so two callers asking for one path do not both load it. A failure is
    // not stored, so the next call tries again.
    std::lock_guard<std::mutex> guard(lock);
    auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    // Clears an older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        *reason = CString::Format("cannot load <%s>: %s", CString::FromUTF8(path),
                                  CString::FromUTF8(error ? error : "unknown error"));
        return nullptr;
    }
    loaded[path] = library;
    return library;
}

}  // namespace

CString RegisteredServerPath(const char* classId) {
    std::string key = std::string("SOFTWARE\\Classes\\CLSID\\") + classId + "\\InprocServer32";
    char* text = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(key.c_str(), "", &text, &count, REG_ROOT_LOCAL_MACHINE) != 1) {
        // A class without a registration is an ordinary answer here, an empty path, so the failed
        // lookup must not stay behind as an error.
        err_clear_error_stack();
        return CString();
    }
    CString path = CString::FromUTF8(text);
    new_reg_free(&text);
    return path;
}

widgetpack::ITimeFramePicker* CreateControlByClassId(const char* classId, wxWindow* parent, int id,
                                                     const wxRect& rect, CString* reason) {
    CString why;
    widgetpack::ITimeFramePicker* control = nullptr;
    CString path = RegisteredServerPath(classId);
    if (path.empty()) {
        why = CString::Format("class %s is not registered", classId);
    } else if (void* library = LoadServer(path.utf8_string(), &why)) {
        auto factory = reinterpret_cast<WidgetPackCreateControlFunction>(
            dlsym(library, kWidgetPackFactoryName));
        if (factory == nullptr) {
            why = CString::Format("<%s> has no %s", path, kWidgetPackFactoryName);
        } else {
            control = factory(classId, parent, id, rect.x, rect.y, rect.width, rect.height);
            if (control == nullptr) why = CString::Format("<%s> made no %s", path, classId);
        }
    }
    // Every failure ends here with why filled in. On success *reason is left as it was, so callers
    // should judge by the pointer; reason itself may be null.
    if (control == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CreateControlByClassId(%s): %s\n", classId,
                    why.utf8_str().data());
        if (reason != nullptr) *reason = why;
    }
    return control;
}

}  // namespace ui
