#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GlobalData.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kWidth = 64, kHeight = 48;
constexpr int kStart = 254, kRestart = 255, kFull = 0, kRect = 1, kWhole = 2, kChannel = 3;

// What the document held at one step, compared byte for byte.
struct SNAPSHOT {
  std::vector<CPixel16> pixels;
  uint32_t nWidth = 0, nHeight = 0;
  std::vector<std::vector<uint8_t>> channels;  // empty vector: channel without pixels
  std::vector<Size> channelSizes;
};

class MaskHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-mhis-XXXXXX";
    m_root = mkdtemp(tmpl);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    CTarnholtImage16 source;
    ASSERT_TRUE(source.Create(kWidth, kHeight));
    PaintPixels(&source, Rect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(m_doc.Create(&source));
    ASSERT_TRUE(m_doc.PrepareMask(3));
    ASSERT_TRUE(m_history.Create(&m_doc));
  }
  void TearDown() override {
    CMaskHistory::FailWriteAfterBytesForTest(-1);
    CMaskHistory::SetBandBytesForTest(0);
    fs::remove_all(m_root);
  }

  // Every sample of the rectangle gets a value of the whole 16-bit range.
  void PaintPixels(CTarnholtImage16* image, Rect rect) {
    for (int y = rect.GetTop(); y < rect.GetBottom(); ++y) {
      for (int x = rect.GetLeft(); x < rect.GetRight(); ++x) {
        image->PutPixel(uint32_t(x), uint32_t(y), CPixel16(Sample(), Sample(), Sample(), Sample()));
      }
    }
  }
  void PaintImage(Rect rect) { PaintPixels(&m_doc.m_Image, rect); }
  // Now and then a channel loses its pixels, or an empty one gets the image's size.
  void PaintChannel(size_t i) {
    CChannel8& channel = *m_doc.m_rgpChannels[i];
    if (m_random() % 5 == 0) {
      channel.Free();
      return;
    }
    ASSERT_TRUE(channel.Create(kWidth, kHeight));
    for (uint32_t k = 0; k < channel.m_nTotalPixel; ++k) channel.m_pBuffer[k] = uint8_t(m_random() % 4 * 85);
  }
  void PaintChannels() {
    for (size_t i = 0; i < m_doc.m_rgpChannels.size(); ++i) PaintChannel(i);
  }
  uint16_t Sample() { return uint16_t(m_random()); }

  SNAPSHOT Snap() const {
    SNAPSHOT s;
    s.nWidth = m_doc.m_Image.m_nWidth;
    s.nHeight = m_doc.m_Image.m_nHeight;
    s.pixels.assign(m_doc.m_Image.m_pBuffer, m_doc.m_Image.m_pBuffer + m_doc.m_Image.m_nTotalPixel);
    for (const wxSharedPtr<CChannel8>& channel : m_doc.m_rgpChannels) {
        s.channels.emplace_back();
      s.channelSizes.emplace_back();
      if (!channel->m_pBuffer) continue;
      s.channels.back().assign(channel->m_pBuffer, channel->m_pBuffer + channel->m_nTotalPixel);
      s.channelSizes.back() = Size(int(channel->m_nWidth), int(channel->m_nHeight));
    }
    return s;
  }
  ::testing::AssertionResult Matches(const SNAPSHOT& expected) const {
    const SNAPSHOT now = Snap();
    if (now.nWidth != expected.nWidth || now.nHeight != expected.nHeight) {
      return ::testing::AssertionFailure() << "size";
    }
    for (size_t i = 0; i < now.pixels.size(); ++i) {
      const CPixel16 a = now.pixels[i], b = expected.pixels[i];
      if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
        return ::testing::AssertionFailure() << "pixel (" << i % now.nWidth << ", " << i / now.nWidth << ")";
      }
    }
    if (now.channels != expected.channels || now.channelSizes != expected.channelSizes) {
      return ::testing::AssertionFailure() << "channels";
    }
    return ::testing::AssertionSuccess();
  }

  // The list begins with first: a restart, or a start on the source's untouched copy.
  void RunRandomSequence(int moves, int first = kRestart);

  // Records a start and a rectangle, then paints the image and every channel: the channel
  // block of the document as it is now, as a run makes it for its step (empty on failure).
  std::vector<uint8_t> PaintedAfterTwoSteps() {
    std::vector<uint8_t> block;
    if (!Record(kStart) || !Record(kRect, 0, Rect(1, 1, 5, 5))) return block;
    PaintImage(Rect(0, 0, kWidth, kHeight));
    PaintChannels();
    std::vector<const CChannel8*> planes;
    for (const wxSharedPtr<CChannel8>& channel : m_doc.m_rgpChannels) planes.push_back(channel.get());
    CMaskHistory::EncodeChannels(planes, &block);
    return block;
  }

  std::string FilePath() const { return WideToUtf8(m_history.m_szFileName); }
  uint64_t FileSize() const { return fs::file_size(FilePath()); }
  // The files of the private temporary folder that are not empty.
  int FilesHoldingData() const {
    int n = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(m_root + "/cache/Velmora/tmp")) n += file.file_size() > 0;
    return n;
  }
  uint8_t LastType() const { return m_history.m_rgIndex.back().nType; }
  bool Record(int kind, unsigned value = 0, Rect rect = Rect(0, 0, 4, 4)) {
    return m_history.Backup(kind, L"test", value, &rect);
  }

  std::string m_root;
  std::mt19937 m_random{49};
  CMaskDoc m_doc;
  CMaskHistory m_history;
};

