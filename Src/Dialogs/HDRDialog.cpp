/*
 * Takes a list of photos through a modal merge dialog to a newly named document.
 * RunExposureMergeDialog creates the dialog, adds the photos, runs it and passes the result on.
 * OnInitDialog sorts the photos by grey, and their place in that order then decides the starting
 * picture and the slots that OnPreview fills. A moved slider goes through ProcessMessage to
 * LinkDetails and then to a new preview. The role pointers and m_param borrow from m_rgPhotos, so
 * that list must not grow or be reordered once the dialog is initialised.
 */
#include "HDRDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>

#include "Application.h"
#include "BVLayer.h"
#include "DialogSprite.h"
#include "ImageCodec.h"
#include "MainWindowServices.h"
#include "RenderWindowHooks.h"
#include "TarnholtAssert.h"
#include "WideString.h"

CHDRDialog::CHDRDialog() {
  // The merge makes a new document; the edit page's history has no part in it.
  m_bRecordHistory = false;
}

CHDRDialog::~CHDRDialog() {
  for (PHOTO_ITEM& item : m_rgPhotos) delete item.m_pImage;
  m_rgPhotos.clear();
}

bool CHDRDialog::AddPhoto(const wchar_t* path, const wchar_t* name, unsigned char gray, SHAKE_MAP map) {
  TARNHOLT_ASSERT(m_rgPhotos.size() < 3);
  if (!path || m_rgPhotos.size() >= 3) return false;
  PHOTO_ITEM item;
  if (!CopyPath(item.m_szPath, path)) return false;
  CutCopy(item.m_szName, name);
  item.m_nGray = gray;
  item.m_Map = map;
  item.m_pImage = new CTarnholtImage8;
  // PHOTO_ITEM has no destructor, so until push_back hands the pointer to the list, a failed load
  // has to delete the image here.
  if (!CImageCodec::LoadImagePreview(item.m_szPath, item.m_pImage)) {
    delete item.m_pImage;
    return false;
  }
  m_rgPhotos.push_back(item);
  return true;
}

int CHDRDialog::CompareItemByGray(const void* a, const void* b) {
  const int ga = static_cast<const PHOTO_ITEM*>(a)->m_nGray, gb = static_cast<const PHOTO_ITEM*>(b)->m_nGray;
  return ga > gb ? 1 : ga < gb ? -1 : 0;
}

bool CHDRDialog::CreateDoc(PHOTO_ITEM* item) {
  wxSharedPtr<CBVLayer> layer = CreateLayerByClassID(0);
  // Everything that can fail comes before m_doc.Free(), so a failure leaves the previous document
  // in place.
  if (!layer || !item->m_pImage || !layer->m_Bmp.From8Bit(item->m_pImage, 1)) return false;
  layer->m_ptOffset = Point(0, 0);
  layer->m_bFloat = false;
  CutCopy(layer->m_szName, item->m_szName);
  m_doc.Free();
  m_doc.m_rgpLayers.push_back(layer);
  m_doc.m_nCurLayer = 0;
  CopyPath(m_doc.m_szFileName, item->m_szPath);
  m_doc.m_sizeCavas = Size(int(layer->m_Bmp.m_nWidth), int(layer->m_Bmp.m_nHeight));
  return true;
}

CBVDoc* CHDRDialog::GetDocument() { return &m_doc; }

bool CHDRDialog::OnInitDialog() {
  const size_t n = m_rgPhotos.size();
  if (n != 2 && n != 3) return false;
  // qsort moves the items as raw bytes, so PHOTO_ITEM must stay trivially copyable. The role
  // pointers are taken only afterwards, because sorting changes what each element holds.
  std::qsort(m_rgPhotos.data(), n, sizeof(PHOTO_ITEM), CompareItemByGray);
  m_pDarkest = &m_rgPhotos[0];
  m_pMiddle = n == 3 ? &m_rgPhotos[1] : nullptr;
  m_pBrightest = &m_rgPhotos[n - 1];
  if (!CreateDoc(n == 3 ? m_pMiddle : m_pDarkest)) return false;
  if (!CFilterDialog::OnInitDialog()) return false;

  m_shadow = SetUpSlider(kShadowID, 0, 100, n == 3 ? 20 : 30);
  m_mid = SetUpSlider(kMidID, 0, 100, n == 3 ? 30 : 0);
  m_high = SetUpSlider(kHighID, 0, 100, n == 3 ? 50 : 70);
  m_enhance = SetUpSlider(kEnhanceID, 0, 100, 25);
  m_radius = SetUpSlider(kRadiusID, 0, 128, 10);
  if (!m_shadow || !m_mid || !m_high || !m_enhance || !m_radius) return false;
  m_mid->Enable(n == 3);
  Preview();
  return true;
}

// The moved slider keeps its value and the other two share the rest in their old proportion. From
// 20/30/50, moving shadow to 40 leaves 60: mid becomes 30 * 60 / 80 = 22 and high 50 * 60 / 80 =
// 37. Division rounds down, so the sum can fall just short of 100. If the other two are both 0
// there is no proportion to keep, and they stay at 0.
void CHDRDialog::LinkDetails(const CMessageSprite* pSender) {
  const int s = int(m_shadow->GetValue()), m = int(m_mid->GetValue()), h = int(m_high->GetValue());
  const bool bMid = m_mid->m_bEnable;
  if (pSender == m_shadow) {
    const int r = 100 - s;
    if (!bMid) {
      m_high->SetValue(r, false);
    } else if (m + h != 0) {
      m_mid->SetValue(m * r / (m + h), false);
      m_high->SetValue(h * r / (m + h), false);
    }
  } else if (pSender == m_high) {
    const int r = 100 - h;
    if (!bMid) {
      m_shadow->SetValue(r, false);
    } else if (m + s != 0) {
      m_mid->SetValue(m * r / (m + s), false);
      m_shadow->SetValue(s * r / (m + s), false);
    }
  } else if (pSender == m_mid) {
    const int r = 100 - m;
    if (h + s != 0) {
      m_high->SetValue(h * r / (h + s), false);
      m_shadow->SetValue(s * r / (h + s), false);
    }
  }
}

