#pragma once

#include <cstddef>
#include <memory>

// An array of plain values left unset, for the work of one query over every loaded line: each
// value is written before it is read, and clearing tens of megabytes first would cost as much
// as the work itself.

namespace orv {

template <class T> class ScratchArray {
  public:
    ScratchArray() = default;
    explicit ScratchArray(size_t n)
        : data_(n ? std::make_unique_for_overwrite<T[]>(n) : nullptr), size_(n) {}
    ScratchArray(ScratchArray&& o) noexcept : data_(std::move(o.data_)), size_(o.size_) {
        o.size_ = 0;
    }
    ScratchArray& operator=(ScratchArray&& o) noexcept {
        data_ = std::move(o.data_);
        size_ = o.size_;
        o.size_ = 0;
        return *this;
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

  private:
    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
};

} // namespace orv