struct PROMOTION_CASE {
  const char* szName;
  std::vector<int> before;  // requests recorded first
  int nRequest;
  uint8_t nType;  // stored kind of the request
  int nPartialSteps, nImageSteps;  // the counters afterwards
};

TEST_F(MaskHistoryTest, PromotionTable) {
  const std::vector<int> sevenRects(7, kRect), sevenChannels(7, kChannel);
  auto then = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const PROMOTION_CASE cases[] = {
      {"seventh rectangle after a full step", then({kRestart}, std::vector<int>(6, kRect)), kRect, 1, 7, 0},
      {"eighth rectangle", then({kRestart}, sevenRects), kRect, 2, 0, 1},
      {"rectangle on an empty list", {}, kRect, 2, 0, 1},
      {"third whole-image request", {kRestart, kWhole, kWhole}, kWhole, 2, 0, 3},
      {"fourth whole-image request", {kRestart, kWhole, kWhole, kWhole}, kWhole, 0, 0, 0},
      {"promoted whole-image steps never become full",
       then(then(then({kRestart}, sevenRects), {kRect}), then(sevenRects, then({kRect}, sevenRects))), kRect, 2, 0, 3},
      {"channel under the rule", then({kRestart}, sevenChannels), kChannel, 0, 0, 0},
      {"channel on an empty list", {}, kChannel, 0, 0, 0},
      {"seventh channel", then({kRestart}, std::vector<int>(6, kChannel)), kChannel, 3, 7, 0},
      {"full request", {kRestart, kRect, kWhole}, kFull, 0, 0, 0},
      {"start", {kRestart, kRect, kWhole}, kStart, 4, 0, 0},
      {"seventh rectangle after the start", then({kStart}, std::vector<int>(6, kRect)), kRect, 1, 7, 0},
      {"seventh channel after the start", then({kStart}, std::vector<int>(6, kChannel)), kChannel, 3, 7, 0},
  };
  for (const PROMOTION_CASE& c : cases) {
    SCOPED_TRACE(c.szName);
    ASSERT_TRUE(m_history.Create(&m_doc));
    for (int kind : c.before) ASSERT_TRUE(Record(kind));
    ASSERT_TRUE(Record(c.nRequest));
    EXPECT_EQ(LastType(), c.nType);
    EXPECT_EQ(m_history.m_nPartialSteps, c.nPartialSteps);
    EXPECT_EQ(m_history.m_nImageSteps, c.nImageSteps);
    EXPECT_EQ(m_history.m_nCurStep, m_history.GetTotalStep() - 1);
  }
}

