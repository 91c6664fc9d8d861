/*
 * Runs a dialog that lays out copies of photos at chosen sizes on printer pages, previews them as
 * a strip and prints them. Photos own their copies. Each edit discards the layout under the sprite
 * lock, then rebuilds the copy list and the enabled controls, and Arrange computes the pages
 * again. The state goes from editing to preparing to printing: OnOK writes one prepared image file
 * per copy row through the algorithm thread, OnStepEnd starts the print job, and OnPrintPage draws
 * the prepared files. The layout keeps pointers to copies, and the lists borrow the photos' icons,
 * so both are emptied before the photos go.
 */
#include "BatchPrintDlg.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <map>
#include <string>

#include "AlgorithmThread.h"
#include "Application.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "Resample.h"
#include "SButton.h"
#include "SStaticText.h"
#include "WideString.h"

namespace {
constexpr int kItemHeight = 30;
// The panel's items: their tops, the last three measured from the width edit.
constexpr int kItemTops[] = {0, 30, 80, 110};
constexpr int kCopyRowHeight = 24, kIconSide = 22, kIconSamples = 4;
constexpr unsigned int kThumbSize = 120, kChosenThumbSize = 100;
constexpr size_t kChosenNameChars = 40, kTextChars = 255;
// The gap is part of a page's slot in the strip, so a page is drawn kPageGap pixels narrower than
// its slot.
constexpr int kPageGap = 4, kPrintingBar = 5, kPreparingOpacity = 64, kFullOpacity = 256;
constexpr int kProgressFontSize = 14;
// Inches taken off each side of a full-page copy, whose size passes through the edits as text and
// then through the same fit test as a typed size.
constexpr double kFullPageMargin = 0.01;
constexpr CPixel8 kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255);
constexpr CPixel8 kPageColour(230, 230, 230, 255), kPrintingColour(255, 255, 255, 255);
// The program's temporary files carry this extension, so that a later start sweeps away what a
// crash left behind.
constexpr char kCacheExtension[] = ".bvtmp";
// Indexed by fitting mode, so the order must follow the CROP_ values, and the menu, the button
// text and the clamp in UpdateInterface all count on four entries.
constexpr const wchar_t* kCropKeys[] = {L"dlgCropCrop", L"dlgCropLeave", L"dlgCropSmart", L"dlgCropCAR"};

// A text of the table used as a format, cut to what the dialog shows.
template <class... Args>
std::wstring FormatText(const wchar_t* key, Args... args) {
  // The format comes from the text table, so the arguments passed must agree in type and order
  // with the text stored under the key.
  std::wstring text = wxString::Format(Str(key), args...).ToStdWstring();
  if (text.size() > kTextChars) text.resize(kTextChars);
  return text;
}

// Compares in either orientation, so 4 x 6 equals 6 x 4. The comparison is exact, which suits
// sizes that were copied rather than computed again.
bool SameSize(double w, double h, double W, double H) { return (w == W && h == H) || (w == H && h == W); }
}  // namespace

CBatchPrintDlg::CBatchPrintDlg() : m_PrintManage(this) { m_bRecordHistory = false; }

// Covers a dialog destroyed without Free; after Free the file names are already blank and nothing
// is unlinked twice.
CBatchPrintDlg::~CBatchPrintDlg() { RemoveCacheFiles(); }

// ---- Photos

bool CBatchPrintDlg::AddPhoto(const wchar_t* pszPath) {
  // Adds one photo without refreshing the list or the buttons. OnInitDialog fills both from
  // m_rgPhotos, so photos added before the dialog opens appear then. On any failure the half-made
  // photo is dropped and the list stays as it was.
  if (!pszPath) return false;
  const int type = CImageCodec::GetImageType(pszPath);
  if (type == IMAGE_TYPE_RAW || type == IMAGE_TYPE_UNKNOWN) return false;
  auto photo = std::make_unique<SINGLE_PHOTO>();
  // A path that does not fit is refused, never cut into another file's name.
  if (!CopyPath(photo->m_szPath, pszPath)) return false;
  if (!CImageCodec::LoadThumb(pszPath, kThumbSize, &photo->m_Preview, true, nullptr, nullptr, nullptr)) return false;
  std::wstring name = LastPathComponent(std::wstring(pszPath));
  // Strips the last extension, so "a.b.jpg" shows as "a.b". A name whose one dot comes first, such
  // as ".jpg", is kept whole.
  if (const size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  CutCopy(photo->m_szName, name.c_str());
  CSpriteLock lock(this);
  m_Layout.Clear();
  // Photos are held by pointer, so a SINGLE_PHOTO keeps its address when the vector grows or an
  // earlier photo is erased. The copies' m_pPhoto relies on this.
  m_rgPhotos.push_back(std::move(photo));
  return true;
}

void CBatchPrintDlg::AddPhotos() {
  if (m_nState != STATE_EDITING) return;
  CFileChooserRequest request;
  request.message = Str(L"dlgAddPhoto");
  request.wildcard = Str(L"AllSupportFile");
  request.style = CFileChooserRequest::Open | CFileChooserRequest::Multiple | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths)) return;
  for (const std::wstring& path : paths) {
    // Each accepted photo joins m_rgPhotos before the next path is tested, so a path chosen twice
    // in one go is caught as well.
    const bool listed = std::any_of(m_rgPhotos.begin(), m_rgPhotos.end(),
                                    [&path](const auto& photo) { return path == photo->m_szPath; });
    if (listed) continue;
    auto photo = std::make_unique<SINGLE_PHOTO>();
    if (!CopyPath(photo->m_szPath, path)) continue;
    // A file that gives no thumbnail is skipped without a message, and the remaining paths are
    // still tried.
    if (!CImageCodec::LoadThumb(path.c_str(), kChosenThumbSize, &photo->m_Preview, true, nullptr, nullptr, nullptr)) {
      continue;
    }
    // Room for 40 characters and the terminator; unlike in AddPhoto, the extension stays in the
    // name.
    CutCopy(photo->m_szName, kChosenNameChars + 1, LastPathComponent(path).c_str());
    // Taken after the thumbnail is loaded, so the lock covers just the change to the list and not
    // the slow file reading.
    CSpriteLock lock(this);
    DiscardLayout();
    m_rgPhotos.push_back(std::move(photo));
  }
  UpdateCopyList();
  UpdateInterface();
}

