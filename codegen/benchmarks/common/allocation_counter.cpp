// The program's global operator new and delete: malloc and free, counting every allocation.
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

// Shared by every operator new below and read by allocations_so_far. Delete never touches it, so
// it counts allocations made, not allocations still live. Its members have constant initializers,
// so it is ready even for allocations made during static initialization.
vorn::benchmarks::AllocationCount counted;

// Counts before calling malloc, so a request that fails is still counted.
void* allocate(std::size_t size) {
  ++counted.allocations;
  counted.bytes += size;
  // malloc(0) may return null; operator new must return a unique pointer.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  // The nothrow forms below catch this and return null instead.
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  ++counted.allocations;
  // Counts the size asked for, not the rounded size passed to aligned_alloc.
  counted.bytes += size;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  // For example, 100 bytes at alignment 64 rounds to 128. A zero size rounds to 0, so one
  // alignment unit is asked for instead.
  if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return memory;
  throw std::bad_alloc();
}

}  // namespace

namespace vorn::benchmarks {

// Returns a copy, so callers subtract two snapshots, as allocations_of does.
AllocationCount allocations_so_far() noexcept {
  return counted;
}

}  // namespace vorn::benchmarks

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Each delete form calls free, which releases memory from both malloc and aligned_alloc. The size
// and alignment arguments go unused.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
