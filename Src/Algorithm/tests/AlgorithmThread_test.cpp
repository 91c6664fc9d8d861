#include "AlgorithmThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Algorithm.h"
#include "JobWatch.h"
#include "support/FakeHost.h"

namespace {

using namespace std::chrono_literals;

// A latch the test opens to let blocked bands go on.
class CGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOpen = true;
    m_changed.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bOpen; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bOpen = false;
};

// Bands that invert the colours. The first m_nHold bands to start wait at the gate; once
// all of them have started, m_started is set.
class CInvert : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    if (!SplitToTasks(0, 0)) return false;
    return ProcessAllTasks();
  }
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    if (const int n = ++m_nBands; n <= m_nHold) {
      if (n == m_nHold) m_started.set_value();
      m_pGate->Pass();
    }
    const CTarnholtImage16& in = *pTask->pSrcImage;
    CTarnholtImage16& out = *pTask->pDstImage;
    for (uint32_t i = 0; i < in.m_nTotalPixel; ++i) {
      const CPixel16 p = in.m_pBuffer[i];
      out.m_pBuffer[i] = CPixel16(uint16_t(65535 - p.r), uint16_t(65535 - p.g), uint16_t(65535 - p.b), p.a);
    }
    return true;
  }

  std::atomic<int> m_nBands{0};
  int m_nHold = 0;
  CGate* m_pGate = nullptr;
  std::promise<void> m_started;
};

// Runs a script of progress calls as its job.
class CScript : public CAlgorithm {
 public:
  explicit CScript(std::function<bool(CScript&)> script) : m_script(std::move(script)) {}
  bool DoAlgorithm() override { return m_script(*this); }

 private:
  std::function<bool(CScript&)> m_script;
};

void MakeImage(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel16(uint16_t(i), 100, 200, 300);
}

bool IsInverted(const CTarnholtImage16& source, const CTarnholtImage16& result) {
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
    const CPixel16 p = source.m_pBuffer[i];
    if (!(result.m_pBuffer[i] == CPixel16(uint16_t(65535 - p.r), uint16_t(65535 - p.g), uint16_t(65535 - p.b), p.a)))
      return false;
  }
  return true;
}

class AlgorithmThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pThread = new CAlgorithmThread(&m_poster, &m_registry, 3);
    ASSERT_EQ(m_pThread->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(m_pThread->Run(), wxTHREAD_NO_ERROR);
    g_AThread = m_pThread;
    m_pThread->SetCallSprite(FakeSprite(1), 1);
  }
  void TearDown() override {
    CAlgorithm::ForceBandHeightForTest(0);
    if (m_pThread) Shutdown();
  }
  void Shutdown() {
    m_pThread->Delete();
    delete m_pThread;
    m_pThread = nullptr;
  }

  CFakePoster m_poster;
  CFakeRegistry m_registry;
  CAlgorithmThread* m_pThread = nullptr;
};

TEST(AlgorithmThread, HelperCountFollowsTheProcessorsUpToEight) {
  const int table[][2] = {{16, 8}, {8, 8}, {3, 3}, {1, 1}, {0, 1}, {-1, 1}};
  for (const auto& row : table) EXPECT_EQ(CAlgorithmThread::HelperCountFor(row[0]), row[1]) << row[0];
}

TEST_F(AlgorithmThreadTest, JobPostsBandProgressThenItsEnd) {
  CAlgorithm::ForceBandHeightForTest(4);  // four bands
  CTarnholtImage16 source;
  MakeImage(source, 6, 16);
  CTarnholtImage16 destination;
  CInvert invert;
  m_pThread->DoAlgorithm(&invert, &source, &destination, nullptr, 5);
  ASSERT_TRUE(m_poster.WaitForEnds(1));

  EXPECT_TRUE(IsInverted(source, destination));
  const std::vector<PostedMessage> messages = m_poster.Messages();
  for (const PostedMessage& m : messages) EXPECT_EQ(m.pTarget, FakeSprite(1));
  EXPECT_EQ(messages.back().wParam, 1005u);
  EXPECT_EQ(messages.back().lParam, 1);
  // Bands end on several helpers, so their shares may arrive in any order; the last one
  // to end reports the whole.
  const std::vector<unsigned long long> progress = m_poster.Progress();
  ASSERT_FALSE(progress.empty());
  for (unsigned long long p : progress) EXPECT_TRUE(p == 25 || p == 50 || p == 75 || p == 100) << p;
  EXPECT_NE(std::find(progress.begin(), progress.end(), 100u), progress.end());
  EXPECT_FALSE(m_pThread->IsBusy());
  EXPECT_EQ(m_registry.Registered(), std::vector<wxThread*>{m_pThread});
}