TEST_F(MaskHistoryTest, ARestartEmptiesTheListAndStartsAgainAtOffsetZero) {
  ASSERT_TRUE(Record(kRestart));
  EXPECT_FALSE(m_history.CanUndo());
  EXPECT_FALSE(m_history.CanRedo());
  ASSERT_TRUE(Record(kRect));
  ASSERT_TRUE(Record(kWhole));
  ASSERT_TRUE(m_history.CanUndo());

  ASSERT_TRUE(Record(kRestart));
  ASSERT_EQ(m_history.GetTotalStep(), 1);
  EXPECT_EQ(LastType(), 0);
  EXPECT_EQ(m_history.m_rgIndex[0].nOffset, 0u);
  EXPECT_EQ(m_history.m_rgIndex[0].nSize, FileSize());
  EXPECT_FALSE(m_history.CanUndo());
  EXPECT_EQ(m_history.m_nCurStep, 0);
}

TEST_F(MaskHistoryTest, RestartsReuseTheirFilesAndLeaveNoMoreNamesForTheExit) {
  ASSERT_TRUE(Record(kRestart));
  const size_t names = g_Data.m_vTempFiles.size();
  for (int i = 0; i < 5; ++i) {
    PaintImage(Rect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(Record(kRect, 0, Rect(2, 2, 9, 9)));
    ASSERT_TRUE(Record(kRestart));
    EXPECT_EQ(g_Data.m_vTempFiles.size(), names) << i;
    EXPECT_EQ(FilesHoldingData(), 1) << i;
    EXPECT_EQ(m_history.m_rgIndex[0].nSize, FileSize());
  }
  // The step written last reads back from the file the history now uses.
  const SNAPSHOT now = Snap();
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(m_history.GotoStep(0));
  EXPECT_TRUE(Matches(now));
}

// A run that ends in a restart writes its step on its own thread; taken in, it is the step
// Backup(255) records, byte for byte; a step not written, or not wanted, records nothing and
// leaves no file holding data.
TEST_F(MaskHistoryTest, ARestartWrittenElsewhereIsTheOneBackupWouldRecord) {
  const std::vector<uint8_t> channels = PaintedAfterTwoSteps();
  ASSERT_FALSE(channels.empty());
  const SNAPSHOT now = Snap();
  const std::string path = WideToUtf8(m_history.RestartFile());
  const std::vector<CMaskHistory::INDEX> list = m_history.m_rgIndex;
  for (const int64_t failAfter : {int64_t(0), int64_t(30)}) {
    CMaskHistory::FailWriteAfterBytesForTest(failAfter);
    uint64_t size = 1;
    std::thread([&] { size = CMaskHistory::WriteRestartFile(m_history.RestartFile(), channels, m_doc.m_Image); }).join();
    CMaskHistory::FailWriteAfterBytesForTest(-1);
    EXPECT_EQ(size, 0u) << failAfter;
    EXPECT_FALSE(m_history.TakeRestart(size, 0));
    EXPECT_EQ(m_history.m_rgIndex.size(), list.size());
    EXPECT_EQ(FilesHoldingData(), 1);
  }
  uint64_t size = 0;
  std::thread([&] { size = CMaskHistory::WriteRestartFile(m_history.RestartFile(), channels, m_doc.m_Image); }).join();
  ASSERT_GT(size, 0u);
  ASSERT_TRUE(m_history.TakeRestart(size, 0));
  ASSERT_EQ(m_history.GetTotalStep(), 1);
  EXPECT_EQ(LastType(), 0);
  EXPECT_EQ(m_history.m_rgIndex[0].nSize, FileSize());
  EXPECT_TRUE(m_doc.m_bModified);
  EXPECT_EQ(FilesHoldingData(), 1);
  const auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<char> taken = bytes(FilePath());
  ASSERT_TRUE(Record(kRestart));
  EXPECT_EQ(bytes(FilePath()), taken);
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(m_history.GotoStep(0));
  EXPECT_TRUE(Matches(now));
  EXPECT_EQ(path, WideToUtf8(m_history.m_szSpareName));
}

// A run that adds a full step writes it on its own thread into the side file; taken in, it is
// the step Backup(0) adds, byte for byte, and replays among the others; a step not written
// records nothing, one not wanted gives its space back, and a restart empties the side file.
TEST_F(MaskHistoryTest, AStepAddedElsewhereIsTheOneBackupWouldAdd) {
  const std::vector<uint8_t> channels = PaintedAfterTwoSteps();
  ASSERT_FALSE(channels.empty());
  const SNAPSHOT now = Snap();
  const std::string side = WideToUtf8(m_history.SideFile());
  const auto append = [&](uint64_t* offset) {
    uint64_t size = 1;
    std::thread([&] { size = CMaskHistory::AppendFullStep(m_history.SideFile(), channels, m_doc.m_Image, offset); }).join();
    return size;
  };
  for (const int64_t failAfter : {int64_t(0), int64_t(30)}) {
    CMaskHistory::FailWriteAfterBytesForTest(failAfter);
    uint64_t offset = 0;
    const uint64_t size = append(&offset);
    CMaskHistory::FailWriteAfterBytesForTest(-1);
    EXPECT_EQ(size, 0u) << failAfter;
    EXPECT_FALSE(m_history.TakeAppended(offset, size, 0));
    EXPECT_EQ(m_history.GetTotalStep(), 2);
    EXPECT_EQ(fs::file_size(side), 0u);
  }
  uint64_t offset = 1;
  const uint64_t size = append(&offset);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(m_history.TakeAppended(offset, size, 0));
  ASSERT_EQ(m_history.GetTotalStep(), 3);
  EXPECT_EQ(LastType(), 0);
  EXPECT_TRUE(m_history.m_rgIndex.back().bSide);
  EXPECT_TRUE(m_doc.m_bModified);
  // The same step through Backup, at the end of the history's own file.
  const auto bytes = [](const std::string& file, uint64_t from, uint64_t count) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(from));
    std::vector<char> read(count);
    in.read(read.data(), std::streamsize(count));
    return in ? read : std::vector<char>();
  };
  ASSERT_TRUE(Record(kFull));
  const CMaskHistory::INDEX backed = m_history.m_rgIndex.back();
  EXPECT_FALSE(backed.bSide);
  EXPECT_EQ(backed.nSize, size);
  EXPECT_EQ(bytes(FilePath(), backed.nOffset, backed.nSize), bytes(side, offset, size));
  // It replays, after steps of the history's file and before them.
  m_history.Undo();
  ASSERT_EQ(m_history.m_nCurStep, 2);
  ASSERT_TRUE(Record(kRect, 0, Rect(2, 2, 6, 6)));
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(m_history.GotoStep(2));
  EXPECT_TRUE(Matches(now));
  ASSERT_TRUE(m_history.GotoStep(1));
  ASSERT_TRUE(m_history.GotoStep(2));
  EXPECT_TRUE(Matches(now));
  // A second step that its run's end does not want leaves the first as it was.
  uint64_t unwanted = 0;
  ASSERT_GT(append(&unwanted), 0u);
  EXPECT_EQ(unwanted, size);
  m_history.DropAppended(unwanted);
  EXPECT_EQ(fs::file_size(side), size);
  ASSERT_TRUE(m_history.GotoStep(2));
  EXPECT_TRUE(Matches(now));
  // Amended, the step is written afresh into the history's own file.
  ASSERT_TRUE(m_history.Amend());
  EXPECT_FALSE(m_history.m_rgIndex[2].bSide);
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(m_history.GotoStep(2));
  EXPECT_TRUE(Matches(now));
  ASSERT_TRUE(Record(kRestart));
  EXPECT_EQ(fs::file_size(side), 0u);
}

