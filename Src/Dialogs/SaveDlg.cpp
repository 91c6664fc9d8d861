#include "SaveDlg.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <vector>

#include <wx/filename.h>

#include "Algorithm.h"
#include "AlgorithmThread.h"
#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "DocumentRecord.h"
#include "EncodeProgress.h"
#include "FlatSimpleList.h"
#include "Folders.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "JpgSaveDlg.h"
#include "JpegOptimize.h"
#include "MainWindowServices.h"
#include "MetaData.h"
#include "MetaRecord.h"
#include "PSDWriter.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "SaveLocation.h"
#include "StoredFormat.h"
#include "WideString.h"
#include "WorkFile.h"

namespace {

constexpr wchar_t kKeyProject[] = L"SaveProject", kKeyPNG[] = L"SavePNG", kKeyOthers[] = L"SaveOthers",
                  kKeyJpeg[] = L"SaveJPG", kKeyLayer[] = L"SaveLayer";
constexpr int kIconSide = 48;
// Where the composed tiles put their texts, and their sizes.
constexpr int kTextLeft = 60, kTitleTop = 5, kTipTop = 32, kTitleSize = 20, kIconAt = 5;
// The smallest size a tip is set at to fit its tile.
constexpr int kSmallestTipSize = 8;


// A write on the algorithm thread under the progress box: the writers' rows are its progress
// (unless the write reports its own), the box's cancel stops them, and what the write itself
// returned is kept, whatever the box says (a cancel that comes after the last row changes
// nothing).
class CWriteJob : public CAlgorithm {
 public:
  CWriteJob(std::function<bool()> write, bool bRowsAreProgress)
      : m_write(std::move(write)), m_bRowsAreProgress(bRowsAreProgress) {}
  bool DoAlgorithm() override {
    CEncodeProgress rows([this](int percent) {
      if (CSaveDlg::s_fnRowsForTest) CSaveDlg::s_fnRowsForTest();
      if (m_bRowsAreProgress) SetProgress(percent);
      return !AssertAbort();
    });
    m_bWritten = m_write();
    return m_bWritten;
  }
  bool m_bWritten = false;

 private:
  std::function<bool()> m_write;
  bool m_bRowsAreProgress;
};

}  // namespace

CSaveDlg::CSaveDlg() = default;

CSaveDlg::~CSaveDlg() = default;

bool CSaveDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  const _CTRL_INFO_* list = GetCtrlInfo(kPresetList);
  CDialogControl* cancel = GetDlgItem(kIdCancel);
  if (!list || list->type != CTRL_TYPE_LIST || !cancel) return false;
  Rect band = GetBottomButtonArea();
  const int bottom = band.GetBottom();
  band.y -= 5;
  band.SetBottom(bottom);
  cancel->MoveSprite(band);

  const int top = GetBottomButtonArea().y;
  if (!m_panel.Create(this, nullptr, kPanelId, Rect(10, 40, list->rect.x - 40, top - 60), 2)) return false;
  m_panel.SetBackground(0);
  if (!m_icons.Create(g_App.m_ImageRes.GetSkinPath(L"save.png"), kIconSide) || m_icons.Size() < ICON_COUNT)
    return false;
  if (!m_imgInclude.LoadFile(g_App.m_ImageRes.GetSkinPath(L"include.png"))) return false;
  if (!PrepareItems()) return false;
  m_rgpChild.push_back(&m_panel);

  IMainWindowServices* services = MainWindowServices();
  m_pDoc = services ? services->GetCurEditingDoc() : nullptr;
  if (!m_pDoc) return false;
  m_pszFileName = m_pDoc->m_szFileName;
  m_nImageType = CImageCodec::GetImageType(m_pszFileName);
  if (m_nImageType == TYPE_NONE || m_nImageType == TYPE_RAW) m_panel.EnableItem(kTileSaveBack, 0);

  m_pPresetList = static_cast<CFlatSimpleList*>(list->pSprite);
  // A refused file leaves the list empty, which only hides the quick save.
  LoadJpegPresets(&m_presets);
  for (const JPEG_SAVE_PRESET& preset : m_presets.m_rgItems) m_pPresetList->AddItem(preset.m_szName, nullptr);
  m_pPresetList->SelectItem(-1, false, true);
  return true;
}

