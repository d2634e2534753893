#pragma once
// Memory for the input file. Two things make a large input cheap to load:
// the bytes are not zeroed before the read fills them, and on Linux a block
// of 2 MiB or more is aligned to 2 MiB and advised for transparent huge pages,
// so that reading 256 MB faults in 128 pages instead of 65,536 (a fault costs
// microseconds on a virtual machine).

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

template <typename T>
class InputAllocator {
 public:
  using value_type = T;

  InputAllocator() = default;
  template <typename U>
  explicit InputAllocator(const InputAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
#ifdef __linux__
    if (n * sizeof(T) >= kHugePage) {
      const std::size_t bytes = huge_block_size(n);
      void* block = std::aligned_alloc(kHugePage, bytes);
      if (block == nullptr) throw std::bad_alloc();
      // Hints: without them the block works the same. Faulting the huge pages
      // in before the read fills them, rather than from inside the read, was
      // measured faster and steadier (256 MB: 50 to 230 ms against 40 to 900).
      madvise(block, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
      madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
      return static_cast<T*>(block);
    }
#endif
    return std::allocator<T>().allocate(n);
  }

  void deallocate(T* p, std::size_t n) noexcept {
#ifdef __linux__
    if (n * sizeof(T) >= kHugePage) {
      std::free(p);
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }

  // Leaves a new element uninitialised: the read overwrites it.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const InputAllocator<U>& /*other*/) const noexcept {
    return true;
  }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  static std::size_t huge_block_size(std::size_t n) {
    if (n > (SIZE_MAX - kHugePage) / sizeof(T)) throw std::bad_alloc();
    return (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
  }
};

// The whole input file as it is loaded.
using InputBytes = std::vector<std::uint8_t, InputAllocator<std::uint8_t>>;
