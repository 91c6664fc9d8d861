// The batch dialog in the real window: a run over three photos shows their thumbnails sliding
// into the strip with the percentage beside them, the files are written and the dialog closes
// by itself; its picture under docs/.
#include "BatchDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "WideString.h"
#include "support/DialogWindowFixture.h"

namespace fs = std::filesystem;

namespace {

// A scheme step slow enough to be seen: the source comes back after about half a second (times
// kSlowdown, so that the sanitizer builds' slower saves leave it as long a share of the run).
class CSlowCopy : public CAlgorithm {
 public:
  bool DoAlgorithm() override {
    for (int p = 1; p <= 50; ++p) {
      if (AssertAbort()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10) * kSlowdown);
      SetProgress(p * 2);
    }
    return m_pSrcImage && m_pDstImage && m_pDstImage->DuplicateFrom(m_pSrcImage);
  }
};

std::unique_ptr<CAlgorithm> MakeSlowCopy() { return std::make_unique<CSlowCopy>(); }

// A kind the program does not build stands for the slow step.
constexpr uint16_t kSlowKind = 37;

class BatchDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    InitImageCore();
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    char tmpl[] = "/tmp/velmora-batch-gui-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
    StartAlgorithmThread();
    m_saved = CAutomationScheme::ReplaceKindForTest(
        kSlowKind, CAutomationScheme::STEP_KIND{10, CAutomationScheme::STEP_RUN::GENERAL, MakeSlowCopy});
  }
  void TearDown() override {
    CAutomationScheme::ReplaceKindForTest(kSlowKind, m_saved);
    if (!m_root.empty()) fs::remove_all(m_root);
    DialogWindowFixture::TearDown();
  }
  // A colourful ramp, each photo in its own hue.
  void WritePhoto(const std::string& name, int hue) {
    CTarnholtImage8 picture;
    ASSERT_TRUE(picture.Create(300, 200));
    for (uint32_t y = 0; y < picture.m_nHeight; ++y) {
      for (uint32_t x = 0; x < picture.m_nWidth; ++x) {
        const uint8_t v = uint8_t(x * 255 / picture.m_nWidth);
        *picture.GetBuffer(x, y) = CPixel8(uint8_t(hue == 0 ? 255 : v), uint8_t(hue == 1 ? 255 : uint8_t(y)),
                                           uint8_t(hue == 2 ? 255 : v / 2), 255);
      }
    }
    ASSERT_TRUE(picture.SaveToFile(Utf8ToWide(m_root + "/" + name).c_str(), false));
  }

  std::string m_root;
  CAutomationScheme::STEP_KIND m_saved;
};

TEST_F(BatchDlgGuiTest, AThreePhotoRunFillsTheStripAndWritesEveryFile) {
  const char* kNames[] = {"beach.png", "forest.png", "sky.png"};
  for (int i = 0; i < 3; ++i) WritePhoto(kNames[i], i);
  CBatchDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_BATCH", Rect()));
  auto scheme = std::make_shared<CAutoSchemeSteps>();
  std::wcscpy(scheme->m_szName, L"Slow copy");
  scheme->m_rgSteps.push_back(AUTO_STEP::Make(kSlowKind, nullptr, 0));
  dialog.m_Steps = scheme;
  for (const char* name : kNames) {
    BATCH_FILE file;
    std::wcscpy(file.m_szName, Utf8ToWide(name).c_str());
    std::wcscpy(file.m_szPath, Utf8ToWide(m_root + "/" + name).c_str());
    dialog.m_rgFiles.push_back(std::move(file));
  }
  CTarnholtImage8 shot;
  int percent = -1;
  // The strip: thumbnails show in colour on its black, the percentage in light grey.
  int coloured = 0, light = 0;
  const auto stripShows = [&] {
    const Rect strip = dialog.m_rcProgress;
    coloured = light = 0;
    for (int y = strip.y + 6; y < strip.y + strip.height - 6; ++y) {
      for (int x = strip.x + 2; x < strip.x + strip.width - 2; ++x) {
        const CPixel8 p = shot.GetPixel(uint32_t(x), uint32_t(y));
        if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 20) ++coloured;
        if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
      }
    }
    return coloured > 500 && light > 30;
  };
  Later([&] {
    dialog.OnOK();
    // Into the third photo, until the screen shows the strip; or the box has closed.
    When(
        [&, seen = false]() mutable {
          if (!Up(dialog)) return seen;
          seen = true;
          percent = dialog.ShownPercent();
          return percent >= 34 && percent < 100 &&
                 ShootInto(dialog, "VELMORA_BATCH_DIALOG_DOCS", "batch-dialog.png", &shot) && stripShows();
        },
        [] {});
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  for (const char* name : kNames) {
    const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
    EXPECT_TRUE(fs::exists(m_root + "/" + stem + ".jpg")) << name;
  }
  EXPECT_GE(percent, 34);
  EXPECT_LT(percent, 100);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_GT(coloured, 500);
  EXPECT_GT(light, 30);
}

}  // namespace
