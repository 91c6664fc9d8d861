#include "BVHistory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "CPU.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "PrivateHome.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "SimpleTransform.h"
#include "StatusFile.h"
#include "StoredFormat.h"
#include "TarnholtRandom.h"
#include "TestPaths.h"
#include "WideString.h"

namespace {
namespace fs = std::filesystem;

// Colours and alphas of every low bit, such as a packed luma and colour-difference record
// would change: undo and redo must give them back exactly.
CPixel16 FixedPoint(int grey, int alpha) {
  const int g = grey % 4096;
  return CPixel16(uint16_t(g * 16 + 1000 % (g + 1)), uint16_t(65535 - g * 13), uint16_t(g * 7 + 3),
                  alpha >= 255 ? 65535 : uint16_t(alpha * 256 + 1));
}

CPixel16 RandomFixedPoint() {
  return CPixel16(uint16_t(TarnholtRand()), uint16_t(TarnholtRand()), uint16_t(TarnholtRand()),
                  uint16_t(TarnholtRand()));
}

void Fill(CTarnholtImage16& image, Rect rect, CPixel16 pixel) {
  for (int y = rect.y; y < rect.GetBottom(); ++y) {
    for (int x = rect.x; x < rect.GetRight(); ++x) *image.GetBuffer(uint32_t(x), uint32_t(y)) = pixel;
  }
}

// Adds a w x h layer of one pixel value on top; returns it.
CBVLayer& AddLayer(CBVDoc& doc, int w, int h, CPixel16 pixel, Point offset = Point()) {
  CTarnholtImage16 image;
  EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  Fill(image, Rect(0, 0, w, h), pixel);
  const int position = doc.AddImageLayer(&image, L"layer", -1);
  EXPECT_GT(position, 0);
  CBVLayer& layer = *doc.GetLayer(position - 1);
  if (position > 1) layer.m_ptOffset = offset;
  return layer;
}

// What a step brings back, compared byte for byte.
struct LAYER_STATE {
  int32_t nID;
  uint32_t nClassID;
  Point ptOffset;
  std::wstring name;
  uint8_t nOpacity, nBlendMode;
  bool bVisible, bFloat;
  uint32_t nWidth, nHeight;
  std::vector<uint8_t> pixels;
  bool operator==(const LAYER_STATE&) const = default;
};

struct DocSnapshot {
  Size canvas;
  int32_t nCurLayer = -1;
  std::wstring fileName;
  std::vector<LAYER_STATE> layers;
  bool operator==(const DocSnapshot&) const = default;
};

DocSnapshot Snapshot(const CBVDoc& doc) {
  DocSnapshot state{doc.m_sizeCavas, doc.m_nCurLayer, doc.m_szFileName, {}};
  for (const wxSharedPtr<CBVLayer>& layer : doc.m_rgpLayers) {
    const CTarnholtImage16& image = layer->m_Bmp;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.m_pBuffer);
    state.layers.push_back({layer->m_nLayerID, layer->m_nClassID, layer->m_ptOffset, layer->m_szName,
                            layer->m_nOpacity, layer->m_nBlendMode, layer->m_bVisible, layer->m_bFloat, image.m_nWidth,
                            image.m_nHeight,
                            std::vector<uint8_t>(bytes, bytes + size_t(image.m_nTotalPixel) * sizeof(CPixel16))});
  }
  return state;
}

const unsigned char* AsParam(const Rect& rect) { return reinterpret_cast<const unsigned char*>(&rect); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Overwrite(const std::string& path, uint64_t offset, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_TRUE(f);
  ASSERT_EQ(fseeko(f, off_t(offset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes, 1, size, f), size);
  std::fclose(f);
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-history");
    ASSERT_FALSE(m_root.empty());
    EditPageChangedHook() = [this] { ++m_nStatusRewrites; };
    TarnholtSeed(7);
    // The messages the history shows, as the program has them.
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(wxString::FromUTF8(ProgramDir() + "/basic/resource.txt")));
    g_App.m_StringTab.Sort();
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    g_App.m_StringTab.Clear();
    EditPageChangedHook() = nullptr;
    SetTempFileClockForTest(nullptr);
    fs::remove_all(m_root);
  }

  // A 24 x 16 canvas with a layer at an offset and one inside it: three layers of fixed points.
  void MakeThreeLayers(CBVDoc& doc) {
    AddLayer(doc, 24, 16, FixedPoint(100, 255));
    AddLayer(doc, 10, 8, FixedPoint(2000, 128), Point(3, 5));
    AddLayer(doc, 6, 6, FixedPoint(4000, 0), Point(-2, 12));
    std::wcscpy(doc.m_szFileName, L"/photos/three.jpg");
  }
  // The three layers with their opening step recorded.
  void Open(CBVDoc& doc, CBVHistory& history) {
    MakeThreeLayers(doc);
    ASSERT_TRUE(history.Create(&doc));
    ASSERT_TRUE(history.Backup(255, -1, L"open", false, 0, nullptr, 0));
  }
  // One step of each type after the opening one: 12 of layer 1, 13 of a rectangle of layer 0,
  // then 32, an automation step with its parameter on the heap. states gets the document
  // after each step.
  void RecordFourSteps(CBVDoc& doc, CBVHistory& history, std::vector<DocSnapshot>* states) {
    ASSERT_NO_FATAL_FAILURE(Open(doc, history));
    states->push_back(Snapshot(doc));
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(50, 0));
    ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
    states->push_back(Snapshot(doc));
    const Rect painted(5, 5, 3, 4);
    Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(60, 255));
    ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 16, AsParam(painted), 0));
    states->push_back(Snapshot(doc));
    // Every layer's head differs from the step before, so that any head applied would show.
    doc.GetLayer(0)->m_nOpacity = 40;
    doc.GetLayer(1)->m_bVisible = false;
    doc.GetLayer(2)->m_nBlendMode = 5;
    const std::vector<unsigned char> longParam(2000, 3);
    ASSERT_TRUE(history.Backup(32, -1, L"auto", true, 12, longParam.data(), int(longParam.size())));
    states->push_back(Snapshot(doc));
  }
  // Back to the first step and forward to the last again gives the document as it is.
  static void ExpectUndoAndRedoComeBack(CBVDoc& doc, CBVHistory& history) {
    const DocSnapshot expected = Snapshot(doc);
    ASSERT_TRUE(history.Restore(0, true));
    ASSERT_TRUE(history.Restore(int(history.m_rgSteps.size()) - 1, true));
    EXPECT_EQ(Snapshot(doc), expected);
  }
  static std::string Path(CBVHistory& history) { return WideToUtf8(history.GetTempFileName()); }
  void RandomRun(uint64_t limit);

  std::string m_root;
  int m_nStatusRewrites = 0;
};

// ---- Recording.

TEST_F(HistoryTest, StepTypesArePromotedToWholeDocumentSteps) {
  // Canvas 10 x 10: a full layer step covers 1.0 canvas, a one-pixel rectangle 0.01.
  struct CASE {
    const char* name;
    int nLayers;
    std::vector<int> before;  // types recorded first (13: a one-pixel rectangle of layer 1)
    int asked, stored;
  } cases[] = {
      {"the first step", 2, {}, 12, 255},
      {"the first rectangle step", 2, {}, 13, 255},
      {"the first properties step", 2, {}, 32, 255},
      {"a layer step on one layer", 1, {255}, 12, 255},
      {"a layer step at exactly 3.0", 2, {255, 12, 12, 12}, 12, 12},
      {"a layer step just above 3.0", 2, {255, 12, 12, 12, 13}, 12, 255},
      {"a rectangle step above 3.0", 2, {255, 12, 12, 12, 12}, 13, 13},
      {"a properties step above 3.0", 2, {255, 12, 12, 12, 12}, 32, 32},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    for (int i = 0; i < c.nLayers; ++i) AddLayer(doc, 10, 10, FixedPoint(i * 100, 255));
    CBVHistory history;
    ASSERT_TRUE(history.Create(&doc));
    const Rect pixel(4, 4, 1, 1);
    for (int type : c.before) ASSERT_TRUE(history.Backup(type, 1, L"before", false, 7, AsParam(pixel), 0));
    ASSERT_TRUE(history.Backup(c.asked, 1, L"asked", false, 7, AsParam(pixel), 0));
    const HIS_HEAD& step = history.m_rgSteps.back();
    EXPECT_EQ(step.nType, c.stored);
    EXPECT_EQ(step.nLayerID, c.stored == 255 || c.stored == 32 ? -1 : doc.GetLayer(1)->m_nLayerID);
    if (c.stored == 255) {
      EXPECT_EQ(history.m_dChangedArea, 0);
    }
  }
}

