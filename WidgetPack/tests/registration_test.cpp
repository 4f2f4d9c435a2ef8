// The library's registration in a registry of the test's own: the class id
// names the library's path, a second registration writes nothing, and
// unregistering empties the key.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "WidgetPack/time_frame_picker.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "test_env.h"

namespace {

std::string ServerPath() {
    std::string key = std::string("SOFTWARE\\Classes\\CLSID\\") +
                      widgetpack::kTimeFramePickerClassId + "\\InprocServer32";
    char* text = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(key.c_str(), "", &text, &count, REG_ROOT_LOCAL_MACHINE) != 1) {
        err_clear_error_stack();
        return "<missing>";
    }
    std::string value = text;
    new_reg_free(&text);
    return value;
}

ino_t StoreInode(const std::string& dir) {
    struct stat info {};
    if (stat((dir + "/HKEY_LOCAL_MACHINE.reg").c_str(), &info) != 0) return 0;
    return info.st_ino;
}

TEST(WidgetPackRegistration, RegistersOnceAndUnregisters) {
    vxtest::TempDir dir;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
    void* library = dlopen(VX_WIDGETPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Function = int32_t (*)();
    auto registerServer = reinterpret_cast<Function>(dlsym(library, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<Function>(dlsym(library, "DllUnregisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);
    EXPECT_NE(dlsym(library, kWidgetPackFactoryName), nullptr);

    EXPECT_EQ(ServerPath(), "<missing>");
    ASSERT_EQ(registerServer(), 0);
    char* real = realpath(VX_WIDGETPACK_LIBRARY, nullptr);
    EXPECT_EQ(ServerPath(), real);
    std::free(real);

    // In place: the store is not written again.
    ino_t before = StoreInode(dir.file("registry"));
    ASSERT_NE(before, 0u);
    EXPECT_EQ(registerServer(), 0);
    EXPECT_EQ(StoreInode(dir.file("registry")), before);

    EXPECT_EQ(unregisterServer(), 0);
    EXPECT_EQ(ServerPath(), "<missing>");
    EXPECT_EQ(unregisterServer(), 0);
    // Left loaded: the toolkit it brought in is not made to be unloaded.
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}

}  // namespace