void CBatchPrintDlg::Free(bool bFlag) {
  // The preparation reads the photos: it ends before they go.
  if (CAlgorithmThread* thread = g_AThread; thread && m_nState == STATE_PREPARING) {
    thread->Abort();
    thread->WaitWhileBusy();
  }
  // The lists borrow the photos' icons: they go first.
  CAlgorithmDialog::Free(bFlag);
  // The layout's pointers lead to copies inside the photos, so it is cleared before them.
  m_Layout.Clear();
  m_rgCopyItems.clear();
  m_rgPhotos.clear();
  RemoveCacheFiles();
}

// ---- Set-up

bool CBatchPrintDlg::OnInitDialog() {
  // The order matters: the printer must be set before its paper can be measured, in inches and in
  // dots, and the fit tests that fill the size list need the paper size. A false return at any
  // point means the dialog can't be used.
  if (!m_PrintManage.SetPrinter()) return false;
  m_PrintManage.GetPaperSize(m_dPaperWidth, m_dPaperHeight);
  m_nPW = m_PrintManage.GetPaperDotWidth();
  m_nPH = m_PrintManage.GetPaperDotHeight();
  m_Layout.SetPaper(m_nPW, m_nPH, m_dPaperWidth, m_dPaperHeight);
  // The paper's dot height is a divisor for the preview scale below, so zero must stop here.
  if (m_nPW <= 0 || m_nPH <= 0 || !CAlgorithmDialog::OnInitDialog()) return false;

  m_crop = dynamic_cast<CSButton*>(GetDlgItem(kCropButton));
  m_width = dynamic_cast<CEditSprite*>(GetDlgItem(kWidthEdit));
  m_height = dynamic_cast<CEditSprite*>(GetDlgItem(kHeightEdit));
  auto* prev = dynamic_cast<CSButton*>(GetDlgItem(kPrevButton));
  auto* next = dynamic_cast<CSButton*>(GetDlgItem(kNextButton));
  const _CTRL_INFO_* panel = GetCtrlInfo(kPanelFrame);
  const _CTRL_INFO_* preview = GetCtrlInfo(kPreviewFrame);
  const _CTRL_INFO_* sizes = GetCtrlInfo(kSizeList);
  const _CTRL_INFO_* copies = GetCtrlInfo(kCopyList);
  // A missing control, or one of another class, leaves a null pointer. The two list types are
  // checked because the casts to CFlatSimpleList further down are unchecked.
  if (!m_crop || !m_width || !m_height || !prev || !next || !panel || !preview || !sizes || !copies ||
      sizes->type != CTRL_TYPE_LIST || copies->type != CTRL_TYPE_LIST) {
    return false;
  }
  m_crop->SetComboMode();

  m_Icons.Free();
  // With at least ICON_COUNT icons present, the later lookups by ICON_ constant stay in range.
  if (!m_Icons.Create(g_App.m_ImageRes.GetSkinPath(L"batchprint.png"), 16) || m_Icons.Size() < ICON_COUNT) return false;

  if (!m_Panel.Create(this, nullptr, kPanelID, panel->rect, 2)) return false;
  m_rgpChild.push_back(&m_Panel);
  m_Panel.SetBackground(0);
  const int w = panel->rect.width;
  // Top of the last three items, in panel coordinates. With the edit at 300 and the panel at 100
  // it is 300 - 30 - 100 = 170, so the items sit at 170, 200 and 230, the middle one level with
  // the edit's top.
  const int y = GetCtrlInfo(kWidthEdit)->rect.y - kItemHeight - panel->rect.y;
  const struct {
    unsigned int id;
    int top;
    const wchar_t* key;
    int icon;
  } kItems[] = {
      {kAddPhotoItem, kItemTops[0], L"dlgAddPhoto", ICON_ADD_PHOTO},
      {kRemoveItem, kItemTops[1], L"dlgRemoveCopy", ICON_REMOVE},
      {kAddCopyItem, kItemTops[2], L"dlgAddCopy", ICON_ADD_COPY},
      {kAddCopyAllItem, kItemTops[3], L"dlgAddCopyAll", ICON_ADD_COPY_ALL},
      {kSavePresetItem, y, L"dlgSavePapersize", ICON_SAVE_PRESET},
      {kDeletePresetItem, y + kItemHeight, L"dlgDeleteSizePreset", ICON_DELETE_PRESET},
      {kFullPageItem, y + 2 * kItemHeight, L"addfullcopy", ICON_FULL_PAGE},
  };
  for (const auto& item : kItems) {
    if (!m_Panel.AddItem(item.id, Rect(0, item.top, w, kItemHeight), 1, nullptr, Str(item.key), m_Icons[item.icon]))
      return false;
  }

  m_preset = static_cast<CFlatSimpleList*>(sizes->pSprite);
  m_list = static_cast<CFlatSimpleList*>(copies->pSprite);
  m_list->SetItemHeight(kCopyRowHeight);

  // A file the store refuses offers no presets; sizes no print can have are dropped, and names
  // read from a file may lack their terminator.
  if (!m_File.Load(kPaperSizeFile)) m_File.m_rgItems.clear();
  std::erase_if(m_File.m_rgItems, [](const PAPER_SIZE& size) { return !IsUsablePaperSize(size); });
  for (PAPER_SIZE& size : m_File.m_rgItems) size.m_szName[PAPER_SIZE::kNameChars - 1] = 0;
  // Copies refer to presets by index in this array, so it is sorted here, before a copy can exist.
  // OnSavePreset appends, and RemovePreset renumbers the copies.
  m_File.Sort(ComparePaper);

  LimitToInches(m_width);
  LimitToInches(m_height);
  if (!m_CropMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;

  // The strip: pages as high as the preview, side by side, the whole strip centred.
  m_rcPreview = preview->rect;
  // Preview pixels per printer dot. A page of 5100 x 6600 dots in a preview 330 high gives 0.05, a
  // page 255 wide and a slot of 259. A preview 800 wide then shows 3 pages using 777 pixels, and
  // 11 come off each side.
  m_dScale = double(m_rcPreview.height) / m_nPH;
  m_nPageSlot = int(m_nPW * m_dScale) + kPageGap;
  // At least one page is shown even where the preview is narrower than a slot.
  m_nPagesShown = std::max(1, m_rcPreview.width / m_nPageSlot);
  m_rcPreview.Deflate(std::max(0, (m_rcPreview.width - m_nPageSlot * m_nPagesShown) / 2), 0);

  prev->SetIcon(m_Icons[ICON_PREVIOUS]);
  next->SetIcon(m_Icons[ICON_NEXT]);

  UpdateSizeList();
  UpdateCopyList();
  UpdateInterface();
  ArrangeOKCancel();
  return true;
}

void CBatchPrintDlg::OnSetDefaultFocus() {
  // Row 0 is the typed size, the one row for which UpdateInterface enables the width and height
  // edits.
  if (m_preset && m_preset->GetRowCount() > 0) m_preset->SelectItem(0, true, false);
  if (m_width && m_pTopWnd) m_pTopWnd->Focus(m_width, false);
}

// ---- The lists

int CBatchPrintDlg::SelectedSizeRow() const {
  // Returns 0 for the typed size, a higher row for a preset and -1 for no selection. A preset row
  // must go through GetRealIndex before it can index m_rgItems.
  const int row = m_preset ? m_preset->GetCurSelIndex() : -1;
  return m_preset && row < m_preset->GetRowCount() ? row : -1;
}

int CBatchPrintDlg::SelectedCopyRow() const {
  const int row = m_list ? m_list->GetCurSelIndex() : -1;
  // Checked against m_rgCopyItems rather than the list control, because callers use the result as
  // an index into that vector.
  return row >= 0 && size_t(row) < m_rgCopyItems.size() ? row : -1;
}

void CBatchPrintDlg::UpdateSizeList() {
  if (!m_preset) return;
  // Row 0 is the typed size and row n + 1 shows preset GetRealIndex(n). AddCopy and RemovePreset
  // undo this offset, so all three must change together.
  m_preset->ResetContents();
  m_preset->AddItem(Str(L"dlgCustomPrintSize"), m_Icons[ICON_TYPED_ROW]);
  for (int n = 0;; ++n) {
    const int index = GetRealIndex(n);
    if (index < 0) break;
    m_preset->AddItem(m_File.m_rgItems[size_t(index)].m_szName, m_Icons[ICON_PRESET_ROW]);
  }
}

// Turns the nth listed preset into its index in m_rgItems, passing over those too large for the
// paper. With 4 x 6, 11 x 17 and 5 x 7 on 8.5 x 11 paper, n = 1 gives index 2, and n = 2 gives -1,
// which ends the loop in UpdateSizeList.
int CBatchPrintDlg::GetRealIndex(int n) const {
  for (size_t i = 0; i < m_File.m_rgItems.size(); ++i) {
    const PAPER_SIZE& size = m_File.m_rgItems[i];
    if (!CBatchPrintLayout::CanFitIn(size.m_dWidth, size.m_dHeight, m_dPaperWidth, m_dPaperHeight, 0)) continue;
    if (n-- == 0) return int(i);
  }
  return -1;
}

void CBatchPrintDlg::UpdateCopyList() {
  if (!m_list) return;
  // Read before the rows are cleared. The selection comes back on the photo's own row, even if one
  // of its copies was selected. After a photo is removed the old index means the photo that moved
  // into its place, or matches none if it was the last.
  const int selected = SelectedCopyRow();
  const int keepPhoto = selected >= 0 ? m_rgCopyItems[size_t(selected)].m_nPhoto : -1;
  m_list->ResetContents();
  m_rgCopyItems.clear();
  m_nCopyCount = 0;
  int select = -1;
  // Adds to the list and to m_rgCopyItems together, so that a row number in one is the index in
  // the other. A row added any other way would break SelectedCopyRow.
  const auto addRow = [this](const wchar_t* text, CTarnholtImage8* icon, const COPY_ITEM& item) {
    const int row = m_list->AddItem(text, icon);
    m_list->SetItemData(row, unsigned(item.m_nPhoto));
    m_rgCopyItems.push_back(item);
    return row;
  };
  const int presets = int(m_File.m_rgItems.size());
  for (int i = 0; i < int(m_rgPhotos.size()); ++i) {
    SINGLE_PHOTO& photo = *m_rgPhotos[size_t(i)];
    // The icon never changes once made, so the list may borrow it while it draws.
    if (!photo.m_Icon.m_pBuffer && photo.m_Preview.m_pBuffer) {
      // The icon is the centre square of the thumbnail: for 120 x 80 the side is 80 and the square
      // starts at (20, 0).
      const int pw = int(photo.m_Preview.m_nWidth), ph = int(photo.m_Preview.m_nHeight), side = std::min(pw, ph);
      const Rect square((pw - side) / 2, (ph - side) / 2, side, side);
      if (!FastSubSampleResize(&photo.m_Preview, &photo.m_Icon, kIconSide, kIconSide, kIconSamples, square)) {
        photo.m_Icon.Free();
      }
    }
    const int row = addRow(photo.m_szName, photo.m_Icon.m_pBuffer ? &photo.m_Icon : nullptr, {true, -1, i, 0, 0});
    if (i == keepPhoto) select = row;
    // Copies of one preset share a row with a count, so three of them show as "name(3)", while
    // each typed copy gets its own row. The map puts the preset rows in index order, after the
    // typed ones.
    std::map<int, int> counts;
    for (const ONE_COPY& copy : photo.m_rgCopyList) {
      ++m_nCopyCount;
      if (copy.m_nPreset >= 0 && copy.m_nPreset < presets) {
        ++counts[copy.m_nPreset];
        continue;
      }
      addRow(FormatText(L"CustomizeCopy", copy.m_dWidth, copy.m_dHeight).c_str(), m_Icons[ICON_TYPED_ROW],
             {false, -1, i, copy.m_dWidth, copy.m_dHeight});
    }
    for (const auto& [preset, count] : counts) {
      const PAPER_SIZE& size = m_File.m_rgItems[size_t(preset)];
      std::wstring text = wxString::Format(L"%s(%d)", size.m_szName, count).ToStdWstring();
      if (text.size() > kTextChars) text.resize(kTextChars);
      addRow(text.c_str(), m_Icons[ICON_PRESET_ROW], {false, preset, i, size.m_dWidth, size.m_dHeight});
    }
  }
  if (select >= 0) m_list->SelectItem(select, true, false);
}

// ---- Copies

bool CBatchPrintDlg::ReadTypedSize(double* w, double* h) const {
  // Both outputs are written even when the result is false, so callers must test the result before
  // using them.
  if (!m_width || !m_height) return false;
  *w = ParseInches(m_width->GetString());
  *h = ParseInches(m_height->GetString());
  return *w > 0 && *h > 0;
}

void CBatchPrintDlg::DiscardLayout() {
  // Takes no lock itself; the callers hold it, and they call this before they touch the photos or
  // copies that the layout points to.
  m_Layout.Clear();
  m_nFirstPage = 0;
  m_dScrollPos = 0;
  m_bPreviewDirty = true;
}

// Adds one copy to each target photo: all photos, or the one that the selected row belongs to,
// whether that is the photo's own row or a copy's.
void CBatchPrintDlg::AddCopy(bool bAll) {
  if (m_nState != STATE_EDITING) return;
  const int sizeRow = SelectedSizeRow();
  double w = 0, h = 0;
  int preset = -1;
  if (sizeRow == 0) {
    if (!ReadTypedSize(&w, &h)) return;
    if (!CBatchPrintLayout::CanFitIn(w, h, m_dPaperWidth, m_dPaperHeight, 0)) {
      ShowOkBox(Str(L"Cannotfitin"), MessageIcon::Notice);
      return;
    }
  } else if (sizeRow > 0) {
    // Row 0 is the typed size, hence the - 1. No fit test is needed here, since GetRealIndex
    // passes over presets that don't fit.
    preset = GetRealIndex(sizeRow - 1);
    if (preset < 0) return;
    w = m_File.m_rgItems[size_t(preset)].m_dWidth;
    h = m_File.m_rgItems[size_t(preset)].m_dHeight;
  } else {
    return;
  }
  std::vector<SINGLE_PHOTO*> photos;
  if (bAll) {
    for (const auto& photo : m_rgPhotos) photos.push_back(photo.get());
  } else if (const int row = SelectedCopyRow(); row >= 0) {
    photos.push_back(m_rgPhotos[size_t(m_rgCopyItems[size_t(row)].m_nPhoto)].get());
  }
  if (photos.empty()) return;
  {
    CSpriteLock lock(this);
    DiscardLayout();
    // Page -1 matches no page in the preview or in printing, so the copy stays out of both until
    // Arrange places it.
    for (SINGLE_PHOTO* photo : photos) photo->m_rgCopyList.push_back({preset, w, h, -1, Rect(), photo});
  }
  UpdateCopyList();
  UpdateInterface();
}

void CBatchPrintDlg::RemoveItem() {
  if (m_nState != STATE_EDITING) return;
  const int row = SelectedCopyRow();
  if (row < 0) return;
  const COPY_ITEM item = m_rgCopyItems[size_t(row)];
  {
    CSpriteLock lock(this);
    DiscardLayout();
    if (item.m_bPhoto) {
      // The photo's copies are stored inside it and go with it. Indices in m_rgCopyItems are out
      // of date from here until UpdateCopyList rebuilds them.
      m_rgPhotos.erase(m_rgPhotos.begin() + item.m_nPhoto);
    } else {
      std::vector<ONE_COPY>& copies = m_rgPhotos[size_t(item.m_nPhoto)]->m_rgCopyList;
      // A typed-size row stands for typed copies only, never for a preset's copy of that size.
      const auto it = std::find_if(copies.begin(), copies.end(), [&item](const ONE_COPY& copy) {
        return item.m_nPreset >= 0 ? copy.m_nPreset == item.m_nPreset
                                   : copy.m_nPreset < 0 && SameSize(copy.m_dWidth, copy.m_dHeight, item.m_dWidth,
                                                                    item.m_dHeight);
      });
      if (it != copies.end()) copies.erase(it);
    }
  }
  UpdateCopyList();
  UpdateInterface();
}

void CBatchPrintDlg::AddFullPageCopy() {
  // Works by filling in the typed size, which AddCopy then reads back: 8.5 x 11 paper gives 8.49 x
  // 10.99. With no row selected in the copy list, every photo gets the copy.
  if (m_nState != STATE_EDITING || !m_preset || !m_width || !m_height) return;
  m_preset->SelectItem(0, true, false);
  m_width->SetText(FormatInches(m_dPaperWidth - kFullPageMargin).c_str(), false);
  m_height->SetText(FormatInches(m_dPaperHeight - kFullPageMargin).c_str(), false);
  AddCopy(SelectedCopyRow() < 0);
}

// ---- Size presets

void CBatchPrintDlg::OnSavePreset() {
  if (m_nState != STATE_EDITING) return;
  double w = 0, h = 0;
  if (!ReadTypedSize(&w, &h)) return;
  auto& items = m_File.m_rgItems;
  // A size that already has a preset, in either orientation, is not saved again. Presets hidden
  // because they don't fit this paper count too.
  if (std::any_of(items.begin(), items.end(),
                  [&](const PAPER_SIZE& size) { return SameSize(size.m_dWidth, size.m_dHeight, w, h); })) {
    return;
  }
  wchar_t name[PAPER_SIZE::kNameChars] = {};
  // At the panel's right edge, level with the width edit.
  const Point at = m_Panel.ClientToTop(Point(m_Panel.m_rectInParent.width, m_width->m_rectInParent.y - m_Panel.m_rectInParent.y));
  if (!GetStringFromUser(name, int(PAPER_SIZE::kNameChars - 1), Str(L"dlgPreset"), Str(L"Give a name"), at) ||
      !name[0]) {
    return;
  }
  // A name already in use, whatever its case, replaces that preset's size instead of adding a
  // second one with the same name.
  const auto same = std::find_if(items.begin(), items.end(),
                                 [&name](const PAPER_SIZE& size) { return wcscasecmp(size.m_szName, name) == 0; });
  {
    CSpriteLock lock(this);
    if (same != items.end()) {
      same->m_dWidth = w;
      same->m_dHeight = h;
      // The preset's copies take its new size, which their prepared files are made at.
      const int index = int(same - items.begin());
      DiscardLayout();
      for (const auto& photo : m_rgPhotos) {
        for (ONE_COPY& copy : photo->m_rgCopyList) {
          if (copy.m_nPreset != index) continue;
          copy.m_dWidth = w;
          copy.m_dHeight = h;
        }
      }
    } else {
      // Appending leaves the existing indices alone and changes no copy, so the layout can stay.
      PAPER_SIZE size = {w, h, {}};
      CutCopy(size.m_szName, name);
      items.push_back(size);
    }
  }
  m_File.Save(kPaperSizeFile);
  UpdateSizeList();
  if (m_preset) m_preset->SelectItem(0, false, false);
  UpdateCopyList();
  UpdateInterface();
}

void CBatchPrintDlg::RemovePreset() {
  if (m_nState != STATE_EDITING) return;
  const int row = SelectedSizeRow();
  if (row < 1) return;
  const int index = GetRealIndex(row - 1);
  if (index < 0) return;
  {
    CSpriteLock lock(this);
    DiscardLayout();
    m_File.m_rgItems.erase(m_File.m_rgItems.begin() + index);
    // Its copies keep their size as typed-size copies; later presets move down a place.
    for (const auto& photo : m_rgPhotos) {
      for (ONE_COPY& copy : photo->m_rgCopyList) {
        // With index 2 removed, copies of presets 1, 2 and 3 become 1, -1 and 2. A copy just set
        // to -1 can't pass the second test, so it isn't lowered again.
        if (copy.m_nPreset == index) copy.m_nPreset = -1;
        if (copy.m_nPreset > index) --copy.m_nPreset;
      }
    }
  }
  m_File.Save(kPaperSizeFile);
  UpdateSizeList();
  UpdateCopyList();
  UpdateInterface();
}

// ---- Fitting mode, arranging and the strip

void CBatchPrintDlg::PopupCropMenu() {
  if (!m_crop || !m_pTopWnd || m_nState != STATE_EDITING) return;
  // The menu is refilled at each opening, so the earlier items are cleared first.
  m_CropMenu.Free(false);
  for (int mode = CROP_CROP; mode <= CROP_CONTENT_AWARE; ++mode) {
    // The command number carries the mode, and ProcessMessage subtracts kCropCommand to get it
    // back.
    m_CropMenu.AddMenuItem(nullptr, kCropCommand + unsigned(mode), Str(kCropKeys[mode]), nullptr,
                           nullptr, nullptr, wxITEM_NORMAL);
  }
  m_pTopWnd->PopupMenu(&m_CropMenu, m_crop->ClientToTop(Point(m_crop->m_rectInParent.width, 0)), true, true, this);
}

void CBatchPrintDlg::Arrange() {
  if (m_nState != STATE_EDITING || m_nCopyCount == 0) return;
  {
    CSpriteLock lock(this);
    m_Layout.Arrangement(m_rgPhotos);
    m_nFirstPage = 0;
    // Setting the scroll position along with the first page makes the strip jump there rather than
    // slide.
    m_dScrollPos = 0;
    m_bPreviewDirty = true;
  }
  UpdateInterface();
}

void CBatchPrintDlg::TurnPage(int nStep) {
  // A forward step is refused once the last page is in view: with 5 pages and 3 shown, the first
  // page can reach 2 and no more. The scroll position is left alone, so RenderBaseLayer slides the
  // strip to the new page.
  const int first = m_nFirstPage + nStep;
  if (m_nState != STATE_EDITING || first < 0 || (nStep > 0 && m_nFirstPage + m_nPagesShown >= PageCount())) return;
  {
    CSpriteLock lock(this);
    m_nFirstPage = first;
    m_bPreviewDirty = true;
  }
  UpdateInterface();
}

void CBatchPrintDlg::UpdateInterface() {
  // The one place that decides what is enabled, from the state, both selections and the page
  // count. It has to run after any of these changes, once the lists are up to date.
  const bool editing = m_nState == STATE_EDITING;
  const int sizeRow = SelectedSizeRow(), copyRow = SelectedCopyRow();
  const bool typed = sizeRow == 0;
  // Tests just that both edits hold text; ReadTypedSize decides whether the text is a usable size.
  const bool bothTyped = typed && m_width && m_height && m_width->GetString()[0] && m_height->GetString()[0];
  m_Panel.EnableItem(kAddPhotoItem, editing);
  m_Panel.EnableItem(kRemoveItem, editing && copyRow >= 0);
  m_Panel.EnableItem(kAddCopyItem, editing && copyRow >= 0 && sizeRow >= 0);
  m_Panel.EnableItem(kAddCopyAllItem, editing && sizeRow >= 0);
  m_Panel.EnableItem(kSavePresetItem, editing && bothTyped);
  // Row 0, the typed size, is no preset to delete.
  m_Panel.EnableItem(kDeletePresetItem, editing && sizeRow > 0);
  m_Panel.EnableItem(kFullPageItem, editing);
  EnableControl(kWidthEdit, editing && typed);
  EnableControl(kHeightEdit, editing && typed);
  const int pages = PageCount();
  EnableControl(kArrangeButton, editing && m_nCopyCount > 0);
  EnableControl(kPrevButton, editing && m_nFirstPage > 0);
  EnableControl(kNextButton, editing && m_nFirstPage + m_nPagesShown < pages);
  EnableControl(unsigned(kIdOK), editing && pages > 0);
  EnableControl(kCropButton, editing);
  if (auto* count = dynamic_cast<CSStaticText*>(GetDlgItem(kPageCount))) {
    // Pages are counted from 0 inside and from 1 on screen: first page 1 with 3 shown of 5 gives
    // the values 2, 4 and 5.
    const std::wstring text =
        pages > 0 ? FormatText(L"pagescount", m_nFirstPage + 1, std::min(m_nFirstPage + m_nPagesShown, pages), pages)
                  : std::wstring();
    count->SetText(text.c_str());
  }
  if (m_crop) m_crop->SetText(Str(kCropKeys[std::clamp(m_nCropMode, 0, 3)]));
}

bool CBatchPrintDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CAlgorithmDialog::RenderBaseLayer(tick);
  // Each call covers half the remaining distance. From 0 to 1 the position goes 0.5, 0.75, 0.875,
  // 0.9375, and the fifth step comes within 0.05 and snaps to exactly 1, which DrawPreview's test
  // for being at rest needs.
  if (std::abs(m_dScrollPos - m_nFirstPage) > 0.01) {
    m_dScrollPos += (m_nFirstPage - m_dScrollPos) / 2;
    if (std::abs(m_dScrollPos - m_nFirstPage) < 0.05) m_dScrollPos = m_nFirstPage;
    m_bPreviewDirty = true;
  }
  // When the base class has redrawn its layer the strip must be painted over it again, even if
  // nothing in the strip changed.
  if (!m_BmpBase.m_pBuffer || !(bDrawn || m_bPreviewDirty)) return bDrawn;
  DrawPreview();
  m_bPreviewDirty = false;
  UpdateRectangle(m_rcPreview, true);
  return true;
}