TEST_F(HistoryTest, LabelsAreCutAndParametersLiveInTheBlockUpTo1024Bytes) {
  CBVDoc doc;
  MakeThreeLayers(doc);
  CBVHistory history;
  ASSERT_TRUE(history.Create(&doc));
  struct CASE {
    std::wstring label, shown;
    int nLength;
    bool bHeap;
  } cases[] = {
      {L"short", L"short", 0, false},
      {std::wstring(30, L'a'), std::wstring(30, L'a'), 16, false},
      {std::wstring(31, L'b'), std::wstring(29, L'b') + L"..", 1024, false},
      {std::wstring(40, L'c'), std::wstring(29, L'c') + L"..", 1025, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.nLength);
    std::vector<unsigned char> param(size_t(c.nLength));
    for (size_t i = 0; i < param.size(); ++i) param[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(history.Backup(32, -1, c.label.c_str(), true, 38, param.data(), c.nLength));
    const HIS_HEAD& step = history.m_rgSteps.back();
    EXPECT_EQ(std::wstring(step.szLabel), c.shown);
    EXPECT_EQ(step.bAutomation, 1);
    EXPECT_EQ(step.nKind, 38);
    EXPECT_EQ(step.nParamLength, c.nLength);
    EXPECT_EQ(step.pParam != nullptr, c.bHeap);
    EXPECT_EQ(std::vector<unsigned char>(step.GetParam(), step.GetParam() + c.nLength), param);
  }
  // Without automation nothing of the parameter is kept.
  const unsigned char bytes[4] = {1, 2, 3, 4};
  ASSERT_TRUE(history.Backup(32, -1, L"plain", false, 38, bytes, 4));
  EXPECT_EQ(history.m_rgSteps.back().nKind, 0);
  EXPECT_EQ(history.m_rgSteps.back().nParamLength, 0);
  EXPECT_EQ(history.m_rgSteps.back().byParam[0], 0);
}

TEST_F(HistoryTest, EveryStepButTheFirstAndEveryMoveRewriteTheStatusFile) {
  struct PAGE : IHistoryPage {
    void UpdateList() override { ++nUpdates; }
    int nUpdates = 0;
  } page;
  CBVDoc doc;
  MakeThreeLayers(doc);
  CBVHistory history;
  ASSERT_TRUE(history.Create(&doc));
  history.m_pHistoryPage = &page;
  ASSERT_TRUE(history.Backup(255, -1, L"hisopen", false, 0, nullptr, 0));
  EXPECT_EQ(m_nStatusRewrites, 0);
  ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
  EXPECT_EQ(m_nStatusRewrites, 1);
  EXPECT_EQ(page.nUpdates, 2);
  // An undo moves what a crash must bring back; staying put does not.
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_EQ(m_nStatusRewrites, 2);
  EXPECT_EQ(page.nUpdates, 3);
  ASSERT_TRUE(history.Restore(0, true));
  EXPECT_EQ(m_nStatusRewrites, 2);
}

TEST_F(HistoryTest, RecordingAfterUndoKeepsTheRedoDataUntilTheNewStepIsWhole) {
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  const std::vector<unsigned char> longParam(1500, 9);
  for (int i = 0; i < 3; ++i) {
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(300 + i, 255));
    ASSERT_TRUE(history.Backup(12, 1, L"edit", true, 5, longParam.data(), int(longParam.size())));
  }
  const std::string path = Path(history);
  const std::string before = ReadAll(path);
  const HIS_HEAD newest = history.m_rgSteps[3];
  ASSERT_TRUE(history.Restore(1, true));

  Fill(doc.GetLayer(2)->m_Bmp, Rect(1, 1, 2, 2), FixedPoint(7, 255));
  const Rect rect(1, 1, 2, 2);
  ASSERT_TRUE(history.Backup(13, 2, L"paint", false, 16, AsParam(rect), 0));
  ASSERT_EQ(history.m_rgSteps.size(), 3u);
  // Written after the newest data, so that every byte of the dropped steps was there until then.
  const HIS_HEAD& added = history.m_rgSteps[2];
  EXPECT_EQ(added.nOffset, uint64_t(newest.nOffset) + newest.nSize);
  const std::string after = ReadAll(path);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.size(), before.size() + added.nSize);

  ExpectUndoAndRedoComeBack(doc, history);
}

// ---- Moving between steps.

// Edits, undos and redos drawn at random on a three-layer document; every position is checked
// against a copy kept in memory, and every replay against the steps it had to read. In a file
// of a few kilobytes the oldest steps make room again and again, and every step left still
// comes back exactly.
TEST_F(HistoryTest, ARandomRunOfEditsUndosAndRedosRestoresEveryStepExactly) {
  for (const uint64_t limit : {CBVHistory::kFileLimit, uint64_t(40000)}) {
    SCOPED_TRACE(limit);
    ASSERT_NO_FATAL_FAILURE(RandomRun(limit));
  }
}

void HistoryTest::RandomRun(uint64_t limit) {
  struct PAGE : IHistoryPage {
    void UpdateList() override {}
    void OldestStepsDropped(int nCount) override {
      expected->erase(expected->begin(), expected->begin() + nCount);
      dropped += nCount;
    }
    std::vector<DocSnapshot>* expected = nullptr;
    int dropped = 0;
  } page;
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  history.m_nFileLimit = limit;
  std::vector<DocSnapshot> expected = {Snapshot(doc)};
  page.expected = &expected;
  history.m_pHistoryPage = &page;
  int moves = 0;
  std::map<int, int> stored;  // steps recorded by stored type
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int action = TarnholtRand() % 10;
    if (action < 3 && history.m_rgSteps.size() > 1) {
      const int target = TarnholtRand() % int(history.m_rgSteps.size());
      const int current = history.m_nCurStep;
      int first = target;
      while (first > 0 && history.m_rgSteps[size_t(first)].nType != 255) --first;
      if (target > current) first = current + 1;
      const uint64_t replayedBefore = history.m_nStepsReplayed;
      ASSERT_TRUE(history.Restore(target, true));
      EXPECT_EQ(history.m_nStepsReplayed - replayedBefore, target == current ? 0u : uint64_t(target - first + 1));
      EXPECT_EQ(history.m_nCurStep, target);
      ASSERT_EQ(Snapshot(doc), expected[size_t(target)]);
      ++moves;
      continue;
    }
    const int index = TarnholtRand() % doc.GetLayerCount();
    CBVLayer& layer = *doc.GetLayer(index);
    CTarnholtImage16& image = layer.m_Bmp;
    int type = 0;
    Rect rect;
    switch (action) {
      case 3:
      case 4:
      case 5: {  // paint a rectangle
        const int w = 1 + TarnholtRand() % int(image.m_nWidth), h = 1 + TarnholtRand() % int(image.m_nHeight);
        rect = Rect(TarnholtRand() % (int(image.m_nWidth) - w + 1), TarnholtRand() % (int(image.m_nHeight) - h + 1), w, h);
        Fill(image, rect, RandomFixedPoint());
        type = 13;
        break;
      }
      case 6:  // repaint a layer and move it
        for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = RandomFixedPoint();
        if (index > 0) layer.m_ptOffset = Point(TarnholtRand() % 30 - 10, TarnholtRand() % 20 - 5);
        type = 12;
        break;
      case 7:
      case 8:  // layer properties and the current layer
        layer.m_nOpacity = uint8_t(TarnholtRand());
        layer.m_nBlendMode = uint8_t(TarnholtRand() % 11);
        layer.m_bVisible = TarnholtRand() % 2;
        std::swprintf(layer.m_szName, 32, L"name %d", TarnholtRand() % 1000);
        if (index > 0) layer.m_ptOffset.x += TarnholtRand() % 5 - 2;
        doc.SetCurLayer(TarnholtRand() % doc.GetLayerCount());
        type = 32;
        break;
      default: {  // the document: a layer of a new size, another canvas, a layer more or less
        const int choice = TarnholtRand() % 3;
        if (choice == 0 && doc.GetLayerCount() < 5) {
          AddLayer(doc, 1 + TarnholtRand() % 12, 1 + TarnholtRand() % 12, RandomFixedPoint(), Point(2, 2));
        } else if (choice == 1 && doc.GetLayerCount() > 2) {
          doc.DeleteLayer(doc.GetLayerCount() - 1);
          doc.SetCurLayer(0);
        } else {
          CTarnholtImage16 resized;
          ASSERT_TRUE(resized.Create(uint32_t(4 + TarnholtRand() % 30), uint32_t(4 + TarnholtRand() % 20)));
          Fill(resized, Rect(0, 0, int(resized.m_nWidth), int(resized.m_nHeight)), RandomFixedPoint());
          image.Swap(resized);
          if (index == 0) doc.m_sizeCavas = Size(int(image.m_nWidth), int(image.m_nHeight));
        }
        type = 255;
        break;
      }
    }
    const int before = history.m_nCurStep;
    ASSERT_TRUE(history.Backup(type, index, L"step", false, 3, AsParam(rect), 0));
    // The redo tail goes first, then the oldest steps, which the page takes off the copies.
    ASSERT_LE(page.dropped, before + 1);
    expected.resize(size_t(history.m_nCurStep));
    expected.push_back(Snapshot(doc));
    ASSERT_EQ(expected.size(), history.m_rgSteps.size());
    ASSERT_EQ(history.m_rgSteps.front().nType, 255);
    const HIS_HEAD& last = history.m_rgSteps.back();
    ASSERT_LE(uint64_t(last.nOffset) + last.nSize, limit);
    page.dropped = 0;
    ++stored[last.nType];
  }
  // Enough of each kind to mean something.
  EXPECT_GT(moves, 40);
  for (int type : {255, 12, 13, 32}) EXPECT_GT(stored[type], 10) << type;
  if (limit < CBVHistory::kFileLimit) {
    EXPECT_LT(history.m_rgSteps.size(), 40u);
  }
}

