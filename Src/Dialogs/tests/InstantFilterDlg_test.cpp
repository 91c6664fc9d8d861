// The instant filter dialog over scheme folders of its own (a user's and a shipped one in a
// temporary tree) and a small photo: what the list shows and leaves out, going into folders
// and back, the thumbnails, the preview and its amount, and the step OK records.
#include "InstantFilterDlg.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ImageSize.h"
#include "PrivateHome.h"
#include "support/ToneDialogFixture.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// One scheme file record.
Bytes Record(uint16_t kind, const Bytes& body = {}) {
  Bytes r(10);
  const uint32_t L = uint32_t(6 + body.size()), n = uint32_t(body.size());
  std::memcpy(r.data(), &L, 4);
  std::memcpy(r.data() + 4, &kind, 2);
  std::memcpy(r.data() + 6, &n, 4);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr uint16_t kFlipH = 4, kFlipV = 5, kUnknownKind = 7, kGateKind = 9;

// A step kind whose runs wait at a gate (or for an abort), so that a preview can be caught
// while it runs. A run that passes copies its source.
std::atomic<bool> g_bGateOpen{true};
std::atomic<int> g_nGateRuns{0};
class CGateStep : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    ++g_nGateRuns;
    while (!g_bGateOpen) {
      if (AssertAbort()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_pDstImage->DuplicateFrom(m_pSrcImage);
  }
};
std::unique_ptr<CAlgorithm> MakeGateStep() { return std::make_unique<CGateStep>(); }

class InstantFilterTest : public ToneDialogFixture {
 protected:
  void SetUp() override {
    // Before the base starts the algorithm thread.
    m_tree = MakePrivateHome("velmora-instant");
    ASSERT_FALSE(m_tree.empty());
    ToneDialogFixture::SetUp();
    m_user = m_tree + "/data/Velmora/Schemes/";
    m_shipped = m_tree + "/program/Schemes/";
    fs::create_directories(m_user);
    fs::create_directories(m_shipped);
    RenderWindowHooks().WriteLog = [this](const wchar_t* line) { m_rgLog.push_back(line); };
    CAutomationScheme::STEP_KIND gate;
    gate.nWeight = 5;
    gate.nRun = CAutomationScheme::STEP_RUN::GENERAL;
    gate.pMake = MakeGateStep;
    m_oldGateRow = CAutomationScheme::ReplaceKindForTest(kGateKind, gate);
    g_bGateOpen = true;
  }
  void TearDown() override {
    g_bGateOpen = true;
    CAutomationScheme::ReplaceKindForTest(kGateKind, m_oldGateRow);
    ToneDialogFixture::TearDown();
    fs::remove_all(m_tree);
  }
  void Write(const std::string& path, const Bytes& bytes) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Created from the shipped layout, then opened over the temporary scheme folders.
  void OpenOverTree(CInstantFilterDlg& dialog) {
    std::wcscpy(g_App.m_szAppPath, m_szShippedPath);
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_INSTANT_FILTER", Rect()));
    std::wcscpy(g_App.m_szAppPath, Utf8ToWide(m_tree + "/program/").c_str());
    ASSERT_TRUE(dialog.OnInitDialog());
    Drain();
  }
  // The list as "name" for a scheme and "name/" for a folder entry, checked against the items.
  static std::vector<std::string> Listing(const CInstantFilterDlg& dialog) {
    std::vector<std::string> names;
    EXPECT_EQ(size_t(dialog.m_list.GetItemCount()), dialog.m_rgNodes.size());
    for (size_t i = 0; i < dialog.m_rgNodes.size(); ++i) {
      const CAutoSchemeSteps& node = *dialog.m_rgNodes[i];
      const CListItem* item = dialog.m_list.GetItem(int(i));
      wchar_t text[64];
      EXPECT_STREQ(item->m_szText, sscpy(text, std::size(text), node.m_szName));
      EXPECT_EQ(item->m_pDefaultBmp, node.m_bFolder ? &dialog.m_imgFolder : &dialog.m_imgScheme);
      names.push_back(WideToUtf8(node.m_szName) + (node.m_bFolder ? "/" : ""));
    }
    return names;
  }
  static int IndexOf(const CInstantFilterDlg& dialog, const wchar_t* name) {
    for (size_t i = 0; i < dialog.m_rgNodes.size(); ++i) {
      if (std::wcscmp(dialog.m_rgNodes[i]->m_szName, name) == 0) return int(i);
    }
    ADD_FAILURE() << WideToUtf8(name) << " not listed";
    return 0;
  }
  std::wstring UserPath(const std::string& name) const { return Utf8ToWide(m_user + name); }
  std::wstring ShippedPath(const std::string& name) const { return Utf8ToWide(m_shipped + name); }
  // A user's click on an entry and a double click.
  void Click(CInstantFilterDlg& dialog, const wchar_t* name) {
    dialog.m_list.SelectItem(IndexOf(dialog, name), CListSprite::kPlainClick);
    Drain();
  }
  void DoubleClick(CInstantFilterDlg& dialog, const wchar_t* name) {
    CListSprite& list = dialog.m_list;
    // A frame puts the cells where they are drawn.
    list.ProcessAnimation();
    const int i = IndexOf(dialog, name);
    list.SelectItem(i, CListSprite::kPlainClick);
    MouseEvent plain;
    list.OnLButtonDbClk(RectCenterPoint(list.GetItem(i)->GetItemRect().Offset(Point() - list.m_ptOrigin)), plain);
    Drain();
  }
  void PressEnterOn(CInstantFilterDlg& dialog, const wchar_t* name) {
    dialog.m_list.m_nHoverItem = IndexOf(dialog, name);
    Key(dialog.m_list, 13);
    Drain();
  }
  // The layer is the runner's result for the photo and the scheme file's steps at an amount.
  bool LayerIsRunnerResult(const Bytes& file, int amount) {
    Write(m_tree + "/expected.bvscm", file);
    CAutoSchemeSteps steps;
    CTarnholtImage16 photo, result;
    if (!photo.Create(kSide, kSide)) return false;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) *photo.GetBuffer(uint32_t(x), uint32_t(y)) = Photo(x, y);
    }
    CAutomationScheme runner;
    runner.m_nOpacity = amount;
    if (!steps.Load(Utf8ToWide(m_tree + "/expected.bvscm").c_str()) || !runner.RunSynchronously(&photo, &result, &steps))
      return false;
    const CTarnholtImage16& layer = *m_photo.GetCurImage();
    return layer.m_nWidth == result.m_nWidth && layer.m_nHeight == result.m_nHeight &&
           std::memcmp(layer.m_pBuffer, result.m_pBuffer, size_t(result.m_nTotalPixel) * sizeof(CPixel16)) == 0;
  }

  std::string m_tree, m_user, m_shipped;
  std::vector<std::wstring> m_rgLog;
  CAutomationScheme::STEP_KIND m_oldGateRow;
};