bool CSaveDlg::ComposeTile(CTarnholtImage8* out, int width, int height, int maxHeight, int icon, const wchar_t* title,
                           const wchar_t* tip, int* textBottom) const {
  if (width <= 0 || height <= 0) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  CTarnholtImage8 heading, lines;
  if (!res.StringToBitmap(title, &heading, nullptr, kTitleSize, 0, nullptr, true) ||
      !res.MultiLineStringToBitmap(&lines, tip, std::max(1, width - 65)))
    return false;
  // The picture grows to hold the whole tip, up to the tile's own height; a tip taller than
  // that starts higher, just below the title, and is set smaller when it still does not fit.
  const int limit = std::max(height, maxHeight);
  const int room = limit - kTitleTop - int(heading.m_nHeight) - kIconAt;
  for (int size = CBasicImageResource::GetDefaultFontSize(); int(lines.m_nHeight) > room && size > kSmallestTipSize; --size) {
    if (!res.MultiLineStringToBitmap(&lines, tip, std::max(1, width - 65), nullptr, size - 1)) return false;
  }
  const int tipHeight = int(lines.m_nHeight);
  const int tipTop = std::max(kTitleTop + int(heading.m_nHeight), std::min(kTipTop, limit - tipHeight - kIconAt));
  const int pictureHeight = std::clamp(tipTop + tipHeight + kIconAt, height, limit);
  if (!out->Create(uint32_t(width), uint32_t(pictureHeight))) return false;
  std::fill_n(out->m_pBuffer, out->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  res.BlendImage(out, m_icons[icon], kIconAt, kIconAt, true);
  res.BlendText(out, &heading, kTextLeft, kTitleTop, g_App.m_Skin.m_Palette[0]);
  res.BlendText(out, &lines, kTextLeft, tipTop, g_App.m_Skin.m_Palette[1]);
  if (textBottom) *textBottom = tipTop + tipHeight;
  return true;
}

bool CSaveDlg::PrepareItems() {
  const int W = m_panel.m_rectInParent.width, H = m_panel.m_rectInParent.height;
  const int a = 36 * H / 100, b = 72 * H / 100, s = 26 * H / 100;
  CTarnholtImage8 project, jpeg, png;
  // Each picture sits in a tile two pixels smaller than the tile's rectangle.
  if (!ComposeTile(&project, W - a - 4, std::min(a - 4, 72), a - 4, ICON_PROJECT, Str(L"SaveProject"),
                   Str(L"ProjTip")) ||
      !ComposeTile(&jpeg, W - 4, std::min(a - 4, 72), a - 4, ICON_JPEG, Str(L"SaveJpeg"), Str(L"JpegTip")) ||
      !ComposeTile(&png, W - s - 8, std::min(s, 62), s - 2, ICON_PNG, Str(L"Save PNG"), Str(L"PNGTip")))
    return false;
  return m_panel.AddMetroItem(kTileProject, Rect(0, 0, W - a - 2, a - 2), 1, &project, nullptr) &&
         m_panel.AddMetroItem(kTileSaveBack, Rect(W - a, 0, a - 2, a - 2), 1, m_icons[ICON_SAVE_BACK],
                              Str(L"SaveBackTip")) &&
         m_panel.AddMetroItem(kTileJpeg, Rect(0, a, W - 2, a - 2), 1, &jpeg, nullptr) &&
         m_panel.AddMetroItem(kTilePNG, Rect(s + 2, b, W - s - 4, s), 1, &png, nullptr) &&
         m_panel.AddMetroItem(kTileOthers, Rect(0, b, s, s), 1, m_icons[ICON_OTHERS], Str(L"SaveOther"));
}

bool CSaveDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  const Rect& panel = m_panel.m_rectInParent;
  // Five pixels right of the panel's last column.
  const int x = panel.GetRight() - 1 + 5;
  const int y = panel.y + panel.height / 2 - int(m_imgInclude.m_nHeight) / 2 + 5;
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgInclude, x, y, true, Rect(), 128);
  return true;
}

bool CSaveDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->pSender == &m_panel) {
    switch (pMes->wParam) {
      case kTileProject: OnSaveProject(); break;
      case kTileSaveBack: OnSaveBack(); break;
      case kTileJpeg: OnSaveJpg(); break;
      case kTilePNG: OnSavePNG(); break;
      case kTileOthers: OnSaveOthers(); break;
      default: break;
    }
  } else if (pMes && pMes->nMsg == SPM_TREE_SELCHANGE && m_pPresetList && pMes->pSender == m_pPresetList) {
    const long long row = (long long)pMes->wParam;
    if (row >= 0 && size_t(row) < m_presets.m_rgItems.size()) {
      OnQuickSave(int(row));
      // A second click on the same preset saves again.
      m_pPresetList->SelectItem(-1, false, true);
    }
  }
  return CDialogSprite::ProcessMessage(pMes);
}