void CBatchPrintDlg::DrawPreview() {
  if (m_rcPreview.IsEmpty() || m_nPageSlot <= kPageGap) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  res.FillSolidRect(&m_BmpBase, m_rcPreview, kBlack, 255);
  const int pages = PageCount();
  if (pages == 0) return;
  const int opacity = m_nState == STATE_PREPARING ? kPreparingOpacity : kFullOpacity;
  // The whole part of the scroll position picks the first page to draw and the fraction shifts it
  // left. At 1.25 with slots of 259, page 1 starts 64 pixels left of the strip.
  const double whole = std::floor(m_dScrollPos);
  const bool atRest = m_dScrollPos == m_nFirstPage;
  int x = m_rcPreview.x - int(m_nPageSlot * (m_dScrollPos - whole));
  for (int i = int(whole); i < m_nFirstPage + m_nPagesShown + 2 && i < pages; ++i, x += m_nPageSlot) {
    if (x >= m_rcPreview.GetRight()) break;
    const Rect page(x, m_rcPreview.y, m_nPageSlot - kPageGap, int(m_nPH * m_dScale));
    // At rest a page that would be cut off at the right is left out; during a slide, partial pages
    // are drawn clipped to the strip.
    if (atRest && page.GetRight() > m_rcPreview.GetRight()) break;
    if (i < 0) continue;
    Rect shown = page;
    shown.Intersect(m_rcPreview);
    const bool printing = i == m_nPrintingPage;
    res.FillSolidRect(&m_BmpBase, shown, printing ? kPrintingColour : kPageColour, 255);
    for (const ONE_COPY* copy : m_Layout.m_rgCopies) {
      if (copy->m_nPage == i) DrawCopy(page, *copy, opacity);
    }
    if (printing) {
      Rect bar = shown;
      bar.SetTop(std::max(shown.y, shown.GetBottom() - kPrintingBar));
      res.FillSolidRect(&m_BmpBase, bar, kRed, 255);
    }
  }
  if (m_nState == STATE_PREPARING) {
    CTarnholtImage8 text;
    if (res.StringToBitmap(FormatText(L"PreparingCopies", m_nProgress).c_str(), &text, nullptr, kProgressFontSize)) {
      res.BlendText(&m_BmpBase, &text, m_rcPreview.x + (m_rcPreview.width - int(text.m_nWidth)) / 2,
                    m_rcPreview.y + (m_rcPreview.height - int(text.m_nHeight)) / 2, g_App.m_Skin.m_Palette[0],
                    m_rcPreview);
    }
  }
}

