// The one allocation of a call, carved into regions. A layout function is run
// twice with the same arguments: once on a measuring arena (no memory, only
// the size is counted) and once on the allocated block, which hands out the
// regions at the same offsets.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace tilvar {

class arena {
 public:
  // malloc's own alignment; every region starts on such a boundary.
  static constexpr std::size_t alignment = alignof(std::max_align_t);
  static constexpr std::size_t overflow = std::numeric_limits<std::size_t>::max();

  arena() = default;                                     // measuring
  explicit arena(void* block) : base_(static_cast<unsigned char*>(block)) {}

  // A region of n elements of T; null while measuring.
  template <class T>
  T* take(std::size_t n) {
    static_assert(alignof(T) <= alignment, "region type needs a stricter alignment");
    const std::size_t start = round_up(used_);
    used_ = add(start, mul(n, sizeof(T)));
    if (base_ == nullptr || used_ == overflow) return nullptr;
    return reinterpret_cast<T*>(base_ + start);
  }

  // Bytes taken so far, or overflow when the sizes do not fit a size_t.
  std::size_t used() const { return used_; }

 private:
  static std::size_t mul(std::size_t a, std::size_t b) {
    return (b != 0 && a > overflow / b) ? overflow : a * b;
  }
  static std::size_t add(std::size_t a, std::size_t b) {
    return (a == overflow || b == overflow || a > overflow - b) ? overflow : a + b;
  }
  static std::size_t round_up(std::size_t n) {
    const std::size_t r = add(n, alignment - 1);
    return r == overflow ? overflow : r & ~(alignment - 1);
  }

  unsigned char* base_ = nullptr;
  std::size_t used_ = 0;
};

// The block itself. Null when the sizes overflowed or malloc failed. A test
// build (TILVAR_FAIL_ALLOCATION) fails every allocation, so that the path
// that reports it runs.
inline void* allocate_block(std::size_t bytes) {
#if defined(TILVAR_FAIL_ALLOCATION)
  (void)bytes;
  return nullptr;
#else
  if (bytes == arena::overflow) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}
inline void free_block(void* block) { std::free(block); }

// The one way a call gets its scratch memory: `carve(arena&)` hands out the
// regions and returns them; it runs once on a measuring arena for the size,
// then on one block of that size, and `use` gets what it returned. The block
// is freed before this returns. False, with `use` not run, when the block
// cannot be allocated.
template <class Carve, class Use>
bool with_scratch(Carve carve, Use use) {
  arena measure;
  carve(measure);
  void* block = allocate_block(measure.used());
  if (block == nullptr) return false;
  arena regions(block);
  use(carve(regions));
  free_block(block);
  return true;
}

}  // namespace tilvar