bool CHDRDialog::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_VALUE_CHANGED && m_shadow) {
    LinkDetails(pMes->pSender);
    Preview();
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CHDRDialog::OnPreview() {
  const bool bThree = m_rgPhotos.size() == 3;
  const int s = int(m_shadow->GetValue()), m = bThree ? int(m_mid->GetValue()) : 0, h = int(m_high->GetValue());
  const int sum = s + m + h;
  if (sum <= 0) return;
  // Shares are in 256ths of the actual sum, so the sliders need not add up to exactly 100.
  // 20/30/50 gives shadow 51, mid 76 and high 128, rounded down.
  m_param.m_nHigh = h * 256 / sum;
  m_param.m_nMid = m * 256 / sum;
  m_param.m_nShadow = s * 256 / sum;
  m_param.m_rgpImages[0] = m_rgPhotos[0].m_pImage;
  m_param.m_rgMaps[0] = m_pDarkest->m_Map;
  m_param.m_nRadius = int(m_radius->GetValue());
  if (bThree) {
    m_param.m_rgpImages[1] = m_rgPhotos[1].m_pImage;
    m_param.m_pGrayImage = m_rgPhotos[1].m_pImage;
    m_param.m_rgMaps[1] = m_pMiddle->m_Map;
    m_param.m_rgpImages[2] = m_rgPhotos[2].m_pImage;
  } else {
    // With two photos the middle slot stays empty and the brighter one fills slot 2 and also
    // serves as the grey image.
    m_param.m_rgpImages[1] = nullptr;
    m_param.m_rgMaps[1] = SHAKE_MAP();
    m_param.m_pGrayImage = m_rgPhotos[1].m_pImage;
    m_param.m_rgpImages[2] = m_rgPhotos[1].m_pImage;
  }
  m_param.m_rgMaps[2] = m_pBrightest->m_Map;
  m_param.m_nEnhance = int(m_enhance->GetValue());
  m_param.m_nCount = int(m_rgPhotos.size());
  RunPreview(&m_merger, &m_param);
}

void CHDRDialog::Free(bool bFlag) {
  for (PHOTO_ITEM& item : m_rgPhotos) {
    delete item.m_pImage;
    // The items stay in the list, so the pointer is cleared to keep the destructor from deleting
    // the image again.
    item.m_pImage = nullptr;
  }
  CFilterDialog::Free(bFlag);
}

namespace {
constexpr int kMaxMergedNumber = 10000;
}  // namespace

bool MergedDocumentName(const wchar_t* path, const wchar_t* text, wchar_t* out, size_t outChars) {
  if (!path || !out || outChars == 0) return false;
  const std::wstring whole = path;
  const size_t slash = whole.find_last_of(L'/');
  const size_t dot = whole.find_last_of(L'.');
  // A dot counts only after the last slash: "/a.b/IMG" has no extension, and its whole path is the
  // stem.
  const bool bExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  const std::wstring stem = bExtension ? whole.substr(0, dot) : whole;
  const std::wstring base = stem + L"(" + (text ? text : L"") + L")";
  const std::wstring extension = bExtension ? whole.substr(dot) : L"";
  // The name of an existing file would let a later save over the source overwrite it.
  // A name whose presence cannot be told is refused rather than risked.
  std::wstring name = base + extension;
  // The first pass tests the plain name; n is the number the next candidate will get, so " 9999"
  // is the last one tried. The length is checked on each pass because the number lengthens the
  // name.
  for (int n = 2;; ++n) {
    if (name.size() >= CHDRDialog::kPathChars || n > kMaxMergedNumber) return false;
    std::error_code error;
    const bool taken = std::filesystem::exists(std::filesystem::path(WideToUtf8(name.c_str())), error);
    // A file that does not exist is no error to exists(); error is set only when its status could
    // not be determined.
    if (error) return false;
    if (!taken) break;
    name = base + L" " + std::to_wstring(n) + extension;
  }
  return CopyPath(out, outChars, name);
}

int RunExposureMergeDialog(const std::vector<HDR_PHOTO>& photos) {
  CHDRDialog dialog;
  if (!dialog.Create(L"IDD_DLG_HDR", Rect())) return 0;
  for (const HDR_PHOTO& photo : photos) {
    if (!dialog.AddPhoto(photo.path, photo.name, photo.gray, photo.map)) {
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return 0;
    }
  }
  const int result = dialog.DoModal();
  if (result != CDialogSprite::kIdOK) return result;
  CBVDoc* doc = dialog.GetDocument();
  wchar_t name[CHDRDialog::kPathChars];
  IMainWindowServices* services = MainWindowServices();
  if (!MergedDocumentName(doc->m_szFileName, Str(L"merge"), name, CHDRDialog::kPathChars)) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
    return result;
  }
  CopyPath(doc->m_szFileName, name);
  // doc is a member of the local dialog and is destroyed on return, so DevelopFile must not keep
  // the pointer.
  if (services) services->DevelopFile(doc->m_szFileName, 1, doc);
  return result;
}
