#pragma once
// The one allocator for image and channel blocks: null instead of an exception when memory
// runs out. Blocks are released with delete[].
#include <cstdint>

// n must be positive and below 2^31.
unsigned char* TarnholtNew(uint32_t n);

// Test hook: the nth allocation from now on fails (1 = the next one); 0 switches it off.
void TarnholtFailAllocationForTest(int nth);
