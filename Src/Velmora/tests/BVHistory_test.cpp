// The history's steps: recording them, moving between them, and the faults that once lost data.
#include "BVHistory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BVDoc.h"
#include "Folders.h"
#include "RenderWindowHooks.h"
#include "SafeFile.h"
#include "StatusFile.h"
#include "TarnholtRandom.h"
#include "support/HistoryTest.h"

namespace {
namespace fs = std::filesystem;

CPixel16 RandomFixedPoint() {
  return CPixel16(uint16_t(TarnholtRand()), uint16_t(TarnholtRand()), uint16_t(TarnholtRand()),
                  uint16_t(TarnholtRand()));
}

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
}  // namespace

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

namespace {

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
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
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

// A step written behind leaves the list as it was, the redo tail too, until it is awaited: then
// it is the newest step, and an undo asked for meanwhile goes back exactly one step from it. Each
// failed write takes the change back at the await, with the one message, every step kept.
TEST_F(HistoryTest, AStepWrittenBehindJoinsTheListWhenAwaitedOrTakesTheChangeBack) {
  std::vector<std::wstring> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    boxes.push_back(text);
    return 0;
  };
  // Four steps, back at the third, and a change of pixels and layers after it.
  const auto changeAfterUndo = [this](CBVDoc& doc, CBVHistory& history, std::vector<DocSnapshot>& states) {
    ASSERT_NO_FATAL_FAILURE(RecordFourSteps(doc, history, &states));
    ASSERT_TRUE(history.Restore(2, true));
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(4444, 255));
    AddLayer(doc, 12, 9, FixedPoint(77, 128));
  };
  {
    CBVDoc doc;
    CBVHistory history;
    std::vector<DocSnapshot> states;
    ASSERT_NO_FATAL_FAILURE(changeAfterUndo(doc, history, states));
    const DocSnapshot changed = Snapshot(doc);
    std::promise<void> written;
    ASSERT_TRUE(history.BackupBehind(255, -1, L"apply", [&] { written.set_value(); }));
    ASSERT_TRUE(history.IsWritingBehind());
    written.get_future().wait();
    EXPECT_EQ(history.m_rgSteps.size(), 4u);
    EXPECT_EQ(history.m_nCurStep, 2);
    // A move asked for meanwhile takes the step in first.
    ASSERT_TRUE(history.Restore(2, false));
    EXPECT_FALSE(history.IsWritingBehind());
    ASSERT_EQ(history.m_rgSteps.size(), 4u);
    EXPECT_EQ(history.m_rgSteps[3].Label(), L"apply");
    EXPECT_EQ(Snapshot(doc), states[2]);
    ASSERT_TRUE(history.Restore(3, true));
    EXPECT_EQ(Snapshot(doc), changed);
  }
  for (const WRITE_FAILURE& failure : kWriteFailures) {
    SCOPED_TRACE(failure.name);
    boxes.clear();
    CBVDoc doc;
    CBVHistory history;
    std::vector<DocSnapshot> states;
    ASSERT_NO_FATAL_FAILURE(changeAfterUndo(doc, history, states));
    const std::function<void()> end = failure.begin(history);
    ASSERT_TRUE(history.BackupBehind(255, -1, L"apply", nullptr));
    EXPECT_FALSE(history.AwaitStep());
    end();
    EXPECT_EQ(Snapshot(doc), states[2]);
    EXPECT_EQ(history.m_rgSteps.size(), 4u);
    EXPECT_EQ(history.m_nCurStep, 2);
    EXPECT_EQ(boxes.size(), 1u);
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
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) { return 0; };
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
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) { return 0; };
  history.m_nFileLimit = wholeStep / 2;
  const DocSnapshot last = Snapshot(doc);
  doc.GetLayer(1)->m_nOpacity = 3;
  EXPECT_FALSE(history.Backup(255, -1, L"whole", false, 0, nullptr, 0));
  EXPECT_EQ(Snapshot(doc), last);
  RenderWindowHooks().MessageBox = nullptr;
}

}  // namespace