TEST(ParentSchemeFolderTest, CutsAtTheSlashBeforeTheLastName) {
  const struct {
    const wchar_t* folder;
    const wchar_t* parent;
  } kCases[] = {
      {L"/a/b/c/", L"/a/b/"}, {L"/a/b/", L"/a/"}, {L"/a/", L"/"}, {L"/", L"/"},
      {L"/a/b", L"/a/"},      {L"a/", L"a/"},     {L"", L""},     {L"C:\\x\\", L"C:\\x\\"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParentSchemeFolder(c.folder), c.parent) << WideToUtf8(c.folder);
}

TEST(NestedSchemeBlockTest, ThePathAndAZeroInWideCharacters) {
  const std::wstring path = L"/s/\u00E9t\u00E9.bvscm";
  const std::vector<unsigned char> block = NestedSchemeBlock(path);
  ASSERT_EQ(block.size(), 4 * (path.size() + 1));
  std::wstring back(path.size() + 1, L'x');
  std::memcpy(back.data(), block.data(), block.size());
  EXPECT_EQ(back, path + L'\0');
}

// The top listing merges both folders, sorted and with the user's entries first among equals;
// whatever is hidden, linked, not a regular file or folder, or misnamed stays out.
TEST_F(InstantFilterTest, TheTopListingMergesBothFoldersAndLeavesOutWhatIsNotAScheme) {
  Write(m_user + "A.bvscm", Record(kFlipH));
  Write(m_user + "a.bvscm", Record(kFlipV));
  Write(m_user + "b.bvscm", Record(kFlipH));
  Write(m_user + "X.BVSCM", Record(kFlipH));
  Write(m_user + "notes.txt", Record(kFlipH));
  Write(m_user + ".hidden.bvscm", Record(kFlipH));
  fs::create_directories(m_user + ".hidden folder");
  fs::create_directories(m_user + "Looks");
  fs::create_symlink(m_user + "A.bvscm", m_user + "link.bvscm");
  fs::create_symlink(m_user + "Looks", m_user + "linked folder");
  ASSERT_EQ(mkfifo((m_user + "pipe.bvscm").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = m_user + "socket.bvscm";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(sock);
  Write(m_shipped + "A.bvscm", Record(kFlipV));
  Write(m_shipped + "B.bvscm", Record(kFlipV));
  fs::create_directories(m_shipped + "Looks");
  fs::create_directories(m_shipped + "Effects");
  // A name that is not UTF-8, and four folders down one whose path would not fit.
  Write(m_shipped + "bad\xFF.bvscm", Record(kFlipV));
  const std::string level(200, 'd');
  Write(m_shipped + level + "/" + level + "/" + level + "/" + level + "/" + std::string(200, 'x') + ".bvscm",
        Record(kFlipV));

  CInstantFilterDlg dialog;
  OpenOverTree(dialog);
  const std::string longFolder = level + "/";
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{longFolder, "Effects/", "Looks/", "A", "a", "B", "b"}));
  EXPECT_EQ(dialog.m_rgNodes[size_t(IndexOf(dialog, L"Looks"))]->m_szPath, UserPath("Looks/"));
  EXPECT_EQ(dialog.m_rgNodes[size_t(IndexOf(dialog, L"Effects"))]->m_szPath, ShippedPath("Effects/"));
  EXPECT_EQ(dialog.m_rgNodes[size_t(IndexOf(dialog, L"A"))]->m_szPath, UserPath("A.bvscm"));
  EXPECT_EQ(dialog.m_rgNodes[size_t(IndexOf(dialog, L"B"))]->m_szPath, ShippedPath("B.bvscm"));
  EXPECT_EQ(dialog.m_list.GetShowMode(), CListSprite::kThumbs);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_TRUE(m_rgLog.empty());

  // Deep down, a path that no longer fits is left out rather than cut.
  for (int level = 0; level < 3; ++level) DoubleClick(dialog, std::wstring(200, L'd').c_str());
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../", longFolder}));
  DoubleClick(dialog, std::wstring(200, L'd').c_str());
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../"}));
  dialog.OnCancel();
}

// Folders open by a double click or Enter, never by a single click; ".." leads up with its
// trailing slash and is gone again at the top, from a subfolder of either scheme folder.
TEST_F(InstantFilterTest, FoldersOpenByDoubleClickOrEnterAndDotDotLeadsBack) {
  Write(m_user + "Mine/Deeper/Deepest.bvscm", Record(kFlipH));
  Write(m_user + "Mine/One.bvscm", Record(kFlipH));
  Write(m_shipped + "Shipped/Two.bvscm", Record(kFlipV));
  Write(m_shipped + "Top.bvscm", Record(kFlipV));
  CInstantFilterDlg dialog;
  OpenOverTree(dialog);
  const std::vector<std::string> top = {"Mine/", "Shipped/", "Top"};
  ASSERT_EQ(Listing(dialog), top);

  Click(dialog, L"Mine");
  EXPECT_EQ(Listing(dialog), top);
  EXPECT_STREQ(dialog.m_szChosenPath, L"");

  DoubleClick(dialog, L"Mine");
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../", "Deeper/", "One"}));
  EXPECT_EQ(dialog.m_rgNodes[0]->m_szPath, UserPath(""));
  EXPECT_EQ(std::wstring(dialog.m_szCurFolder), UserPath("Mine/"));
  PressEnterOn(dialog, L"Deeper");
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../", "Deepest"}));
  EXPECT_EQ(dialog.m_rgNodes[0]->m_szPath, UserPath("Mine/"));
  PressEnterOn(dialog, L"..");
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../", "Deeper/", "One"}));
  DoubleClick(dialog, L"..");
  EXPECT_EQ(Listing(dialog), top);

  DoubleClick(dialog, L"Shipped");
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"../", "Two"}));
  EXPECT_EQ(dialog.m_rgNodes[0]->m_szPath, ShippedPath(""));
  DoubleClick(dialog, L"..");
  EXPECT_EQ(Listing(dialog), top);

  // A folder that went away leaves the list, and the folder it lists, as they were.
  fs::remove_all(m_user + "Mine");
  const std::wstring before = dialog.m_szCurFolder;
  DoubleClick(dialog, L"Mine");
  EXPECT_EQ(Listing(dialog), top);
  EXPECT_EQ(std::wstring(dialog.m_szCurFolder), before);
  dialog.OnCancel();
}

