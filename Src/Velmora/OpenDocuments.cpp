// Opening photos and projects in edit pages, closing pages, and the crash-recovery status file
// that lists the open documents' histories.
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include <wx/filename.h>
#include <wx/utils.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "CxImage.h"
#include "DialogSprite.h"
#include "DocumentRecord.h"
#include "Folders.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "MaskPage.h"
#include "MetaRecord.h"
#include "PathNames.h"
#include "PhotoCache.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "StatusFile.h"
#include "WideString.h"

namespace {
constexpr int kRawImageType = 8;
constexpr unsigned int kChromaKeyCommand = 23001, kKeepDropCommand = 23002;
constexpr size_t kTabNameChars = 31;

// Exact, after resolving ".", ".." and "~": two names that differ in letter case are two files.
wxString NormalisedPath(const wchar_t* path) {
  if (!path || !path[0]) return wxString();
  wxFileName name(path);
  name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
  return name.GetFullPath();
}

// A regular file, not a link, that can be opened for reading.
bool IsReadableRegularFile(const wchar_t* path) {
  if (!path || !path[0]) return false;
  const std::string utf8 = WideToUtf8(path);
  struct stat st;
  return lstat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(utf8.c_str(), R_OK) == 0;
}

// The metadata records of a project, kept as bytes until the page they belong to exists.
class CDeferredMetadata : public CProjectMetadataRecords {
 public:
  uint32_t GetItemCount() const override { return 0; }
  bool WriteRecords(CRecordWriter*) override { return false; }
  bool ReadRecords(CRecordReader* file) override {
    m_Bytes.resize(size_t(file->Remaining()));
    m_bRead = m_Bytes.empty() || file->Read(m_Bytes.data(), m_Bytes.size());
    return m_bRead;
  }
  // Whether the project held metadata, read into meta.
  bool ReadInto(CMetaData* meta) {
    if (!m_bRead) return false;
    CRecordReader reader(m_Bytes.data(), m_Bytes.size());
    return CMetaDataRecords(meta).ReadRecords(&reader);
  }

 private:
  std::vector<uint8_t> m_Bytes;
  bool m_bRead = false;
};
// A page's tab shows its document's file name, cut to what a tab holds.
std::wstring TabName(const wchar_t* file) {
  std::wstring name = file && file[0] ? LastPathComponent(std::wstring(file)) : std::wstring(Str(L"Unknown"));
  if (name.size() > kTabNameChars) name.resize(kTabNameChars);
  return name;
}
}  // namespace

std::vector<CSEditPage*> CBrenvikDlg::EditPages() const {
  std::vector<CSEditPage*> pages;
  for (CSTabPage* page : m_TabFrame.m_rgpPages) {
    if (page->m_nClassID & SPRITE_KIND_EDIT_PAGE) pages.push_back(static_cast<CSEditPage*>(page));
  }
  return pages;
}

void CBrenvikDlg::StorePhotoFiles(const wxString& path) {
  const wxString changed = NormalisedPath(WithoutTrailingSlash(path.ToStdWstring()).c_str());
  if (changed.empty()) return;
  for (CSEditPage* page : EditPages()) {
    const std::string named = page->m_History.PhotoFilePath();
    if (named.empty()) continue;
    const wxString file = NormalisedPath(Utf8ToWide(named).c_str());
    // A folder that moves or goes takes its photos along.
    if (file == changed || file.StartsWith(changed + "/")) page->m_History.StorePhotoFile();
  }
}