TEST_F(HistoryTest, StepsOutsideTheListAreRefusedAndChangeNothing) {
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
  const DocSnapshot before = Snapshot(doc);
  for (int target : {-1, 2, 100}) {
    EXPECT_FALSE(history.Restore(target, true));
    EXPECT_EQ(history.m_nCurStep, 1);
    EXPECT_EQ(Snapshot(doc), before);
  }
}

TEST_F(HistoryTest, RestoreTopDropsChangesThatWereNotRecorded) {
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  const DocSnapshot recorded = Snapshot(doc);
  Fill(doc.GetLayer(2)->m_Bmp, Rect(0, 0, 3, 3), FixedPoint(9, 255));
  doc.GetLayer(1)->m_nOpacity = 3;
  ASSERT_TRUE(history.RestoreTop());
  EXPECT_EQ(Snapshot(doc), recorded);
}

TEST_F(HistoryTest, AnotherCanvasSizeFreesTheSelectionAndTheSameKeepsIt) {
  CBVDoc doc;
  AddLayer(doc, 20, 10, FixedPoint(1, 255));
  AddLayer(doc, 5, 5, FixedPoint(2, 255));
  CBVHistory history;
  ASSERT_TRUE(history.Create(&doc));
  ASSERT_TRUE(history.Backup(255, -1, L"open", false, 0, nullptr, 0));
  ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
  // The base layer grows, and the canvas with it.
  CTarnholtImage16 wider;
  ASSERT_TRUE(wider.Create(30, 10));
  Fill(wider, Rect(0, 0, 30, 10), FixedPoint(3, 255));
  doc.GetLayer(0)->m_Bmp.Swap(wider);
  doc.m_sizeCavas = Size(30, 10);
  ASSERT_TRUE(history.Backup(255, -1, L"canvas", false, 0, nullptr, 0));

  struct CASE {
    int nTarget;
    Size canvas;
    bool bKept;
  } cases[] = {{2, Size(30, 10), true}, {0, Size(20, 10), false}, {1, Size(20, 10), true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.nTarget);
    ASSERT_TRUE(doc.m_Selection.Create(uint32_t(doc.m_sizeCavas.width), uint32_t(doc.m_sizeCavas.height)));
    ASSERT_TRUE(history.Restore(c.nTarget, false));
    EXPECT_EQ(doc.m_sizeCavas, c.canvas);
    EXPECT_EQ(doc.m_Selection.m_pBuffer != nullptr, c.bKept);
  }
}

TEST_F(HistoryTest, APropertiesStepOnAnotherLayerCountTouchesNoLayer) {
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  doc.GetLayer(1)->m_nOpacity = 10;
  doc.GetLayer(2)->m_bVisible = false;
  ASSERT_TRUE(history.Backup(32, -1, L"props", false, 0, nullptr, 0));
  doc.DeleteLayer(2);
  doc.GetLayer(1)->m_nOpacity = 99;
  const DocSnapshot before = Snapshot(doc);
  EXPECT_FALSE(history.RestoreStep(1));
  EXPECT_EQ(Snapshot(doc), before);
}

