#pragma once
// The stereo picture: a left and a right photo of one scene lined up at a detail the user
// clicks, previewed as a red and cyan anaglyph or side by side, and saved, both views cut to the
// area they share, as a multi-picture file (CIPA DC-007): two JPEG frames, each with the
// multi-picture APP2 segment of the template "mpoApp2.dat". A plain dialog: no algorithm
// thread and no history; everything runs on the user-interface thread.
#include <cstdint>
#include <string>

#include "DialogSprite.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "Rect.h"
#include "TarnholtImage.h"

class C3DMergeDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kPanelFrameID = 1121, kPreviewFrameID = 1099, kPanelID = 999;
  static constexpr unsigned int kSwapItem = 101, kSideBySideItem = 102, kAnaglyphItem = 103, kAlignTextItem = 104;
  static constexpr size_t kPathChars = 1024;
  static constexpr int kJpegQuality = 92;
  // The encoder's start of image and its 16-byte JFIF segment come before its first table.
  static constexpr unsigned int kJpegPrefix = 20;
  // The template's first segment must reach past the two MP entries the file's sizes go into.
  static constexpr size_t kMinFirstSegment = 90, kMaxTemplate = 512;
  static constexpr size_t kEntrySize1 = 62, kEntrySize2 = 78, kEntryOffset2 = 82;
  // The first image's MP header lies this far into the file; the second image's offset counts
  // from it.
  static constexpr unsigned int kMPHeaderOffset = 28;

  // The alignment's patch half size f, search radius r and sampling step for a w x h pair.
  struct ALIGN_GEOMETRY {
    int nHalf;
    int nRadius;
    int nStep;
  };
  static ALIGN_GEOMETRY AlignGeometry(int w, int h);

  ~C3DMergeDlg() override;

  // The left and the right photo. False when one does not load, the two differ in size, or a
  // path does not fit its buffer.
  bool AddImage(const wchar_t* left, const wchar_t* right);
  // The offset: where the patch of the left view lies in the right one, by the least sum of
  // absolute differences; the first strict minimum in row-major order wins. nThreads share the
  // candidate rows and find the same offset.
  void AlignPhotos(int nThreads = 0);
  bool OnInitDialog() override;
  void UpdateInterface();
  // The common area, then the preview picture and the display area for clicks.
  void UpdatePreviewImage();
  bool RenderBaseLayer(unsigned int tick) override;
  bool OnSetCursor(Point pt) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Asks where to save; a saved file (or a cancelled chooser) closes the dialog with 5100, a
  // failed save says so and keeps it open.
  void OnOK() override;

  // Writes the stereo file; false, leaving no file (and an existing one as it was), when a
  // frame cannot be encoded, the template is missing or unfit, or a write fails.
  bool SaveMPO(const wchar_t* path);
  // The rectangle of the photo as a JPEG in memory at quality 92 without a custom table; the
  // block (released with free()) or null.
  static unsigned char* PrepareJpegBuffer(const CTarnholtImage8* photo, Rect rect, unsigned int* pLength);
  // The first quantisation table marker of a JPEG and the bytes from there to the end, or null.
  static const unsigned char* GetFrameData(const unsigned char* data, unsigned int length, unsigned int* pRest);

  // The left view's part that the right view overlaps at the offset.
  Rect CommonArea() const;
  // The active part of the display area: a tenth in from each side.
  Rect ActiveArea() const;
  // A click in the display area, in left-view pixels.
  Point DisplayToLeft(Point pt) const;

  CTarnholtImage8 m_rgPhotos[2];
  CTarnholtImage8 m_imgPreview;  // re-created under the sprite lock: the render thread draws it
  CTarnholtImage8* m_pLeft = &m_rgPhotos[0];
  CTarnholtImage8* m_pRight = &m_rgPhotos[1];
  CPanelSprite m_panel;
  CTarnholtImageList m_listIcons;
  Rect m_rcPreviewFrame;
  Rect m_rcDisplay;
  Rect m_rcCommon;
  Rect m_rcPatch;
  int m_nHalf = 4;
  Point m_ptOffset;  // left pixel (x, y) is right pixel (x + dx, y + dy)
  bool m_bAnaglyph = true;
  std::wstring m_strOutFolder;
  std::wstring m_strOutName;
};
