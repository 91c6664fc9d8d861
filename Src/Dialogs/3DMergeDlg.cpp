/*
 * Lines up two equally large photos, previews their overlap and writes them as one two-frame
 * stereo file. AddImage loads the pair and comes first. AlignPhotos turns m_rcPatch into
 * m_ptOffset; CommonArea derives the shared rectangle from that offset, and both the preview and
 * SaveMPO cut the views by it. A click runs the chain again: DisplayToLeft finds the photo pixel,
 * the patch moves there, and alignment and preview follow. The render thread draws m_imgPreview,
 * so it changes only under the sprite lock.
 */
#include "3DMergeDlg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "Application.h"
#include "CPU.h"
#include "DialogSprite.h"
#include "ImageCodec.h"
#include "ParallelFor.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

void PutLE32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct FREE_BLOCK {
  void operator()(unsigned char* p) const { std::free(p); }
};
using JPEG_BLOCK = std::unique_ptr<unsigned char, FREE_BLOCK>;

// The least sum of one row of candidates and the first column that has it.
struct ROW_BEST {
  int64_t nSum = std::numeric_limits<int64_t>::max();
  int x = 0;
};

}  // namespace

C3DMergeDlg::~C3DMergeDlg() = default;

// Everything scales with the longer side. For 6400 x 4800 the half size is 32, the radius 400 and
// the step 2; for 600 x 400 they are 4, 37 and 1.
C3DMergeDlg::ALIGN_GEOMETRY C3DMergeDlg::AlignGeometry(int w, int h) {
  const int L = std::max(w, h);
  ALIGN_GEOMETRY g;
  g.nHalf = std::max(4, L / 200);
  g.nRadius = L / 16;
  g.nStep = std::max(1, g.nHalf / 16);
  return g;
}

bool C3DMergeDlg::AddImage(const wchar_t* left, const wchar_t* right) {
  if (!left || !right) return false;
  const std::wstring leftPath = left;
  if (leftPath.size() >= kPathChars || std::wcslen(right) >= kPathChars) return false;
  if (!CImageCodec::LoadImagePreview(left, &m_rgPhotos[0]) || !CImageCodec::LoadImagePreview(right, &m_rgPhotos[1]))
    return false;
  m_pLeft = &m_rgPhotos[0];
  m_pRight = &m_rgPhotos[1];
  // Alignment and CommonArea use one width and height for both views, so unequal photos are
  // refused. By then the earlier pair has already been replaced.
  if (m_pLeft->m_nWidth != m_pRight->m_nWidth || m_pLeft->m_nHeight != m_pRight->m_nHeight) return false;
  const int w = int(m_pLeft->m_nWidth), h = int(m_pLeft->m_nHeight);
  m_nHalf = AlignGeometry(w, h).nHalf;
  m_rcPatch = Rect(w / 2 - m_nHalf, h / 2 - m_nHalf, 2 * m_nHalf, 2 * m_nHalf);
  // The offset is reset first because AlignPhotos leaves it alone when it has no candidate to try;
  // tiny pictures then start unshifted.
  m_ptOffset = Point(0, 0);
  AlignPhotos();

  const size_t slash = leftPath.find_last_of(L'/');
  m_strOutFolder = slash == std::wstring::npos ? std::wstring() : leftPath.substr(0, slash);
  std::wstring name = slash == std::wstring::npos ? leftPath : leftPath.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  m_strOutName = name + L".mpo";
  return m_strOutName.size() < kPathChars;
}