TEST_F(HistoryTest, AFailedWholeDocumentOrLayerStepKeepsTheDocument) {
  struct CASE {
    const char* name;
    int nStep;
    std::function<void(HIS_HEAD&, const std::string& path)> damage;
  } cases[] = {
      {"a whole-document step cut short", 0, [](HIS_HEAD& s, const std::string&) { s.nSize -= 20; }},
      {"a whole-document step with a bad layer class", 0,
       [](HIS_HEAD& s, const std::string& path) {
         // The class id of the first layer record follows the head and the file name.
         const uint32_t classId = 77;
         Overwrite(path, s.nOffset + 10 + 4096, &classId, sizeof(classId));
       }},
      {"a layer step cut short", 1, [](HIS_HEAD& s, const std::string&) { s.nSize -= 20; }},
      {"a layer step with a damaged band of pixels", 1,
       [](HIS_HEAD& s, const std::string& path) {
         const uint8_t damage = 0x5A;
         Overwrite(path, s.nOffset + s.nSize - 10, &damage, sizeof(damage));  // inside the last band's frame
       }},
      {"a layer step of another layer's id", 1,
       [](HIS_HEAD& s, const std::string& path) {
         const int32_t id = s.nLayerID + 1;
         Overwrite(path, s.nOffset + 140, &id, sizeof(id));  // the id inside the layer head
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_NO_FATAL_FAILURE(Open(doc, history));
    ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
    c.damage(history.m_rgSteps[size_t(c.nStep)], Path(history));
    // What the document holds besides its layers, and pixels the steps would replace.
    std::wcscpy(doc.m_szFileName, L"/photos/renamed.jpg");
    ASSERT_TRUE(doc.m_Selection.Create(24, 16));
    std::memset(doc.m_Selection.m_pBuffer, 200, 24 * 16);
    doc.m_rgpSelMasks.push_back(wxSharedPtr<SEL_MASK>(new SEL_MASK));
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(5, 255));
    const DocSnapshot before = Snapshot(doc);
    EXPECT_FALSE(history.RestoreStep(c.nStep));
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_TRUE(doc.m_Selection.m_pBuffer && doc.m_Selection.m_pBuffer[77] == 200);
    EXPECT_EQ(doc.m_rgpSelMasks.size(), 1u);
    EXPECT_EQ(history.m_nCurStep, 1);
  }
}

// ---- Faults that once lost data.

TEST_F(HistoryTest, TwoHistoriesMadeInOneSecondKeepToTheirOwnFiles) {
  SetTempFileClockForTest([] { return std::time_t(1700000000); });
  CBVDoc first, second;
  AddLayer(first, 8, 8, FixedPoint(1, 255));
  AddLayer(second, 8, 8, FixedPoint(2, 255));
  CBVHistory a, b;
  ASSERT_TRUE(a.Create(&first));
  ASSERT_TRUE(b.Create(&second));
  EXPECT_NE(std::wstring(a.GetTempFileName()), std::wstring(b.GetTempFileName()));
  ASSERT_TRUE(a.Backup(255, -1, L"open", false, 0, nullptr, 0));
  ASSERT_TRUE(b.Backup(255, -1, L"open", false, 0, nullptr, 0));
  const DocSnapshot expected = Snapshot(first);
  Fill(first.GetLayer(0)->m_Bmp, Rect(0, 0, 8, 8), FixedPoint(3, 255));
  ASSERT_TRUE(a.RestoreTop());
  EXPECT_EQ(Snapshot(first), expected);
}

TEST_F(HistoryTest, LayersPast255AreRecordedByTheirFullIndex) {
  CBVDoc doc;
  AddLayer(doc, 4, 4, FixedPoint(1, 255));
  CBVHistory history;
  ASSERT_TRUE(history.Create(&doc));
  ASSERT_TRUE(history.Backup(255, -1, L"open", false, 0, nullptr, 0));
  // More layers than a document record holds, added after the first step.
  for (int i = 1; i <= 300; ++i) AddLayer(doc, 1, 1, FixedPoint(i, 255));
  CBVLayer& layer300 = *doc.GetLayer(300);
  const std::vector<uint8_t> layer44 = Snapshot(doc).layers[44].pixels;
  layer300.m_Bmp.m_pBuffer[0] = FixedPoint(999, 255);
  ASSERT_TRUE(history.Backup(12, 300, L"edit", false, 0, nullptr, 0));
  const HIS_HEAD& step = history.m_rgSteps.back();
  EXPECT_EQ(step.nType, 12);
  EXPECT_EQ(step.nLayerID, layer300.m_nLayerID);
  EXPECT_EQ(step.nLayer, 300 & 0xFF);

  layer300.m_Bmp.m_pBuffer[0] = FixedPoint(5, 255);
  ASSERT_TRUE(history.RestoreStep(1));
  EXPECT_EQ(layer300.m_Bmp.m_pBuffer[0], FixedPoint(999, 255));
  EXPECT_EQ(Snapshot(doc).layers[44].pixels, layer44);
}

// Writes past a file size limit come out short, as on a full disk.
class ShortWrites {
 public:
  explicit ShortWrites(uint64_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = m_old;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~ShortWrites() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old;
  void (*m_oldHandler)(int);
};

// Each way a step's data can fail to reach the file, as the history meets it.
struct WRITE_FAILURE {
  const char* name;
  std::function<std::function<void()>(const CBVHistory&)> begin;  // returns the end of it
  bool bTempFull;  // the message names the full temporary folder
};
const WRITE_FAILURE kWriteFailures[] = {
    {"a file too large",
     [](const CBVHistory& history) -> std::function<void()> {
       const HIS_HEAD& last = history.m_rgSteps.back();
       auto full = std::make_shared<ShortWrites>(uint64_t(last.nOffset) + last.nSize + 3);
       return [full]() mutable { full.reset(); };
     },
     false},
    {"the writers' injected failure",
     [](const CBVHistory&) -> std::function<void()> {
       CSafeFileWriter::FailAfterBytesForTest(0);
       return [] { CSafeFileWriter::FailAfterBytesForTest(-1); };
     },
     false},
    {"a full temporary folder",
     [](const CBVHistory&) -> std::function<void()> {
       CSafeFileWriter::FailAfterBytesForTest(0, ENOSPC);
       return [] { CSafeFileWriter::FailAfterBytesForTest(-1); };
     },
     true},
};

// A change whose step cannot be written is taken back, with the one message (which names the
// temporary folder when that is full), every step, the redo tail too, stays as it was, and the
// history's file gives back the room the failed write took.
TEST_F(HistoryTest, AChangeWhoseStepCannotBeWrittenIsTakenBack) {
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
    boxes.push_back(text);
    return 0;
  };
  for (const WRITE_FAILURE& failure : kWriteFailures) {
    for (int type : {255, 12, 13, 32}) {
      SCOPED_TRACE(std::string(failure.name) + " " + std::to_string(type));
      boxes.clear();
      CBVDoc doc;
      CBVHistory history;
      std::vector<DocSnapshot> states;
      ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, history, &states));
      ASSERT_TRUE(history.Restore(2, true));
      const DocSnapshot recorded = Snapshot(doc);
      // A change of every kind a step records: pixels, a layer's head, the canvas.
      Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(3333, 255));
      doc.GetLayer(1)->m_nOpacity = 1;
      doc.m_sizeCavas = Size(99, 99);
      const Rect rect(0, 0, 10, 8);
      const uintmax_t size = fs::file_size(Path(history));
      bool recorded_step;
      {
        const std::function<void()> end = failure.begin(history);
        recorded_step = history.Backup(type, 1, L"edit", false, 0, AsParam(rect), 0);
        end();
      }
      EXPECT_FALSE(recorded_step);
      EXPECT_EQ(fs::file_size(Path(history)), size);
      EXPECT_EQ(Snapshot(doc), recorded);
      EXPECT_EQ(history.m_rgSteps.size(), 4u);
      EXPECT_EQ(history.m_nCurStep, 2);
      ASSERT_EQ(boxes.size(), 1u);
      const std::string folder = fs::path(Path(history)).parent_path().string();
      EXPECT_EQ(boxes[0], failure.bTempFull ? wxString::Format(wxString(Str(L"hisnotrecordedtempfull")),
                                                               wxString::FromUTF8(folder))
                                                  .ToStdWstring()
                                            : std::wstring(Str(L"hisnotrecorded")));
      // The redo step is still there and whole.
      ASSERT_TRUE(history.Restore(3, true));
      EXPECT_EQ(Snapshot(doc), states[3]);
    }
  }
  RenderWindowHooks().MessageBox = nullptr;
}

// A change that neither gets its step nor can be taken back leaves the page unsaved; the first
// step has nothing to go back to.
TEST_F(HistoryTest, AChangeThatCannotBeTakenBackIsReportedToThePage) {
  struct PAGE : IHistoryPage {
    void UpdateList() override {}
    void ChangeNotRecorded() override { ++nUnrecorded; }
    int nUnrecorded = 0;
  };
  RenderWindowHooks().MessageBox = [](const std::wstring&, int, int, bool) { return 0; };
  {
    PAGE page;
    CBVDoc doc;
    CBVHistory history;
    ASSERT_NO_FATAL_FAILURE(Open(doc, history));
    history.m_pHistoryPage = &page;
    history.m_rgSteps[0].nSize -= 20;  // the step the change would go back to cannot be read
    CSafeFileWriter::FailAfterBytesForTest(0);
    EXPECT_FALSE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(page.nUnrecorded, 1);
  }
  {
    PAGE page;
    CBVDoc doc;
    MakeThreeLayers(doc);
    CBVHistory history;
    ASSERT_TRUE(history.Create(&doc));
    history.m_pHistoryPage = &page;
    CSafeFileWriter::FailAfterBytesForTest(0);
    EXPECT_FALSE(history.Backup(255, -1, L"open", false, 0, nullptr, 0));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(page.nUnrecorded, 1);
    EXPECT_EQ(doc.GetLayerCount(), 3);
  }
  RenderWindowHooks().MessageBox = nullptr;
}

TEST_F(HistoryTest, RectanglesAreCutToTheLayerImage) {
  struct CASE {
    Rect asked, stored;
  } cases[] = {
      {Rect(-5, 2, 100, 3), Rect(0, 2, 10, 3)},
      {Rect(8, 7, -4, -3), Rect(4, 4, 4, 3)},  // inverted edges turned round
      {Rect(3, 3, 2, 2), Rect(3, 3, 2, 2)},
      {Rect(20, 0, 5, 5), Rect()},               // nothing of it on the layer
      {Rect(0x7FFFFFF0, 0, 0x7FFFFFF0, 4), Rect()},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.asked.x);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_NO_FATAL_FAILURE(Open(doc, history));
    Fill(doc.GetLayer(1)->m_Bmp, c.stored, FixedPoint(12, 255));
    const bool recorded = history.Backup(13, 1, L"paint", false, 16, AsParam(c.asked), 0);
    EXPECT_EQ(recorded, !c.stored.IsEmpty());
    if (!recorded) {
      EXPECT_EQ(history.m_rgSteps.size(), 1u);
      continue;
    }
    EXPECT_EQ(history.m_rgSteps.back().GetRect(), c.stored);
    EXPECT_EQ(history.m_rgSteps.back().nKind, 16);
    ExpectUndoAndRedoComeBack(doc, history);
  }
}

// At the file's limit the oldest steps make room at its start; the page is told how many went,
// and what is left starts at a whole-document step and replays exactly.
TEST_F(HistoryTest, AtTheFileLimitTheOldestStepsMakeRoom) {
  struct PAGE : IHistoryPage {
    void UpdateList() override {}
    void OldestStepsDropped(int nCount) override { dropped += nCount; }
    int dropped = 0;
  } page;
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(Open(doc, history));
  history.m_pHistoryPage = &page;
  const uint64_t wholeStep = history.m_rgSteps[0].nSize;
  history.m_nFileLimit = 2 * wholeStep;
  std::vector<DocSnapshot> states = {Snapshot(doc)};
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(100 + i, 255));
    ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
    states.push_back(Snapshot(doc));
    ASSERT_EQ(history.m_rgSteps.front().nType, 255);
    ASSERT_EQ(size_t(page.dropped) + history.m_rgSteps.size(), states.size());
  }
  EXPECT_GT(page.dropped, 5);
  // What the steps address lies within the limit; a step that did not fit was written there
  // first, and the file keeps those bytes past it.
  for (const HIS_HEAD& step : history.m_rgSteps) EXPECT_LE(uint64_t(step.nOffset) + step.nSize, history.m_nFileLimit);
  for (size_t i = 0; i < history.m_rgSteps.size(); ++i) {
    ASSERT_TRUE(history.Restore(int(i), true));
    EXPECT_EQ(Snapshot(doc), states[size_t(page.dropped) + i]) << i;
  }
  // A step that could never fit is refused, and taken back.
  RenderWindowHooks().MessageBox = [](const std::wstring&, int, int, bool) { return 0; };
  history.m_nFileLimit = wholeStep / 2;
  const DocSnapshot last = Snapshot(doc);
  doc.GetLayer(1)->m_nOpacity = 3;
  EXPECT_FALSE(history.Backup(255, -1, L"whole", false, 0, nullptr, 0));
  EXPECT_EQ(Snapshot(doc), last);
  RenderWindowHooks().MessageBox = nullptr;
}

