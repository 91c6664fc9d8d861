// The album page's multi-photo merges: the menu, gathering a series of one scene, the noise
// reduction by averaging aligned shots, the exposure merge and the stereo picture.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "3DMergeDlg.h"
#include "Application.h"
#include "BVDoc.h"
#include "ColorSpace.h"
#include "DialogSprite.h"
#include "HDRDialog.h"
#include "ImageCodec.h"
#include "MainWindowPageServices.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "SProgress.h"
#include "SamePhoto.h"
#include "ShakeMap.h"

namespace {

// The main window's wait state for a scope; boxes are shown outside it.
class CWaitState {
 public:
  // Enter and Leave test m_bIn, so each BeginWaitCursor gets one EndWaitCursor however often they
  // are called. A caller can therefore call Leave before a message box and return, and the
  // destructor adds no second end. With a null window only the flag changes.
  explicit CWaitState(CRenderWindow* wnd) : m_pWnd(wnd) { Enter(); }
  ~CWaitState() { Leave(); }
  CWaitState(const CWaitState&) = delete;
  CWaitState& operator=(const CWaitState&) = delete;
  void Enter() {
    if (m_pWnd && !m_bIn) m_pWnd->BeginWaitCursor(Rect());
    m_bIn = true;
  }
  void Leave() {
    if (m_pWnd && m_bIn) m_pWnd->EndWaitCursor();
    m_bIn = false;
  }

 private:
  CRenderWindow* m_pWnd;
  bool m_bIn = false;
};

bool LoadSceneThumb(const CPhotoItem* photo, CTarnholtImage8* thumb) {
  return CImageCodec::LoadThumb(photo->m_szPath, CSAlbumPage::kSceneThumbSize, thumb, true, nullptr, nullptr, nullptr);
}

// The reference's preview, large enough to align to; false after its message.
bool LoadAlignmentReference(const CPhotoItem* reference, CTarnholtImage8* preview) {
  if (!CImageCodec::LoadImagePreview(reference->m_szPath, preview)) {
    ShowOkBox(wxString::Format(Str(L"ErrOpeninbat"), reference->m_szText).ToStdWstring(), MessageIcon::Notice);
    return false;
  }
  // The shorter side decides: a 1500 by 1000 preview is refused, because 1000 is below 1024.
  if (int(std::min(preview->m_nWidth, preview->m_nHeight)) < CSAlbumPage::kMinAlignSide) {
    ShowOkBox(Str(L"toosmalltoalign"), MessageIcon::Notice);
    return false;
  }
  return true;
}

// The exposure merge's reference: of two the darker, of three the middle one by mean grey.
size_t ExposureReference(const std::vector<unsigned char>& g) {
  // Equal greys of two photos choose the second. For three, greys 200, 50, 120 take the first
  // branch: 50 is not above 120, 120 is below 200, so index 2 is the middle one. The vector must
  // hold two or three values, which OnMultiHDR checks through the photo count.
  if (g.size() == 2) return g[0] < g[1] ? 0 : 1;
  if (g[0] > g[1]) return g[1] > g[2] ? 1 : g[2] < g[0] ? 2 : 0;
  return g[1] < g[2] ? 1 : g[2] > g[0] ? 2 : 0;
}

bool IsIdentity(const SHAKE_MAP& m) {
  // Exact comparison works because the reference's map is a default-constructed SHAKE_MAP, not a
  // computed one that could be off by rounding.
  return m.m_dXX == 1 && m.m_dXY == 0 && m.m_dX0 == 0 && m.m_dYX == 0 && m.m_dYY == 1 && m.m_dY0 == 0;
}
}  // namespace

std::function<bool(CAlgorithm*, void*, const wchar_t*)>& CSAlbumPage::AlignmentRunner() {
  static std::function<bool(CAlgorithm*, void*, const wchar_t*)> runner =
      [](CAlgorithm* aligner, void* param, const wchar_t* title) { return ProgressBox(aligner, param, title, nullptr); };
  return runner;
}

