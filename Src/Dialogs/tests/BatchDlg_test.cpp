// The batch dialog on the fake window with a real algorithm thread: the naming rules as a plain
// function, then runs over generated photos: the overwrite question, writing back over the
// sources, records in memory, Cancel and Enter during a run, more than a thousand photos,
// failed writes and a disk that fills part-way, which keep the source, the metadata each mode
// leaves (read with exiftool), the folder watch, the percentage, the scheme browser and the
// chroma-key variant.
#include "BatchDlg.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "AutomationScheme.h"
#include "Application.h"
#include "EditSprite.h"
#include "FlatSimpleList.h"
#include "ImageCodec.h"
#include "SafeFile.h"
#include "StoredFormat.h"
#include "WideString.h"
#include "PrivateHome.h"
#include "support/DialogFixture.h"
#include "support/FailEveryWrite.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Names

TEST(BatchOutputPathTest, TheNamingRulesJoinTheirPartsWithDots) {
  const struct {
    const char* name;
    bool orgName, number, prefix;
    std::wstring fix;
    int format;
    std::wstring source;
    int index;
    std::wstring expected;
  } kCases[] = {
      {"defaults as PNG", true, false, false, L"", 2, L"/a/IMG_7.jpg", 0, L"/a/IMG_7.png"},
      {"prefix and number, third photo", true, true, true, L"web", 0, L"/a/IMG_7.jpg", 2, L"/a/web.IMG_7.003.jpg"},
      {"suffix as PNG", true, false, false, L"mat", 2, L"/a/IMG_7.jpg", 0, L"/a/IMG_7.mat.png"},
      {"number without the name", false, true, false, L"", 0, L"/a/IMG_7.jpg", 2, L"/a/003.jpg"},
      {"prefix and number without the name", false, true, true, L"web", 0, L"/a/IMG.jpg", 0, L"/a/web.001.jpg"},
      {"suffix after the name", true, false, false, L"web", 0, L"/a/IMG.jpg", 0, L"/a/IMG.web.jpg"},
      {"neither name nor number keeps the name", false, false, false, L"", 1, L"/a/IMG.png", 0, L"/a/IMG.bmp"},
      {"a name without extension", true, false, false, L"", 0, L"/a/b.c/IMG", 0, L"/a/b.c/IMG.jpg"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BATCH_NAMING naming;
    naming.bOrgName = c.orgName;
    naming.bNumber = c.number;
    naming.bPrefix = c.prefix;
    naming.fix = c.fix;
    naming.nFormat = c.format;
    std::wstring path;
    int type = 0;
    ASSERT_TRUE(BatchOutputPath(naming, c.source, c.index, &path, &type));
    EXPECT_EQ(path, c.expected);
    static constexpr int kTypes[] = {IMAGE_TYPE_JPEG, IMAGE_TYPE_BMP, IMAGE_TYPE_PNG};
    EXPECT_EQ(type, kTypes[c.format]);
  }
}

TEST(BatchOutputPathTest, FoldersSavingBackAndPathsThatDoNotFit) {
  BATCH_NAMING naming;
  std::wstring path;
  int type = 0;
  naming.bOrgPath = false;
  naming.savePath = L"/out";
  ASSERT_TRUE(BatchOutputPath(naming, L"/a/IMG.png", 0, &path, &type));
  EXPECT_EQ(path, L"/out/IMG.jpg");
  naming.savePath = L"/out/";
  ASSERT_TRUE(BatchOutputPath(naming, L"/a/IMG.png", 0, &path, &type));
  EXPECT_EQ(path, L"/out/IMG.jpg");
  // Beside the source once the folder is empty.
  naming.savePath.clear();
  ASSERT_TRUE(BatchOutputPath(naming, L"/a/IMG.png", 0, &path, &type));
  EXPECT_EQ(path, L"/a/IMG.jpg");

  naming = BATCH_NAMING();
  naming.bSaveBack = true;
  for (const auto& [source, expectedType] : {std::pair{L"/a/x.PNG", IMAGE_TYPE_PNG}, std::pair{L"/a/x.bmp", IMAGE_TYPE_BMP},
                                             std::pair{L"/a/x.gif", IMAGE_TYPE_GIF}}) {
    ASSERT_TRUE(BatchOutputPath(naming, source, 0, &path, &type));
    EXPECT_EQ(path, source);
    EXPECT_EQ(type, expectedType);
  }
  // A camera file is never written back: it gets a name of its own.
  ASSERT_TRUE(BatchOutputPath(naming, L"/a/x.dng", 0, &path, &type));
  EXPECT_EQ(path, L"/a/x.jpg");
  EXPECT_EQ(type, IMAGE_TYPE_JPEG);

  naming = BATCH_NAMING();
  EXPECT_FALSE(BatchOutputPath(naming, L"/" + std::wstring(1015, L'a') + L"/IMG.png", 0, &path, &type));
  EXPECT_TRUE(BatchOutputPath(naming, L"/" + std::wstring(1014, L'a') + L"/IMG.png", 0, &path, &type));
  EXPECT_EQ(path.size(), 1023u);
  // The name itself holds at most 255 characters.
  naming.fix = std::wstring(251, L'f');
  EXPECT_TRUE(BatchOutputPath(naming, L"/a/IMG.png", 0, &path, &type));
  naming.fix += L'f';
  EXPECT_FALSE(BatchOutputPath(naming, L"/a/IMG.png", 0, &path, &type));
}

// ---- The dialog

class BatchDlgTest : public DialogFixture {
 protected:
  static constexpr int kPhotoWidth = 16, kPhotoHeight = 8;

  void SetUp() override {
    // Before the base: its font set-up starts threads that read the environment.
    m_root = MakePrivateHome("velmora-batch");
    ASSERT_FALSE(m_root.empty());
    DialogFixture::SetUp();
    // Dark on the left, bright on the right: a mirrored result shows.
    ASSERT_TRUE(m_photo.Create(kPhotoWidth, kPhotoHeight));
    for (int y = 0; y < kPhotoHeight; ++y) {
      for (int x = 0; x < kPhotoWidth; ++x) {
        const uint16_t v = x < kPhotoWidth / 2 ? 6000 : 60000;
        *m_photo.GetBuffer(x, y) = CPixel16(v, v, v, 65535);
      }
    }
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      if (m_rgAnswers.empty()) return int(CDialogSprite::kIdOK);
      const int answer = m_rgAnswers.front();
      m_rgAnswers.pop_front();
      return answer;
    };
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgRequests.push_back(request);
      paths = m_rgChosen;
      return !paths.empty();
    };
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    DialogFixture::TearDown();
    fs::remove_all(m_root);
  }

  void Open(CBatchDlg& dialog) {
    if (!m_pThread) StartAlgorithmThread();
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
  }
  void Run(CBatchDlg& dialog) {
    dialog.OnOK();
    Drain();
  }
  std::string Out(const std::string& name) const { return m_root + "/" + name; }
  // The photo written as a file of the type its name says.
  void WritePhoto(const std::string& name) {
    CTarnholtImage8 picture;
    ASSERT_TRUE(m_photo.To8Bit(&picture, 1));
    ASSERT_TRUE(picture.SaveToFile(Utf8ToWide(Out(name)).c_str(), false)) << name;
  }
  // Adds files as the add button does.
  void Add(CBatchDlg& dialog, const std::vector<std::string>& names) {
    m_rgChosen.clear();
    for (const std::string& name : names) m_rgChosen.push_back(Utf8ToWide(Out(name)));
    dialog.SendMessage(SPM_PANEL_ITEM_CLICKED, CBatchDlg::kAddItem, 0, nullptr);
    m_rgChosen.clear();
  }
  // A record holding an image of the caller's.
  static BATCH_FILE InMemory(CTarnholtImage16* image, const std::string& path) {
    BATCH_FILE file;
    std::wcscpy(file.m_szName, L"memory");
    std::wcscpy(file.m_szPath, Utf8ToWide(path).c_str());
    file.m_pImage = image;
    return file;
  }
  // One mirror step, or a step whose algorithm is not in the program.
  static std::shared_ptr<CAutoSchemeSteps> Scheme(uint16_t kind = 4) {
    auto scheme = std::make_shared<CAutoSchemeSteps>();
    std::wcscpy(scheme->m_szName, L"mirror");
    scheme->m_rgSteps.push_back(AUTO_STEP::Make(kind, nullptr, 0));
    return scheme;
  }
  // The left and right ends of a written photo's middle row.
  static std::pair<int, int> Ends(const std::string& path) {
    CTarnholtImage8 read;
    if (!read.LoadFile(Utf8ToWide(path).c_str())) return {-1, -1};
    return {read.GetPixel(0, read.m_nHeight / 2).r, read.GetPixel(read.m_nWidth - 1, read.m_nHeight / 2).r};
  }
  static std::vector<int> Statuses(const CBatchDlg& dialog) {
    std::vector<int> out;
    for (const BATCH_FILE& f : dialog.m_rgFiles) out.push_back(f.m_nStatus);
    return out;
  }
  static std::wstring Named(const wchar_t* key, const wchar_t* name) {
    return wxString::Format(wxString(Str(key)), name).ToStdWstring();
  }
  static fs::path ImageCoreData(const char* name) {
    return fs::path(SourceDir()) / "Lib/ImageCore/tests/data" / name;
  }

  static constexpr int kNo = CDialogSprite::kIdNo, kYes = CDialogSprite::kIdYes;
  static constexpr int kWaiting = BATCH_FILE::STATUS_WAITING, kRunning = BATCH_FILE::STATUS_RUNNING;
  static constexpr int kDone = BATCH_FILE::STATUS_DONE, kFailed = BATCH_FILE::STATUS_FAILED;

  std::string m_root;
  CTarnholtImage16 m_photo;
  std::deque<int> m_rgAnswers;  // the message boxes' answers in order; none left answers OK
  std::vector<std::wstring> m_rgChosen;
  std::vector<CFileChooserRequest> m_rgRequests;
};