// Compares the left view's patch with positions up to nRadius away in the right view. m_rcPatch
// must be set beforehand.
void C3DMergeDlg::AlignPhotos(int nThreads) {
  const int w = int(m_pLeft->m_nWidth), h = int(m_pLeft->m_nHeight);
  const ALIGN_GEOMETRY g = AlignGeometry(w, h);
  const Rect patch = m_rcPatch;
  Rect area(patch.x - g.nRadius, patch.y - g.nRadius, 2 * g.nRadius, 2 * g.nRadius);
  // Candidates are patch origins, so the limits are the photo size less the patch size; that keeps
  // each patch read inside the right photo.
  CorrectRect(&area, 0, 0, w - patch.width, h - patch.height);
  if (area.IsEmpty() || patch.x < 0 || patch.y < 0 || patch.GetRight() > w || patch.GetBottom() > h) return;
  const int step = g.nStep;

  // Each candidate row on its own, the rows then met in order: the first strict minimum of the
  // rows' first strict minima is the row-major first strict minimum.
  std::vector<ROW_BEST> rows(size_t(area.height));
  // Each call writes only the slots of its own rows, so the workers need no lock, and pruning by
  // the row's own best keeps the result independent of how the rows are shared out.
  const auto scan = [&](int first, int last) {
    for (int r = first; r < last; ++r) {
      const int Y = area.y + r;
      ROW_BEST& best = rows[size_t(r)];
      for (int X = area.x; X < area.GetRight(); ++X) {
        int64_t sum = 0;
        for (int k = 0; k < patch.height && sum < best.nSum; k += step) {
          const CPixel8* a = m_pLeft->GetBuffer(uint32_t(patch.x), uint32_t(patch.y + k));
          const CPixel8* b = m_pRight->GetBuffer(uint32_t(X), uint32_t(Y + k));
          int rowSum = 0;
          for (int j = 0; j < patch.width; j += step)
            rowSum += std::abs(a[j].r - b[j].r) + std::abs(a[j].g - b[j].g) + std::abs(a[j].b - b[j].b);
          sum += rowSum;
        }
        // A candidate given up early already reached the row's best: it cannot be strictly less.
        if (sum < best.nSum) {
          best.nSum = sum;
          best.x = X;
        }
      }
    }
  };
  ParallelFor(0, area.height, nThreads > 0 ? nThreads : ProcessorCount(), 8, scan);
  ROW_BEST winner;
  int winnerRow = 0;
  for (int r = 0; r < area.height; ++r) {
    if (rows[size_t(r)].nSum < winner.nSum) {
      winner = rows[size_t(r)];
      winnerRow = r;
    }
  }
  // The winner is an absolute position in the right photo; subtracting the patch origin makes it a
  // shift. A patch at x 1000 found at 1012 gives dx 12.
  m_ptOffset = Point(winner.x - patch.x, area.y + winnerRow - patch.y);
}

// Keeps the left pixels whose partner at the offset exists too. With w = 4000 and dx = 12 the
// columns 0 to 3987 remain; with dx = -12 they are 12 to 3999, so the width is 3988 either way.
Rect C3DMergeDlg::CommonArea() const {
  const int w = int(m_pLeft->m_nWidth), h = int(m_pRight->m_nHeight);
  const int dx = m_ptOffset.x, dy = m_ptOffset.y;
  const int left = std::max(0, -dx), top = std::max(0, -dy);
  return Rect(left, top, std::min(w, w - dx) - left, std::min(h, h - dy) - top);
}

bool C3DMergeDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* panel = GetCtrlInfo(kPanelFrameID);
  const _CTRL_INFO_* preview = GetCtrlInfo(kPreviewFrameID);
  if (!panel || !preview) return false;
  m_rcPreviewFrame = preview->rect;
  m_listIcons.Free();
  if (!m_listIcons.Create(g_App.m_ImageRes.GetSkinPath(L"3dmerge.png"), 24) || m_listIcons.Size() < 3) return false;
  if (!m_panel.Create(this, nullptr, kPanelID, panel->rect, 2)) return false;
  m_rgpChild.push_back(&m_panel);
  m_panel.SetBackground(0);
  const int w = panel->rect.width;
  if (!m_panel.AddItem(kSwapItem, Rect(0, 0, 30, 30), 1, nullptr, Str(L"dlg3DSwap"), m_listIcons[0]) ||
      !m_panel.AddItem(kSideBySideItem, Rect(50, 0, 30, 30), 2, nullptr, Str(L"dlg3DLeftRight"), m_listIcons[1]) ||
      !m_panel.AddItem(kAnaglyphItem, Rect(80, 0, 30, 30), 2, nullptr, Str(L"dlg3DRedBlue"), m_listIcons[2]) ||
      !m_panel.AddItem(kAlignTextItem, Rect(120, 0, w - 120, 30), 3, Str(L"dlg3DAlign"), nullptr, nullptr))
    return false;
  UpdateInterface();
  UpdatePreviewImage();
  return true;
}