void CBatchPrintDlg::DrawCopy(const Rect& rcPage, const ONE_COPY& copy, int nOpacity) {
  Rect rc;
  if (!copy.m_pPhoto || !copy.m_pPhoto->m_Preview.m_pBuffer || !CBatchPrintLayout::GetPrintRect(copy, rc)) return;
  const CTarnholtImage8& preview = copy.m_pPhoto->m_Preview;
  // Both edges are scaled and the size is their difference, so copies that share an edge on paper
  // also meet on screen. At 0.05, edges 110 and 240 become 5 and 12, a width of 7, where scaling
  // the width of 130 would give 6 and leave a gap.
  const int left = int(rc.GetLeft() * m_dScale) + rcPage.x, top = int(rc.GetTop() * m_dScale) + rcPage.y;
  const int w = int(rc.GetRight() * m_dScale) + rcPage.x - left, h = int(rc.GetBottom() * m_dScale) + rcPage.y - top;
  if (w < 1 || h < 1) return;
  CTarnholtImage8 shown;
  if (CBatchPrintLayout::NeedsTurn(int(preview.m_nWidth), int(preview.m_nHeight), rc)) {
    CTarnholtImage8 lying;
    // Resized with width and height swapped, so that the quarter turn gives exactly w x h.
    if (!FastSubSampleResize(&preview, &lying, h, w, 2, Rect()) || !shown.RotateCCW90From(&lying)) return;
  } else if (!FastSubSampleResize(&preview, &shown, w, h, 2, Rect())) {
    return;
  }
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &shown, left, top, false, m_rcPreview, nOpacity);
}

