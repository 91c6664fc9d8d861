/*
 * Translates between clipboard blocks and the program's own paths and images. The encoders lay a
 * head down first and append the payload behind it. The decoders copy the head out, check its
 * offsets and sizes against the block's length, build the result in a local and hand it over at
 * the end, so a block that fails halfway leaves no partial result.
 */
#include "ClipboardCoders.h"

#include <cstring>

#include "DibHeader.h"
#include "TarnholtImage.h"
#include "Utf16.h"
#include "WideString.h"

namespace win {

namespace {
void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> EncodeDropFiles(const std::vector<std::wstring>& paths) {
  std::vector<uint8_t> out;
  const DROP_FILES head;
  Append(out, &head, sizeof(head));
  for (const std::wstring& path : paths) {
    const std::u16string units = WideToUtf16(path);
    // The + 1 takes the string's NUL along. A path must not be empty: its lone NUL would read as
    // the end of the list.
    Append(out, units.c_str(), (units.size() + 1) * sizeof(char16_t));
  }
  const char16_t end = 0;
  Append(out, &end, sizeof(end));
  return out;
}

bool DecodeDropFiles(const uint8_t* data, size_t size, std::vector<std::wstring>* paths) {
  paths->clear();
  DROP_FILES head;
  if (!data || size < sizeof(head)) return false;
  std::memcpy(&head, data, sizeof(head));
  // The list must start behind the head and leave at least one byte, so the subtractions below
  // cannot wrap.
  if (head.pFiles < sizeof(head) || head.pFiles >= size) return false;
  std::vector<std::wstring> found;
  if (head.fWide) {
    // An odd last byte is dropped. Copying the units also avoids reading them in place at an
    // offset that may be odd.
    const size_t units = (size - head.pFiles) / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data + head.pFiles, units * 2);
    size_t at = 0;
    // Each NUL closes a path and an empty path closes the list: for A, NUL, B, NUL, NUL the ends
    // are found at 1, 3 and 4, and the last equals at. A list that runs out before that fails.
    for (;;) {
      const size_t end = text.find(u'\0', at);
      if (end == std::u16string::npos) return false;
      if (end == at) break;
      found.push_back(Utf16ToWide(text.data() + at, end - at));
      at = end + 1;
    }
  } else {
    const std::string text(reinterpret_cast<const char*>(data) + head.pFiles, size - head.pFiles);
    size_t at = 0;
    for (;;) {
      const size_t end = text.find('\0', at);
      if (end == std::string::npos) return false;
      if (end == at) break;
      found.push_back(Utf8ToWide(text.substr(at, end - at)));
      at = end + 1;
    }
  }
  *paths = std::move(found);
  return true;
}

std::vector<uint8_t> EncodeDib(const CTarnholtImage8& image) {
  std::vector<uint8_t> out;
  if (!image.m_pBuffer) return out;
  BITMAP_INFO_HEADER head;
  head.biWidth = int32_t(image.m_nWidth);
  head.biHeight = int32_t(image.m_nHeight);
  head.biBitCount = 32;
  head.biSizeImage = image.m_nWidth * image.m_nHeight * 4;
  out.reserve(sizeof(head) + head.biSizeImage);
  Append(out, &head, sizeof(head));
  // CPixel8 is blue, green, red, alpha in memory, the order of the block.
  for (uint32_t y = image.m_nHeight; y-- > 0;) Append(out, image.GetBuffer(0, y), size_t(image.m_nWidth) * 4);
  return out;
}

DibPaste DecodeDib(const uint8_t* data, size_t size, bool v5, CTarnholtImage8* image) {
  BITMAP_INFO_HEADER head;
  if (!data || size < sizeof(head)) return DibPaste::Damaged;
  std::memcpy(&head, data, sizeof(head));
  const uint64_t headerSize = head.biSize;
  if (headerSize < (v5 ? sizeof(BITMAP_V5_HEADER) : sizeof(BITMAP_INFO_HEADER)) || headerSize > size) {
    return DibPaste::Damaged;
  }
  if (head.biBitCount != 24 && head.biBitCount != 32) return DibPaste::Unsupported;
  const bool bitFields = head.biBitCount == 32 && head.biCompression == kBiBitFields;
  if (head.biCompression != kBiRgb && !bitFields) return DibPaste::Unsupported;
  // Widened before the sign is dropped, since the lowest 32-bit value has no positive counterpart
  // in 32 bits.
  const int64_t w = head.biWidth < 0 ? -int64_t(head.biWidth) : head.biWidth;
  const int64_t h = head.biHeight < 0 ? -int64_t(head.biHeight) : head.biHeight;
  if (w == 0 || h == 0) return DibPaste::Damaged;
  // 24-bit rows are rounded up to 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4 gives 16.
  const uint64_t stride = head.biBitCount == 24 ? (uint64_t(w) * 3 + 3) / 4 * 4 : uint64_t(w) * 4;
  const uint64_t rows = uint64_t(h) * stride;
  uint64_t start = headerSize;
  // A small header with bit fields has its three colour masks behind it.
  if (bitFields && headerSize == sizeof(BITMAP_INFO_HEADER)) start += 12;
  // With an image size given, the rows are counted back from the block's end, which passes over
  // whatever lies between header and pixels: in a 68-byte block with 16 bytes of pixels they start
  // at 52.
  if (!v5 && head.biSizeImage != 0) {
    if (head.biSizeImage > size - headerSize) return DibPaste::Damaged;
    start = size - head.biSizeImage;
  }
  if (start > size || rows > size - start) return DibPaste::Damaged;
  CTarnholtImage8 out;
  if (!out.Create(uint32_t(w), uint32_t(h))) return DibPaste::Damaged;
  const bool topDown = head.biHeight < 0;
  const int bytes = head.biBitCount / 8;
  for (int64_t y = 0; y < h; ++y) {
    // For a height of 3 stored bottom up, image row 0 is read from stored row 2.
    const uint8_t* row = data + start + uint64_t(topDown ? y : h - 1 - y) * stride;
    CPixel8* dst = out.GetBuffer(0, uint32_t(y));
    for (int64_t x = 0; x < w; ++x, row += bytes) {
      dst[x] = CPixel8(row[2], row[1], row[0], head.biBitCount == 32 && !bitFields ? row[3] : 255);
    }
  }
  // A picture whose alpha is one value throughout had none: programs leave that byte 0.
  bool oneAlpha = true;
  // The others are compared with pixel 0, so a single-pixel image counts as one alpha and turns
  // opaque, as does an evenly half-transparent one.
  for (uint32_t i = 1; i < out.m_nTotalPixel && oneAlpha; ++i) oneAlpha = out.m_pBuffer[i].a == out.m_pBuffer[0].a;
  if (oneAlpha) {
    for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) out.m_pBuffer[i].a = 255;
  }
  image->Swap(out);
  return DibPaste::Pasted;
}

}  // namespace win