void C3DMergeDlg::UpdateInterface() {
  m_panel.CheckItem(kSideBySideItem, !m_bAnaglyph);
  m_panel.CheckItem(kAnaglyphItem, m_bAnaglyph);
}

// Resizes outside the lock, so that the slow part does not hold up the render thread. A return
// before the second lock leaves no preview, and RenderBaseLayer then shows just the black frame.
void C3DMergeDlg::UpdatePreviewImage() {
  m_rcCommon = CommonArea();
  {
    CSpriteLock lock(this);
    m_imgPreview.Free();
  }
  const Rect frame = m_rcPreviewFrame;
  const int pw = frame.width, ph = frame.height, cw = m_rcCommon.width, ch = m_rcCommon.height;
  m_rcDisplay = frame;
  if (cw <= 0 || ch <= 0 || pw <= 0 || ph <= 0) return;
  // The picture's aspect: one view, or two side by side.
  const int aw = m_bAnaglyph ? cw : 2 * cw;
  int W, H;
  // Aspects are compared by cross-multiplying in 64 bits, without rounding. A 3000 x 2000 area
  // side by side in a 600 x 400 frame is 6000 wide: 2400000 exceeds 1200000, so the width rules
  // and the picture is 600 x 200, with 100 pixels free above and below.
  if (int64_t(aw) * ph > int64_t(ch) * pw) {
    W = pw;
    H = int(int64_t(pw) * ch / aw);
    m_rcDisplay.Deflate(0, (ph - H) / 2);
  } else {
    H = ph;
    W = int(int64_t(ph) * aw / ch);
    m_rcDisplay.Deflate((pw - W) / 2, 0);
  }
  if (!m_bAnaglyph) W /= 2;
  const Rect right(m_rcCommon.x + m_ptOffset.x, m_rcCommon.y + m_ptOffset.y, cw, ch);
  CTarnholtImage8 l, r;
  if (W < 1 || H < 1 || !FastSubSampleResize(m_pLeft, &l, W, H, 3, m_rcCommon) ||
      !FastSubSampleResize(m_pRight, &r, W, H, 3, right))
    return;
  CSpriteLock lock(this);
  if (m_bAnaglyph) {
    if (!m_imgPreview.Create(uint32_t(W), uint32_t(H))) return;
    for (uint32_t i = 0; i < m_imgPreview.m_nTotalPixel; ++i) {
      const CPixel8 a = l.m_pBuffer[i], b = r.m_pBuffer[i];
      // Red comes from the left view, blue from the right; green is mostly the right's, so 80 and
      // 160 give (1120 + 80) / 8 = 150.
      m_imgPreview.m_pBuffer[i] = CPixel8(a.r, uint8_t((7 * b.g + a.g) / 8), b.b, 255);
    }
  } else {
    if (!m_imgPreview.Create(uint32_t(2 * W), uint32_t(H))) return;
    for (int y = 0; y < H; ++y) {
      CPixel8* out = m_imgPreview.GetBuffer(0, uint32_t(y));
      std::memcpy(out, l.GetBuffer(0, uint32_t(y)), size_t(W) * sizeof(CPixel8));
      std::memcpy(out + W, r.GetBuffer(0, uint32_t(y)), size_t(W) * sizeof(CPixel8));
    }
    // Only the left view's half maps clicks.
    m_rcDisplay.SetRight((m_rcDisplay.GetLeft() + m_rcDisplay.GetRight()) / 2);
  }
}

bool C3DMergeDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  const Rect frame = m_rcPreviewFrame;
  res.FillSolidRect(&m_BmpBase, frame, CPixel8(0, 0, 0, 255), 255);
  if (m_imgPreview.m_pBuffer) {
    res.BlendImage(&m_BmpBase, &m_imgPreview, frame.x + (frame.width - int(m_imgPreview.m_nWidth)) / 2,
                   frame.y + (frame.height - int(m_imgPreview.m_nHeight)) / 2, true, frame, 256);
  }
  return true;
}

Rect C3DMergeDlg::ActiveArea() const {
  Rect area = m_rcDisplay;
  area.Deflate(area.width / 10, area.height / 10);
  return area;
}

