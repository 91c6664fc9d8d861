#pragma once
// The one allocator for image and channel blocks: null instead of an exception when memory
// runs out. Blocks are released with delete[].
#include <cstdint>

// n must be positive and below 2^31.
unsigned char* TarnholtNew(uint32_t n);

// A block for `bytes` of pixel data starting on a 16-byte boundary: 16 spare bytes are added
// and *start points 1 to 16 bytes into the block. Null when the block would need 2^31 bytes or
// more (sizes are 64-bit, so no product of sides can wrap into a small block).
unsigned char* TarnholtNewAligned(uint64_t bytes, void** start);

// Test hook: the nth allocation from now on fails (1 = the next one); 0 switches it off.
void TarnholtFailAllocationForTest(int nth);