TEST_F(MaskHistoryTest, RecordingAfterUndoCutsTheRedoTailAndTheFileGrows) {
  ASSERT_TRUE(Record(kRestart));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Record(kRect));
  m_history.Undo();
  m_history.Undo();
  EXPECT_EQ(m_history.m_nCurStep, 1);
  EXPECT_TRUE(m_history.CanRedo());
  const uint64_t size = FileSize();

  ASSERT_TRUE(Record(kChannel, 1));
  EXPECT_EQ(m_history.GetTotalStep(), 3);
  EXPECT_EQ(m_history.m_rgIndex.back().nOffset, size);
  EXPECT_FALSE(m_history.CanRedo());
  EXPECT_EQ(m_history.m_nPartialSteps, 2);  // the steps kept since the full one
}

// Every kind of step and move, each checked against what the document held when the step was
// recorded: colour, alpha and every channel come back to the bit.
TEST_F(MaskHistoryTest, RandomEditsUndoAndRedoBringBackExactlyWhatWasThere) { RunRandomSequence(400); }

// Bands of one image row, so that rectangles span many bands, more than are compressed at once.
TEST_F(MaskHistoryTest, RandomEditsReplayAcrossManyBands) {
  CMaskHistory::SetBandBytesForTest(kWidth * sizeof(CPixel16));
  RunRandomSequence(150);
}