TEST_F(BatchDlgTest, OpensWithTheDefaultsAndTheDefaultPresetLast) {
  CBatchDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.m_nFormat, BATCH_NAMING::FORMAT_JPEG);
  EXPECT_EQ(dialog.m_bOrgName, 1u);
  EXPECT_EQ(dialog.m_bOrgPath, 1u);
  ASSERT_FALSE(dialog.m_PresetFile.m_rgItems.empty());
  EXPECT_EQ(size_t(dialog.m_nPreset), dialog.m_PresetFile.m_rgItems.size() - 1);
  EXPECT_STREQ(dialog.m_PresetFile.m_rgItems.back().m_szName, Str(L"Defaultjpgpreset"));
  EXPECT_EQ(dialog.m_JpegParam.m_nQuality, 95);
  EXPECT_EQ(dialog.m_JpegParam.m_nExif, 2);
  EXPECT_EQ(dialog.m_JpegParam.m_nHighColor, CJpegOptimize::CHROMA_FULL);
  // The folder field and its button wait for "beside the originals" to be cleared.
  EXPECT_FALSE(dialog.GetDlgItem(CBatchDlg::kFolderEdit)->IsEnable());
  EXPECT_FALSE(dialog.GetDlgItem(CBatchDlg::kSaveOnlyButton)->IsEnable());
  dialog.GetDlgItem(CBatchDlg::kOrgPathBox)->SetValue(L"0");
  dialog.SendMessage(SPM_CHECK_TOGGLED, CBatchDlg::kOrgPathBox, 0, nullptr);
  EXPECT_TRUE(dialog.GetDlgItem(CBatchDlg::kFolderEdit)->IsEnable());
  // A path already listed is not added again; one that differs in case is another file.
  WritePhoto("a.png");
  WritePhoto("A.png");
  Add(dialog, {"a.png", "a.png", "A.png"});
  ASSERT_EQ(dialog.m_rgFiles.size(), 2u);
  EXPECT_STREQ(dialog.m_rgFiles[0].m_szName, L"a.png");
  EXPECT_EQ(m_rgRequests.back().wildcard, Str(L"AllSupportFile"));
  EXPECT_EQ(m_rgRequests.back().message, Str(L"Addfile"));
  EXPECT_EQ(dialog.m_list->GetRowCount(), 2);
}

