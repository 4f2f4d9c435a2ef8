// The library's registration: the TimeFramePicker's class id names the
// library's path under HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes" here, as for the automation server). Only root may
// write there, and every console start registers the library again: a
// registration already in place with this path answers success without
// writing, so a console run by another user shows no failure.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "WidgetPack/time_frame_picker.h"
#include "baselib/errors.h"
#include "baselib/registry.h"

namespace {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

const std::string kClassKey =
    std::string("SOFTWARE\\Classes\\CLSID\\") + widgetpack::kTimeFramePickerClassId;
const std::string kServerKey = kClassKey + "\\InprocServer32";

std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char* real = realpath(info.dli_fname, nullptr);
    std::string path = real != nullptr ? real : info.dli_fname;
    std::free(real);
    return path;
}

std::string ReadValue(const std::string& key, const char* name) {
    char* text = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(key.c_str(), name, &text, &count, REG_ROOT_LOCAL_MACHINE) != 1) {
        err_clear_error_stack();
        return {};
    }
    std::string value = text;
    new_reg_free(&text);
    return value;
}

bool WriteValue(const std::string& key, const char* name, const std::string& text) {
    return new_reg_set_key_value(key.c_str(), name, REG_SZ, text.c_str(),
                                 static_cast<uint32_t>(text.size() + 1), REG_ROOT_LOCAL_MACHINE,
                                 0) == 1;
}

void RemoveValue(const std::string& key, const char* name) {
    if (new_reg_delete_value(key.c_str(), name, REG_ROOT_LOCAL_MACHINE) != 1)
        err_clear_error_stack();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllRegisterServer(void) {
    const std::string path = LibraryPath();
    if (path.empty()) return SELFREG_E_CLASS;
    if (ReadValue(kServerKey, "") == path) return S_OK;
    if (!WriteValue(kClassKey, "", "TimeFramePicker Control") ||
        !WriteValue(kServerKey, "", path) || !WriteValue(kServerKey, "ThreadingModel", "Apartment"))
        return SELFREG_E_CLASS;
    return S_OK;
}

// The registry layer removes values, not keys: a key left without values
// names nothing.
__attribute__((visibility("default"))) HRESULT DllUnregisterServer(void) {
    RemoveValue(kServerKey, "");
    RemoveValue(kServerKey, "ThreadingModel");
    RemoveValue(kClassKey, "");
    return S_OK;
}

}  // extern "C"