// A file the reader cannot take whole is not listed: no box, one log line with its path.
TEST_F(InstantFilterTest, SchemeFilesThatDoNotReadWholeAreLeftOutWithALogLine) {
  Bytes cut = Record(kFlipH) + Record(18, Bytes(12, 0));
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    Bytes file;
  } kCases[] = {
      {"Cut", cut},
      {"Garbled", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
      {"Nested", Record(kFlipH) + Record(CAutoSchemeSteps::KIND_NESTED, Bytes(8, 0))},
  };
  for (const auto& c : kCases) Write(m_user + c.name + ".bvscm", c.file);
  Write(m_user + "Good.bvscm", Record(kFlipH));
  CInstantFilterDlg dialog;
  OpenOverTree(dialog);
  EXPECT_EQ(Listing(dialog), (std::vector<std::string>{"Good"}));
  EXPECT_TRUE(m_rgBoxes.empty());
  ASSERT_EQ(m_rgLog.size(), std::size(kCases));
  for (const auto& c : kCases) {
    const std::wstring path = UserPath(std::string(c.name) + ".bvscm");
    EXPECT_EQ(std::count_if(m_rgLog.begin(), m_rgLog.end(),
                            [&](const std::wstring& line) { return line.find(path + L" (") != std::wstring::npos; }),
              1)
        << c.name;
  }
  dialog.OnCancel();
}