TEST_F(BatchDlgTest, TheOverwriteQuestionComesOncePerRunAndNoStopsWithTheFileUnfinished) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WritePhoto(name);
  const Bytes before = ReadAll(Out("a.jpg"));
  m_services.m_strWatched = "/album";
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme();
  Add(dialog, {"a.jpg", "b.jpg", "c.jpg"});

  m_rgAnswers = {kNo};
  Run(dialog);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"Askoverwrite")});
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kRunning, kWaiting, kWaiting}));
  EXPECT_FALSE(dialog.m_bRunning);
  EXPECT_EQ(dialog.GetResult(), 0);
  EXPECT_TRUE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  EXPECT_EQ(ReadAll(Out("a.jpg")), before);
  // The watch is back even though the dialog stays open.
  EXPECT_EQ(m_services.m_strWatched, "/album");

  // A new run repeats the unfinished photos; Yes covers every later one.
  m_rgBoxes.clear();
  m_rgAnswers = {kYes};
  Run(dialog);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"Askoverwrite")});
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kDone, kDone, kDone}));
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    const auto [left, right] = Ends(Out(name));
    EXPECT_GT(left, right) << name << " is mirrored";
  }
}

TEST_F(BatchDlgTest, SavingBackKeepsEachFormatAndGivesACameraFileANameOfItsOwn) {
  for (const char* name : {"a.jpg", "b.bmp", "c.png"}) WritePhoto(name);
  fs::copy_file(ImageCoreData("bare.dng"), Out("d.dng"));
  const Bytes raw = ReadAll(Out("d.dng"));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme();
  dialog.m_bSaveBack = 1;
  dialog.UpdateData(false);
  Add(dialog, {"a.jpg", "b.bmp", "c.png", "d.dng"});
  Run(dialog);
  EXPECT_TRUE(m_rgBoxes.empty()) << WideToUtf8(m_rgBoxes.front());
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kDone, kDone, kDone, kDone}));
  for (const char* name : {"a.jpg", "b.bmp", "c.png"}) {
    EXPECT_EQ(CImageCodec::GetImageType(Utf8ToWide(Out(name)).c_str()),
              CImageCodec::GetImageType(Utf8ToWide(name).c_str()));
    const auto [left, right] = Ends(Out(name));
    EXPECT_GT(left, right) << name << " is written back mirrored";
  }
  EXPECT_EQ(ReadAll(Out("d.dng")), raw);
  EXPECT_TRUE(fs::exists(Out("d.jpg")));
}