// ---- Preparing and printing

void CBatchPrintDlg::RemoveCacheFiles() {
  for (CPrintPrepare::PRINT_TASK& task : m_Algorithm.m_rgPrintTasks) {
    if (task.m_szCacheFile[0]) unlink(WideToUtf8(task.m_szCacheFile).c_str());
    // The blank name marks the file as gone, so this can be called again from any of its callers.
    task.m_szCacheFile[0] = 0;
  }
}

bool CBatchPrintDlg::BuildTasks() {
  // The tasks hold the sole record of the file names, so the files are removed before the list is
  // cleared.
  RemoveCacheFiles();
  m_Algorithm.m_rgPrintTasks.clear();
  for (size_t i = 0; i < m_rgCopyItems.size(); ++i) {
    const COPY_ITEM& item = m_rgCopyItems[i];
    // One task per copy row: a preset row with a count of 3 needs a single file, which all three
    // copies print from.
    if (item.m_bPhoto) continue;
    CPrintPrepare::PRINT_TASK task;
    task.m_pszSource = m_rgPhotos[size_t(item.m_nPhoto)]->m_szPath;
    wchar_t prefix[33] = {};
    std::swprintf(prefix, std::size(prefix), L"prt%03d", int(i));
    const std::string path = CreateTempFile(WideToUtf8(prefix), kCacheExtension);
    if (path.empty()) return false;
    if (!CopyPath(task.m_szCacheFile, Utf8ToWide(path))) {
      // This file is not in the task list yet, so the caller's RemoveCacheFiles would miss it.
      unlink(path.c_str());
      return false;
    }
    // PrintCopy looks the file up by this same truncated pixel size, so the two calculations must
    // stay identical.
    task.m_nWidth = int(item.m_dWidth * kPrintPpi);
    task.m_nHeight = int(item.m_dHeight * kPrintPpi);
    task.m_nFitMode = m_nCropMode;
    // The photo's index, from which OnStepEnd names the photo whose task failed.
    task.m_nSourceID = item.m_nPhoto;
    m_Algorithm.m_rgPrintTasks.push_back(task);
  }
  return true;
}