CSEditPage* CBrenvikDlg::DevelopFile(const wchar_t* path, int kind, CBVDoc* doc, unsigned action) {
  const wchar_t* const file = path ? path : L"";
  if (kind == 0 && file[0]) {
    const wxString wanted = NormalisedPath(file);
    for (CSEditPage* page : EditPages()) {
      if (NormalisedPath(page->m_Doc.m_szFileName) == wanted) {
        // An extraction asked for a photo already open starts on its page.
        if (m_TabFrame.SetCurPage(page, false) && action != 0) StartExtraction(page, action);
        return page;
      }
    }
  }
  const std::wstring name = TabName(file);
  auto* page = new (std::nothrow) CSEditPage(name.c_str());
  if (!page) return nullptr;
  // Only the plug-in modes hand the result to a host; the open-file mode saves as usual.
  page->m_bPluginPage = m_nMode >= kModePluginEdit && m_nMode < kModeOpenFile;
  if (m_nMode == kModeNormal) g_PhotoDB.AddImportance(file, 2);
  // Whether the document as opened is what a file holds; a recovered one never is.
  bool inFile = kind == 0;
  if (kind == 0) {
    int loaded;
    {
      CWaitCursor wait(this);
      loaded = page->m_Doc.LoadFromFlatFile(file);
    }
    if (!loaded) {
      const std::wstring why = CImageCodec::IsTooLargeToOpen(file)
                                   ? std::wstring(wxString::Format(Str(L"phototoolarge"),
                                                                   int(CxImage::kMaxPixels / 1000000),
                                                                   int(CTarnholtImage8::kMaxFileSide)).wc_str())
                                   : std::wstring(Str(L"Cannotopenfile"));
      ShowOkBox(why, MessageIcon::Notice);
      delete page;
      return nullptr;
    }
    page->m_MetaData.FromFile(file);
  } else if (doc && page->m_Doc.DuplicateFrom(doc) && IsReadableRegularFile(file)) {
    page->m_MetaData.FromFile(file);
    inFile = kind == 1;
  }
  if (m_TabFrame.AddPage(page) < 0) {
    ShowOkBox(Str(L"unexpect"), MessageIcon::Notice);
    delete page;
    return nullptr;
  }
  m_TabFrame.SetCurPage(page, false);
  page->m_bAutoDelete = true;
  // A photo as its file gives it is recorded as that file: the page draws and takes input at
  // once, and the status file written below names the photo for a recovery.
  page->m_History.Backup(kind == 0 ? HIS_HEAD::kPhotoFile : HIS_HEAD::kDocument, 0, Str(L"hisopen"),
                         false, 0, nullptr, 0);
  // A pasted photo, a merge or a recovered document would be lost by a silent close.
  if (!inFile) page->m_nSavedStep = CSEditPage::kNoSavedStep;
  page->m_HistoryPage.UpdateList();
  ResetUpdate();
  // A recovered document is listed at once: a second crash must not lose it.
  if (kind == 2) {
    OnEditPageChanged();
    return page;
  }
  if (m_nMode == kModeNormal && action == 0) {
    // The start wizard has nothing to run; only the film look for RAW files remains.
    if (CImageCodec::GetImageType(file) == kRawImageType && g_Data.GetProfileInt("Editor", "FilmForRAW", 1, true)) {
      page->OnFilmEdit();
    }
  }
  // The album is there in both modes: its extractions start as the user chose.
  if (m_nMode == kModeNormal || m_nMode == kModeOpenFile) StartExtraction(page, action);
  page->m_View.RunWizard();
  OnEditPageChanged();
  return page;
}

void CBrenvikDlg::StartExtraction(CSEditPage* page, unsigned action) {
  switch (action) {
    case 1:
      page->PostMessage(SPM_MENU_COMMAND, kChromaKeyCommand, 0, page);
      break;
    case 2:
    case 3:
      page->m_nStrokeMode = int32_t(action - 2);
      page->PostMessage(SPM_MENU_COMMAND, kKeepDropCommand, 0, page);
      break;
    default:
      break;
  }
}