TEST_F(AlgorithmThreadTest, ProgressIsMappedThroughNestedRanges) {
  struct Case {
    const char* name;
    std::function<bool(CScript&)> script;
    std::vector<unsigned long long> posted;
  };
  const Case cases[] = {
      {"each value once",
       [](CScript& a) {
         for (int p : {0, 10, 10, 50}) a.SetProgress(p);
         return true;
       },
       {10, 50}},
      {"child in 20..60",
       [](CScript& a) {
         CAlgorithm child;
         child.SetProgressInfo(&a, 20, 60);
         for (int p : {0, 50, 100}) child.SetProgress(p);
         return child.m_nLevel == 1;
       },
       {20, 40, 60}},
      {"grandchild in 50..100 of a child in 0..50",
       [](CScript& a) {
         CAlgorithm child;
         CAlgorithm grandchild;
         child.SetProgressInfo(&a, 0, 50);
         grandchild.SetProgressInfo(&child, 50, 100);
         grandchild.SetProgress(50);
         return grandchild.m_nLevel == 2;
       },
       {37}},
      {"silenced child",
       [](CScript& a) {
         CAlgorithm child;
         child.SetProgressInfo(&a, 0, 0);
         for (int p : {30, 100}) child.SetProgress(p);
         return true;
       },
       {}},
      {"temporary range",
       [](CScript& a) {
         a.TempModifyProgressRange(50, 100);
         a.SetProgress(50);
         a.RecoverPreviousProg();
         a.SetProgress(50);
         return true;
       },
       {75, 50}},
  };
  int id = 0;
  for (const Case& c : cases) {
    CScript job(c.script);
    const size_t before = m_poster.Messages().size();
    m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, id);
    ASSERT_TRUE(m_poster.WaitForEnds(size_t(id + 1))) << c.name;
    std::vector<unsigned long long> posted;
    const std::vector<PostedMessage> messages = m_poster.Messages();
    for (size_t i = before; i < messages.size(); ++i) posted.push_back(messages[i].wParam);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), (unsigned long long)(id + 1000)) << c.name;
    EXPECT_EQ(messages.back().lParam, 1) << c.name;
    posted.pop_back();
    EXPECT_EQ(posted, c.posted) << c.name;
    ++id;
  }
}

TEST_F(AlgorithmThreadTest, EndMessageCarriesTheRequestIdAndResult) {
  struct Case {
    int id;
    bool result;
  };
  for (const Case c : {Case{0, true}, Case{100, true}, Case{2, false}}) {
    CScript job([&](CScript&) { return c.result; });
    m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, c.id);
    m_pThread->WaitWhileBusy();
  }
  ASSERT_TRUE(m_poster.WaitForEnds(3));
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{0, 1}, {100, 1}, {2, 0}}));
}

// A job that starts another job from its own work is refused at once: nothing is queued and no
// end message comes for it, so nobody waits for one. Outside the job the call is taken.
TEST_F(AlgorithmThreadTest, AJobCannotStartAJobFromItsOwnWork) {
  std::atomic<int> innerRuns{0};
  CScript inner([&](CScript&) {
    ++innerRuns;
    return true;
  });
  std::atomic<int> taken{-1};
  CScript outer([&](CScript&) {
    taken = g_AThread->DoAlgorithm(&inner, nullptr, nullptr, nullptr, 9) ? 1 : 0;
    return true;
  });
  EXPECT_TRUE(m_pThread->DoAlgorithm(&outer, nullptr, nullptr, nullptr, 1));
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  m_pThread->WaitWhileBusy();
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(innerRuns, 0);
  EXPECT_FALSE(m_pThread->IsBusy());
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_FALSE(m_pThread->DoAlgorithm(nullptr, nullptr, nullptr, nullptr, 2));
}

