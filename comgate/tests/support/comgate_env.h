// The environment of one automation server test: its own registry and
// runtime directory, an installation root whose Console/Bin holds jobctl,
// and references that are released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "comgate.h"
#include "test_env.h"

namespace cgtest {

// One reference on an interface, released when it goes.
template <class I>
class Ref {
  public:
    Ref() = default;
    explicit Ref(I* held) : held_(held) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    I* get() const { return held_; }
    I* operator->() const { return held_; }
    I** out() {
        reset();
        return &held_;
    }
    void reset() {
        if (held_ != nullptr) held_->Release();
        held_ = nullptr;
    }

  private:
    I* held_ = nullptr;
};

// A BSTR owned by the test.
class Text {
  public:
    explicit Text(const char* text = nullptr) : text_(comgate_bstr_from_utf8(text)) {}
    ~Text() { comgate_bstr_free(text_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR get() const { return text_; }
    BSTR* out() {
        comgate_bstr_free(text_);
        text_ = nullptr;
        return &text_;
    }
    bool null() const { return text_ == nullptr; }
    std::string str() const;

  private:
    BSTR text_;
};

// A VARIANT owned by the test.
struct Variant {
    VARIANT value;
    Variant() { comgate_variant_init(&value); }
    ~Variant() { comgate_variant_clear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* operator&() { return &value; }
    std::string text() const;
};

// The texts of an array VARIANT.
std::vector<std::string> texts_of(const VARIANT& value);

class ComgateTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Installs jobctl in Console/Bin of the root and binds it.
    void bind_jobctl();
    std::string root() const { return dir_.file("root"); }

    vxtest::TempDir dir_;
};

}  // namespace cgtest
