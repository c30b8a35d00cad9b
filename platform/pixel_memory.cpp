#include "platform/pixel_memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace keplets {

void* AllocatePixels(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (TakesHugePages(bytes)) {
    const std::size_t rounded = RoundedToHugePages(bytes);
    void* p = std::aligned_alloc(kHugePageBytes, rounded);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages all works as before
    return p;
  }
#endif
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreePixels(void* pixels, std::size_t) noexcept { std::free(pixels); }

}  // namespace keplets
