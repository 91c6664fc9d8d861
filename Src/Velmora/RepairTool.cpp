#include "RepairTool.h"

#include <cwchar>
#include <iterator>

#include "Application.h"
#include "ImageInpainting.h"
#include "RenderWindowHooks.h"

CRepairTool::CRepairTool() { std::wcsncpy(m_szSettingName, L"Repair", std::size(m_szSettingName) - 1); }

void CRepairTool::OnLossCapture() {
  if (m_bPainting) {
    m_bCancel = true;
    EndPaint();
  }
  SetCursorPoint(Point(-1, -1));
}

void CRepairTool::OnUpdateImage() {
  UpdatePixels([](const CPixel16& S, CPixel16& T, int f, int, int) { TintGreen(S, T, f); });
  m_bCancel = false;
}

void CRepairTool::OnPaintEnd() {
  if (m_bCancel) {
    m_bCancel = false;
    RestoreSnapshot();
    return;
  }
  const wxSharedPtr<CBVLayer> layer = PaintedLayer();
  if (!layer) return;
  CChannel8 mask;
  // Without the fill mask the marking must not stay behind with no step to undo it.
  if (!MapMaskToLayer(layer, &mask, &m_StrokeMask)) {
    RestoreSnapshot();
    return;
  }
  INPAINT_PARAM param;
  param.m_pMask = &mask;
  param.m_nRadius = m_Brush.m_nSize;
  param.m_bIgnoreBlank = 0;
  param.m_nReserved = 1;
  param.m_bFeather = 0;
  CImageInpainting filler;
  // The snapshot is no layer's image: the box is told where it lies, for the selection.
  const ProgressOutcome outcome = RunFilter(&filler, &param, L"selinpaint", &m_OrgImage, layer->m_ptOffset);
  if (outcome != ProgressOutcome::Done) {
    // The user's own cancel needs no word.
    if (outcome == ProgressOutcome::Failed) {
      ShowOkBox(Str(L"smarterasefaild"), MessageIcon::Notice);
    }
    RestoreSnapshot();
    return;
  }
  if (RestoreSnapshot()) BackupStroke(L"hisTempPainting");
}

void CRepairTool::OnSaveHistory() { BackupPaintedLayer(L"hismarterase"); }