// The first step stands for the source itself: every replay that starts from it copies the
// source back, under the rectangles, whole images and channels recorded after it.
TEST_F(MaskHistoryTest, RandomEditsReplayFromAStartOnTheUntouchedSource) { RunRandomSequence(400, kStart); }

void MaskHistoryTest::RunRandomSequence(int moves, int first) {
  PaintChannels();
  ASSERT_TRUE(Record(first));
  std::vector<SNAPSHOT> steps{Snap()};
  for (int move = 0; move < moves; ++move) {
    SCOPED_TRACE(move);
    const int action = int(m_random() % 9);
    int kind = -1;
    unsigned value = 0;
    Rect rect;
    switch (action) {
      case 0:
      case 1: {
        // Rectangles may cross any edge and come with negative sizes.
        rect = Rect(int(m_random() % 80) - 8, int(m_random() % 60) - 6, int(m_random() % 41) - 10,
                    int(m_random() % 31) - 8);
        if (rect.width == 0) rect.width = 1;
        if (rect.height == 0) rect.height = 1;
        Rect painted = rect;
        NormalizeRect(painted);
        CorrectRect(&painted, 0, 0, kWidth, kHeight);
        if (!painted.IsEmpty()) PaintImage(painted);
        kind = kRect;
        break;
      }
      case 2:
        PaintImage(Rect(0, 0, kWidth, kHeight));
        kind = kWhole;
        break;
      case 3:
        value = unsigned(m_random() % 3);
        PaintChannel(value);
        kind = kChannel;
        break;
      case 4:
        PaintChannels();
        value = 3 + unsigned(m_random() % 2);
        kind = kChannel;
        break;
      case 5:
        PaintImage(Rect(0, 0, kWidth, kHeight));
        PaintChannels();
        kind = m_random() % 4 == 0 ? kRestart : kFull;
        break;
      case 6:
      case 7:
        m_history.Undo();
        break;
      case 8:
        m_history.Redo();
        break;
    }
    if (kind >= 0) {
      ASSERT_TRUE(m_history.Backup(kind, L"step", value, &rect));
      if (kind == kRestart) steps.clear();
      steps.resize(size_t(m_history.m_nCurStep));
      steps.push_back(Snap());
    }
    ASSERT_EQ(m_history.GetTotalStep(), int(steps.size()));
    ASSERT_TRUE(Matches(steps[size_t(m_history.m_nCurStep)]));
  }
  // Every step still replays from wherever the history stands.
  for (int i = m_history.GetTotalStep() - 1; i >= 0; --i) {
    ASSERT_TRUE(m_history.GotoStep(i));
    ASSERT_TRUE(Matches(steps[size_t(i)])) << i;
  }
}

TEST_F(MaskHistoryTest, RectanglesKeepOnlyWhatLiesInsideTheImage) {
  const struct {
    const char* szName;
    Rect rect;
    Rect inside;
  } cases[] = {
      {"past the right and bottom edges", Rect(60, 40, 10, 12), Rect(60, 40, 4, 8)},
      {"negative size", Rect(20, 30, -8, -5), Rect(12, 25, 8, 5)},
      {"negative size across the top left", Rect(3, 2, -6, -6), Rect(0, 0, 3, 2)},
      {"wholly outside", Rect(kWidth + 5, 0, 4, 4), Rect()},
      {"over every edge: the whole image", Rect(-3, -2, kWidth + 9, kHeight + 5), Rect(0, 0, kWidth, kHeight)},
  };
  ASSERT_TRUE(Record(kRestart));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    const SNAPSHOT before = Snap();
    if (!c.inside.IsEmpty()) PaintImage(c.inside);
    const SNAPSHOT after = Snap();
    ASSERT_TRUE(Record(kRect, 0, c.rect));
    m_history.Undo();
    EXPECT_TRUE(Matches(before));
    m_history.Redo();
    EXPECT_TRUE(Matches(after));
    // The step holds the clipped rectangle's pixels and no more.
    const uint64_t size = m_history.m_rgIndex.back().nSize;
    EXPECT_LE(size, 16 + 8 + uint64_t(c.inside.width) * c.inside.height * 8 * 1.01 + 64);
  }
}

