/*
 * Builds a Photoshop file front to back. Save dithers the image, writes the head and two empty
 * sections, has CreateLayerData build the layer block in memory, writes it, and then refills the
 * same memory with the merged planes. The results of the single writes are not tested; the value
 * returned at the end is Commit's, and earlier exits leave without committing.
 */
#include "PSDWriter.h"

#include <cstring>
#include <memory>

#include "SafeFile.h"
#include "WideString.h"

namespace {

// Each channel's data: a compression word, the plane, and a pad byte to an even length.
uint32_t ChannelStride(uint32_t pixels) { return (pixels + 3) & ~1u; }

void PutDword(unsigned char* at, unsigned int value) {
  MAC_DWORD field;
  field = value;
  std::memcpy(at, field.bytes, 4);
}

bool WriteDword(CSafeFileWriter& file, unsigned int value) {
  MAC_DWORD field;
  field = value;
  return file.Write(field.bytes, 4);
}

}  // namespace

unsigned char* CPSDLayerSave::CreateLayerData(const CTarnholtImage8* image, unsigned int& length) {
  if (!image || !image->m_pBuffer) return nullptr;
  const uint32_t n = image->m_nTotalPixel;
  const uint32_t stride = ChannelStride(n);
  // The stride is at most n + 3, so the 124 + 4 * stride bytes used below come to at most 4n +
  // 136.
  const uint32_t size = 4 * n + 374;
  unsigned char* block = TarnholtNew(size);
  if (!block) return nullptr;
  std::memset(block, 0, size);

  const CPixel8* pixels = image->m_pBuffer;
  // 126 is the 4-byte length, the 2-byte layer count, the 118-byte layer head and the first
  // compression word. The compression words and pad bytes keep the zeros from memset, and zero
  // means uncompressed.
  unsigned char* planes[4] = {block + 126, block + 126 + stride, block + 126 + 2 * stride, block + 126 + 3 * stride};
  for (uint32_t i = 0; i < n; ++i) {
    planes[0][i] = pixels[i].a;
    planes[1][i] = pixels[i].r;
    planes[2][i] = pixels[i].g;
    planes[3][i] = pixels[i].b;
  }

  PutDword(block, 120 + 4 * stride);
  block[4] = 0xFF;  // layer count -1: the first alpha channel is the merged transparency
  block[5] = 0xFF;

  PSD_LAYER_HEAD layer;
  layer.bottom = image->m_nHeight;
  layer.right = image->m_nWidth;
  layer.channels = 4;
  for (int k = 0; k < 4; ++k) {
    // The ids run 0xFFFF (-1, transparency), 0, 1, 2 for red, green and blue, so they must match
    // the order of planes above.
    layer.channel[k].id = static_cast<unsigned short>(k - 1);
    layer.channel[k].length = stride;
  }
  std::memcpy(layer.blendSignature, "8BIM", 4);
  std::memcpy(layer.blendKey, "norm", 4);
  layer.opacity = 255;
  layer.flags = 0x20;
  // Mask length 4, ranges length 4, ranges 40 and name 12 make 60.
  layer.extraLength = 60;
  layer.blendingRangesLength = 40;
  for (int r = 0; r < 10; ++r) {
    layer.blendingRanges[4 * r + 2] = 0xFF;
    layer.blendingRanges[4 * r + 3] = 0xFF;
  }
  layer.name[0] = 5;
  std::memcpy(layer.name + 1, "Layer", 5);
  std::memcpy(block + 6, &layer, sizeof(layer));

  length = 124 + 4 * stride;
  return block;
}

bool CPSDLayerSave::Save(const wchar_t* path, const CTarnholtImage16* image) {
  if (!path || !image || !image->m_pBuffer) return false;
  CTarnholtImage8 image8;
  if (!image->DitherTo8Bit(&image8, 1)) return false;

  CSafeFileWriter file;
  if (!file.Open(WideToUtf8(path))) return false;

  PSD_HEAD head;
  head.version = 1;
  head.channels = 4;
  head.rows = image8.m_nHeight;
  head.columns = image8.m_nWidth;
  head.depth = 8;
  head.mode = 3;
  file.Write(&head, sizeof(head));
  WriteDword(file, 0);  // colour mode data
  WriteDword(file, 0);  // image resources

  unsigned int length = 0;
  std::unique_ptr<unsigned char[]> block(CreateLayerData(&image8, length));
  if (!block) return false;
  // The added 4 bytes are the global layer mask length that follows the block.
  WriteDword(file, length + 4);
  file.Write(block.get(), length);
  WriteDword(file, 0);  // global layer mask
  const unsigned char rawCompression[2] = {0, 0};
  file.Write(rawCompression, 2);

  // The merged planes reuse the layer block, which holds at least 4n bytes.
  const uint32_t n = image8.m_nTotalPixel;
  unsigned char* planes = block.get();
  // Only possible once the block has been written out. Unlike the layer's planes, these put alpha
  // last and lie n bytes apart without padding: with n = 5, green starts at byte 5.
  for (uint32_t i = 0; i < n; ++i) {
    const CPixel8& p = image8.m_pBuffer[i];
    planes[i] = p.r;
    planes[n + i] = p.g;
    planes[2 * n + i] = p.b;
    planes[3 * n + i] = p.a;
  }
  file.Write(planes, 4 * size_t(n));
  return file.Commit();
}