// ---- Helpers

bool CSaveDlg::ChoosePath(const wchar_t* key, const wxString& wildcard, const wchar_t* ext, Size content,
                           std::wstring& path, const wchar_t* freeSuffix) const {
  const wchar_t* photo = m_pDoc && m_pDoc->m_szFileName[0] ? m_pDoc->m_szFileName : nullptr;
  CFileChooserRequest request;
  request.message = Str(key == kKeyLayer ? L"save layer" : L"save");
  request.folder = ChooserStartFolder(key, photo);
  // A layer export proposes the layer's name, or a PNG name of the photo's that no file has;
  // a save never proposes the photo's own file.
  if (freeSuffix)
    request.name = FreeSaveName(request.folder, photo, freeSuffix, L".png");
  else if (ext)
    request.name = ProposedSaveName(request.folder, m_pszFileName, ext, SizeSuffix(content));
  else
    request.name = (m_pszFileName ? wxFileName(m_pszFileName).GetName() : wxString(Str(L"untitle"))).ToStdWstring();
  request.wildcard = wildcard.ToStdWstring();
  request.style = CFileChooserRequest::Save | CFileChooserRequest::OverwritePrompt;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths) || paths.empty() || paths.front().empty()) return false;
  path = paths.front();
  // The GTK chooser appends no extension, and the codecs pick the format by it.
  if (ext && !wxFileName(path).HasExt()) path += ext;
  // A path that does not fit a request is refused rather than cut into another name.
  if (path.size() >= std::size(JPEG_OPTIMIZE_PARAM().m_szSavePath)) {
    ShowOkBox(Str(L"ErrorSave"), MessageIcon::Notice);
    return false;
  }
  return true;
}

bool CSaveDlg::Flatten(CTarnholtImage16* out, CTarnholtImage8* out8, bool withAlpha) const {
  {
    // Most of a second on a big photo.
    CWaitCursor busy(g_pMainWindow);
    const bool flat = m_pDoc && (withAlpha ? m_pDoc->FlattenWithAlpha(out)
                                           : m_pDoc->GetFlatImage(out, true, CPixel16(65535, 65535, 65535, 65535)));
    if (flat && (!out8 || out->To8BitWithDither(out8, 1))) return true;
  }
  ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
  return false;
}

bool CSaveDlg::WritePhoto(const wchar_t* path, int type, const STORED_FORMAT& format, CTarnholtImage16* flat) const {
  const bool withMeta = m_pMeta && (type == TYPE_JPEG || type == TYPE_PNG || type == TYPE_TIFF);
  return WriteStoredFormat(path, type, format, flat) && (!withMeta || m_pMeta->SaveAllMetaToFile(path));
}

ProgressOutcome CSaveDlg::Write(const wchar_t* target, uint64_t pixels, uint64_t expected,
                                const std::function<bool(const wchar_t* work)>& steps) {
  ClearWriteFailure();
  StorePhotoFilesBeforeChange(target);
  const ProgressOutcome outcome = RunWrite(pixels, [&] { return WriteThroughWorkFile(target, steps); });
  if (outcome == ProgressOutcome::Done) {
    NoteWritten(m_pDoc, target);
    // Save back says when it is the document that went there.
    if (m_pDoc && std::wstring(target) == m_pDoc->m_szFileName) m_PhotoFile.written = PHOTO_FILE_STATE::kOther;
  }
  if (outcome == ProgressOutcome::Failed) ShowOkBox(SaveFailureText(expected), MessageIcon::Notice);
  return outcome;
}

std::wstring CSaveDlg::SaveFailureText(uint64_t expected, const wchar_t* otherKey) {
  const WRITE_FAILURE failure = LastWriteFailure();
  if (failure.folder.empty()) return Str(otherKey);
  const wxString folder = wxString::FromUTF8(failure.folder);
  if (FilledTempFolder(failure.folder, failure.error)) {
    // What the write had reached is all that is known once it is past the estimate.
    const bool past = expected == 0 || failure.bytes >= expected;
    const wxString room = wxFileName::GetHumanReadableSize(wxULongLong(past ? failure.bytes : expected));
    return wxString::Format(wxString(Str(past ? L"ErrorSaveTempFullMore" : L"ErrorSaveTempFull")), folder, room)
        .ToStdWstring();
  }
  if (failure.error == ENOSPC || failure.error == EDQUOT)
    return wxString::Format(wxString(Str(L"ErrorSaveDiskFull")), folder).ToStdWstring();
  if (failure.error == EACCES || failure.error == EPERM || failure.error == EROFS)
    return wxString::Format(wxString(Str(L"ErrorSaveReadOnly")), folder).ToStdWstring();
  return Str(otherKey);
}