// A 16-bit PNG or TIFF written back stays 16-bit with every sample of the document, as the file
// the save dialog's save back writes; one stored in a way that cannot be written back (JPEG
// inside TIFF) is left as it is and the photo fails, saying so.
TEST_F(BatchDlgTest, SavingBackASixteenBitPngOrTiffKeepsItsDepth) {
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  // A document of 16 bits, no two samples alike in their low byte.
  CTarnholtImage16 deep;
  ASSERT_TRUE(deep.Create(kPhotoWidth, kPhotoHeight));
  for (int y = 0; y < kPhotoHeight; ++y) {
    for (int x = 0; x < kPhotoWidth; ++x)
      *deep.GetBuffer(x, y) = CPixel16(uint16_t(3000 + 3001 * x + 7 * y), uint16_t(40000 - 997 * y + 3 * x),
                                       uint16_t(20011 + 1009 * (x + y)), 65535);
  }
  // The samples of a file as ImageMagick reads them at 16 bits, in hexadecimal.
  const auto samples = [this](const std::string& name) {
    return Output("convert '" + Out(name) + "' -depth 16 rgb:- | od -An -tx1 -v");
  };
  const auto depth = [this](const std::string& name) { return Output("identify -format %z '" + Out(name) + "'"); };
  const struct {
    const char* name;
    const char* made;  // how ImageMagick writes the file first, up to its name
    bool kept;
  } kCases[] = {
      {"deep.png", "-depth 16 PNG48:", true},
      {"deep.tif", "-depth 16 -compress zip ", true},
      {"jpeg.tif", "-depth 8 -compress jpeg ", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("convert -size 16x8 gradient:red-blue " + std::string(c.made) + "'" + Out(c.name) + "'").c_str()),
              0);
    const Bytes before = ReadAll(Out(c.name));
    STORED_FORMAT stored;
    ASSERT_TRUE(ReadStoredFormat(Utf8ToWide(Out(c.name)).c_str(), &stored));
    const std::string reference = std::string("reference.") + (c.name + std::strlen(c.name) - 3);
    ASSERT_TRUE(WriteStoredFormat(Utf8ToWide(Out(reference)).c_str(),
                                  CImageCodec::GetImageType(Utf8ToWide(c.name).c_str()), stored, &deep));
    m_rgBoxes.clear();
    CBatchDlg dialog;
    Open(dialog);
    dialog.m_bSaveBack = 1;
    dialog.UpdateData(false);
    dialog.m_rgFiles.push_back(InMemory(&deep, Out(c.name)));
    Run(dialog);
    if (c.kept) {
      EXPECT_TRUE(m_rgBoxes.empty()) << WideToUtf8(m_rgBoxes.front());
      EXPECT_EQ(Statuses(dialog), std::vector<int>{kDone});
      EXPECT_EQ(depth(c.name), "16");
      EXPECT_EQ(samples(c.name), samples(reference));
    } else {
      EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Named(L"ErrBatLoses", L"memory")});
      EXPECT_EQ(Statuses(dialog), std::vector<int>{kFailed});
      EXPECT_EQ(ReadAll(Out(c.name)), before);
    }
  }
}