// With a display 300 wide for a common area 3000 wide, a click 150 pixels in is column 1500 plus
// m_rcCommon.x. An empty display gives the corner, which avoids dividing by zero.
Point C3DMergeDlg::DisplayToLeft(Point pt) const {
  const Rect d = m_rcDisplay;
  if (d.width <= 0 || d.height <= 0) return Point(m_rcCommon.x, m_rcCommon.y);
  return Point(int(int64_t(pt.x - d.x) * m_rcCommon.width / d.width) + m_rcCommon.x,
               int(int64_t(pt.y - d.y) * m_rcCommon.height / d.height) + m_rcCommon.y);
}

bool C3DMergeDlg::OnSetCursor(Point pt) {
  if (!ActiveArea().Contains(pt)) return CDialogSprite::OnSetCursor(pt);
  if (m_pTopWnd) m_pTopWnd->SetCursorKind(CursorKind::Cross);
  return true;
}

void C3DMergeDlg::OnLButtonDown(Point pt, MouseEvent& event) {
  if (!ActiveArea().Contains(pt)) {
    CDialogSprite::OnLButtonDown(pt, event);
    return;
  }
  const Point at = DisplayToLeft(pt);
  // m_nHalf was fixed by AddImage from the photo size; a patch that sticks out of the photo makes
  // AlignPhotos keep the last offset.
  m_rcPatch = Rect(at.x - m_nHalf, at.y - m_nHalf, 2 * m_nHalf, 2 * m_nHalf);
  if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
  AlignPhotos();
  if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
  UpdatePreviewImage();
  SetRedrawFlag();
}

bool C3DMergeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->pSender == &m_panel) {
    switch (pMes->wParam) {
      case kAnaglyphItem: m_bAnaglyph = true; break;
      case kSideBySideItem: m_bAnaglyph = false; break;
      case kSwapItem:
        std::swap(m_pLeft, m_pRight);
        // The offset runs from left to right, so exchanging the views reverses its sign: (12, -3)
        // becomes (-12, 3) and no new search is needed.
        m_ptOffset = Point(-m_ptOffset.x, -m_ptOffset.y);
        break;
      default: break;
    }
    UpdateInterface();
    UpdatePreviewImage();
    SetRedrawFlag();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void C3DMergeDlg::OnOK() {
  CFileChooserRequest request;
  request.folder = m_strOutFolder;
  request.name = m_strOutName;
  request.message = Str(L"chooseStereo");
  request.wildcard = Str(L"mpofile");
  request.style = CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt;
  std::vector<std::wstring> paths;
  if (ChooseFileFromUser(request, paths) && !paths.empty()) {
    if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
    const bool saved = paths.front().size() < kPathChars && SaveMPO(paths.front().c_str());
    if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
    // The user may pick another folder, so the dialog stays.
    if (!saved) {
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return;
    }
  }
  CDialogSprite::OnOK();
}

// Encodes a copy of the rectangle. One that is empty or not wholly inside the photo is refused,
// not clipped, since both frames must match in size.
unsigned char* C3DMergeDlg::PrepareJpegBuffer(const CTarnholtImage8* photo, Rect rect, unsigned int* pLength) {
  *pLength = 0;
  CTarnholtImage8 crop;
  if (!photo || rect.IsEmpty() || rect.x < 0 || rect.y < 0 || rect.GetRight() > int(photo->m_nWidth) ||
      rect.GetBottom() > int(photo->m_nHeight) || !crop.Create(uint32_t(rect.width), uint32_t(rect.height)))
    return nullptr;
  for (int y = 0; y < rect.height; ++y)
    std::memcpy(crop.GetBuffer(0, uint32_t(y)), photo->GetBuffer(uint32_t(rect.x), uint32_t(rect.y + y)),
                size_t(rect.width) * sizeof(CPixel8));
  // A codec of its own, so that no custom luminance table of another user is in it.
  CImageCodec codec;
  unsigned char* buffer = nullptr;
  if (!codec.SaveJpegFileMem(&buffer, pLength, &crop, kJpegQuality)) {
    std::free(buffer);
    *pLength = 0;
    return nullptr;
  }
  return buffer;
}

// Found at offset 20 of 5000 bytes, the marker leaves 4980 in pRest. On null pRest is untouched,
// so callers set it beforehand.
const unsigned char* C3DMergeDlg::GetFrameData(const unsigned char* data, unsigned int length, unsigned int* pRest) {
  for (unsigned int i = 0; data && i + 1 < length; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xDB) {
      *pRest = length - i;
      return data + i;
    }
  }
  return nullptr;
}

