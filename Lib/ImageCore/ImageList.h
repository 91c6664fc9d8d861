#pragma once
// The frames of skin strips: one picture of equally wide frames side by side (the states of a
// button, the icons of a tool bar, the glyphs of a digit font) cut into separate 8-bit images
// that sprites draw by index. The list owns its images; it only ever grows at the end, so a
// frame keeps its index until Free.
#include <memory>
#include <vector>

#include "TarnholtImage.h"

class CTarnholtImageList {
 public:
  CTarnholtImageList() = default;
  ~CTarnholtImageList() { Free(); }
  CTarnholtImageList(const CTarnholtImageList&) = delete;
  CTarnholtImageList& operator=(const CTarnholtImageList&) = delete;

  void Free();

  // Appends the whole frames of a strip, strip width / frameWidth of them (the columns after
  // the last whole frame are dropped; a strip narrower than one frame adds none and is no
  // failure). False when the strip cannot be read or a frame cannot be created; the frames
  // appended before stay.
  bool Create(const wchar_t* path, int frameWidth);
  bool Create(const CTarnholtImage8* strip, int frameWidth);
  // Appends the frames of a strip file; nothing when it cannot be read or cut.
  bool Add(const wchar_t* path, int frameWidth);
  // Appends one picture file; nothing when it cannot be read.
  bool Add(const wchar_t* path);
  // Append copies. A copy that finds no memory is appended empty, so that later frames keep
  // their indexes, and the result is false.
  bool Add(const CTarnholtImage8* image);
  bool Add(const CTarnholtImageList* other);

  // Scales frames first .. last - 1 to the width, keeping their aspect (2 x 2 samples per
  // pixel); -1 means the first or the end. Stops with false at the first frame that fails.
  bool Resize(int width, int first = -1, int last = -1);

  // No range check; the list keeps the image.
  CTarnholtImage8* operator[](int index) const { return m_rgpImages[size_t(index)].get(); }
  int Size() const { return int(m_rgpImages.size()); }

 private:
  std::vector<std::unique_ptr<CTarnholtImage8>> m_rgpImages;
};