TEST_F(BatchDlgTest, RecordsInMemoryAreNotLoadedAndAPhotoWithoutAFileIsSkipped) {
  WritePhoto("broken.png");
  {
    std::ofstream(Out("broken.png"), std::ios::trunc) << "not a picture";
  }
  CTarnholtImage16 memory;
  ASSERT_TRUE(memory.DuplicateFrom(&m_photo));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_nFormat = BATCH_NAMING::FORMAT_PNG;
  // Its file is gone: the image in memory is saved under the name the path gives.
  dialog.m_rgFiles.push_back(InMemory(&memory, Out("document.jpg")));
  dialog.m_rgFiles.push_back(InMemory(&memory, ""));
  Add(dialog, {"broken.png"});
  Run(dialog);
  EXPECT_TRUE(fs::exists(Out("document.png")));
  EXPECT_EQ(m_rgBoxes,
            (std::vector<std::wstring>{Named(L"IgnoreNoFileinbat", L"memory"), Named(L"ErrOpeninbat", L"broken.png")}));
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kDone, kRunning, kFailed}));
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  // Without a scheme every record counts as processed.
  for (const BATCH_FILE& f : dialog.m_rgFiles) EXPECT_TRUE(f.m_bProcessed);
}

TEST_F(BatchDlgTest, CancelFinishesThePhotoInHandAndEnterChangesNothing) {
  CTarnholtImage16 memory;
  ASSERT_TRUE(memory.DuplicateFrom(&m_photo));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme();
  for (const char* name : {"p1.png", "p2.png", "p3.png"}) dialog.m_rgFiles.push_back(InMemory(&memory, Out(name)));
  dialog.OnOK();
  EXPECT_TRUE(dialog.m_bRunning);
  EXPECT_FALSE(dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable());
  EXPECT_TRUE(dialog.GetDlgItem(CDialogSprite::kIdCancel)->IsEnable());
  Key(dialog, 13);  // Enter
  EXPECT_EQ(dialog.m_nCurFile, 0);
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kRunning, kWaiting, kWaiting}));
  Key(dialog, 27);  // Escape
  EXPECT_EQ(dialog.GetResult(), 0);
  Drain();
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kDone, kWaiting, kWaiting}));
  EXPECT_TRUE(fs::exists(Out("p1.jpg")));
  EXPECT_FALSE(fs::exists(Out("p2.jpg")));
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(BatchDlgTest, MoreThanAThousandPhotosAllEndDone) {
  CTarnholtImage16 tiny;
  ASSERT_TRUE(tiny.Create(2, 2));
  fs::create_directory(Out("many"));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme();
  constexpr int kCount = 1100;
  for (int i = 0; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/f%04d.png", i);
    dialog.m_rgFiles.push_back(InMemory(&tiny, Out(name)));
  }
  Run(dialog);
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_TRUE(m_rgBoxes.empty());
  int done = 0;
  for (const BATCH_FILE& f : dialog.m_rgFiles) done += f.m_nStatus == kDone;
  EXPECT_EQ(done, kCount);
  EXPECT_TRUE(fs::exists(Out("many/f0000.jpg")));
  EXPECT_TRUE(fs::exists(Out("many/f1099.jpg")));
}

TEST_F(BatchDlgTest, AFailedWriteKeepsTheSourceAndTheRunGoesOn) {
  WritePhoto("p.png");
  WritePhoto("g.gif");
  WritePhoto("n.png");
  const Bytes source = ReadAll(Out("p.png"));
  {
    CBatchDlg dialog;
    Open(dialog);
    dialog.m_bSaveBack = 1;
    dialog.UpdateData(false);
    Add(dialog, {"p.png"});
    CSafeFileWriter::FailAfterBytesForTest(10);
    Run(dialog);
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadAll(Out("p.png")), source);
    EXPECT_EQ(Statuses(dialog), std::vector<int>{kFailed});
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Named(L"ErrBatSave", L"p.png")});
  }
  // No writer handles GIF: the photo fails and the next one runs.
  m_rgBoxes.clear();
  const Bytes gif = ReadAll(Out("g.gif"));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_bSaveBack = 1;
  dialog.UpdateData(false);
  Add(dialog, {"g.gif", "n.png"});
  Run(dialog);
  EXPECT_EQ(Statuses(dialog), (std::vector<int>{kFailed, kDone}));
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Named(L"ErrBatSave", L"g.gif")});
  EXPECT_EQ(ReadAll(Out("g.gif")), gif);
}