void CBatchPrintDlg::OnOK() {
  // Enter reaches here too: a preparation under way goes on undisturbed.
  CAlgorithmThread* thread = g_AThread;
  if (m_nState != STATE_EDITING || PageCount() == 0 || !thread) return;
  if (!BuildTasks()) {
    // BuildTasks may fail partway, and the files it had already made are removed here.
    RemoveCacheFiles();
    ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
    return;
  }
  {
    CSpriteLock lock(this);
    // Set before the algorithm starts, because OnStepEnd ignores a result that arrives in any
    // other state.
    m_nState = STATE_PREPARING;
    m_bPreviewDirty = true;
  }
  m_bPageFailed = false;
  UpdateInterface();
  thread->SetCallSprite(this, m_nMemID);
  StartAlgorithm(&m_Algorithm, nullptr, nullptr, nullptr, 0);
}

void CBatchPrintDlg::OnStepEnd(int, int nResult) {
  if (m_nState != STATE_PREPARING) return;
  if (CAlgorithmThread* thread = g_AThread) thread->SetCallSprite(nullptr, 0);
  if (!nResult) {
    // The error number is used as an index into the tasks, which leads to the photo. Both steps
    // are range-checked, and the message appears when a photo is found.
    const int failed = m_Algorithm.m_nErrorID;
    const auto& tasks = m_Algorithm.m_rgPrintTasks;
    const int photo = failed >= 0 && size_t(failed) < tasks.size() ? tasks[size_t(failed)].m_nSourceID : -1;
    if (photo >= 0 && size_t(photo) < m_rgPhotos.size()) {
      ShowOkBox(FormatText(L"errwhenprintprepare", m_rgPhotos[size_t(photo)]->m_szName).c_str(), MessageIcon::Error);
    }
    CAlgorithmDialog::OnCancel();
    return;
  }
  {
    CSpriteLock lock(this);
    m_nState = STATE_PRINTING;
    m_bPreviewDirty = true;
  }
  UpdateInterface();
  // Just wxPRINTER_ERROR counts as failure. A job reported as wxPRINTER_CANCELLED closes the
  // dialog through OnOK, like a finished one.
  if (PrintNow() == wxPRINTER_ERROR) {
    // A page that failed has said so already.
    if (!m_bPageFailed) ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
    CAlgorithmDialog::OnCancel();
    return;
  }
  CAlgorithmDialog::OnOK();
}

