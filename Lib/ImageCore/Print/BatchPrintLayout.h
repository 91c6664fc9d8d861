#pragma once
// The packing of the batch print: every copy of every photo placed on as few sheets as the
// method allows. Copies go largest first, each into the free area with the shortest short side
// that holds it, and each placement halves that area again and again around the copy, so that
// the rest of the page stays usable for smaller copies. Lengths are paper units (254 per inch)
// from the paper's top-left corner; the whole paper is used.
//
// Toolkit-free. The batch print dialog owns one and calls ResetCopies, Arrangement and Clear
// under its sprite's lock, the lock the render thread holds while it draws the preview from
// the layout.
#include <memory>
#include <vector>

#include "Rect.h"
#include "TarnholtImage.h"

struct SINGLE_PHOTO;

// One printed copy of one photo, kept in its photo's copy list.
struct ONE_COPY {
  int m_nPreset = -1;      // the size preset it came from; -1 for a typed size
  double m_dWidth = 0;     // the print size in inches, as ordered (not yet oriented)
  double m_dHeight = 0;
  int m_nPage = -1;        // 0-based page; -1 while unplaced
  Rect m_rcSlot;           // the slot it owns on its page, usually larger than the copy
  SINGLE_PHOTO* m_pPhoto = nullptr;  // borrowed
};

// One photo of the batch print, with its copies.
struct SINGLE_PHOTO {
  wchar_t m_szPath[1024] = {};
  wchar_t m_szName[256] = {};  // display name
  std::vector<ONE_COPY> m_rgCopyList;
  CTarnholtImage8 m_Preview;  // small preview, drawn in the page preview
  CTarnholtImage8 m_Icon;     // 22 x 22, in the copy list
};

// A free rectangle of a page.
struct BLANK_AREA {
  int m_nPage = 0;
  Rect m_rcArea;
};

// One page; pages are counted by their records and hold nothing else.
struct SINGLE_PAPER {};

class CBatchPrintLayout {
 public:
  // The paper in paper units and in inches, as the printer set-up measured it.
  void SetPaper(int nPW, int nPH, double dPaperWidth, double dPaperHeight);

  // True when a w x h rectangle fits W x H in one of its two orientations, each side allowed
  // to pass by tol.
  static bool CanFitIn(double w, double h, double W, double H, double tol);
  // Rebuilds the flat copy list from the photos, in photo and copy order, every copy unplaced.
  void ResetCopies(const std::vector<std::unique_ptr<SINGLE_PHOTO>>& photos);
  // Lays every copy out afresh.
  void Arrangement(const std::vector<std::unique_ptr<SINGLE_PHOTO>>& photos);
  // Forgets the layout (no copies, pages or free areas): its copy pointers would outlive a
  // change of the photos' copy lists.
  void Clear();
  // The largest unplaced copy that fits the paper, or null. A copy too big for the paper is
  // never placed, so it is not offered again.
  ONE_COPY* PeekBiggestCopy() const;
  // Places one copy, on a new page when no free area holds it.
  void ArrangementCopy(ONE_COPY* pCopy);
  // Larger print area first.
  static bool CompareCopyBySize(const ONE_COPY* a, const ONE_COPY* b);
  // Shorter short side first.
  static bool CompareBlanks(const BLANK_AREA& a, const BLANK_AREA& b);
  // True when the 1-based page number exists.
  bool HasPage(int nPage) const { return nPage >= 1 && nPage <= int(m_rgPapers.size()); }
  int GetPageCount() const { return int(m_rgPapers.size()); }

  // The copy's print size centred in its slot, turned when the slot needs it. A copy that
  // reached its slot only through the packing's tolerance is cut to the slot. False for a
  // copy without a slot that holds it.
  static bool GetPrintRect(const ONE_COPY& copy, Rect& rcPrint);
  // True when a w x h image must be turned to fill rc: one is landscape and the other
  // portrait. Squares are never turned.
  static bool NeedsTurn(int w, int h, const Rect& rc);

  int m_nPW = 0;  // the paper in paper units
  int m_nPH = 0;
  double m_dPaperWidth = 0;  // and in inches
  double m_dPaperHeight = 0;
  std::vector<ONE_COPY*> m_rgCopies;  // every copy, in placement order once arranged
  std::vector<SINGLE_PAPER> m_rgPapers;
  std::vector<BLANK_AREA> m_rgBlanks;
};