TEST_F(BatchDlgTest, AFailureAtAnyWriteKeepsTheOldFileAndFailsThePhotoWithItsReason) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  // A camera photo written back over itself, and saved as a PNG over an older file of that
  // name: the picture, its metadata and the replace each fail in turn.
  const struct {
    const char* name;
    bool saveBack;
    int format;
    const char* target;
  } kCases[] = {
      {"JPEG written back", true, BATCH_NAMING::FORMAT_JPEG, "camera.jpg"},
      {"saved as JPEG", false, BATCH_NAMING::FORMAT_JPEG, "out/camera.jpg"},
      {"saved as PNG", false, BATCH_NAMING::FORMAT_PNG, "out/camera.png"},
  };
  fs::create_directory(Out("out"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(ImageCoreData("canon_note.jpg"), Out("camera.jpg"), fs::copy_options::overwrite_existing);
    if (!c.saveBack) WritePhoto(c.target);
    const Bytes original = ReadAll(Out(c.target));
    std::unique_ptr<CBatchDlg> dialog;
    const int failures = FailEveryWrite(
        int64_t(original.size() / 4),
        [&] {
          m_rgBoxes.clear();
          dialog = std::make_unique<CBatchDlg>();
          Open(*dialog);
          dialog->m_bSaveBack = c.saveBack;
          dialog->m_bOrgPath = 0;
          dialog->m_strSavePath = Utf8ToWide(Out("out")).c_str();
          dialog->UpdateData(false);
          dialog->m_nFormat = c.format;
          Add(*dialog, {"camera.jpg"});
          Run(*dialog);
          return Statuses(*dialog) == std::vector<int>{kDone};
        },
        [&](int64_t) {
          EXPECT_EQ(ReadAll(Out(c.target)), original);
          EXPECT_EQ(Statuses(*dialog), std::vector<int>{kFailed});
          ASSERT_EQ(m_rgBoxes.size(), 1u);
          // The reason: its metadata could not be written, or the file not saved.
          const std::vector<std::wstring> reasons = {Named(L"ErrBatMeta", L"camera.jpg"),
                                                     Named(L"ErrBatSave", L"camera.jpg")};
          EXPECT_NE(std::find(reasons.begin(), reasons.end(), m_rgBoxes[0]), reasons.end()) << WideToUtf8(m_rgBoxes[0]);
        });
    EXPECT_GE(failures, 2);
    EXPECT_TRUE(m_rgBoxes.empty());
    if (c.format == BATCH_NAMING::FORMAT_JPEG) {
      const std::string tags = Exiftool(Out(c.target));
      EXPECT_NE(tags.find("ExposureTime"), std::string::npos) << tags;
      EXPECT_NE(tags.find("[Canon]"), std::string::npos) << tags;
    }
  }
}

// The disk fills while a writer hands the file its blocks (libjpeg 16 KB at a time), at the
// first block or a later one, as photos are written back. The photo fails with the reason, its
// file as it was; space freed meanwhile (the box is answered) lets the run go on.
TEST_F(BatchDlgTest, TheDiskFillingDuringAWriteFailsThatPhotoAloneAndSaysItWasNotSaved) {
  constexpr int64_t kBlock = 16384;
  RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    m_rgBoxes.push_back(text);
    CSafeFileWriter::FailAfterBytesForTest(-1);
    return int(CDialogSprite::kIdOK);
  };
  for (const char* extension : {".jpg", ".png"}) {
    std::vector<std::string> names;
    for (const char* stem : {"a", "b", "c", "d"}) names.push_back(stem + std::string(extension));
    for (const int64_t budget : {int64_t(0), kBlock, 3 * kBlock}) {
      SCOPED_TRACE(names[0] + ", full after " + std::to_string(budget) + " bytes");
      // Noise that no writer squeezes into a few blocks, each photo of its own size.
      uint32_t seed = 7;
      for (size_t i = 0; i < names.size(); ++i) {
        CTarnholtImage8 noise;
        ASSERT_TRUE(noise.Create(uint32_t(480 + 20 * i), uint32_t(360 + 10 * i)));
        for (uint32_t p = 0; p < noise.m_nTotalPixel; ++p) {
          seed = seed * 1664525u + 1013904223u;
          noise.m_pBuffer[p] = CPixel8(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 255);
        }
        ASSERT_TRUE(noise.SaveToFile(Utf8ToWide(Out(names[i])).c_str(), false));
      }
      const Bytes first = ReadAll(Out(names[0]));
      ASSERT_GT(int64_t(first.size()), 4 * kBlock);
      m_rgBoxes.clear();
      CBatchDlg dialog;
      Open(dialog);
      dialog.m_bSaveBack = 1;
      dialog.UpdateData(false);
      Add(dialog, names);
      CSafeFileWriter::FailAfterBytesForTest(budget);
      Run(dialog);
      EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Named(L"ErrBatSave", Utf8ToWide(names[0]).c_str())});
      EXPECT_EQ(Statuses(dialog), (std::vector<int>{kFailed, kDone, kDone, kDone}));
      EXPECT_EQ(ReadAll(Out(names[0])), first);
      EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    }
  }
}