// ---- Crash recovery.

// A live history's records as the status file holds them.
std::vector<uint8_t> StatusBytes(const CBVHistory& history) {
  std::vector<uint8_t> bytes;
  for (const HIS_HEAD& step : history.m_rgSteps) {
    const HIS_HEAD stored = CBVHistory::StoredRecord(step);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&stored);
    bytes.insert(bytes.end(), p, p + sizeof(stored));
  }
  return bytes;
}

void LoadStatusBytes(CBVHistory& history, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + sizeof(HIS_HEAD) <= bytes.size(); at += sizeof(HIS_HEAD)) {
    HIS_HEAD step;
    std::memcpy(&step, bytes.data() + at, sizeof(step));
    history.AppendStoredStep(step);
  }
}

TEST_F(HistoryTest, CrashRecoveryRebuildsTheLastStepFromStoredRecords) {
  CBVDoc doc;
  CBVHistory live;
  std::vector<DocSnapshot> states;
  ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));
  ASSERT_NE(live.m_rgSteps[3].pParam, nullptr);
  ASSERT_TRUE(live.Restore(1, true));  // whatever step is current, recovery goes to the last

  std::vector<uint8_t> bytes = StatusBytes(live);
  ASSERT_EQ(bytes.size(), 4 * sizeof(HIS_HEAD));
  for (size_t at = 0; at < bytes.size(); at += sizeof(HIS_HEAD)) {
    for (size_t i = 1176; i < 1184; ++i) EXPECT_EQ(bytes[at + i], 0) << at;  // the pointer
    for (size_t i : {138, 139, 145}) EXPECT_EQ(bytes[at + i], 0) << at;      // the padding
  }
  // A damaged file's pointer and unterminated label.
  std::memset(bytes.data() + 3 * sizeof(HIS_HEAD) + 1176, 0xAB, 8);
  for (size_t i = 0; i < 32; ++i) std::memcpy(bytes.data() + i * 4, L"x", 4);

  CBVHistory rebuilt;
  ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, live.GetTempFileName()));
  LoadStatusBytes(rebuilt, bytes);
  EXPECT_EQ(rebuilt.m_rgSteps[3].pParam, nullptr);
  EXPECT_EQ(std::wcslen(rebuilt.m_rgSteps[0].szLabel), 31u);
  CBVDoc recovered;
  ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
  EXPECT_EQ(rebuilt.m_nCurStep, 3);
  EXPECT_EQ(Snapshot(recovered), states[3]);
}

// After undos the status file lists the current step and those it stands on, so that a crash
// brings the document back as it was shown, pixel for pixel.
TEST_F(HistoryTest, TheStatusFileRebuildsTheCurrentStepAfterUndo) {
  CBVDoc doc;
  CBVHistory live;
  std::vector<DocSnapshot> states;
  ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));
  const std::string folder = PrivateTempFolder();
  const std::string path = folder + "/" + kStatusFileName;
  for (int current : {3, 2, 1, 0}) {
    SCOPED_TRACE(current);
    ASSERT_TRUE(live.Restore(current, true));
    ASSERT_TRUE(WriteStatusFile(path, {&live}));
    FilePtr file = OpenExistingFile(path, false);
    const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), folder);
    ASSERT_EQ(documents.size(), 1u);
    CBVHistory rebuilt;
    ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
    for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
    CBVDoc recovered;
    ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
    EXPECT_EQ(Snapshot(recovered), states[size_t(current)]);
  }
}

// The saved selections come back with a recovered document as the listed step has them: after
// a turn, or after the turn was undone, or after one was stored with no step of its own.
TEST_F(HistoryTest, ARecoveredDocumentHasItsSavedSelectionsAsAtTheListedStep) {
  const std::string folder = PrivateTempFolder();
  const std::string path = folder + "/" + kStatusFileName;
  struct SAVED {
    std::wstring name;
    Point offset;
    Size canvas;
    std::vector<uint8_t> mask;
    bool operator==(const SAVED&) const = default;
  };
  const auto savedOf = [](const CBVDoc& doc) {
    std::vector<SAVED> all;
    for (const wxSharedPtr<SEL_MASK>& s : doc.m_rgpSelMasks) {
      all.push_back({s->m_szName, s->m_ptOffset, s->m_sizeCanvas,
                     std::vector<uint8_t>(s->m_Mask.m_pBuffer, s->m_Mask.m_pBuffer + s->m_Mask.m_nTotalPixel)});
    }
    return all;
  };
  const auto store = [](CBVDoc& doc, const wchar_t* name, Rect at) {
    wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
    ASSERT_TRUE(saved->m_Mask.Create(uint32_t(at.width), uint32_t(at.height)));
    for (uint32_t i = 0; i < saved->m_Mask.m_nTotalPixel; ++i) saved->m_Mask.m_pBuffer[i] = uint8_t(i * 37 + 1);
    saved->m_ptOffset = Point(at.x, at.y);
    saved->m_sizeCanvas = doc.m_sizeCavas;
    std::wcscpy(saved->m_szName, name);
    doc.m_rgpSelMasks.push_back(saved);
    doc.SavedSelectionStored(*saved);
  };
  const auto recovered = [&](CBVHistory& live) {
    EXPECT_TRUE(live.KeepSavedSelections());
    EXPECT_TRUE(WriteStatusFile(path, {&live}));
    FilePtr file = OpenExistingFile(path, false);
    const std::vector<STATUS_DOCUMENT> documents = ReadStatusFile(file.get(), folder);
    EXPECT_EQ(documents.size(), 1u);
    CBVHistory rebuilt;
    std::copy(documents[0].strHistoryFile.begin(), documents[0].strHistoryFile.end(), rebuilt.GetTempFileName());
    for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
    auto doc = std::make_unique<CBVDoc>();
    EXPECT_TRUE(rebuilt.RetoreLastToDoc(doc.get()));
    return doc;
  };
  CBVDoc doc;
  CBVHistory live;
  ASSERT_NO_FATAL_FAILURE(Open(doc, live));
  ASSERT_NO_FATAL_FAILURE(store(doc, L"wheel", Rect(2, 3, 5, 4)));
  const std::vector<SAVED> opened = savedOf(doc);
  EXPECT_EQ(savedOf(*recovered(live)), opened);
  ASSERT_TRUE(CSimpleTransform().RotateRight(&doc));
  ASSERT_TRUE(live.Backup(255, -1, L"turn", false, 0, nullptr, 0));
  const std::vector<SAVED> turned = savedOf(doc);
  ASSERT_NE(turned, opened);
  ASSERT_NO_FATAL_FAILURE(store(doc, L"spoke", Rect(1, 1, 3, 3)));
  const std::vector<SAVED> two = savedOf(doc);
  const std::unique_ptr<CBVDoc> afterTurn = recovered(live);
  EXPECT_EQ(savedOf(*afterTurn), two);
  EXPECT_EQ(afterTurn->m_sizeCavas, doc.m_sizeCavas);
  ASSERT_TRUE(live.Restore(0, true));
  const std::unique_ptr<CBVDoc> undone = recovered(live);
  EXPECT_EQ(savedOf(*undone), savedOf(doc));
  EXPECT_EQ(savedOf(*undone)[0], opened[0]);
  // None left: the listing names no file of them, and the recovery brings none.
  doc.m_rgpSelMasks.clear();
  EXPECT_TRUE(recovered(live)->m_rgpSelMasks.empty());
  fs::remove(live.SavedSelectionsFile());
}