uint64_t CSaveDlg::FileBytesBound(const wchar_t* target, int bits, uint64_t pixels) {
  // Samples per pixel as each writer stores them at most: alpha included where it can be.
  uint64_t samples = 0;
  const int type = CImageCodec::GetImageType(target);
  switch (type) {
    case IMAGE_TYPE_PNG:
    case IMAGE_TYPE_TIFF:
    case IMAGE_TYPE_TGA: samples = 4; break;
    case IMAGE_TYPE_JPEG:
    case IMAGE_TYPE_BMP:
    case IMAGE_TYPE_PCX: samples = 3; break;
    case IMAGE_TYPE_GIF: samples = 1; break;
    default:
      // The layer export's PSD: the layer with its alpha and the merged picture.
      if (wxFileName(target).GetExt().IsSameAs(L"psd", false)) samples = 8;
      break;
  }
  if (samples == 0) return 0;
  const uint64_t bytes = pixels * samples * uint64_t(bits > 8 ? 2 : 1);
  // The compressors' worst cases: LZW (a TIFF's) spends up to 12 bits on a byte, a PCX's run
  // coding two bytes, deflate a little more than it is given. The metadata is small.
  const uint64_t worst = type == IMAGE_TYPE_TIFF ? bytes * 3 / 2 : type == IMAGE_TYPE_PCX ? bytes * 2 : bytes + bytes / 100;
  return worst + (64 << 10);
}

void CSaveDlg::NoteWritten(CBVDoc* doc, const std::wstring& path) {
  if (doc && path == doc->m_szFileName) doc->m_FileStamp = ReadFileStamp(WideToUtf8(path));
}

bool CSaveDlg::WritesUnderBox(uint64_t pixels) { return pixels >= s_nProgressBoxPixels && g_AThread; }

ProgressOutcome CSaveDlg::RunWrite(uint64_t pixels, const std::function<bool()>& write, bool bRowsAreProgress) {
  if (!WritesUnderBox(pixels)) {
    CWaitCursor busy(g_pMainWindow);
    return write() ? ProgressOutcome::Done : ProgressOutcome::Failed;
  }
  CWriteJob job(write, bRowsAreProgress);
  const ProgressOutcome box = RunProgressBox(&job, nullptr, Str(L"savingfile"), nullptr, nullptr, true);
  if (job.m_bWritten) return ProgressOutcome::Done;
  return box == ProgressOutcome::Cancelled ? ProgressOutcome::Cancelled : ProgressOutcome::Failed;
}

// ---- The paths

void CSaveDlg::OnSaveBack() {
  // A file that holds the document as it is gains nothing from another encoding, and a JPEG
  // loses a generation: nothing is written. A change another program made meanwhile is the
  // user's to replace or keep, as below.
  const bool unchanged = m_pDoc && m_pDoc->m_FileStamp.bKnown &&
                         ReadFileStamp(WideToUtf8(m_pszFileName)) == m_pDoc->m_FileStamp;
  if (m_PhotoFile.bHoldsDocument && unchanged) {
    ShowOkBox(Str(L"SaveBackUnchanged"), MessageIcon::Notice);
    OnOK();
    return;
  }
  // PNG and TIFF keep how their samples are stored, a JPEG its quality, and the types that
  // hold transparency the photo's; what the file cannot keep, and a change another program
  // made to it since it was read, are said before anything is replaced.
  STORED_FORMAT stored;
  const bool bStored = ReadStoredFormat(m_pszFileName, &stored);
  const bool transparent = m_pDoc && m_pDoc->HasTransparency();
  const bool keepAlpha = transparent && HoldsTransparency(m_nImageType);
  wxString question = Str(L"Askoverwriteorg");
  if (bStored && (m_nImageType == TYPE_PNG || m_nImageType == TYPE_TIFF) && !CanKeepStoredFormat(m_nImageType, stored))
    question = wxString(Str(L"SaveBackLoses")) + L"\n" + question;
  if (transparent && !keepAlpha) question = wxString(Str(L"SaveBackLosesAlpha")) + L"\n" + question;
  if (m_pDoc && m_pDoc->m_FileStamp.bKnown && !unchanged)
    question = wxString(Str(L"SaveBackChanged")) + L"\n" + question;
  if (TarnholtMessageBox(question.wc_str(), MessageIcon::Warning, MessageButtons::YesNo) == kIdNo) return;
  CTarnholtImage16 flat;
  if (!Flatten(&flat, nullptr, keepAlpha)) return;
  // The image and then its metadata go to a work file, which replaces the photo only once
  // both are in: a failed metadata write must not leave the photo without it.
  const int bits = bStored && CanKeepStoredFormat(m_nImageType, stored) ? stored.bits : 8;
  const ProgressOutcome saved =
      Write(m_pszFileName, flat.m_nTotalPixel, FileBytesBound(m_pszFileName, bits, flat.m_nTotalPixel),
            [&](const wchar_t* work) { return WritePhoto(work, m_nImageType, stored, &flat); });
  if (saved != ProgressOutcome::Done) return;
  m_PhotoFile.written = PHOTO_FILE_STATE::kDocument;
  TellSavedFile(m_pszFileName);
  OnOK();
}