wxPrinterError CBatchPrintDlg::PrintNow() { return m_PrintManage.OnPrint(); }

bool CBatchPrintDlg::OnPrintPage(int nPage, wxDC* pDC) {
  const int pages = PageCount();
  {
    CSpriteLock lock(this);
    m_nPrintingPage = nPage;
    // The strip follows the page being printed, one page of context on its left.
    int first = nPage - 1;
    // With 5 pages and 3 shown, printing pages 0, 2 and 4 gives first pages 0, 1 and 2. With fewer
    // pages than the strip holds, the result is negative and becomes 0 below.
    if (first + m_nPagesShown >= pages) first = pages - m_nPagesShown;
    m_nFirstPage = std::max(first, 0);
    m_bPreviewDirty = true;
  }
  if (!pDC) return false;
  for (const ONE_COPY* copy : m_Layout.m_rgCopies) {
    if (copy->m_nPage != nPage) continue;
    if (!PrintCopy(*copy, pDC)) {
      // Tells OnStepEnd that the user has already seen a message, so the failed job doesn't bring
      // up a second one.
      m_bPageFailed = true;
      ShowOkBox(Str(L"unexpect"), MessageIcon::Error);
      return false;
    }
  }
  return true;
}

bool CBatchPrintDlg::PrintCopy(const ONE_COPY& copy, wxDC* pDC) {
  if (!copy.m_pPhoto) return false;
  const wchar_t* file = m_Algorithm.FindFileInCache(copy.m_pPhoto->m_szPath, int(copy.m_dWidth * kPrintPpi),
                                                    int(copy.m_dHeight * kPrintPpi));
  CTarnholtImage8 image;
  Rect rc;
  // No prepared file, an unreadable one or a copy without a place on the page fails the copy, and
  // with it the page.
  if (!file || !image.LoadFromData(file) || !CBatchPrintLayout::GetPrintRect(copy, rc)) return false;
  // Placed in the job's own printer pixels, measured now.
  const Rect target = m_PrintManage.PaperToPrinter(rc);
  // The turn is judged against the rectangle on the layout's paper, by the same test as in
  // DrawCopy, so the print is turned the way the preview showed.
  if (CBatchPrintLayout::NeedsTurn(int(image.m_nWidth), int(image.m_nHeight), rc)) {
    CTarnholtImage8 turned;
    if (!turned.RotateCCW90From(&image)) return false;
    image.Swap(turned);
  }
  m_PrintManage.PrintPhotoByBitmap(&image, target, pDC);
  return true;
}