// Records and data as a damaged status file or temporary file may hold them. Each row damages
// one step of a four-step history (255, 12, 13, 32); recovery must stop there, the document
// holding what the steps before it applied.
TEST_F(HistoryTest, DamagedRecordsAndDataStopRecoveryCleanly) {
  using DAMAGE = std::function<void(HIS_HEAD&, const std::string& path)>;
  auto data = [](uint32_t at, std::vector<uint8_t> bytes) -> DAMAGE {
    return [at, bytes](HIS_HEAD& s, const std::string& path) { Overwrite(path, s.nOffset + at, bytes.data(), bytes.size()); };
  };
  auto rect = [](Rect r) -> DAMAGE {
    return [r](HIS_HEAD& s, const std::string&) { std::memcpy(s.byParam, &r, sizeof(r)); };
  };
  struct CASE {
    const char* name;
    int nStep;
    DAMAGE damage;
  } cases[] = {
      {"offset past the end", 3, [](HIS_HEAD& s, const std::string&) { s.nOffset += 1 << 20; }},
      {"size past the end", 3, [](HIS_HEAD& s, const std::string&) { s.nSize = 0xFFFFFFF0u; }},
      {"offset and size wrapping", 3, [](HIS_HEAD& s, const std::string&) { s.nOffset = 0xFFFFFFFFu; }},
      {"unknown type", 3, [](HIS_HEAD& s, const std::string&) { s.nType = 77; }},
      {"properties: layer count", 3, data(0, {9, 0})},
      {"properties: current layer", 3, data(2, {3, 0})},
      {"properties: the last head's mark", 3, data(4 + 2 * 144, {5})},
      {"properties: cut short", 3, [](HIS_HEAD& s, const std::string&) { s.nSize = 4 + 2 * 144 + 20; }},
      {"rectangle outside its layer", 2, rect(Rect(1000, 0, 3, 4))},
      {"rectangle partly outside", 2, rect(Rect(22, 5, 3, 4))},
      {"rectangle of huge values", 2, rect(Rect(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF))},
      {"rectangle of another size than its pixels", 2, rect(Rect(5, 5, 2, 4))},
      {"empty rectangle", 2, rect(Rect(5, 5, 0, 4))},
      {"rectangle pixels of a huge size", 2, data(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"rectangle pixels cut short", 2, [](HIS_HEAD& s, const std::string&) { s.nSize /= 2; }},
      {"layer step of an unknown layer", 1, [](HIS_HEAD& s, const std::string&) { s.nLayerID = 123456; }},
      {"layer step cut short", 1, [](HIS_HEAD& s, const std::string&) { s.nSize -= 5; }},
      {"layer step's pixels of a huge size", 1, data(144, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"whole document: bad version", 0, data(1, {99})},
      {"whole document: huge layer count", 0, data(2, {255})},
      {"whole document: cut short", 0, [](HIS_HEAD& s, const std::string&) { s.nSize = 10; }},
      {"first step not a whole document", 0, [](HIS_HEAD& s, const std::string&) { s.nType = 12; }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    CBVHistory live;
    std::vector<DocSnapshot> states;
    ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, live, &states));

    c.damage(live.m_rgSteps[size_t(c.nStep)], Path(live));
    CBVHistory rebuilt;
    ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, live.GetTempFileName()));
    LoadStatusBytes(rebuilt, StatusBytes(live));
    CBVDoc recovered;
    EXPECT_FALSE(rebuilt.RetoreLastToDoc(&recovered));
    EXPECT_EQ(rebuilt.m_nCurStep, c.nStep - 1);
    if (c.nStep > 0) {
      EXPECT_EQ(Snapshot(recovered), states[size_t(c.nStep - 1)]);
    } else {
      EXPECT_EQ(recovered.GetLayerCount(), 0);
    }
  }
}
// ---- A photo's first step: its own file.

// The formats the open reads differently: a JPEG decoded in bands with its chroma smoothed, a
// 16-bit PNG read straight into the layer, an 8-bit TIFF made opaque.
struct PHOTO_FORMAT {
  const char* name;
  int type, bits;
};
constexpr PHOTO_FORMAT kPhotoFormats[] = {
    {"photo.jpg", IMAGE_TYPE_JPEG, 8}, {"photo16.png", IMAGE_TYPE_PNG, 16}, {"photo.tif", IMAGE_TYPE_TIFF, 8}};

// A 640 x 400 photo of gradients and grain, shade moving its values, written as the format says.
std::wstring WritePhoto(const std::string& folder, const PHOTO_FORMAT& format, int shade = 0) {
  CTarnholtImage16 image;
  EXPECT_TRUE(image.Create(640, 400));
  uint32_t state = 99;
  for (uint32_t y = 0; y < 400; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      state = state * 1664525u + 1013904223u;
      *image.GetBuffer(x, y) = CPixel16(uint16_t(x * 90 + (state >> 22) + shade), uint16_t(y * 140 + (state >> 23)),
                                        uint16_t((x + y) * 50), 65535);
    }
  }
  STORED_FORMAT stored;
  stored.bits = format.bits;
  stored.quality = 92;
  const std::wstring path = Utf8ToWide(folder + "/" + format.name);
  EXPECT_TRUE(WriteStoredFormat(path.c_str(), format.type, stored, &image));
  return path;
}

// The photo's file opened as a document, its first step recorded as the edit page does.
void OpenPhoto(const std::wstring& path, CBVDoc& doc, CBVHistory& history) {
  ASSERT_TRUE(doc.LoadFromFlatFile(path.c_str()));
  ASSERT_TRUE(history.Create(&doc));
  ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0));
}

// The first step writes nothing; undo brings back the opened photo exactly, in the layer object
// the view holds, with its id, which later layer steps find it by; redo the edits after it.
TEST_F(HistoryTest, APhotoJustOpenedIsItsFileAndUndoReadsItBackExactly) {
  for (const PHOTO_FORMAT& format : kPhotoFormats) {
    SCOPED_TRACE(format.name);
    const std::wstring path = WritePhoto(m_root, format);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
    const DocSnapshot opened = Snapshot(doc);
    ASSERT_EQ(history.m_rgSteps.size(), 1u);
    EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
    EXPECT_EQ(fs::file_size(Path(history)), 0u);
    const CBVLayer* const held = doc.GetLayer(0).get();

    // A rectangle step stands on the file step; a new layer makes a whole-document one.
    const Rect painted(100, 50, 30, 20);
    Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(77, 255));
    ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 16, AsParam(painted), 0));
    const DocSnapshot paintedState = Snapshot(doc);
    AddLayer(doc, 640, 400, FixedPoint(900, 100));
    ASSERT_TRUE(history.Backup(255, -1, L"layer", false, 0, nullptr, 0));
    const DocSnapshot layered = Snapshot(doc);

    ASSERT_TRUE(history.Restore(0, true));
    EXPECT_EQ(Snapshot(doc), opened);
    EXPECT_EQ(doc.GetLayer(0).get(), held);
    ASSERT_TRUE(history.Restore(1, true));
    EXPECT_EQ(Snapshot(doc), paintedState);
    ASSERT_TRUE(history.Restore(2, true));
    EXPECT_EQ(Snapshot(doc), layered);
    // Back from the last step: the rectangle step replays on the file again.
    ASSERT_TRUE(history.Restore(1, true));
    EXPECT_EQ(Snapshot(doc), paintedState);
  }
}

// Only a document that is exactly its file's picture as read is recorded as the file; every
// other gets a whole-document step, which gives back what it was.
TEST_F(HistoryTest, ADocumentThatIsNotItsFilesPictureGetsAWholeDocumentStep) {
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  struct CASE {
    const char* name;
    std::function<void(CBVDoc&, const std::wstring& path)> change;
  } cases[] = {
      {"changed", [](CBVDoc& doc, const std::wstring&) { doc.SetContentChangedFlag(); }},
      {"a second layer", [](CBVDoc& doc, const std::wstring&) { AddLayer(doc, 640, 400, FixedPoint(5, 255)); }},
      {"the file written again since it was read",
       [this, &jpeg](CBVDoc&, const std::wstring&) { WritePhoto(m_root, jpeg, 3000); }},
      {"the file gone", [](CBVDoc&, const std::wstring& path) { fs::remove(WideToUtf8(path)); }},
      {"no file", [](CBVDoc& doc, const std::wstring&) { doc.m_FileStamp = FILE_STAMP(); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WritePhoto(m_root, jpeg);
    CBVDoc doc;
    CBVHistory history;
    ASSERT_TRUE(doc.LoadFromFlatFile(path.c_str()));
    c.change(doc, path);
    const DocSnapshot recorded = Snapshot(doc);
    ASSERT_TRUE(history.Create(&doc));
    ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0));
    EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kDocument);
    Fill(doc.GetLayer(0)->m_Bmp, Rect(0, 0, 10, 10), FixedPoint(1, 255));
    ASSERT_TRUE(history.Backup(255, 0, L"paint", false, 0, nullptr, 0));
    ASSERT_TRUE(history.Restore(0, true));
    EXPECT_EQ(Snapshot(doc), recorded);
  }
  // Past the first step the file is never asked for.
  const std::wstring path = WritePhoto(m_root, jpeg);
  CBVDoc doc;
  CBVHistory history;
  ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
  ASSERT_TRUE(history.Backup(HIS_HEAD::kPhotoFile, 0, L"again", false, 0, nullptr, 0));
  EXPECT_EQ(history.m_rgSteps[1].nType, HIS_HEAD::kDocument);
}

