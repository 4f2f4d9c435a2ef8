#include "comgate_env.h"

#include <cstdlib>
#include <filesystem>

#include "automation.h"
#include "baselib.h"
#include "jobctl_binding.h"

namespace cgtest {

std::string Text::str() const {
    return text_ == nullptr
               ? std::string()
               : comgate::utf8_of(std::u16string_view(text_, comgate_bstr_length(text_)));
}

std::string Variant::text() const {
    if (value.vt != VT_BSTR || value.bstrVal == nullptr) return "<not a text>";
    return comgate::utf8_of(std::u16string_view(value.bstrVal, comgate_bstr_length(value.bstrVal)));
}

std::vector<std::string> texts_of(const VARIANT& value) {
    std::vector<std::string> texts;
    if (value.vt != (VT_ARRAY | VT_VARIANT)) return texts;
    for (uint32_t i = 0; i < value.parray->count; ++i) {
        const VARIANT& element = value.parray->data[i];
        texts.push_back(element.vt == VT_BSTR
                            ? comgate::utf8_of(std::u16string_view(
                                  element.bstrVal, comgate_bstr_length(element.bstrVal)))
                            : "<" + std::to_string(element.vt) + ">");
    }
    return texts;
}

void ComgateTest::SetUp() {
    setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    std::filesystem::create_directories(root() + "/Console/Bin");
    std::string value = root();
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, value.c_str(),
                              static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1);
    comgate::unbind_jobctl();
}

void ComgateTest::TearDown() {
    comgate::unbind_jobctl();
}

void ComgateTest::bind_jobctl() {
    std::filesystem::create_symlink(VX_JOBCTL_LIBRARY, root() + "/Console/Bin/libjobctl.so");
    ASSERT_EQ(comgate::bind_jobctl(), 36);
}

}  // namespace cgtest