TEST_F(MaskHistoryTest, AFailedWriteLeavesTheHistoryAsItWas) {
  const struct {
    int nKind;
    int64_t nFailAfter;
  } cases[] = {
      {kRestart, 0}, {kRestart, 30}, {kRestart, 10000}, {kFull, 2}, {kFull, 9000},
      {kRect, 0},    {kRect, 17},    {kWhole, 16},      {kChannel, 3}, {kChannel, 100},
      {kStart, 0},   {kStart, 30},
  };
  PaintChannels();
  ASSERT_TRUE(Record(kRestart));
  std::vector<SNAPSHOT> steps{Snap()};
  for (int kind : {kRect, kChannel, kWhole, kRect}) {
    if (kind == kChannel) {
      PaintChannels();
    } else {
      PaintImage(Rect(0, 0, kWidth, kHeight));
    }
    ASSERT_TRUE(Record(kind, 5, Rect(0, 0, kWidth, kHeight)));
    steps.push_back(Snap());
  }
  m_history.Undo();  // a redo tail that a failed step must not cut
  const std::vector<CMaskHistory::INDEX> list = m_history.m_rgIndex;
  const int current = m_history.m_nCurStep, partial = m_history.m_nPartialSteps, images = m_history.m_nImageSteps;
  const uint64_t size = FileSize();

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.nKind << " failing after " << c.nFailAfter);
    PaintImage(Rect(0, 0, kWidth, kHeight));
    PaintChannels();
    CMaskHistory::FailWriteAfterBytesForTest(c.nFailAfter);
    EXPECT_FALSE(Record(c.nKind, 5, Rect(0, 0, kWidth, kHeight)));
    CMaskHistory::FailWriteAfterBytesForTest(-1);
    ASSERT_EQ(m_history.m_rgIndex.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(m_history.m_rgIndex[i].nType, list[i].nType);
      EXPECT_EQ(m_history.m_rgIndex[i].nOffset, list[i].nOffset);
      EXPECT_EQ(m_history.m_rgIndex[i].nSize, list[i].nSize);
    }
    EXPECT_EQ(m_history.m_nCurStep, current);
    EXPECT_EQ(m_history.m_nPartialSteps, partial);
    EXPECT_EQ(m_history.m_nImageSteps, images);
    EXPECT_EQ(FileSize(), size);
    // A failed restart leaves nothing behind: only the history's own file holds data.
    EXPECT_EQ(FilesHoldingData(), 1);
  }
  for (int i = 0; i < m_history.GetTotalStep(); ++i) {
    ASSERT_TRUE(m_history.GotoStep(i));
    EXPECT_TRUE(Matches(steps[size_t(i)])) << i;
  }
}