void CSaveDlg::OnSaveProject() {
  std::wstring path;
  if (!m_pDoc || !ChoosePath(kKeyProject, L"(*.bvoc)|*.bvoc", L".bvoc", m_pDoc->m_sizeCavas, path)) return;
  CMetaDataRecords records(m_pMeta);
  const uint64_t pixels = uint64_t(std::max(m_pDoc->m_sizeCavas.width, 0)) * uint64_t(std::max(m_pDoc->m_sizeCavas.height, 0));
  // Every layer's 16-bit samples and the selection's bytes, at most.
  uint64_t expected = pixels + (64 << 10);
  for (int i = 0; i < m_pDoc->GetLayerCount(); ++i) expected += m_pDoc->GetLayer(i)->m_Bmp.m_nTotalPixel * uint64_t(8);
  const ProgressOutcome saved = Write(path.c_str(), pixels, expected, [&](const wchar_t* work) {
    return SaveProjectFile(work, m_pDoc, m_pMeta ? &records : nullptr);
  });
  if (saved != ProgressOutcome::Done) return;
  SaveLastPath(path, kKeyProject);
  TellSavedFile(path);
  OnOK();
}

void CSaveDlg::OnSaveJpg() {
  CJpgSaveDlg dialog;
  dialog.m_pDoc = m_pDoc;
  dialog.m_pMeta = m_pMeta;
  if (!dialog.Create(L"IDD_DLG_JPG", Rect())) return;
  ShowSprite(false);
  if (dialog.DoModal() == kIdOK) {
    m_bFadeOut = false;
    OnOK();
  } else {
    ShowSprite(true);
  }
}

void CSaveDlg::OnSavePNG() {
  // The current layer alone, at its own size and with its own alpha, shown or hidden, and
  // named by that size. Its rows are converted as the encoder takes them, under the progress
  // box when it is big.
  const CTarnholtImage16* layer = m_pDoc ? m_pDoc->GetCurImage() : nullptr;
  if (!layer || !layer->m_pBuffer) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    return;
  }
  std::wstring path;
  if (!ChoosePath(kKeyPNG, L"(*.png)|*.png", L".png", Size(int(layer->m_nWidth), int(layer->m_nHeight)), path))
    return;
  const ProgressOutcome saved =
      Write(path.c_str(), layer->m_nTotalPixel, FileBytesBound(path.c_str(), 8, layer->m_nTotalPixel),
            [&](const wchar_t* work) { return layer->SaveDitheredPng(work); });
  if (saved != ProgressOutcome::Done) return;
  SaveLastPath(path, kKeyPNG);
  TellSavedFile(path);
  OnOK();
}

void CSaveDlg::OnSaveOthers() {
  std::wstring path;
  if (!ChoosePath(kKeyOthers, Str(L"saveotherformatfilter"), nullptr, Size(), path)) return;
  CTarnholtImage16 flat;
  if (!Flatten(&flat)) return;
  // A new file keeps what saving back keeps: the photo's depth, its JPEG quality and its
  // metadata.
  STORED_FORMAT photo, format;
  if (ReadStoredFormat(m_pszFileName, &photo)) {
    format.bits = photo.bits;
    format.quality = photo.quality;
  }
  // An unknown extension writes nothing and fails.
  const int type = CImageCodec::GetImageType(path.c_str());
  const ProgressOutcome saved =
      Write(path.c_str(), flat.m_nTotalPixel, FileBytesBound(path.c_str(), format.bits, flat.m_nTotalPixel),
            [&](const wchar_t* work) { return WritePhoto(work, type, format, &flat); });
  if (saved != ProgressOutcome::Done) return;
  SaveLastPath(path, kKeyOthers);
  TellSavedFile(path);
  OnOK();
}