bool CBrenvikDlg::LoadProject(const wxString& path) {
  CBVDoc doc;
  CDeferredMetadata metadata;
  if (!LoadProjectFile(path.wc_str(), &doc, &metadata)) {
    ShowOkBox(Str(L"Cannotopenfile"), MessageIcon::Notice);
    return false;
  }
  CSEditPage* const page = DevelopFile(doc.m_szFileName, 1, &doc, 0);
  if (!page) return false;
  // The project file holds the document as opened, whatever its stored name names.
  page->MarkSaved();
  // The stored name is only a name: the page's save asks where to write. The tab names the
  // project, which is what is being edited, not the photo it was made from.
  page->m_Doc.m_szFileName[0] = 0;
  page->SetName(TabName(path.wc_str()).c_str());
  if (page->CreateTitleBmp()) {
    m_TabFrame.ScrollToCurrentTab();
    m_TabFrame.UpdateTitleBar();
  }
  return metadata.ReadInto(&page->m_MetaData);
}

bool CBrenvikDlg::OnClosePage(CSTabPage* page) {
  if (!page) return false;
  if (page->m_nClassID & SPRITE_KIND_EDIT_PAGE) {
    if (!static_cast<CSEditPage*>(page)->OnClose()) return false;
  } else if (page->m_nClassID & SPRITE_KIND_MASK_PAGE) {
    // It stops its computation and waits for the algorithm thread before it goes.
    if (auto* const mask = dynamic_cast<CMaskPage*>(page); mask && !mask->OnClose()) return false;
  } else {
    // The album stays.
    ResetUpdate();
    return true;
  }
  // A plug-in apply inside the page's close ended the program: nothing is left to close.
  if (m_bDestroying) return false;
  // An edit page's history and swap files, and the copy of its photo the history reads, go
  // with it: nothing reads them once it is closed, and an end of the program that never reaches
  // its clean-up must not leave them behind.
  std::vector<std::string> files;
  if (page->m_nClassID & SPRITE_KIND_EDIT_PAGE) {
    auto* const edit = static_cast<CSEditPage*>(page);
    const wchar_t* const owned[] = {edit->m_History.GetTempFileName(), edit->m_szMemFile};
    for (const wchar_t* file : owned) {
      if (file[0]) files.push_back(WideToUtf8(file));
    }
    for (const std::string* file : {&edit->m_History.KeptPhotoFile(), &edit->m_History.SavedSelectionsFile()}) {
      if (!file->empty()) files.push_back(*file);
    }
  }
  m_TabFrame.RemovePage(page);
  m_rgMouseCapture.clear();
  Focus(nullptr, false);
  page->Free(true);
  delete page;
  if (!files.empty()) {
    // The recovery list first, so that it never names a file that is gone.
    OnEditPageChanged();
    for (const std::string& file : files) unlink(file.c_str());
  }
  ResetUpdate();
  return true;
}

bool CBrenvikDlg::KeepsStatusFile() const { return m_nMode == kModeNormal || m_nMode == kModeOpenFile; }

std::string CBrenvikDlg::StatusFilePath() {
  if (!m_szStatusFile[0]) {
    const std::string folder = RunTempFolder();
    if (folder.empty()) return {};
    const std::wstring path = Utf8ToWide(folder + "/" + kStatusFileName);
    if (path.size() >= std::size(m_szStatusFile)) return {};
    std::copy(path.begin(), path.end(), m_szStatusFile);
  }
  return WideToUtf8(m_szStatusFile);
}

void CBrenvikDlg::DeleteStatusFile() {
  if (m_szStatusFile[0]) unlink(WideToUtf8(m_szStatusFile).c_str());
}

void CBrenvikDlg::KeepOpenWorkForRecovery() {
  // Without a page the file is the one the last close removed, or an earlier run's that the
  // recovery has not read yet: either way it stays as it is.
  if (!KeepsStatusFile() || EditPages().empty()) return;
  OnEditPageChanged();
  g_Data.m_bKeepTempFiles = true;
}

