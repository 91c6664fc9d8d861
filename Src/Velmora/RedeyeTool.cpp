#include "RedeyeTool.h"

#include <cwchar>
#include <iterator>

#include "RedEye.h"

CRedeyeTool::CRedeyeTool() { std::wcsncpy(m_szSettingName, L"Redeye", std::size(m_szSettingName) - 1); }

void CRedeyeTool::OnUpdateImage() {
  // The area of the last raise holds every pixel whose coverage changed, which is as good as
  // a walk over the whole layer.
  UpdatePixels([](const CPixel16& S, CPixel16& T, int f, int, int) { TintGreen(S, T, f / 2); });
}

void CRedeyeTool::OnPaintEnd() {
  const wxSharedPtr<CBVLayer> layer = PaintedLayer();
  if (!layer) return;
  CChannel8 mask;
  if (!MapMaskToLayer(layer, &mask, &m_StrokeMask)) {
    RestoreSnapshot();
    return;
  }
  if (!RestoreSnapshot()) return;
  CChannel8* eyes = &mask;
  CRedEye filter;
  if (RunFilter(&filter, &eyes, L"hisRedeye", m_pSrcImage, layer->m_ptOffset) != ProgressOutcome::Done) return;
  Doc()->SetContentChangedFlag();
  BackupStroke(L"hisTempPainting");
}

void CRedeyeTool::OnSaveHistory() { BackupPaintedLayer(L"hisRedeye"); }