void CSaveDlg::OnQuickSave(int preset) {
  if (preset < 0 || size_t(preset) >= m_presets.m_rgItems.size()) return;
  CTarnholtImage16 deep;
  CTarnholtImage8 flat;
  if (!Flatten(&deep, &flat)) return;
  deep.Free();
  std::wstring path;
  if (!ChoosePath(kKeyJpeg, Str(L"jpgfilter"), L".jpg", Size(int(flat.m_nWidth), int(flat.m_nHeight)), path)) return;

  JPEG_OPTIMIZE_PARAM request = QuickSaveRequest(size_t(preset));
  CTarnholtImage8 result;
  request.m_pSrc = request.m_pOrg = &flat;
  request.m_pDst = &result;
  // The picture and then its metadata go to a work file that replaces the target whole.
  auto write = [&](const wchar_t* work) {
    const size_t length = std::wcslen(work);
    if (length >= std::size(request.m_szSavePath)) return false;
    std::wmemcpy(request.m_szSavePath, work, length + 1);
    CJpegOptimize optimize;
    if (!optimize.RunSynchronously(nullptr, nullptr, &request)) return false;
    if (m_pMeta && request.m_nExif == 1) return CMetaData::SaveExifToFile(work, m_pMeta->m_ExifInfo);
    if (m_pMeta && request.m_nExif == 2) return m_pMeta->SaveAllMetaToFile(work);
    return true;
  };
  const ProgressOutcome saved =
      Write(path.c_str(), flat.m_nTotalPixel, FileBytesBound(path.c_str(), 8, flat.m_nTotalPixel), write);
  if (saved != ProgressOutcome::Done) {
    if (m_pPresetList) m_pPresetList->SelectItem(-1, false, true);
    return;
  }
  SaveLastPath(path, kKeyJpeg);
  TellSavedFile(path);
  OnOK();
}

JPEG_OPTIMIZE_PARAM CSaveDlg::QuickSaveRequest(size_t preset) const {
  // The stored record was sanitised on loading; the run's own fields are set here.
  JPEG_OPTIMIZE_PARAM request = m_presets.m_rgItems.at(preset).m_param;
  request.m_nTargetKB = JpegTargetKB(uint32_t(std::max(request.m_nTargetKB, 0)), m_pMeta, request.m_nExif);
  request.m_nHighColor = CJpegOptimize::CHROMA_AUTO;
  request.m_nFlags = CJpegOptimize::FLAG_SAVE;
  return request;
}

void CSaveDlg::OnSavePNGLayer(CTarnholtImage16* image, const wchar_t* freeSuffix) {
  std::wstring path;
  if (!image || !ChoosePath(kKeyLayer, L"PNG(*.png)|*.png|PSD(*.psd)|*.psd", nullptr, Size(), path, freeSuffix))
    return;
  const bool bPNG = wxFileName(path).GetExt().IsSameAs(L"png", false);
  const ProgressOutcome saved =
      Write(path.c_str(), image->m_nTotalPixel, FileBytesBound(path.c_str(), 8, image->m_nTotalPixel),
            [&](const wchar_t* work) { return bPNG ? image->SaveDitheredPng(work) : CPSDLayerSave().Save(work, image); });
  if (saved != ProgressOutcome::Done) return;
  SaveLastPath(path, kKeyLayer);
  TellSavedFile(path);
  OnOK();
}

bool RunSaveDialog(CMetaData* pMeta, PHOTO_FILE_STATE* file) {
  CSaveDlg dialog;
  dialog.m_pMeta = pMeta;
  if (file) dialog.m_PhotoFile = *file;
  if (!dialog.Create(L"IDD_DLG_SAVE", Rect())) return false;
  const bool saved = dialog.DoModal() == CDialogSprite::kIdOK;
  if (file) *file = dialog.m_PhotoFile;
  if (!saved) return false;
  if (IMainWindowServices* services = MainWindowServices()) services->RefreshCurDir();
  return true;
}
