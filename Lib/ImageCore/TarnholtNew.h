#pragma once
// The one allocator for image and channel blocks: null instead of an exception when memory
// runs out. Blocks are released with delete[].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

// n must be positive and below 2^31.
unsigned char* TarnholtNew(uint32_t n);

// A block for `bytes` of pixel data starting on a 16-byte boundary: 16 spare bytes are added
// and *start points 1 to 16 bytes into the block. Null when the block would need 2^31 bytes or
// more (sizes are 64-bit, so no product of sides can wrap into a small block). A block of a
// photo's size is backed with huge pages where the kernel allows them.
unsigned char* TarnholtNewAligned(uint64_t bytes, void** start);

// Has the kernel back the whole pages of a block with memory now, without changing a byte, so
// that the first writes into them do not stop for it; nothing where the kernel cannot.
void PopulatePages(const void* block, size_t bytes);

// Test hook: the nth allocation from now on fails (1 = the next one); 0 switches it off.
void TarnholtFailAllocationForTest(int nth);

// A scratch table from the image allocator: null-checked like every image block, and subject
// to the allocation-failure hook of the tests.
template <class T>
class CScratch {
 public:
  bool Allocate(uint64_t count) {
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    if (bytes >= 0x80000000ull) return false;
    m_mem.reset(TarnholtNew(uint32_t(bytes)));
    return m_mem != nullptr;
  }
  T* get() const { return reinterpret_cast<T*>(m_mem.get()); }
  T& operator[](size_t i) const { return get()[i]; }

 private:
  std::unique_ptr<unsigned char[]> m_mem;
};
