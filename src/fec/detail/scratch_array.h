#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// An array of plain values left unset, for the work of one query over every loaded line. Below
// `mapped_bytes` it comes from malloc, which hands the same memory back from one query to the
// next. From there on malloc maps fresh pages from the system on every call, and the first write
// to each 4 KiB page costs a fault, as much as the work itself on some virtual machines: these
// arrays are mapped on 2 MiB pages where the system allows it, one fault per 512 pages.

namespace orv {

template <class T> class ScratchArray {
  public:
    static constexpr size_t mapped_bytes = size_t(32) << 20;

    ScratchArray() = default;
    explicit ScratchArray(size_t n) : size_(n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= mapped_bytes) {
            void* p = mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            map_ = p;
            map_bytes_ = bytes + huge_page;
            // The first huge page boundary within the mapping.
            const auto at = (reinterpret_cast<uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
            data_ = reinterpret_cast<T*>(at);
            madvise(data_, bytes, MADV_HUGEPAGE); // advice only: 4 KiB pages if refused
        } else if (n) {
            data_ = static_cast<T*>(std::malloc(bytes));
            if (!data_) throw std::bad_alloc();
        }
    }
    ScratchArray(ScratchArray&& o) noexcept { swap(o); }
    ScratchArray& operator=(ScratchArray&& o) noexcept {
        ScratchArray(std::move(o)).swap(*this);
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    ~ScratchArray() {
        if (map_)
            munmap(map_, map_bytes_);
        else
            std::free(data_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

  private:
    static constexpr uintptr_t huge_page = uintptr_t(2) << 20;
    void swap(ScratchArray& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(map_, o.map_);
        std::swap(map_bytes_, o.map_bytes_);
    }
    T* data_ = nullptr;
    size_t size_ = 0;
    void* map_ = nullptr;
    size_t map_bytes_ = 0;
};

} // namespace orv