// A step completed after it was recorded: the amended step replays with every channel as it
// is now, the steps after it replay on top of it, and the kinds it cannot take, or a failed
// write, leave the history as it was.
TEST_F(MaskHistoryTest, AnAmendedStepReplaysWithItsChannelsAndTheStepsAfterIt) {
  ASSERT_TRUE(Record(kStart));
  EXPECT_FALSE(m_history.Amend());
  const struct {
    const char* name;
    int nKind;  // of the step that is amended
    size_t nBlockChannels;  // of the block made for it beforehand (0: none)
    bool bAmends;
  } cases[] = {{"channel step", kChannel, 0, true},
               {"channel step from its block", kChannel, 3, true},
               {"channel step, a block of fewer channels", kChannel, 2, true},
               {"full step", kFull, 3, true},
               {"image step", kRect, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A step of one channel (or of the image), then a change of the others.
    PaintChannel(2);
    if (c.nKind != kChannel) PaintImage(Rect(0, 0, 4, 4));
    ASSERT_TRUE(Record(c.nKind, 2));
    const int step = m_history.m_nCurStep;
    const CMaskHistory::INDEX record = m_history.m_rgIndex.back();
    PaintChannel(0);
    PaintChannel(1);
    CMaskHistory::FailWriteAfterBytesForTest(3);
    EXPECT_FALSE(m_history.Amend());
    CMaskHistory::FailWriteAfterBytesForTest(-1);
    EXPECT_EQ(m_history.m_rgIndex.back().nOffset, record.nOffset);
    EXPECT_EQ(m_history.m_rgIndex.back().nValue, 2u);
    std::vector<uint8_t> block;
    std::vector<const CChannel8*> channels;
    for (size_t i = 0; i < c.nBlockChannels; ++i) channels.push_back(m_doc.m_rgpChannels[i].get());
    if (c.nBlockChannels > 0) {
      ASSERT_TRUE(CMaskHistory::EncodeChannels(channels, &block));
    }
    EXPECT_EQ(m_history.Amend(c.nBlockChannels > 0 ? &block : nullptr), c.bAmends);
    const SNAPSHOT amended = Snap();
    EXPECT_EQ(m_history.m_rgIndex.back().nType, record.nType);
    EXPECT_EQ(m_history.m_rgIndex.back().nValue, c.bAmends ? 3u : 2u);
    EXPECT_EQ(m_history.GetTotalStep(), step + 1);
    if (!c.bAmends) continue;
    // A step of one channel after it.
    PaintChannel(2);
    ASSERT_TRUE(Record(kChannel, 2));
    const SNAPSHOT after = Snap();
    ASSERT_TRUE(m_history.GotoStep(step - 1));
    ASSERT_TRUE(m_history.GotoStep(step));
    EXPECT_TRUE(Matches(amended));
    ASSERT_TRUE(m_history.GotoStep(step + 1));
    EXPECT_TRUE(Matches(after));
  }
}

// The start holds the channels and the image's size; its pixels are the source's, so a replay
// from it needs the source to be there, and of that size.
TEST_F(MaskHistoryTest, AStartStoresNoPixelsAndReplaysOnlyFromItsSource) {
  PaintChannels();
  const SNAPSHOT start = Snap();
  ASSERT_TRUE(Record(kStart));
  uint64_t channelBytes = 0;
  for (const std::vector<uint8_t>& channel : start.channels) channelBytes += channel.size();
  EXPECT_LT(m_history.m_rgIndex[0].nSize, channelBytes + 64);
  EXPECT_FALSE(m_doc.m_bModified);
  PaintImage(Rect(3, 4, 10, 12));
  ASSERT_TRUE(Record(kRect, 0, Rect(3, 4, 10, 12)));
  EXPECT_TRUE(m_doc.m_bModified);
  const SNAPSHOT painted = Snap();
  m_history.Undo();
  EXPECT_TRUE(Matches(start));
  EXPECT_FALSE(m_doc.m_bModified);
  m_history.Redo();
  EXPECT_TRUE(Matches(painted));

  // A source of another size, or none, is no start; nor does a step stand on it.
  const struct {
    const char* szName;
    uint32_t nWidth, nHeight;
  } sources[] = {{"wider", kWidth + 1, kHeight}, {"lower", kWidth, kHeight - 1}, {"none", 0, 0}};
  CTarnholtImage16 kept;
  ASSERT_TRUE(kept.DuplicateFrom(&m_doc.m_OrgImage));
  for (const auto& c : sources) {
    SCOPED_TRACE(c.szName);
    if (c.nWidth == 0) {
      m_doc.m_OrgImage.Free();
    } else {
      ASSERT_TRUE(m_doc.m_OrgImage.Create(c.nWidth, c.nHeight));
    }
    EXPECT_FALSE(Record(kStart));
    EXPECT_EQ(m_history.GetTotalStep(), 2);
    m_doc.m_bContentChanged = false;
    m_history.Undo();
    EXPECT_EQ(m_history.m_nCurStep, 1);
    EXPECT_TRUE(Matches(painted));
    EXPECT_FALSE(m_doc.m_bContentChanged);
  }
  m_doc.m_OrgImage.Swap(kept);
  m_history.Undo();
  EXPECT_TRUE(Matches(start));
}

TEST_F(MaskHistoryTest, StepsPastFourGibibytesReplay) {
  ASSERT_TRUE(Record(kRestart));
  std::vector<SNAPSHOT> steps{Snap()};
  // The dead space a long job leaves behind, without the disk space.
  const off_t past = (off_t(1) << 32) + 12345;
  ASSERT_EQ(truncate(FilePath().c_str(), past), 0);
  PaintImage(Rect(5, 6, 20, 10));
  ASSERT_TRUE(Record(kRect, 0, Rect(5, 6, 20, 10)));
  steps.push_back(Snap());
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(Record(kWhole));
  steps.push_back(Snap());
  EXPECT_EQ(m_history.m_rgIndex[1].nOffset, uint64_t(past));
  EXPECT_GT(m_history.m_rgIndex[2].nOffset, uint64_t(past));

  for (int step : {0, 1, 2, 1}) {
    ASSERT_TRUE(m_history.GotoStep(step));
    EXPECT_TRUE(Matches(steps[size_t(step)])) << step;
  }
}

TEST_F(MaskHistoryTest, AStepThatCannotBeReadBackChangesNothing) {
  PaintChannels();
  ASSERT_TRUE(Record(kRestart));
  PaintImage(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(Record(kWhole));
  PaintImage(Rect(2, 2, 9, 9));
  ASSERT_TRUE(Record(kRect, 0, Rect(2, 2, 9, 9)));
  const uint64_t lastEnd = FileSize();
  const uint64_t wholeStart = m_history.m_rgIndex[1].nOffset;

  const struct {
    const char* szName;
    bool bStepOneBroken;
    std::function<void()> damage;
  } cases[] = {
      {"file cut inside the whole-image step", true, [&] { fs::resize_file(FilePath(), wholeStart + 40); }},
      {"file cut before the last bytes", false, [&] { fs::resize_file(FilePath(), lastEnd - 3); }},
      {"file removed", true, [&] { fs::remove(FilePath()); }},
      {"stream bytes changed", true, [&] {
         std::fstream f(FilePath(), std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(wholeStart + 16 + 4 + 20));
         f.write("\xFF\x00\xFF\x00\xFF\x00", 6);
       }},
      {"rectangle outside the image", false, [&] {
         std::fstream f(FilePath(), std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(m_history.m_rgIndex[2].nOffset));
         const int32_t head[4] = {60, 40, 10, 10};
         f.write(reinterpret_cast<const char*>(head), sizeof head);
       }},
  };
  const std::string good = FilePath() + ".good";
  fs::copy_file(FilePath(), good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::copy_file(good, FilePath(), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(m_history.GotoStep(2));
    m_doc.m_bContentChanged = false;
    const SNAPSHOT now = Snap();
    c.damage();
    EXPECT_FALSE(m_history.GotoStep(2));
    EXPECT_EQ(m_history.m_nCurStep, 2);
    EXPECT_TRUE(Matches(now));
    if (c.bStepOneBroken) {
      m_history.Undo();
      EXPECT_EQ(m_history.m_nCurStep, 2);
      EXPECT_TRUE(Matches(now));
      EXPECT_FALSE(m_doc.m_bContentChanged);
    }
  }
  EXPECT_FALSE(m_history.GotoStep(-1));
  EXPECT_FALSE(m_history.GotoStep(3));
}

TEST_F(MaskHistoryTest, UndoAndRedoMarkTheDocumentChangedOnlyWhenTheyMove) {
  ASSERT_TRUE(Record(kRestart));
  ASSERT_TRUE(Record(kRect));
  m_history.Undo();
  EXPECT_TRUE(m_doc.m_bContentChanged);
  m_doc.m_bContentChanged = false;
  m_history.Undo();  // nothing to undo
  EXPECT_FALSE(m_doc.m_bContentChanged);
  m_history.Redo();
  EXPECT_TRUE(m_doc.m_bContentChanged);
  EXPECT_FALSE(Record(7));  // unknown kind
}

TEST_F(MaskHistoryTest, AChannelStepNeedsChannels) {
  m_doc.Free();
  ASSERT_TRUE(Record(kRestart));
  EXPECT_FALSE(Record(kChannel, 0));
  EXPECT_FALSE(Record(kChannel, 9));
  EXPECT_EQ(m_history.GetTotalStep(), 1);
}
}  // namespace