TEST_F(AlgorithmThreadTest, SecondJobWaitsForTheFirstInsteadOfReplacingIt) {
  std::atomic<int> firstRuns{0};
  CScript first([&](CScript&) {
    ++firstRuns;
    return true;
  });
  CScript second([](CScript&) { return false; });
  // Back to back, so the second call usually comes before the first job has started.
  m_pThread->DoAlgorithm(&first, nullptr, nullptr, nullptr, 1);
  m_pThread->DoAlgorithm(&second, nullptr, nullptr, nullptr, 2);
  ASSERT_TRUE(m_poster.WaitForEnds(2));
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 0}}));

  // A job started while another runs waits in DoAlgorithm until the first has ended.
  CGate gate;
  std::promise<void> running;
  CScript blocking([&](CScript&) {
    running.set_value();
    gate.Pass();
    return true;
  });
  CScript later([](CScript&) { return true; });
  m_pThread->DoAlgorithm(&blocking, nullptr, nullptr, nullptr, 3);
  running.get_future().wait();
  auto queued = std::async(std::launch::async, [&] { m_pThread->DoAlgorithm(&later, nullptr, nullptr, nullptr, 4); });
  EXPECT_EQ(queued.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(m_pThread->IsBusy());
  gate.Open();
  queued.wait();
  ASSERT_TRUE(m_poster.WaitForEnds(4));
  EXPECT_EQ(m_poster.Ends()[2], std::make_pair(3, 1));
  EXPECT_EQ(m_poster.Ends()[3], std::make_pair(4, 1));
}

TEST_F(AlgorithmThreadTest, AbortMidRunStartsNoFurtherBandAndFails) {
  CAlgorithm::ForceBandHeightForTest(1);  // 40 bands over 3 helpers
  CTarnholtImage16 source;
  MakeImage(source, 4, 40);
  CTarnholtImage16 destination;
  ASSERT_TRUE(destination.DuplicateFrom(&source));
  CGate gate;
  CInvert invert;
  invert.m_nHold = 3;  // every helper holds a band
  invert.m_pGate = &gate;
  auto started = invert.m_started.get_future();
  m_pThread->DoAlgorithm(&invert, &source, &destination, nullptr, 7);
  started.wait();
  m_pThread->Abort();
  EXPECT_TRUE(m_pThread->CheckAbort(false));
  gate.Open();
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{7, 0}}));
  // The three running bands finished and were put back; the rest never started.
  EXPECT_EQ(invert.m_nBands, 3);
  for (uint32_t y = 0; y < 40; ++y) EXPECT_EQ(destination.GetPixel(0, y) == source.GetPixel(0, y), y >= 3) << y;
  EXPECT_FALSE(m_pThread->CheckAbort(false));

  // The request died with the job: the next one runs in full.
  CInvert next;
  CTarnholtImage16 result;
  m_pThread->DoAlgorithm(&next, &source, &result, nullptr, 8);
  ASSERT_TRUE(m_poster.WaitForEnds(2));
  EXPECT_EQ(m_poster.Ends()[1], std::make_pair(8, 1));
  EXPECT_TRUE(IsInverted(source, result));
}

TEST_F(AlgorithmThreadTest, AbortWhileIdleDoesNotReachTheNextJob) {
  EXPECT_FALSE(m_pThread->CheckAbort(false));
  m_pThread->Abort();
  EXPECT_FALSE(m_pThread->CheckAbort(false));  // no job runs
  CScript job([](CScript& a) { return !a.AssertAbort(); });
  m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 1);
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(AlgorithmThreadTest, WithoutCallSpriteAJobRunsSilently) {
  m_pThread->SetCallSprite(nullptr, 0);
  std::atomic<bool> ran{false};
  CScript job([&](CScript& a) {
    a.SetProgress(40);
    ran = true;
    return true;
  });
  m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 1);
  m_pThread->WaitWhileBusy();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(m_poster.Messages().empty());
}

