// A buffer for one conversion: short texts stay in the object itself (so on
// the caller's stack), longer ones go to the heap.
#pragma once

#include <cstddef>
#include <memory>

template <typename T, std::size_t Inline>
class ScratchBuffer {
  public:
    explicit ScratchBuffer(std::size_t count) {
        if (count > Inline) {
            heap_ = std::make_unique<T[]>(count);
            data_ = heap_.get();
        }
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    bool onHeap() const { return heap_ != nullptr; }

  private:
    T inline_[Inline];
    std::unique_ptr<T[]> heap_;
    T* data_ = inline_;
};
