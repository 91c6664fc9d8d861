#pragma once
// Writes a 16-bit image with transparency as an uncompressed Photoshop file (version 1): one
// 8-bit RGB layer with its transparency, and the merged image.
#include <cstddef>
#include <cstdint>

#include "TarnholtImage.h"

// A big-endian 16-bit field of the file.
struct MAC_WORD {
  uint8_t bytes[2] = {0, 0};
  MAC_WORD& operator=(unsigned short value) {
    bytes[0] = uint8_t(value >> 8);
    bytes[1] = uint8_t(value);
    return *this;
  }
};
static_assert(sizeof(MAC_WORD) == 2);

// A big-endian 32-bit field of the file.
struct MAC_DWORD {
  uint8_t bytes[4] = {0, 0, 0, 0};
  MAC_DWORD& operator=(unsigned int value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
    return *this;
  }
};
static_assert(sizeof(MAC_DWORD) == 4);

struct PSD_HEAD {
  char signature[4] = {'8', 'B', 'P', 'S'};
  MAC_WORD version;
  uint8_t reserved[6] = {};
  MAC_WORD channels;
  MAC_DWORD rows;
  MAC_DWORD columns;
  MAC_WORD depth;
  MAC_WORD mode;
};
static_assert(sizeof(PSD_HEAD) == 26);
static_assert(offsetof(PSD_HEAD, channels) == 12 && offsetof(PSD_HEAD, rows) == 14);
static_assert(offsetof(PSD_HEAD, columns) == 18 && offsetof(PSD_HEAD, mode) == 24);

struct PSD_CHANNEL_LEN_INFO {
  MAC_WORD id;
  MAC_DWORD length;
};
static_assert(sizeof(PSD_CHANNEL_LEN_INFO) == 6);

struct PSD_LAYER_HEAD {
  MAC_DWORD top, left, bottom, right;
  MAC_WORD channels;
  PSD_CHANNEL_LEN_INFO channel[4];
  char blendSignature[4] = {};
  char blendKey[4] = {};
  uint8_t opacity = 0;
  uint8_t clipping = 0;
  uint8_t flags = 0;
  uint8_t filler = 0;
  MAC_DWORD extraLength;
  MAC_DWORD maskLength;
  MAC_DWORD blendingRangesLength;
  uint8_t blendingRanges[40] = {};
  uint8_t name[12] = {};
};
static_assert(sizeof(PSD_LAYER_HEAD) == 118);
static_assert(offsetof(PSD_LAYER_HEAD, channels) == 16 && offsetof(PSD_LAYER_HEAD, channel) == 18);
static_assert(offsetof(PSD_LAYER_HEAD, blendSignature) == 42 && offsetof(PSD_LAYER_HEAD, opacity) == 50);
static_assert(offsetof(PSD_LAYER_HEAD, extraLength) == 54 && offsetof(PSD_LAYER_HEAD, blendingRanges) == 66);
static_assert(offsetof(PSD_LAYER_HEAD, name) == 106);

class CPSDLayerSave {
 public:
  CPSDLayerSave() = default;
  virtual ~CPSDLayerSave() = default;

  // Dithers a copy to 8-bit sRGB (the caller's image stays as it was) and writes the file
  // safely: false, with an existing file untouched, when anything fails.
  bool Save(const wchar_t* path, const CTarnholtImage16* image);
  // The layer information block (its length field through the channel data) in a new array
  // freed with delete[]; length receives its size. Null when it cannot be made.
  unsigned char* CreateLayerData(const CTarnholtImage8* image, unsigned int& length);
};
