#pragma once
// The clipboard's file lists and bitmaps as bytes. The blocks come from other programs, so the
// decoders trust no size or offset in them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTarnholtImage8;

namespace win {

// A DROPFILES head: the list's offset, the drop point, the non-client flag and the wide flag.
struct DROP_FILES {
  uint32_t pFiles = 20;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t fNC = 0;
  uint32_t fWide = 2;
};
static_assert(sizeof(DROP_FILES) == 20);

// The head followed by each path in UTF-16, NUL-terminated, and an empty path.
std::vector<uint8_t> EncodeDropFiles(const std::vector<std::wstring>& paths);
// False, with no paths, for a block shorter than the head, a list offset outside the block
// or inside the head, or a list without its closing empty path. A narrow list is UTF-8.
bool DecodeDropFiles(const uint8_t* data, size_t size, std::vector<std::wstring>* paths);

// "Preferred DropEffect": copy or cut.
constexpr uint32_t kDropEffectCopy = 1, kDropEffectMove = 2;

// A CF_DIB: a 40-byte header (positive height, 32 bits, image size set) and the rows from the
// bottom up in blue, green, red, alpha. Empty for an empty image.
std::vector<uint8_t> EncodeDib(const CTarnholtImage8& image);

enum class DibPaste { Pasted, Unsupported, Damaged };
// A CF_DIB, or with v5 a CF_DIBV5, as an image with rows from the top. Unsupported for depths
// other than 24 and 32 bits and compressed pixels; Damaged when the header, the rows (24-bit
// rows padded to 4 bytes) or the image-size field do not fit the block. The image is
// untouched unless Pasted.
DibPaste DecodeDib(const uint8_t* data, size_t size, bool v5, CTarnholtImage8* image);

}  // namespace win
