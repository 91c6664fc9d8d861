/*
 * Places copies by halving free rectangles. Arrangement resets and sorts the copies and feeds them
 * one by one to ArrangementCopy, which takes a rectangle from m_rgBlanks or opens a page, and puts
 * the cut-off halves back. GetPrintRect later works from the slot stored in the copy. SetPaper
 * must come before Arrangement, since the fit test and each new page use its sizes.
 */
#include "BatchPrintLayout.h"

#include <algorithm>

#include "PrintManage.h"

namespace {
// Half a millimetre: a copy may pass its area by this much, the cutter's play.
constexpr int FIT_TOLERANCE = 5;
// Areas with a side of 5 mm or less hold no copy worth keeping.
constexpr int SMALLEST_SIDE = 50;

int ShortSide(const Rect& rc) { return std::min(rc.width, rc.height); }

bool CopyFits(int cw, int ch, const Rect& rc) { return CBatchPrintLayout::CanFitIn(cw, ch, rc.width, rc.height, FIT_TOLERANCE); }
}  // namespace

void CBatchPrintLayout::SetPaper(int nPW, int nPH, double dPaperWidth, double dPaperHeight) {
  m_nPW = nPW;
  m_nPH = nPH;
  m_dPaperWidth = dPaperWidth;
  m_dPaperHeight = dPaperHeight;
}

bool CBatchPrintLayout::CanFitIn(double w, double h, double W, double H, double tol) {
  // Comparing long side with long and short with short covers both orientations: 6 x 4 fits 4 x 6.
  return std::max(w, h) - tol <= std::max(W, H) && std::min(w, h) - tol <= std::min(W, H);
}

void CBatchPrintLayout::ResetCopies(const std::vector<std::unique_ptr<SINGLE_PHOTO>>& photos) {
  m_rgCopies.clear();
  for (const auto& photo : photos) {
    for (ONE_COPY& copy : photo->m_rgCopyList) {
      copy.m_nPage = -1;
      copy.m_rcSlot = Rect();
      m_rgCopies.push_back(&copy);
    }
  }
}

void CBatchPrintLayout::Clear() {
  m_rgCopies.clear();
  m_rgPapers.clear();
  m_rgBlanks.clear();
}

void CBatchPrintLayout::Arrangement(const std::vector<std::unique_ptr<SINGLE_PHOTO>>& photos) {
  Clear();
  ResetCopies(photos);
  // Stable, so copies of equal area keep their photo and copy order.
  std::stable_sort(m_rgCopies.begin(), m_rgCopies.end(), CompareCopyBySize);
  while (ONE_COPY* pCopy = PeekBiggestCopy()) ArrangementCopy(pCopy);
}

ONE_COPY* CBatchPrintLayout::PeekBiggestCopy() const {
  for (ONE_COPY* pCopy : m_rgCopies) {
    if (pCopy->m_nPage == -1 && CanFitIn(pCopy->m_dWidth, pCopy->m_dHeight, m_dPaperWidth, m_dPaperHeight, 0))
      return pCopy;
  }
  return nullptr;
}

bool CBatchPrintLayout::CompareCopyBySize(const ONE_COPY* a, const ONE_COPY* b) {
  return a->m_dWidth * a->m_dHeight > b->m_dWidth * b->m_dHeight;
}

bool CBatchPrintLayout::CompareBlanks(const BLANK_AREA& a, const BLANK_AREA& b) {
  return ShortSide(a.m_rcArea) < ShortSide(b.m_rcArea);
}

void CBatchPrintLayout::ArrangementCopy(ONE_COPY* pCopy) {
  // The same zero-tolerance test as in PeekBiggestCopy, so a copy offered there gets a page here;
  // that is what ends the loop in Arrangement.
  if (!CanFitIn(pCopy->m_dWidth, pCopy->m_dHeight, m_dPaperWidth, m_dPaperHeight, 0)) return;
  std::stable_sort(m_rgBlanks.begin(), m_rgBlanks.end(), CompareBlanks);
  const int cw = CPrintManage::InchToDot(pCopy->m_dWidth), ch = CPrintManage::InchToDot(pCopy->m_dHeight);
  size_t chosen = 0;
  while (chosen < m_rgBlanks.size() && !CopyFits(cw, ch, m_rgBlanks[chosen].m_rcArea)) ++chosen;
  if (chosen == m_rgBlanks.size()) {
    m_rgPapers.emplace_back();
    // The whole-paper area lands at index chosen and is used without CopyFits, the inch test
    // having passed.
    m_rgBlanks.push_back({int(m_rgPapers.size()) - 1, Rect(0, 0, m_nPW, m_nPH)});
  }
  const int nPage = m_rgBlanks[chosen].m_nPage;
  // A copy, not a reference: push_back below may move the vector's elements. The index stays valid
  // because new areas go to the end.
  Rect R = m_rgBlanks[chosen].m_rcArea;
  // A 4 x 6 inch copy (1016 x 1524) on 2032 x 3048 paper: the height is halved to 1524, then the
  // width to 1016, and the next half, 1016 x 762, is too short. The slot is 1016 x 1524; areas of
  // 2032 x 1524 and 1016 x 1524 stay free.
  for (;;) {
    Rect A = R, B = R;
    if (R.width > R.height) {
      A.width = R.width / 2;
      B.SetLeft(R.x + A.width);
      B.SetRight(R.GetRight());
    } else {
      A.height = R.height / 2;
      B.SetTop(R.y + A.height);
      B.SetBottom(R.GetBottom());
    }
    if (!CopyFits(cw, ch, A) || ShortSide(A) < SMALLEST_SIDE) break;
    R = A;
    if (ShortSide(B) > SMALLEST_SIDE) m_rgBlanks.push_back({nPage, B});
  }
  pCopy->m_nPage = nPage;
  pCopy->m_rcSlot = R;
  // This area is now divided between the slot and the halves added above; left in the list, it
  // would let later copies overlap them.
  m_rgBlanks.erase(m_rgBlanks.begin() + ptrdiff_t(chosen));
}

bool CBatchPrintLayout::GetPrintRect(const ONE_COPY& copy, Rect& rcPrint) {
  int dw = CPrintManage::InchToDot(copy.m_dWidth), dh = CPrintManage::InchToDot(copy.m_dHeight);
  const Rect& S = copy.m_rcSlot;
  if (S.IsEmpty() || dw <= 0 || dh <= 0 || !CopyFits(dw, dh, S)) return false;
  if (S.width < dw || S.height < dh) std::swap(dw, dh);
  if (S.width < dw || S.height < dh) {
    // Placed through the tolerance: lie along the slot and lose the half millimetre.
    if ((dw > dh) != (S.width > S.height)) std::swap(dw, dh);
    // A 1016 x 1524 copy in a 1013 x 1524 slot fits neither way round, is turned back to portrait
    // and loses 3 units of width here.
    dw = std::min(dw, S.width);
    dh = std::min(dh, S.height);
  }
  rcPrint = S;
  rcPrint.Deflate((S.width - dw) / 2, (S.height - dh) / 2);
  return true;
}

bool CBatchPrintLayout::NeedsTurn(int w, int h, const Rect& rc) {
  return (w > h && rc.height > rc.width) || (w < h && rc.width > rc.height);
}