// Each scheme's picture is the runner's result on the photo at 200 pixels, at full amount and
// without its resizes; a scheme whose run fails keeps the unknown picture.
TEST_F(InstantFilterTest, ThumbnailsAreTheRunnersResultOnTheSmallCopy) {
  CImageSize::_PARAM_ resize = CImageSize::DefaultParam();
  resize.nWidth = resize.nHeight = 40;
  resize.nSizeType = 3;
  const CImageSize::_PARAM_ stored = resize.StoredCopy();
  const Bytes resizeBytes(reinterpret_cast<const uint8_t*>(&stored), reinterpret_cast<const uint8_t*>(&stored + 1));
  const Bytes flipAndResize = Record(kFlipH) + Record(12, resizeBytes);
  Write(m_user + "Flip.bvscm", flipAndResize);
  Write(m_user + "Fails.bvscm", Record(kFlipH) + Record(kUnknownKind));
  CInstantFilterDlg dialog;
  OpenOverTree(dialog);
  ASSERT_EQ(Listing(dialog), (std::vector<std::string>{"Fails", "Flip"}));

  CTarnholtImage16 photo, small, result;
  ASSERT_TRUE(photo.DuplicateFrom(m_photo.GetCurImage()));
  CImageSize sizer;
  ASSERT_TRUE(sizer.BilinearResize(&photo, &small, 200, 200));
  CAutoSchemeSteps steps;
  ASSERT_TRUE(steps.Load(UserPath("Flip.bvscm").c_str()));
  CAutomationScheme runner;
  runner.m_nOpacity = 100;
  runner.m_bSkipResize = true;
  ASSERT_TRUE(runner.RunSynchronously(&small, &result, &steps));
  CTarnholtImage8 expected;
  ASSERT_TRUE(result.To8Bit(&expected, 1));
  const CListItem* flip = dialog.m_list.GetItem(IndexOf(dialog, L"Flip"));
  ASSERT_EQ(flip->m_bmp.m_nWidth, 200u);
  ASSERT_EQ(flip->m_bmp.m_nHeight, 200u);
  EXPECT_EQ(std::memcmp(flip->m_bmp.m_pBuffer, expected.m_pBuffer, expected.m_nTotalPixel * sizeof(CPixel8)), 0);
  const CListItem* fails = dialog.m_list.GetItem(IndexOf(dialog, L"Fails"));
  EXPECT_EQ(fails->m_bmp.m_pBuffer, nullptr);
  EXPECT_EQ(fails->m_pDefaultBmp, &dialog.m_imgScheme);
  dialog.OnCancel();
}

