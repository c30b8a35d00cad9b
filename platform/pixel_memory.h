// The memory of image pixels. Images are large and written whole right after
// they are made, so the allocator leaves new bytes as they come (InitImage
// writes every one of them) and asks the machine for huge pages where it has
// them: a 1280 x 1024 image then costs a few page faults instead of some
// thirteen hundred, which is most of the system's start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace keplets {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Pixels take whole huge pages where rounding up to them wastes at most a
// quarter of the bytes (the 800 x 600 screen, the Desktop, anything of 8 MiB
// or more), else memory of their own size. The rule is the same on every
// machine, with or without huge pages, so that the image ceiling, which
// counts the footprint, is met at the same point everywhere.
constexpr std::size_t RoundedToHugePages(std::size_t bytes) {
  return (bytes / kHugePageBytes + (bytes % kHugePageBytes != 0)) * kHugePageBytes;
}
constexpr bool TakesHugePages(std::size_t bytes) {
  if (bytes == 0 || bytes > std::size_t(-1) / 2) return false;
  return RoundedToHugePages(bytes) - bytes <= bytes / 4;
}
constexpr std::size_t PixelFootprint(std::size_t bytes) {
  return TakesHugePages(bytes) ? RoundedToHugePages(bytes) : bytes;
}

void* AllocatePixels(std::size_t bytes);  // throws std::bad_alloc
void FreePixels(void* pixels, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocatePixels(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  // A new element is left unset rather than zeroed (value-initialised).
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <typename U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
};

}  // namespace keplets