// Checks and builds everything in memory before the writer opens, so an unfit frame or template
// never touches the path.
bool C3DMergeDlg::SaveMPO(const wchar_t* path) {
  const Rect left = CommonArea();
  const Rect right(left.x + m_ptOffset.x, left.y + m_ptOffset.y, left.width, left.height);
  unsigned int n1 = 0, n2 = 0;
  const JPEG_BLOCK j1(PrepareJpegBuffer(m_pLeft, left, &n1)), j2(PrepareJpegBuffer(m_pRight, right, &n2));
  if (!j1 || !j2 || n1 < kJpegPrefix || n2 < kJpegPrefix) return false;
  // The file's sizes count on the 20 bytes of start and JFIF segment that the encoder writes.
  for (const unsigned char* j : {j1.get(), j2.get()}) {
    // The segment length 16 counts its own two bytes; with two for the start of image and two for
    // the marker that makes the 20.
    if (j[0] != 0xFF || j[1] != 0xD8 || j[2] != 0xFF || j[3] != 0xE0 || j[4] != 0 || j[5] != 16) return false;
  }

  std::ifstream file(WideToUtf8(g_App.m_ImageRes.GetResourcePath(L"mpoApp2.dat")), std::ios::binary);
  // One byte more than allowed is asked for, so that a template longer than 512 bytes shows up as
  // n = 513 and is refused.
  std::vector<unsigned char> tmpl(kMaxTemplate + 1);
  if (!file) return false;
  file.read(reinterpret_cast<char*>(tmpl.data()), std::streamsize(tmpl.size()));
  const size_t n = size_t(file.gcount());
  if (n > kMaxTemplate) return false;
  tmpl.resize(n);
  // The search skips the first byte, so the split falls at the next 0xFF, where the second frame's
  // part begins. The minimum of 90 keeps the writes below, which end at byte 85, inside t1.
  const auto split = n > 1 ? std::find(tmpl.begin() + 1, tmpl.end(), 0xFF) : tmpl.end();
  if (split == tmpl.end() || size_t(split - tmpl.begin()) < kMinFirstSegment) return false;
  std::vector<unsigned char> t1(tmpl.begin(), split), t2(split, tmpl.end());

  unsigned int d1 = 0, d2 = 0;
  const unsigned char* f1 = GetFrameData(j1.get(), n1, &d1);
  const unsigned char* f2 = GetFrameData(j2.get(), n2, &d2);
  if (!f1 || !f2) return false;
  const uint64_t L1 = kJpegPrefix + t1.size() + d1, L2 = kJpegPrefix + t2.size() + d2;
  if (L1 > UINT32_MAX || L2 > UINT32_MAX) return false;
  // With 100 bytes in t1 and 5000 in d1, L1 is 5120. The second frame starts there, and its
  // offset, counted from byte 28, is 5092.
  PutLE32(&t1[kEntrySize1], uint32_t(L1));
  PutLE32(&t1[kEntrySize2], uint32_t(L2));
  PutLE32(&t1[kEntryOffset2], uint32_t(L1 - kMPHeaderOffset));

  unsigned char head1[kJpegPrefix], head2[kJpegPrefix];
  std::memcpy(head1, j1.get(), kJpegPrefix);
  std::memcpy(head2, j2.get(), kJpegPrefix);
  // Each frame keeps its 20 bytes, the JFIF segment re-marked APP1: the sizes above count them.
  head1[3] = head2[3] = 0xE1;
  CSafeFileWriter out;
  if (!out.Open(WideToUtf8(path))) return false;
  out.Write(head1, kJpegPrefix);
  out.Write(t1.data(), t1.size());
  out.Write(f1, d1);
  out.Write(head2, kJpegPrefix);
  out.Write(t2.data(), t2.size());
  out.Write(f2, d2);
  return out.Commit();
}