// Selecting a scheme previews it on the layer at the amount; moving the amount while it runs
// aborts that run and starts one at the new amount; Cancel puts the layer back.
TEST_F(InstantFilterTest, SelectingPreviewsAndTheAmountRestartsARunningPreview) {
  const Bytes flip = Record(kFlipH) + Record(kGateKind);
  Write(m_user + "Flip.bvscm", flip);
  CInstantFilterDlg dialog;
  OpenOverTree(dialog);
  ASSERT_TRUE(LayerUnchanged());
  Click(dialog, L"Flip");
  EXPECT_TRUE(LayerIsRunnerResult(flip, 100));
  EXPECT_EQ(std::wstring(dialog.m_szChosenPath), UserPath("Flip.bvscm"));
  EXPECT_STREQ(dialog.m_szChosenName, L"Flip");

  g_bGateOpen = false;
  const int runs = g_nGateRuns;
  dialog.m_amount->SetValue(80, true);
  wnd.DeliverAll();
  for (int i = 0; i < 5000 && g_nGateRuns == runs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(g_nGateRuns, runs + 1);
  dialog.m_amount->SetValue(60, true);
  wnd.DeliverAll();
  EXPECT_TRUE(dialog.m_bRestart);
  g_bGateOpen = true;
  Drain();
  EXPECT_EQ(g_nGateRuns, runs + 2);
  EXPECT_EQ(dialog.m_runner.m_nOpacity, 60);
  EXPECT_TRUE(LayerIsRunnerResult(flip, 60));
  EXPECT_TRUE(m_rgBoxes.empty());

  dialog.OnCancel();
  EXPECT_TRUE(LayerUnchanged());
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

// OK needs a previewed scheme; then it records the scheme's name and its path as a kind-36
// block, replayable only at full amount.
TEST_F(InstantFilterTest, OkRecordsTheSchemePathReplayableOnlyAtFullAmount) {
  Write(m_user + "Mirror image.bvscm", Record(kFlipH));
  const struct {
    int amount;
    bool automatable;
  } kCases[] = {{100, true}, {60, false}};
  for (const auto& c : kCases) {
    m_history.m_rgSteps.clear();
    CInstantFilterDlg dialog;
    OpenOverTree(dialog);
    dialog.OnOK();
    EXPECT_NE(dialog.GetResult(), CDialogSprite::kIdOK) << c.amount;
    EXPECT_TRUE(m_history.m_rgSteps.empty()) << c.amount;

    Click(dialog, L"Mirror image");
    Slide(dialog, CInstantFilterDlg::kAmountID, c.amount);
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK) << c.amount;
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u) << c.amount;
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 12);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, L"Mirror image");
    EXPECT_EQ(step.bAutomation, c.automatable) << c.amount;
    EXPECT_EQ(step.nStepKind, CAutoSchemeSteps::KIND_NESTED);
    const std::wstring path = UserPath("Mirror image.bvscm");
    ASSERT_EQ(step.rgParam.size(), 4 * (path.size() + 1));
    std::wstring recorded(path.size() + 1, L'x');
    std::memcpy(recorded.data(), step.rgParam.data(), step.rgParam.size());
    EXPECT_EQ(recorded, path + L'\0');
    EXPECT_TRUE(LayerIsRunnerResult(Record(kFlipH), c.amount)) << c.amount;
    // The next round starts from the photo again.
    ASSERT_TRUE(m_photo.GetCurImage()->DuplicateFrom(&dialog.m_imgOrg));
    dialog.Free(true);
  }
}