void CSAlbumPage::PopupMultiShootMenu() {
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) return;
  // The menu is a member filled anew on each popup, so it is freed first; otherwise the three rows
  // would be added again.
  m_MultiMenu.Free(false);
  for (const auto& [id, key] : {std::pair{CSAlbumPhotoList::kNoiseMerge, L"menuMultiNr"},
                                std::pair{CSAlbumPhotoList::kExposureMerge, L"menuMultiHDR"},
                                std::pair{CSAlbumPhotoList::kStereoMerge, L"menuMulti3D"}}) {
    m_MultiMenu.AddMenuItem(nullptr, id, Str(key), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  }
  wnd->PopupMenu(&m_MultiMenu, m_ToolBar.ClientToTop(Point(kMultiMenuX, kMultiMenuY)), true, true, this);
}

bool CSAlbumPage::GatherPhotos(bool sizeOnly, std::vector<CPhotoItem*>* photos, std::vector<unsigned char>* greys) {
  const CSamePhoto same;
  CTarnholtImage8 first, thumb;
  std::unique_ptr<CWaitState> wait;
  for (CListItem* item = m_PhotoList.GetNextSelItem(nullptr); item; item = m_PhotoList.GetNextSelItem(item)) {
    auto* const photo = static_cast<CPhotoItem*>(item);
    if (photo->IsFolder()) continue;
    // The wait state starts at the first photo, so a selection of folders alone, or none, returns
    // false without touching the cursor.
    if (!wait) wait = std::make_unique<CWaitState>(GetTopWnd());
    const bool isFirst = photos->empty();
    // The first thumbnail stays in its own buffer because each later photo is compared with it,
    // not with its neighbour; the later ones share the second buffer.
    if (!LoadSceneThumb(photo, isFirst ? &first : &thumb)) {
      wait->Leave();
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return false;
    }
    if (!isFirst && !same.IsSamePhoto(&first, &thumb, sizeOnly)) {
      wait->Leave();
      const wxString question = wxString::Format(Str(L"photonotsame"), photo->m_szText);
      if (TarnholtMessageBox(question.ToStdWstring(), MessageIcon::Question, MessageButtons::YesNo) !=
          CDialogSprite::kIdYes) {
        return false;
      }
      // After a Yes the wait state resumes for the remaining thumbnails. The photo is kept like a
      // matching one, so a difference the user accepts does not shorten the series.
      wait->Enter();
    }
    photos->push_back(photo);
    // Only three exposures merge; the means of more are not needed.
    if (greys && greys->size() < 3) greys->push_back(same.GetAverageGray(isFirst ? &first : &thumb));
  }
  return !photos->empty();
}

bool CSAlbumPage::AlignPhotos(const std::vector<CPhotoItem*>& photos, size_t reference, bool exposures, bool tripod,
                              CTarnholtImage8* referencePreview, std::vector<SHAKE_MAP>* maps) {
  CShakeMap aligner;
  CTarnholtImage8 moving;
  CShakeMap::SHAKE_MAP_PARAM param;
  param.m_bExposureDiffers = exposures;
  param.m_bKeepOnFailure = tripod;
  param.m_pReference = referencePreview;
  // The parameters hold pointers to the reference preview and to this local image. They are set
  // once, and each turn of the loop only loads the next photo into the same image.
  param.m_pImage = &moving;
  for (size_t i = 0; i < photos.size(); ++i) {
    if (i == reference) {
      // The reference still gets an entry, so maps[i] belongs to photos[i]. On a false return the
      // vector is only partly filled, and the callers then drop it.
      maps->push_back(SHAKE_MAP());
      continue;
    }
    if (!CImageCodec::LoadImagePreview(photos[i]->m_szPath, &moving)) {
      ShowOkBox(wxString::Format(Str(L"ErrOpeninbat"), photos[i]->m_szText).ToStdWstring(), MessageIcon::Notice);
      return false;
    }
    // With the tripod flag a photo that cannot be aligned keeps the map held before: that must
    // be the identity, never the last photo's.
    aligner.m_MapData.m_Map = SHAKE_MAP();
    const std::wstring title = wxString::Format(Str(L"BuildMap"), photos[i]->m_szText).ToStdWstring().substr(0, 255);
    if (!AlignmentRunner()(&aligner, &param, title.c_str())) {
      ShowOkBox(Str(L"Cannotalign"), MessageIcon::Error);
      return false;
    }
    maps->push_back(aligner.m_MapData.m_Map);
  }
  return true;
}

