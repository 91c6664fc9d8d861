#pragma once
// A layer that remembers the text and style it was drawn from, so the text tool can edit it
// again. The text tool renders the pixels into m_Bmp; this class keeps, copies and stores
// the text and the style.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "BVLayer.h"
#include "Pixel.h"

// The text style, stored byte for byte inside document records.
struct TEXT_SET {
  TEXT_SET() = default;

  wchar_t szFaceName[64] = {};
  int32_t nSize = 0;        // font size in pixels
  uint8_t bBold = 0;        // 0 or 1, like the two below
  uint8_t bItalic = 0;
  uint8_t bUnderline = 0;
  uint8_t nAlignment = 0;   // 0, 1 or 2
  CPixel16 color;           // the text tool sets alpha to 65535
  int32_t nLineSpacing = 0;
  uint8_t bAntialias = 0;   // 0 or 1
  uint8_t reserved[64] = {};  // kept and copied, never interpreted
  uint8_t padding[3] = {};    // written as zeros
};
// The record layout of the toolkit build: 4-byte wide characters, natural alignment.
static_assert(sizeof(wchar_t) == 4);
static_assert(std::is_standard_layout_v<TEXT_SET> && std::is_trivially_copyable_v<TEXT_SET>);
static_assert(sizeof(TEXT_SET) == 344);
static_assert(offsetof(TEXT_SET, nSize) == 256);
static_assert(offsetof(TEXT_SET, bBold) == 260);
static_assert(offsetof(TEXT_SET, bItalic) == 261);
static_assert(offsetof(TEXT_SET, bUnderline) == 262);
static_assert(offsetof(TEXT_SET, nAlignment) == 263);
static_assert(offsetof(TEXT_SET, color) == 264);
static_assert(offsetof(TEXT_SET, nLineSpacing) == 272);
static_assert(offsetof(TEXT_SET, bAntialias) == 276);
static_assert(offsetof(TEXT_SET, reserved) == 277);
static_assert(offsetof(TEXT_SET, padding) == 341);

class CTextLayer : public CBVLayer {
 public:
  CTextLayer();

  // The base copy, then the text and the style when other is a text layer too.
  bool DuplicateFrom(CBVLayer* other) override;
  // The layer record, then the text block and the style block (DocumentRecord.cpp).
  bool Serialize(CRecordWriter* file) override;
  bool Serialize(CRecordReader* file) override;

  wchar_t m_szText[1025] = {};  // one character per element, zero-terminated
  TEXT_SET m_TextSet;
};