// A scheme that changes the picture's size ("Web Size") previews on the dialog's picture and
// leaves the document alone; Apply and Cancel leave it as it was; OK changes the whole document,
// canvas, every layer and the saved selections, as one replayable whole-document step.
TEST_F(InstantFilterTest, ASchemeThatResizesChangesTheWholeDocumentOnOkOnly) {
  CImageSize::_PARAM_ resize = CImageSize::DefaultParam();
  resize.nWidth = resize.nHeight = 24;
  resize.nSizeType = 3;
  resize.nMethod = CImageSize::METHOD_NEAREST;
  const CImageSize::_PARAM_ stored = resize.StoredCopy();
  const Bytes webSize = Record(12, Bytes(reinterpret_cast<const uint8_t*>(&stored),
                                         reinterpret_cast<const uint8_t*>(&stored + 1))) +
                        Record(kFlipH);
  Write(m_user + "Web Size.bvscm", webSize);
  CTarnholtImage16 upper;
  ASSERT_TRUE(upper.Create(8, 4));
  ASSERT_GT(m_photo.AddImageLayer(&upper, L"upper", -1), 0);
  m_photo.m_rgpLayers[1]->m_ptOffset = Point(2, 4);
  m_photo.SetCurLayer(0);
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(4, 4));
  saved->m_sizeCanvas = m_photo.m_sizeCavas;
  m_photo.m_rgpSelMasks.push_back(saved);
  const int32_t baseID = m_photo.m_rgpLayers[0]->m_nLayerID, upperID = m_photo.m_rgpLayers[1]->m_nLayerID;

  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Apply, then Cancel");
    CInstantFilterDlg dialog;
    OpenOverTree(dialog);
    Click(dialog, L"Web Size");
    EXPECT_TRUE(LayerUnchanged());
    EXPECT_EQ(m_photo.m_sizeCavas, Size(kSide, kSide));
    EXPECT_EQ(dialog.m_imgSized.m_nWidth, 24u);
    EXPECT_EQ(dialog.m_imgSized.m_nHeight, 24u);
    if (!ok) {
      dialog.OnApply();
      EXPECT_TRUE(LayerUnchanged());
      dialog.OnCancel();
      EXPECT_TRUE(LayerUnchanged());
      EXPECT_EQ(m_photo.m_rgpLayers[1]->m_Bmp.m_nWidth, 8u);
      EXPECT_TRUE(m_history.m_rgSteps.empty());
      EXPECT_TRUE(m_rgBoxes.empty());
      continue;
    }
    dialog.OnOK();
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_EQ(m_photo.m_sizeCavas, Size(24, 24));
    EXPECT_TRUE(LayerIsRunnerResult(webSize, 100));
    const CBVLayer& top = *m_photo.m_rgpLayers[1];
    EXPECT_EQ(Size(int(top.m_Bmp.m_nWidth), int(top.m_Bmp.m_nHeight)), Size(12, 6));
    EXPECT_EQ(top.m_ptOffset, Point(24 - 3 - 12, 6));
    EXPECT_EQ(m_photo.m_rgpLayers[0]->m_nLayerID, baseID);
    EXPECT_EQ(top.m_nLayerID, upperID);
    ASSERT_EQ(m_photo.m_rgpSelMasks.size(), 1u);
    EXPECT_EQ(m_photo.m_rgpSelMasks[0]->m_sizeCanvas, Size(24, 24));
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 255);
    EXPECT_EQ(step.strLabel, L"Web Size");
    EXPECT_TRUE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, CAutoSchemeSteps::KIND_NESTED);
  }
}

}  // namespace