// The watch that tells a stuck job from outside sees each job start, move and end, whether or
// not anyone hears its messages.
TEST_F(AlgorithmThreadTest, TheJobWatchSeesEachJobStartReportProgressAndEnd) {
  for (const bool heard : {true, false}) {
    SCOPED_TRACE(heard ? "with a call sprite" : "without one");
    m_pThread->SetCallSprite(heard ? FakeSprite(1) : nullptr, heard ? 1 : 0);
    const int before = g_JobWatch.Runs();
    int during = 0;
    int64_t stillBefore = 0, stillAfter = 0;
    CScript job([&](CScript& a) {
      during = g_JobWatch.Runs();
      std::this_thread::sleep_for(200ms);
      stillBefore = g_JobWatch.MsSinceMove();
      a.SetProgress(40);
      stillAfter = g_JobWatch.MsSinceMove();
      return true;
    });
    ASSERT_TRUE(m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 1));
    m_pThread->WaitWhileBusy();
    EXPECT_EQ(during, before + 1);
    EXPECT_GE(stillBefore, 200);
    EXPECT_LT(stillAfter, stillBefore);
    EXPECT_EQ(g_JobWatch.Runs(), before);
  }
}

TEST_F(AlgorithmThreadTest, BandRunFromAnotherThreadIgnoresTheJobsAbort) {
  // The job holds one helper at the gate with an abort pending; meanwhile this thread runs
  // its own band run on the same pool.
  CAlgorithm::ForceBandHeightForTest(2);
  CTarnholtImage16 jobSource;
  MakeImage(jobSource, 4, 8);
  CTarnholtImage16 jobDestination;
  CGate gate;
  CInvert job;
  job.m_nHold = 1;
  job.m_pGate = &gate;
  auto started = job.m_started.get_future();
  m_pThread->DoAlgorithm(&job, &jobSource, &jobDestination, nullptr, 1);
  started.wait();
  m_pThread->Abort();

  CTarnholtImage16 source;
  MakeImage(source, 5, 30);
  CTarnholtImage16 destination;
  CInvert own;
  std::atomic<bool> ownAborted{true};
  CScript watcher([&](CScript& a) {
    ownAborted = a.AssertAbort();
    return true;
  });
  EXPECT_TRUE(own.RunSynchronously(&source, &destination, nullptr));
  EXPECT_TRUE(watcher.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(own.m_nBands, 15);
  EXPECT_TRUE(IsInverted(source, destination));
  EXPECT_FALSE(ownAborted);
  EXPECT_TRUE(m_pThread->CheckAbort(false));  // still pending for the job

  gate.Open();
  ASSERT_TRUE(m_poster.WaitForEnds(1));
  EXPECT_EQ(m_poster.Ends(), (std::vector<std::pair<int, int>>{{1, 0}}));
  // Only the job's four bands report (in quarters); the other run posts nothing.
  for (const PostedMessage& m : m_poster.Messages()) EXPECT_TRUE(m.wParam == 1001 || m.wParam % 25 == 0) << m.wParam;
}

// Each band of the outer run starts a band run of its own on the same pool.
class CNested : public CAlgorithm {
 public:
  bool DoProcess(ALGORITHM_TASK* pTask) override {
    CInvert inner;
    CTarnholtImage16 result;
    if (!inner.RunSynchronously(pTask->pSrcImage, &result, nullptr)) return false;
    return pTask->pDstImage->DuplicateFrom(&result);
  }
};

TEST_F(AlgorithmThreadTest, BandRunInsideABandFinishes) {
  CAlgorithm::ForceBandHeightForTest(1);
  CTarnholtImage16 source;
  MakeImage(source, 3, 24);
  CTarnholtImage16 destination;
  CNested nested;
  nested.m_pSrcImage = &source;
  nested.m_pDstImage = &destination;
  ASSERT_TRUE(nested.SplitToTasks(0, 6));  // four outer bands, each split into six inner ones
  EXPECT_TRUE(nested.ProcessAllTasks());
  EXPECT_TRUE(IsInverted(source, destination));
}

TEST_F(AlgorithmThreadTest, ShutdownWakesTheThreadAndEveryHelperQuickly) {
  CScript job([](CScript&) { return true; });
  m_pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 1);
  m_pThread->WaitWhileBusy();

  CAlgorithmThread* pThread = m_pThread;
  const auto start = std::chrono::steady_clock::now();
  pThread->Delete();
  EXPECT_EQ(g_AThread, nullptr);
  EXPECT_TRUE(m_registry.Registered().empty());
  // A job handed to a thread that has ended is refused with a failed end message.
  pThread->DoAlgorithm(&job, nullptr, nullptr, nullptr, 9);
  delete pThread;
  m_pThread = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_TRUE(m_poster.WaitForEnds(2));
  EXPECT_EQ(m_poster.Ends()[1], std::make_pair(9, 0));
}

}  // namespace