// ---- Messages

bool CBatchPrintDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes) return CAlgorithmDialog::ProcessMessage(pMes);
  const bool editing = m_nState == STATE_EDITING;
  const unsigned long long w = pMes->wParam;
  switch (pMes->nMsg) {
    case SPM_BTNCLICKED:
      // The button handlers check the state themselves, so no test for editing is needed here.
      if (w == kArrangeButton) Arrange();
      if (w == kCropButton) PopupCropMenu();
      if (w == kPrevButton) TurnPage(-1);
      if (w == kNextButton) TurnPage(1);
      break;
    case SPM_PANEL_ITEM_CLICKED:
      if (!editing) break;
      switch (w) {
        case kAddPhotoItem: AddPhotos(); break;
        case kRemoveItem: RemoveItem(); break;
        case kAddCopyItem: AddCopy(false); break;
        case kAddCopyAllItem: AddCopy(true); break;
        case kSavePresetItem: OnSavePreset(); break;
        case kDeletePresetItem: RemovePreset(); break;
        case kFullPageItem: AddFullPageCopy(); break;
        default: break;
      }
      break;
    case SPM_TREE_DBLCLK:
      if (!editing) break;
      // A double-click on a size adds a copy to the selected row's photo, or to all photos when no
      // row is selected; one on the copy list removes the selected row.
      if (m_preset && pMes->pSender == m_preset) AddCopy(SelectedCopyRow() < 0);
      if (m_list && pMes->pSender == m_list) RemoveItem();
      break;
    case SPM_TREE_SELCHANGE:
      if (editing) UpdateInterface();
      break;
    case SPM_EDIT_CHANGED:
      UpdateInterface();
      break;
    case SPM_MENU_COMMAND:
      if (editing && pMes->pSender == &m_CropMenu && w >= kCropCommand && w <= kCropCommand + CROP_CONTENT_AWARE) {
        // The mode is read when BuildTasks runs, so changing it keeps the pages already arranged.
        m_nCropMode = int(w - kCropCommand);
        UpdateInterface();
      }
      break;
    case SPM_ALGORITHM_PROGRESS:
      // Values from ALGORITHM_END_OFFSET upwards are not progress and need no redraw here.
      if (w < unsigned(ALGORITHM_END_OFFSET)) {
        CSpriteLock lock(this);
        m_bPreviewDirty = true;
      }
      break;
    default: break;
  }
  // Messages handled above go on to the base class as well.
  return CAlgorithmDialog::ProcessMessage(pMes);
}