void CSAlbumPage::OnMultiNR() {
  std::vector<CPhotoItem*> photos;
  if (!GatherPhotos(false, &photos, nullptr)) return;
  if (photos.size() < 2) {
    ShowOkBox(Str(L"2photoatleast"), MessageIcon::Error);
    return;
  }
  // The middle of the series is the reference: index 2 of 5 photos, index 1 of 2. In a series shot
  // in order this keeps the largest distance to the reference small.
  const size_t reference = photos.size() / 2;
  std::vector<SHAKE_MAP> maps;
  {
    // The block releases the reference preview before the merge, which loads the previews again
    // one at a time.
    CTarnholtImage8 preview;
    if (!LoadAlignmentReference(photos[reference], &preview) ||
        !AlignPhotos(photos, reference, false, false, &preview, &maps)) {
      return;
    }
  }
  MergeToNewDoc(photos.data(), maps.data(), int(photos.size()));
}

void CSAlbumPage::MergePhotoToResult(MERGE_SUMS* sums, const CTarnholtImage8* photo, const SHAKE_MAP& map) {
  const int w = int(photo->m_nWidth), h = int(photo->m_nHeight);
  // The output position is computed from the photo's size, so a photo of another size would write
  // into the wrong pixels or past the end of the sums.
  if (!sums || w != sums->nWidth || h != sums->nHeight) return;
  // The reference is read as it stands, so its last column and row count too.
  const bool identity = IsIdentity(map);
  for (int y = 0; y < h; ++y) {
    uint32_t* out = sums->rgbn.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x, out += 4) {
      CPixel8 colour;
      if (identity) {
        colour = photo->GetPixel(uint32_t(x), uint32_t(y));
      } else if (!CShakeMap::GetPixelByMap(photo, x, y, map, colour)) {
        // A pixel the map gives no colour for leaves all four sums alone. The count in out[3] thus
        // differs from pixel to pixel, and the later division uses the number of photos that
        // really contributed.
        continue;
      }
      out[0] += colour.r;
      out[1] += colour.g;
      out[2] += colour.b;
      ++out[3];
    }
  }
}