TEST_F(BatchDlgTest, AStepThatFailsLeavesThePhotoOutWithItsMessage) {
  CTarnholtImage16 memory;
  ASSERT_TRUE(memory.DuplicateFrom(&m_photo));
  // Every kind is in the program now: one is made to have no algorithm for this run.
  CAutomationScheme::STEP_KIND missing = CAutomationScheme::KindRow(37);
  missing.pMake = nullptr;
  const CAutomationScheme::STEP_KIND old = CAutomationScheme::ReplaceKindForTest(37, missing);
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme(37);
  dialog.m_rgFiles.push_back(InMemory(&memory, Out("x.png")));
  Run(dialog);
  CAutomationScheme::ReplaceKindForTest(37, old);
  EXPECT_EQ(Statuses(dialog), std::vector<int>{kFailed});
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Named(L"Errinbat", L"memory")});
  EXPECT_FALSE(fs::exists(Out("x.jpg")));
}

TEST_F(BatchDlgTest, EachMetadataModeLeavesItsTagsInTheWrittenFile) {
  ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool is needed";
  fs::copy_file(ImageCoreData("canon_note.jpg"), Out("canon.jpg"));
  const struct {
    const char* name;
    uint8_t mode;
    bool exposure, makerNote;
  } kCases[] = {{"all", 2, true, true}, {"limited", 1, true, false}, {"none", 0, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Out(c.name);
    fs::create_directory(folder);
    CBatchDlg dialog;
    Open(dialog);
    dialog.m_JpegParam.m_nExif = c.mode;
    dialog.m_bOrgPath = 0;
    dialog.m_strSavePath = Utf8ToWide(folder).c_str();
    dialog.UpdateData(false);
    Add(dialog, {"canon.jpg"});
    Run(dialog);
    EXPECT_EQ(Statuses(dialog), std::vector<int>{kDone});
    const std::string tags = Exiftool(folder + "/canon.jpg");
    ASSERT_NE(tags.find("ImageWidth"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("ExposureTime") != std::string::npos, c.exposure) << tags;
    EXPECT_EQ(tags.find("[Canon]") != std::string::npos, c.makerNote) << tags;
  }
  EXPECT_TRUE(m_rgBoxes.empty());
}

TEST_F(BatchDlgTest, TheWatchIsSuspendedAndHandedBackWithOneRefresh) {
  m_services.m_strWatched = "/album";
  CTarnholtImage16 memory;
  ASSERT_TRUE(memory.DuplicateFrom(&m_photo));
  CBatchDlg dialog;
  Open(dialog);
  for (const char* name : {"w1.png", "w2.png"}) dialog.m_rgFiles.push_back(InMemory(&memory, Out(name)));
  dialog.OnOK();
  EXPECT_EQ(m_services.m_strWatched, "");
  Drain();
  EXPECT_EQ(m_services.m_rgWatchCalls, (std::vector<std::wstring>{L"remove", L"change /album", L"refresh"}));
  EXPECT_EQ(m_services.m_strWatched, "/album");
}

TEST_F(BatchDlgTest, ThePercentageStartsAtZeroAndRisesByAShareAPhoto) {
  CTarnholtImage16 memory;
  ASSERT_TRUE(memory.DuplicateFrom(&m_photo));
  CBatchDlg dialog;
  Open(dialog);
  dialog.m_Steps = Scheme();
  for (const char* name : {"q1.png", "q2.png", "q3.png", "q4.png"}) dialog.m_rgFiles.push_back(InMemory(&memory, Out(name)));
  dialog.OnOK();
  std::vector<int> atStart{dialog.ShownPercent()};
  for (int file = 0; dialog.m_bRunning;) {
    m_pThread->WaitWhileBusy();
    wnd.DeliverQueued();
    if (dialog.m_bRunning && dialog.m_nCurFile != file) {
      file = dialog.m_nCurFile;
      atStart.push_back(dialog.ShownPercent());
    }
  }
  EXPECT_EQ(atStart, (std::vector<int>{0, 25, 50, 75}));
}

TEST_F(BatchDlgTest, TheSchemeBrowserOffersBothFoldersAndKeepsTheSchemeOnAFailure) {
  const std::string folder = m_root + "/data/Velmora/Schemes/";
  const std::wstring shipped = std::wstring(g_App.m_szAppPath) + L"Schemes/";
  CBatchDlg dialog;
  Open(dialog);
  // A new account's folder is empty: the chooser starts among the shipped schemes.
  m_rgChosen.clear();
  dialog.SendMessage(SPM_BTNCLICKED, CBatchDlg::kSchemeButton, 0, nullptr);
  ASSERT_EQ(m_rgRequests.size(), 1u);
  EXPECT_EQ(m_rgRequests[0].folder, shipped);
  EXPECT_EQ(m_rgRequests[0].places, (std::vector<std::wstring>{Utf8ToWide(folder), shipped}));
  EXPECT_EQ(m_rgRequests[0].message, Str(L"chooseScheme"));
  EXPECT_TRUE(fs::exists(WideToUtf8(shipped) + "Auto Tone.bvscm"));
  m_rgRequests.clear();
  fs::create_directories(folder);
  m_rgChosen = {Utf8ToWide(folder + "mirror.bvscm")};
  ASSERT_TRUE(WriteSchemeFile(m_rgChosen[0].c_str(), *Scheme()));
  dialog.SendMessage(SPM_BTNCLICKED, CBatchDlg::kSchemeButton, 0, nullptr);
  // Once it holds a scheme, the chooser starts there.
  ASSERT_EQ(m_rgRequests.size(), 1u);
  EXPECT_EQ(m_rgRequests[0].folder, Utf8ToWide(folder));
  EXPECT_EQ(m_rgRequests[0].wildcard, L"bvscm files (*.bvscm)|*.bvscm");
  ASSERT_TRUE(dialog.m_Steps);
  EXPECT_STREQ(dialog.m_Steps->m_szName, L"mirror");
  EXPECT_EQ(dialog.m_Steps->m_rgSteps.size(), 1u);
  EXPECT_TRUE(dialog.GetDlgItem(CBatchDlg::kSaveOnlyButton)->IsEnable());

  // A file that holds no whole step is refused; the scheme before stays.
  std::ofstream(folder + "broken.bvscm", std::ios::binary) << "xx";
  m_rgChosen = {Utf8ToWide(folder + "broken.bvscm")};
  dialog.SendMessage(SPM_BTNCLICKED, CBatchDlg::kSchemeButton, 0, nullptr);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"FailedToLoadScheme")});
  EXPECT_STREQ(dialog.m_Steps->m_szName, L"mirror");

  dialog.SendMessage(SPM_BTNCLICKED, CBatchDlg::kSaveOnlyButton, 0, nullptr);
  EXPECT_FALSE(dialog.m_Steps);
}

TEST_F(BatchDlgTest, TheChromaKeyVariantWritesMattesBesideTheSources) {
  CBatchChromakeyDlg dialog;
  Open(dialog);
  EXPECT_EQ(dialog.m_nFormat, BATCH_NAMING::FORMAT_PNG);
  EXPECT_STREQ(dialog.m_strFix.c_str(), L"mat");
  EXPECT_EQ(dialog.m_bOrgPath, 1u);
  EXPECT_EQ(dialog.m_bPrefix, 0u);
  for (unsigned int id : {CBatchDlg::kSaveBackBox, CBatchDlg::kFormatButton, CBatchDlg::kSchemeButton}) {
    EXPECT_FALSE(dialog.GetDlgItem(id)->IsEnable()) << id;
  }
  EXPECT_TRUE(dialog.GetDlgItem(CBatchDlg::kFixEdit)->IsEnable());
  WritePhoto("IMG_7.jpg");
  Add(dialog, {"IMG_7.jpg"});
  Run(dialog);
  EXPECT_TRUE(fs::exists(Out("IMG_7.mat.png")));
}

}  // namespace

