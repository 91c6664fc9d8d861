/*
 * Keeps a brush outline matched to the view's zoom: brush changes come in through UpdateBrush or
 * Update, and Render compares the zoom on each frame and rebuilds when it differs. The image and
 * m_dRatio are shared with the render thread, so new results are built first and swapped in under
 * the view's sprite lock.
 */
#include "ToolBrushOutline.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "BrushOutline.h"
#include "Channel.h"
#include "PaintBrush.h"
#include "Tool.h"

namespace {
// Zooms closer than this draw with the outline already built.
constexpr double kSameRatio = 0.00001;
}  // namespace

void CToolBrushOutline::Update(const CChannel8& brush, const CTool& owner, bool bLocked) {
  const double ratio = owner.m_pEditView ? owner.m_pEditView->GetRatio() : 1.0;
  CTarnholtImage8 outline;
  const bool built = BuildBrushOutline(brush, ratio, &outline);
  std::optional<CViewLock> lock;
  if (!bLocked) lock.emplace(&owner);
  m_Image.Swap(outline);
  if (!built) m_Image.Free();
  // Recorded even when nothing was built, so Render does not retry a too small brush on each
  // frame.
  m_dRatio = ratio;
}

void CToolBrushOutline::UpdateBrush(CPaintBrush& brush, const CTool& owner) {
  // Without a new mask (no memory, too large) the previous one stays, as UpdateBrush keeps it.
  if (CChannel8 aside; brush.MakeMask(&aside)) {
    CViewLock lock(&owner);
    brush.m_Mask.Swap(aside);
  }
  // The lock above has already ended, as Update takes it itself here.
  Update(brush.m_Mask, owner, false);
}

void CToolBrushOutline::Render(CTarnholtImage8* canvas, const CChannel8& brush, const CTool& owner, Point pt,
                           int nStrength) {
  if (!canvas || !canvas->m_pBuffer) return;
  std::memset(static_cast<void*>(canvas->m_pBuffer), 0, canvas->m_nBufferSize);
  if (owner.m_pEditView && std::fabs(owner.m_pEditView->GetRatio() - m_dRatio) > kSameRatio) {
    Update(brush, owner, true);
  }
  if (!m_Image.m_pBuffer || pt.x <= 0) return;
  DrawBrushOutline(canvas, m_Image, pt, nStrength);
}

void CToolBrushOutline::Free() {
  m_Image.Free();
  // No real zoom is near -1, so the next Render with a view rebuilds the outline.
  m_dRatio = -1;
}