void CSAlbumPage::MergeToNewDoc(CPhotoItem** photos, SHAKE_MAP* maps, int count) {
  if (!photos || !maps || count <= 0) return;
  CRenderWindow* const wnd = GetTopWnd();
  CWaitState wait(wnd);
  auto* const progress = wnd ? dynamic_cast<CSProgress*>(wnd->GetProgressSprite()) : nullptr;
  MERGE_SUMS sums;
  int merged = 0;
  for (int i = 0; i < count; ++i) {
    CTarnholtImage8 preview;
    if (!CImageCodec::LoadImagePreview(photos[i]->m_szPath, &preview)) {
      wait.Leave();
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return;
    }
    // The first preview loaded fixes the size of the sums. Later ones of another size, or with an
    // invalid map, are passed over and not counted in merged.
    if (sums.rgbn.empty()) {
      sums.nWidth = int(preview.m_nWidth);
      sums.nHeight = int(preview.m_nHeight);
      sums.rgbn.assign(size_t(preview.m_nTotalPixel) * 4, 0);
    }
    if (int(preview.m_nWidth) == sums.nWidth && int(preview.m_nHeight) == sums.nHeight && maps[i].m_bValid) {
      MergePhotoToResult(&sums, &preview, maps[i]);
      ++merged;
    }
    // Loading and adding take the bar to 90: with three photos it shows 30, 60 and 90.
    if (progress) progress->SetProgress((90 * i + 90) / count);
  }
  // Fewer than two merged photos would only copy a single shot, so this is reported as a failed
  // alignment.
  if (merged < 2) {
    wait.Leave();
    ShowOkBox(Str(L"Cannotalign"), MessageIcon::Error);
    return;
  }
  CTarnholtImage16 result;
  if (!result.Create(uint32_t(sums.nWidth), uint32_t(sums.nHeight))) return;
  // The sums are divided as whole numbers, then looked up in g_sRGB for the 16-bit channel. Three
  // reds of 100, 101 and 103 sum to 304, and 304 / 3 gives index 101. An average of 8-bit values
  // cannot exceed 255.
  for (uint32_t p = 0; p < result.m_nTotalPixel; ++p) {
    const uint32_t* s = sums.rgbn.data() + size_t(p) * 4;
    const uint32_t n = s[3];
    // A pixel no photo reaches stays black and opaque.
    result.m_pBuffer[p] = n ? CPixel16(g_sRGB[s[0] / n], g_sRGB[s[1] / n], g_sRGB[s[2] / n], 65535)
                            : CPixel16(0, 0, 0, 65535);
  }
  // The sums take 16 bytes per pixel and are no longer needed, so they are released before the box
  // waits for the user and the document is built.
  sums = MERGE_SUMS();
  wait.Leave();
  ShowOkBox(Str(L"Sharpensuggest"), MessageIcon::Notice);
  CBVDoc doc;
  if (doc.AddImageLayer(&result, photos[0]->m_szText, -1) <= 0) return;
  if (!MergedDocumentName(photos[0]->m_szPath, Str(L"merge"), doc.m_szFileName, std::size(doc.m_szFileName))) return;
  if (auto* main = dynamic_cast<CMainWindowServices*>(wnd)) main->DevelopFile(doc.m_szFileName, 1, &doc, 0);
}

void CSAlbumPage::OnMultiHDR() {
  std::vector<CPhotoItem*> photos;
  std::vector<unsigned char> greys;
  if (!GatherPhotos(true, &photos, &greys)) return;
  // The count is checked before the greys are used: ExposureReference and the loop below rely on
  // one grey per photo.
  if (photos.size() < 2 || photos.size() > 3) {
    ShowOkBox(Str(L"2or3photo"), MessageIcon::Error);
    return;
  }
  const size_t reference = ExposureReference(greys);
  std::vector<SHAKE_MAP> maps;
  {
    CTarnholtImage8 preview;
    if (!LoadAlignmentReference(photos[reference], &preview)) return;
    // The question comes after the reference has passed its checks, so the user is not asked about
    // a series that cannot be aligned. A Yes lets a photo that fails to align go in with the
    // identity map.
    const bool tripod =
        TarnholtMessageBox(Str(L"tripodused"), MessageIcon::Question, MessageButtons::YesNo) == CDialogSprite::kIdYes;
    if (!AlignPhotos(photos, reference, true, tripod, &preview, &maps)) return;
  }
  std::vector<HDR_PHOTO> merge;
  for (size_t i = 0; i < photos.size(); ++i) merge.push_back({photos[i]->m_szPath, photos[i]->m_szText, greys[i], maps[i]});
  RunExposureMergeDialog(merge);
}

void CSAlbumPage::OnMulti3D() {
  std::vector<CPhotoItem*> photos;
  if (!GatherPhotos(false, &photos, nullptr)) return;
  if (photos.size() != 2) {
    ShowOkBox(Str(L"leftright"), MessageIcon::Error);
    return;
  }
  C3DMergeDlg dialog;
  if (!dialog.Create(L"IDD_DLG_3DMAKER", Rect())) return;
  {
    // The wait state covers only the loading; its scope ends before the modal dialog runs.
    CWaitState wait(GetTopWnd());
    // List order decides: the first is the left view.
    if (!dialog.AddImage(photos[0]->m_szPath, photos[1]->m_szPath)) {
      wait.Leave();
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return;
    }
  }
  dialog.DoModal();
}