// What another program may do to a photo's file, and where the photo lies: beside the private
// folder, where the history keeps a second link to it, or on another file system (/dev/shm),
// where it keeps only the copy the first edit makes.
struct PHOTO_CHANGE {
  const char* name;
  std::function<void(const std::string& path)> change;
};
void HistoryWriteInPlace(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
const PHOTO_CHANGE kPhotoChanges[] = {
    {"touched",
     [](const std::string& path) {
       const struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
       std::this_thread::sleep_for(std::chrono::milliseconds(10));
       ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
     }},
    {"the same bytes written again in place",
     [](const std::string& path) {
       const std::string bytes = ReadAll(path);
       std::this_thread::sleep_for(std::chrono::milliseconds(10));
       HistoryWriteInPlace(path, bytes);
     }},
    {"other bytes written in place", [](const std::string& path) { HistoryWriteInPlace(path, ReadAll(path) + "more"); }},
    {"replaced by another file",
     [](const std::string& path) {
       HistoryWriteInPlace(path + ".new", "not the photo");
       fs::rename(path + ".new", path);
     }},
    {"removed", [](const std::string& path) { fs::remove(path); }},
    {"replaced by a folder",
     [](const std::string& path) {
       fs::remove(path);
       fs::create_directory(path);
     }},
};

// The file beside the history that a listed photo file step reads: after the size, the time and
// the digest, up to the zero before the photo's own path.
std::string HistoryAsidePath(const HIS_HEAD& step) {
  constexpr size_t kHead = 24;
  if (step.nType != HIS_HEAD::kPhotoFile || step.nParamLength <= int32_t(kHead)) return std::string();
  const std::string named(reinterpret_cast<const char*>(step.byParam) + kHead, size_t(step.nParamLength) - kHead);
  const size_t zero = named.find('\0');
  return zero == std::string::npos ? std::string() : named.substr(0, zero);
}

// The folders a photo is tried in: the test's own, and one on another file system when the
// machine has one.
std::vector<std::string> HistoryPhotoFolders(const std::string& root) {
  std::vector<std::string> folders = {root};
  struct stat here, shm;
  if (stat(root.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
    folders.push_back("/dev/shm/velmora-history-" + std::to_string(getpid()));
    fs::create_directories(folders.back());
  }
  return folders;
}

// Whatever another program does to the photo's file after the first edit, undo reaches the
// photo as opened, from the copy beside the history. Before the first edit only a touch is
// accepted, the bytes being the same; a file written in the meantime gives no picture, and
// the user is told, the document staying as it was shown.
TEST_F(HistoryTest, AChangeToThePhotoFileBehindTheProgramsBackStillUndoesToTheOpenedPhoto) {
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
    boxes.push_back(text);
    return 0;
  };
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  for (const std::string& folder : HistoryPhotoFolders(m_root)) {
    for (const bool beforeTheEdit : {false, true}) {
      for (const PHOTO_CHANGE& c : kPhotoChanges) {
        SCOPED_TRACE(folder + ", " + c.name + (beforeTheEdit ? ", before the first edit" : ""));
        boxes.clear();
        fs::remove_all(folder + "/" + jpeg.name);
        const std::wstring path = WritePhoto(folder, jpeg);
        CBVDoc doc;
        CBVHistory history;
        ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
        const DocSnapshot opened = Snapshot(doc);
        // The digest of the photo's bytes, read after the open, is taken in by the first edit.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (beforeTheEdit) c.change(WideToUtf8(path));
        Fill(doc.GetLayer(0)->m_Bmp, Rect(0, 0, 640, 400), FixedPoint(1234, 255));
        ASSERT_TRUE(history.Backup(255, 0, L"paint", false, 0, nullptr, 0));
        const bool copied = history.AwaitPhotoCopy();
        // Before the edit a photo's bytes are found by their digest, or a removed or replaced
        // one in its second link.
        const std::string name = c.name;
        const bool kept = !beforeTheEdit || name == "touched" || name == "the same bytes written again in place" ||
                          (folder == m_root && name != "other bytes written in place");
        EXPECT_EQ(copied, kept);
        if (!beforeTheEdit) c.change(WideToUtf8(path));
        const DocSnapshot shown = Snapshot(doc);
        EXPECT_EQ(history.Restore(0, true), kept);
        if (kept) {
          EXPECT_EQ(Snapshot(doc), opened);
          EXPECT_TRUE(boxes.empty());
          continue;
        }
        EXPECT_EQ(Snapshot(doc), shown);
        EXPECT_EQ(history.m_nCurStep, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::wstring(Str(L"hisphotochanged")));
      }
    }
    if (folder != m_root) fs::remove_all(folder);
  }
  RenderWindowHooks().MessageBox = nullptr;
}

// Before a save may replace the photo's file the first step's copy is made, if it has not been,
// while the file is as recorded: undo brings the opened photo back, under its own names, also
// after a crash. A file written since the open, or a copy that fails, leaves no copy, and the
// step still names the photo's file.
TEST_F(HistoryTest, BeforeASaveThePhotoFileStepKeepsACopyOfTheFile) {
  const PHOTO_FORMAT& jpeg = kPhotoFormats[0];
  struct CASE {
    const char* name;
    bool kept;
    std::function<void(const std::wstring& path)> before;  // the first edit
  };
  const CASE cases[] = {
      {"as recorded", true, [](const std::wstring&) {}},
      {"written in place since the open", false,
       [](const std::wstring& path) { HistoryWriteInPlace(WideToUtf8(path), "not the photo"); }},
      {"the copy fails", false, [](const std::wstring&) { CSafeFileWriter::FailAfterBytesForTest(0); }},
  };
  for (const bool edited : {true, false}) {
    for (const CASE& c : cases) {
      // The edit's own step goes through the writer that fails.
      if (edited && std::string(c.name) == "the copy fails") continue;
      SCOPED_TRACE(std::string(c.name) + (edited ? "" : ", no edit yet"));
      const std::wstring path = WritePhoto(m_root, jpeg);
      CBVDoc doc;
      CBVHistory history;
      ASSERT_NO_FATAL_FAILURE(OpenPhoto(path, doc, history));
      const DocSnapshot opened = Snapshot(doc);
      c.before(path);
      const Rect painted(10, 10, 40, 30);
      if (edited) {
        Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(42, 255));
        ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 0, AsParam(painted), 0));
      }
      const DocSnapshot paintedState = Snapshot(doc);
      // The copy the edit started is over.
      EXPECT_EQ(history.AwaitPhotoCopy(), edited && c.kept);
      const auto files = std::distance(fs::directory_iterator(RunTempFolder()), fs::directory_iterator());
      EXPECT_EQ(history.StorePhotoFile(), c.kept);
      CSafeFileWriter::FailAfterBytesForTest(-1);
      EXPECT_EQ(history.m_rgSteps[0].nType, HIS_HEAD::kPhotoFile);
      EXPECT_EQ(std::distance(fs::directory_iterator(RunTempFolder()), fs::directory_iterator()), files);
      if (!c.kept) {
        EXPECT_EQ(history.PhotoFilePath(), WideToUtf8(path));
        continue;
      }
      EXPECT_EQ(history.PhotoFilePath(), "");
      struct stat kept;
      ASSERT_EQ(stat(history.KeptPhotoFile().c_str(), &kept), 0);
      EXPECT_EQ(kept.st_nlink, 1u);
      // Nothing left to keep; the save writes the file over.
      EXPECT_TRUE(history.StorePhotoFile());
      WritePhoto(m_root, jpeg, 3000);
      if (edited) {
        ASSERT_TRUE(history.Restore(0, true));
        EXPECT_EQ(Snapshot(doc), opened);
        ASSERT_TRUE(history.Restore(1, true));
      }
      EXPECT_EQ(Snapshot(doc), paintedState);
      CBVHistory rebuilt;
      ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, history.GetTempFileName()));
      LoadStatusBytes(rebuilt, StatusBytes(history));
      CBVDoc recovered;
      ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
      EXPECT_EQ(Snapshot(recovered), paintedState);
      fs::remove(history.KeptPhotoFile());
    }
  }
}

