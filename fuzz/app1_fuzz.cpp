// The EXIF segment writer on hostile JPEG streams: it refuses the stream, or writes one that
// starts like a JPEG, holds our segment, is no longer than the input plus that segment, and in
// which a second splice finds that segment and replaces it with the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ExifWriter.h"

namespace {

bool Splice(const uint8_t* data, size_t size, const std::vector<unsigned char>& payload, std::vector<unsigned char>* output) {
  std::vector<uint8_t> copy(data, data + size);
  FILE* in = size ? fmemopen(copy.data(), copy.size(), "rb") : std::tmpfile();
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  if (!in || !out) __builtin_trap();
  const bool spliced = SpliceExifSegment(in, payload.data(), payload.size(), out);
  std::fclose(in);
  std::fclose(out);
  output->assign(buffer, buffer + length);
  std::free(buffer);
  return spliced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's last byte picks the payload's size: a bare header, a middling block, the
  // largest a segment holds, or one byte more (refused).
  static const size_t kSizes[] = {14, 1000, kMaxExifSegmentPayload, kMaxExifSegmentPayload + 1};
  std::vector<unsigned char> payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  payload.resize(kSizes[size ? data[size - 1] % 4 : 0], 0x5A);
  std::vector<unsigned char> once, twice;
  if (!Splice(data, size, payload, &once)) return 0;
  const size_t segment = payload.size() + 4;
  if (once.size() < 2 + segment || once[0] != 0xFF || once[1] != 0xD8 || once.size() > size + segment)
    __builtin_trap();
  if (!Splice(once.data(), once.size(), payload, &twice) || twice != once) __builtin_trap();
  return 0;
}
