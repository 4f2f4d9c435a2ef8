// Registration: the classes' ProgIDs and CLSID keys and the type library's
// keys under HKEY_CLASSES_ROOT, which is HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes" here as on Windows.
#include <string>
#include <vector>

#include "automation.h"
#include "baselib.h"
#include "module.h"
#include "type_library.h"

namespace comgate {

namespace {

const std::string kClassesRoot = "SOFTWARE\\Classes\\";

struct Value {
    std::string key;  // below HKEY_CLASSES_ROOT
    std::string name;
    std::string text;
};

// Every value one class's registration writes.
std::vector<Value> class_values(const CoClass& coclass, const std::string& path) {
    const std::string name = coclass.name;
    const std::string progid = "Comgate." + name;
    const std::string clsid = guid_text(coclass.clsid);
    const std::string title = name + " Class";
    const std::string key = "CLSID\\" + clsid;
    return {
        {progid + ".1", "", title},
        {progid + ".1\\CLSID", "", clsid},
        {progid, "", title},
        {progid + "\\CLSID", "", clsid},
        {progid + "\\CurVer", "", progid + ".1"},
        {key, "", title},
        {key + "\\ProgID", "", progid + ".1"},
        {key + "\\VersionIndependentProgID", "", progid},
        {key + "\\Programmable", "", ""},
        {key + "\\InprocServer32", "", path},
        {key + "\\InprocServer32", "ThreadingModel", coclass.threading},
        {key + "\\TypeLib", "", guid_text(type_library().libid)},
    };
}

std::vector<Value> type_library_values(const std::string& path) {
    const TypeLibrary& library = type_library();
    const std::string libid = guid_text(library.libid);
    const std::string key = "TypeLib\\" + libid + "\\" + library.version;
    std::string folder = path.substr(0, path.find_last_of('/'));
    std::vector<Value> values = {
        {key, "", library.help},
        {key + "\\0\\linux", "", path},
        {key + "\\FLAGS", "", "0"},
        {key + "\\HELPDIR", "", folder},
    };
    for (const Interface& interface : library.interfaces) {
        const std::string iid_key = "Interface\\" + guid_text(interface.iid);
        values.push_back({iid_key, "", interface.name});
        values.push_back({iid_key + "\\TypeLib", "", libid});
        values.push_back({iid_key + "\\TypeLib", "Version", library.version});
    }
    return values;
}

bool write(const Value& value) {
    std::string key = kClassesRoot + value.key;
    if (new_reg_set_key_value(key.c_str(), value.name.c_str(), REG_SZ, value.text.c_str(),
                              static_cast<uint32_t>(value.text.size() + 1), REG_ROOT_LOCAL_MACHINE,
                              0) == 1)
        return true;
    err_clear_error_stack();
    return false;
}

void remove(const Value& value) {
    std::string key = kClassesRoot + value.key;
    if (new_reg_delete_value(key.c_str(), value.name.c_str(), REG_ROOT_LOCAL_MACHINE) != 1)
        err_clear_error_stack();
}

}  // namespace

HRESULT create_registered(const std::string& progid, IDispatch** object, const char** interface) {
    *object = nullptr;
    std::string key = kClassesRoot + progid + "\\CLSID";
    char* text = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(key.c_str(), "", &text, &count, REG_ROOT_LOCAL_MACHINE) != 1) {
        err_clear_error_stack();
        return REGDB_E_CLASSNOTREG;
    }
    CLSID clsid{};
    bool parsed = parse_guid(text, &clsid);
    new_reg_free(&text);
    const CoClass* coclass = parsed ? find_class(clsid) : nullptr;
    if (coclass == nullptr) return REGDB_E_CLASSNOTREG;
    IClassFactory* factory = nullptr;
    HRESULT hr = DllGetClassObject(&clsid, &kIidClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, kIidDispatch, reinterpret_cast<void**>(object));
    factory->Release();
    if (!FAILED(hr)) *interface = coclass->interface;
    return hr;
}

}  // namespace comgate

using namespace comgate;

extern "C" {

HRESULT DllRegisterServer(void) {
    const std::string path = module_path();
    for (const CoClass& coclass : type_library().classes) {
        std::vector<Value> values = class_values(coclass, path);
        // The CLSID key is made afresh.
        for (const Value& value : values) remove(value);
        for (const Value& value : values)
            if (!write(value)) return SELFREG_E_CLASS;
    }
    for (const Value& value : type_library_values(path))
        if (!write(value)) return SELFREG_E_CLASS;
    return S_OK;
}

// The registry layer removes values, not keys: a key left without values
// names nothing.
HRESULT DllUnregisterServer(void) {
    const std::string path = module_path();
    for (const CoClass& coclass : type_library().classes)
        for (const Value& value : class_values(coclass, path)) remove(value);
    for (const Value& value : type_library_values(path)) remove(value);
    return S_OK;
}

}  // extern "C"