// The program killed right after a photo opened, or after its first edit, the status file as
// it was listed then, and the photo's file changed by another program before the next start:
// the recovery reads the photo from beside the history and the edit on top of it. Right after
// the open, with nothing of the user's to lose, only a link to the photo's file is there: a
// file written in place gives no picture, and says so. The writer is a child process, so that
// the kill comes as a crash would.
TEST_F(HistoryTest, AKillAfterTheFirstEditRecoversThePhotoWhateverBecameOfItsFile) {
#if defined(__SANITIZE_THREAD__)
  // The writer's history starts threads, which ThreadSanitizer refuses in a child forked from
  // a process with threads; the tests above run those threads under it.
  GTEST_SKIP() << "threads in a forked child";
#endif
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, int, int, bool) {
    boxes.push_back(text);
    return 0;
  };
  const std::string status = PrivateTempFolder() + "/" + kStatusFileName;
  const Rect painted(200, 100, 50, 40);
  const auto edit = [&](CBVDoc& doc, int type) {
    Fill(doc.GetLayer(0)->m_Bmp, type == 13 ? painted : Rect(0, 0, 640, 400), FixedPoint(321, 255));
  };
  std::vector<PHOTO_CHANGE> changes = {{"unchanged", [](const std::string&) {}}};
  changes.insert(changes.end(), std::begin(kPhotoChanges), std::end(kPhotoChanges));
  for (const std::string& folder : HistoryPhotoFolders(m_root)) {
    for (const int type : {0, 13, 255}) {
      for (const PHOTO_CHANGE& c : changes) {
        SCOPED_TRACE(folder + ", edit " + std::to_string(type) + ", " + c.name);
        boxes.clear();
        fs::remove(status);
        fs::remove_all(folder + "/" + kPhotoFormats[0].name);
        const std::wstring path = WritePhoto(folder, kPhotoFormats[0]);
        CBVDoc opened;
        ASSERT_TRUE(opened.LoadFromFlatFile(path.c_str()));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          CBVHistory history;
          // The main window lists the history once the photo is open, and after every step.
          EditPageChangedHook() = [&] { WriteStatusFile(status, {&history}); };
          if (!history.Create(&opened) || !history.Backup(HIS_HEAD::kPhotoFile, 0, L"open", false, 0, nullptr, 0) ||
              !WriteStatusFile(status, {&history})) {
            _exit(1);
          }
          if (type != 0) {
            // The digest of the photo read after the open is listed with the edit.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            edit(opened, type);
            if (!history.Backup(type, 0, L"edit", false, 0, AsParam(painted), 0)) _exit(1);
          }
          for (;;) pause();
        }
        std::vector<STATUS_DOCUMENT> documents;
        int ended = 0;
        const std::wstring last = type ? L"edit" : L"open";
        for (;;) {
          FilePtr file = OpenExistingFile(status, false);
          documents = file ? ReadStatusFile(file.get(), PrivateTempFolder()) : std::vector<STATUS_DOCUMENT>();
          if (!documents.empty() && documents[0].rgSteps.back().Label() == last) break;
          if (waitpid(child, &ended, WNOHANG) == child) FAIL() << "the writer ended before its step was listed";
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After an edit the copy follows soon: the kill comes once it is whole (its own file,
        // the photo's size), as it does for a user who paints a stroke and then waits.
        const std::string aside = HistoryAsidePath(documents[0].rgSteps[0]);
        for (int waited = 0; type != 0 && !aside.empty() && waited < 30000; waited += 2) {
          struct stat st;
          if (stat(aside.c_str(), &st) == 0 && st.st_nlink == 1 &&
              uint64_t(st.st_size) == fs::file_size(WideToUtf8(path))) {
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        ASSERT_EQ(waitpid(child, &ended, 0), child);
        c.change(WideToUtf8(path));

        CBVHistory rebuilt;
        ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
        for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
        CBVDoc recovered;
        const std::string name = c.name;
        // Right after the open only the second link holds the photo, where there is one.
        const bool survives = type != 0 || name == "unchanged" ||
                              (folder == m_root && (name == "replaced by another file" || name == "removed" ||
                                                    name == "replaced by a folder"));
        EXPECT_EQ(rebuilt.RetoreLastToDoc(&recovered), survives);
        if (survives) {
          if (type != 0) edit(opened, type);
          EXPECT_EQ(Snapshot(recovered), Snapshot(opened));
          EXPECT_TRUE(boxes.empty());
        } else {
          EXPECT_EQ(boxes.size(), 1u);
        }
        fs::remove_all(WideToUtf8(path));
        if (!aside.empty()) fs::remove(aside);
      }
    }
    if (folder != m_root) fs::remove_all(folder);
  }
  RenderWindowHooks().MessageBox = nullptr;
}

// A 12 MP photo rotated, and the program killed the moment its status file lists the rotation
// (bench/history_bench's BM_RotateStepListed12MP says how soon that is): a step is listed only
// once it is whole on disk, so the recovery brings the rotation back, pixel for pixel. The
// writer is a child process, so that the kill comes as a crash would, in the middle of its work.
TEST_F(HistoryTest, AKillAsSoonAsARotationOfA12MPPhotoIsListedStillRecoversIt) {
  const std::string folder = PrivateTempFolder();
  const std::string status = folder + "/" + kStatusFileName;
  auto photo = [](CBVDoc& doc) {
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(4000, 3000));
    uint32_t state = 1;
    for (uint32_t y = 0; y < 3000; ++y) {
      CPixel16* row = image.GetBuffer(0, y);
      for (uint32_t x = 0; x < 4000; ++x) {
        state = state * 1664525u + 1013904223u;
        row[x] = CPixel16(uint16_t(x * 16 + (state >> 26)), uint16_t(y * 21 + (state >> 27)), uint16_t((x + y) * 9), 65535);
      }
    }
    ASSERT_EQ(doc.AddImageLayer(&image, L"photo", -1), 1);
  };
  const auto listed = [&]() -> std::vector<STATUS_DOCUMENT> {
    FilePtr file = OpenExistingFile(status, false);
    return file ? ReadStatusFile(file.get(), folder) : std::vector<STATUS_DOCUMENT>();
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CBVDoc doc;
    CBVHistory history;
    photo(doc);
    // The main window lists the history once the photo is open, and after every step.
    EditPageChangedHook() = [&] { WriteStatusFile(status, {&history}); };
    if (!history.Create(&doc) || !history.Backup(255, -1, L"open", false, 0, nullptr, 0) ||
        !WriteStatusFile(status, {&history}) || !CSimpleTransform().RotateRight(&doc) ||
        !history.Backup(255, -1, L"rotate", true, 2, nullptr, 0)) {
      _exit(1);
    }
    // Whatever the program would do next, it is killed in the middle of it.
    for (;;) {
      CBVDoc busy;
      busy.DuplicateFrom(&doc);
    }
  }
  std::vector<STATUS_DOCUMENT> documents;
  int ended = 0;
  for (;;) {
    documents = listed();
    if (!documents.empty() && documents[0].rgSteps.back().Label() == L"rotate") break;
    if (waitpid(child, &ended, WNOHANG) == child) FAIL() << "the writer ended before the rotation was listed";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  ASSERT_EQ(waitpid(child, &ended, 0), child);
  ASSERT_TRUE(WIFSIGNALED(ended));

  documents = listed();
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].rgSteps.back().Label(), L"rotate");
  CBVHistory rebuilt;
  ASSERT_TRUE(CopyPath(rebuilt.GetTempFileName(), 512, documents[0].strHistoryFile));
  for (const HIS_HEAD& step : documents[0].rgSteps) rebuilt.AppendStoredStep(step);
  CBVDoc recovered, expected;
  ASSERT_TRUE(rebuilt.RetoreLastToDoc(&recovered));
  photo(expected);
  ASSERT_TRUE(CSimpleTransform().RotateRight(&expected));
  ASSERT_EQ(recovered.GetLayerCount(), 1);
  const CTarnholtImage16 &back = recovered.GetLayer(0)->m_Bmp, &turned = expected.GetLayer(0)->m_Bmp;
  ASSERT_EQ(back.m_nWidth, 3000u);
  ASSERT_EQ(back.m_nHeight, 4000u);
  EXPECT_TRUE(std::equal(turned.m_pBuffer, turned.m_pBuffer + turned.m_nTotalPixel, back.m_pBuffer));
}
}  // namespace
