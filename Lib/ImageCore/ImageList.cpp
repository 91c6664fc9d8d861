/*
 * Cuts a strip into frames, appends pictures or other lists, and rescales a range of frames in
 * place. Loading from a path goes through a local image first, and the cutting itself happens in
 * the Create overload that takes an image. Pointers obtained by index refer to images the list
 * owns, so they end with Free.
 */
#include "ImageList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Resample.h"


void CTarnholtImageList::Free() { m_rgpImages.clear(); }

bool CTarnholtImageList::Create(const wchar_t* path, int frameWidth) {
  CTarnholtImage8 strip;
  return path && frameWidth > 0 && strip.LoadFile(path) && Create(&strip, frameWidth);
}

bool CTarnholtImageList::Create(const CTarnholtImage8* strip, int frameWidth) {
  if (!strip || !strip->m_pBuffer || frameWidth <= 0) return false;
  const uint32_t fw = uint32_t(frameWidth), count = strip->m_nWidth / fw;
  for (uint32_t k = 0; k < count; ++k) {
    std::unique_ptr<CTarnholtImage8> frame(new (std::nothrow) CTarnholtImage8);
    if (!frame || !frame->Create(fw, strip->m_nHeight)) return false;
    // Row by row, because a frame's pixels are not contiguous in the wider strip: with frames 16
    // wide, frame 2 starts at column 32 of each row.
    for (uint32_t y = 0; y < strip->m_nHeight; ++y)
      std::memcpy(frame->GetBuffer(0, y), strip->GetBuffer(k * fw, y), fw * sizeof(CPixel8));
    m_rgpImages.push_back(std::move(frame));
  }
  return true;
}

bool CTarnholtImageList::Add(const wchar_t* path, int frameWidth) {
  // Cut into a separate list first, so a failure halfway leaves this one unchanged, unlike Create.
  CTarnholtImageList frames;
  if (!frames.Create(path, frameWidth)) return false;
  for (auto& frame : frames.m_rgpImages) m_rgpImages.push_back(std::move(frame));
  return true;
}

bool CTarnholtImageList::Add(const wchar_t* path) {
  std::unique_ptr<CTarnholtImage8> image(new (std::nothrow) CTarnholtImage8);
  if (!path || !image || !image->LoadFile(path)) return false;
  m_rgpImages.push_back(std::move(image));
  return true;
}

bool CTarnholtImageList::Add(const CTarnholtImage8* image) {
  if (!image) return false;
  std::unique_ptr<CTarnholtImage8> copy(new (std::nothrow) CTarnholtImage8);
  if (!copy) return false;
  const bool copied = copy->DuplicateFrom(image);
  m_rgpImages.push_back(std::move(copy));
  return copied;
}

bool CTarnholtImageList::Add(const CTarnholtImageList* other) {
  if (!other) return false;
  bool all = true;
  // By index up to the size at the start: the other list may be this one.
  const size_t count = other->m_rgpImages.size();
  // Add stands before && so that a failed copy does not stop the later ones.
  for (size_t i = 0; i < count; ++i) all = Add(other->m_rgpImages[i].get()) && all;
  return all;
}

bool CTarnholtImageList::Resize(int width, int first, int last) {
  if (width < 1) return false;
  const int size = Size();
  first = first == -1 ? 0 : std::clamp(first, 0, size);
  // Clamped from first upwards, so a reversed range becomes empty.
  last = last == -1 ? size : std::clamp(last, first, size);
  for (int i = first; i < last; ++i) {
    CTarnholtImage8* frame = m_rgpImages[size_t(i)].get();
    if (!frame->m_pBuffer) return false;
    // The product is taken in 64 bits before dividing; a 40 x 30 frame at width 20 becomes 15
    // high.
    const int height = int(int64_t(frame->m_nHeight) * width / frame->m_nWidth);
    CTarnholtImage8 scaled;
    const Rect whole(0, 0, int(frame->m_nWidth), int(frame->m_nHeight));
    if (!FastSubSampleResize(frame, &scaled, width, height, 2, whole)) return false;
    frame->Swap(scaled);
  }
  return true;
}