void CBrenvikDlg::OnEditPageChanged() {
  if (!KeepsStatusFile()) return;
  const std::string path = StatusFilePath();
  if (path.empty()) return;
  std::vector<const CBVHistory*> histories;
  for (CSEditPage* page : EditPages()) {
    page->m_History.KeepSavedSelections();
    histories.push_back(&page->m_History);
  }
  WriteStatusFile(path, histories);
}

void CBrenvikDlg::CheckCrushFlags(const std::vector<CEndedRun>& ended) {
  if (!KeepsStatusFile()) return;
  // Each interrupted run's listing, with the folder its histories lie in: the last lock
  // holder's in the private folder (only the holder knows that run has ended), every other
  // copy's in its own run folder. A start that ended while it rebuilt left what it had still to
  // rebuild set aside, and maybe a listing of the pages it had rebuilt: both are offered.
  struct INTERRUPTED {
    std::string strFolder;
    std::vector<STATUS_DOCUMENT> documents;
    bool bSetAside = false;
  };
  std::vector<INTERRUPTED> runs;
  std::vector<std::string> folders;
  if (m_bInstanceLockHolder) folders.push_back(PrivateTempFolder());
  for (const CEndedRun& run : ended) folders.push_back(run.Folder());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    bool found = false;
    std::vector<STATUS_DOCUMENT> documents;
    for (const char* name : {kStatusAsideName, kStatusFileName}) {
      FilePtr file = OpenExistingFile(folder + "/" + name, false);
      if (!file) continue;
      found = true;
      std::vector<STATUS_DOCUMENT> listed = ReadStatusFile(file.get(), folder);
      std::move(listed.begin(), listed.end(), std::back_inserter(documents));
    }
    if (found) runs.push_back({folder, std::move(documents)});
  }
  if (runs.empty()) return;
  const std::wstring question =
      m_strLastCrashTrace.empty()
          ? std::wstring(Str(L"crashfound"))
          : wxString::Format(Str(L"crashtraced"), Utf8ToWide(m_strLastCrashTrace).c_str()).ToStdWstring();
  const auto yes = [](const std::wstring& text) {
    return TarnholtMessageBox(text, MessageIcon::Question, MessageButtons::YesNo) == CDialogSprite::kIdYes;
  };
  // No discards the work for good: that is asked once more, and only a Yes to it discards.
  const bool recover = yes(question) || !yes(Str(L"crashdiscard"));
  for (INTERRUPTED& run : runs) {
    const std::string status = run.strFolder + "/" + kStatusFileName, aside = run.strFolder + "/" + kStatusAsideName;
    if (!recover) {
      run.documents.clear();
      unlink(aside.c_str());
      unlink(status.c_str());
      continue;
    }
    // Until its page lists it in a file of its own, each document stays listed aside: by a
    // rename, which needs no room, or into the listing an earlier rebuild set aside.
    struct stat st;
    run.bSetAside = lstat(aside.c_str(), &st) == 0 ? WriteStatusDocuments(aside, run.documents)
                                                   : rename(status.c_str(), aside.c_str()) == 0;
    // Not set aside, the listing stays where it is: offered again rather than lost.
    if (run.bSetAside) unlink(status.c_str());
  }
  for (INTERRUPTED& run : runs) {
    const std::string aside = run.strFolder + "/" + kStatusAsideName;
    while (!run.documents.empty()) {
      const STATUS_DOCUMENT& stored = run.documents.front();
      CBVHistory history;
      std::copy(stored.strHistoryFile.begin(), stored.strHistoryFile.end(), history.GetTempFileName());
      for (const HIS_HEAD& step : stored.rgSteps) history.AppendStoredStep(step);
      CBVDoc document;
      // The old history file stays for the clean-up that follows the recovery.
      if (history.RetoreLastToDoc(&document)) DevelopFile(document.m_szFileName, 2, &document, 0);
      // Listed by its page now, or beyond rebuilding.
      run.documents.erase(run.documents.begin());
      if (run.bSetAside) WriteStatusDocuments(aside, run.documents);
    }
  }
}
