#pragma once
// Memory for the input file. Two things make a large input cheap to load:
// the bytes are not zeroed before the read fills them, and on Linux a block
// of 2 MiB or more is aligned to 2 MiB and advised for transparent huge pages,
// so that reading 256 MB faults in 128 pages instead of 65,536 (a fault costs
// microseconds on a virtual machine). A block is not touched when it is
// allocated: gzip input reserves room for all that its header announces and
// pays in memory only for what it inflates.

#include <atomic>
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

// The most bytes of input memory that were allocated at once since the last
// reset, across threads: what a run's loading costs at its peak.
class InputMemory {
 public:
  static void reset_peak() { peak_.store(live_.load()); }
  static std::uint64_t peak() { return peak_.load(); }

  static void allocated(std::uint64_t bytes) {
    const std::uint64_t now = live_.fetch_add(bytes) + bytes;
    std::uint64_t seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }
  static void freed(std::uint64_t bytes) { live_.fetch_sub(bytes); }

 private:
  static inline std::atomic<std::uint64_t> live_{0};
  static inline std::atomic<std::uint64_t> peak_{0};
};

template <typename T>
class InputAllocator {
 public:
  using value_type = T;

  InputAllocator() = default;
  template <typename U>
  explicit InputAllocator(const InputAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) {
    T* block = allocate_block(n);
    InputMemory::allocated(std::uint64_t{n} * sizeof(T));
    return block;
  }

  void deallocate(T* p, std::size_t n) noexcept {
    InputMemory::freed(std::uint64_t{n} * sizeof(T));
    deallocate_block(p, n);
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

  static T* allocate_block(std::size_t n) {
#ifdef __linux__
    if (n * sizeof(T) >= kHugePage) {
      const std::size_t bytes = huge_block_size(n);
      void* block = std::aligned_alloc(kHugePage, bytes);
      if (block == nullptr) throw std::bad_alloc();
      // A hint: without it the block works the same.
      madvise(block, bytes, MADV_HUGEPAGE);
      return static_cast<T*>(block);
    }
#endif
    return std::allocator<T>().allocate(n);
  }

  static void deallocate_block(T* p, std::size_t n) noexcept {
#ifdef __linux__
    if (n * sizeof(T) >= kHugePage) {
      std::free(p);
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }


  static std::size_t huge_block_size(std::size_t n) {
    if (n > (SIZE_MAX - kHugePage) / sizeof(T)) throw std::bad_alloc();
    return (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
  }
};

// The whole input file as it is loaded.
using InputBytes = std::vector<std::uint8_t, InputAllocator<std::uint8_t>>;

// Faults in the pages of bytes that a read is about to fill. Faulting huge
// pages in before a read, rather than from inside it, was measured faster and
// steadier (256 MB: 50 to 230 ms against 40 to 900).
inline void prefault([[maybe_unused]] InputBytes& bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (bytes.size() < kHugePage || start % kHugePage != 0) return;  // only the blocks allocated above
  madvise(bytes.data(), (bytes.size() + kHugePage - 1) / kHugePage * kHugePage, MADV_POPULATE_WRITE);
#endif
}
