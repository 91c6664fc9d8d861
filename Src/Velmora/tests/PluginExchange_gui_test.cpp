// The plug-in modes in the running program on a real display: an exchange file edited and
// applied (and a write that fails and keeps the program), a keep/drop extraction of a
// 3-channel file that comes back as a PSD file, a chroma-key extraction of a 4-channel file
// that comes back as an exchange file or, masking nothing, not at all, and a file that is no
// exchange file.
#include "DialogSprite.h"
#include "InOutMaskPage.h"
#include "MaskPage.h"
#include "PluginExchange.h"
#include "SEditPage.h"
#include "SafeFile.h"
#include "StartUpTestSupport.h"
#include "support/EditPageHarness.h"
#include "support/ExchangeFileSupport.h"

namespace {

constexpr int kW = 48, kH = 32;

class PluginModeTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    m_exchange = m_root + "/host.exchange";
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_asked.push_back(text);
      return int(CDialogSprite::kIdOK);
    };
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    StartUpTest::TearDown();
  }
  // The mask page the extraction mode opened, once the job is current.
  CMaskPage* MaskPage() {
    CMaskPage* page = nullptr;
    Pump([&] {
      page = dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage());
      return page != nullptr;
    });
    return page;
  }
  // The apply button as its click reaches the page.
  void Apply(CMaskPage* page) {
    page->PostMessage(SPM_BTNCLICKED, CMaskPage::kApplyID, 0, page);
    Pause(std::chrono::milliseconds(300));
  }
  static void DropLeftHalf(CMaskPage* page) {
    CTarnholtImage16& image = page->m_Doc.m_Image;
    for (uint32_t y = 0; y < image.m_nHeight; ++y)
      for (uint32_t x = 0; x < image.m_nWidth / 2; ++x) image.GetBuffer(x, y)->a = 0;
  }

  std::string m_exchange;
  std::vector<std::wstring> m_asked;
};

// Closing the program on an edited picture, Yes to handing it back: while the write fails the
// user is told and the page stays with the picture; once it succeeds the program ends.
TEST_F(PluginModeTest, YesAtTheCloseLetsThePageGoOnlyOnceThePictureIsHandedBack) {
  WriteBytes(m_exchange, ExchangeBytes(kW, kH, 3, ExchangeSamples(kW, kH, 3)));
  ASSERT_TRUE(Start(CBrenvikDlg::kModePluginEdit, m_exchange));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_EQ(m_pWnd->EditPages().size(), 1u);
  CSEditPage* page = m_pWnd->EditPages()[0];
  ASSERT_TRUE(EditFirstPixel(page));
  RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    m_asked.push_back(text);
    return int(text == Str(L"unexpect") ? CDialogSprite::kIdOK : CDialogSprite::kIdYes);
  };
  CSafeFileWriter::FailAfterBytesForTest(100);
  m_pWnd->Close(false);
  Pause(std::chrono::milliseconds(300));
  EXPECT_EQ(m_asked, (std::vector<std::wstring>{Str(L"closeProgram"), Str(L"pluginapplyask"), Str(L"unexpect")}));
  ASSERT_FALSE(wxTopLevelWindows.IsEmpty());
  EXPECT_EQ(m_pWnd->EditPages(), std::vector<CSEditPage*>{page});
  EXPECT_EQ(page->m_Doc.GetLayer(0)->m_Bmp.GetBuffer(0, 0)->a, 65535);
  EXPECT_FALSE(fs::exists(m_exchange));

  CSafeFileWriter::FailAfterBytesForTest(-1);
  m_pWnd->Close(false);
  EXPECT_TRUE(WindowGone());
  m_pWnd = nullptr;
  EXPECT_EQ(ReadBytes(m_exchange).size(), 9u + kW * kH * 8);
}

TEST_F(PluginModeTest, AnEditedImageGoesBackToTheHostAndAFailedWriteKeepsTheProgram) {
  WriteBytes(m_exchange, ExchangeBytes(kW, kH, 3, ExchangeSamples(kW, kH, 3)));
  ASSERT_TRUE(Start(CBrenvikDlg::kModePluginEdit, m_exchange));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  // Read and gone while the user edits.
  EXPECT_FALSE(fs::exists(m_exchange));
  const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 1u);
  CSEditPage* page = pages[0];
  EXPECT_TRUE(page->m_bPluginPage);
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 1);
  const wxSharedPtr<CBVLayer> layer = page->m_Doc.GetLayer(0);
  EXPECT_EQ(std::wstring(layer->m_szName), Str(L"pluginLayer"));
  EXPECT_EQ(page->m_Doc.m_sizeCavas, Size(kW, kH));
  EXPECT_EQ(layer->m_Bmp.GetPixel(kW - 1, kH - 1).a, 65535);

  // A full disk: "unexpect", the program stays, the host's old file as it was.
  const std::vector<uint8_t> old = {1, 2, 3};
  WriteBytes(m_exchange, old);
  CSafeFileWriter::FailAfterBytesForTest(100);
  page->OnPluginApply();
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"unexpect")});
  EXPECT_EQ(ReadBytes(m_exchange), old);
  EXPECT_FALSE(wxTopLevelWindows.IsEmpty());
  EXPECT_EQ(m_pWnd->EditPages().size(), 1u);

  CSafeFileWriter::FailAfterBytesForTest(-1);
  page->OnPluginApply();
  EXPECT_TRUE(WindowGone());
  m_pWnd = nullptr;
  const std::vector<uint8_t> back = ReadBytes(m_exchange);
  ASSERT_EQ(back.size(), 9u + kW * kH * 8);
  EXPECT_EQ(back[8], 4);
  EXPECT_TRUE(HasLine(ReadLog(m_log), "Result written to the exchange file"));
}

TEST_F(PluginModeTest, AKeepDropCutOfAThreeChannelFileComesBackAsAPSDFile) {
  WriteBytes(m_exchange, ExchangeBytes(kW, kH, 3, ExchangeSamples(kW, kH, 3)));
  ASSERT_TRUE(Start(CBrenvikDlg::kModePluginKeepDrop, m_exchange));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  CMaskPage* page = MaskPage();
  ASSERT_TRUE(dynamic_cast<CInOutMaskPage*>(page));
  EXPECT_FALSE(m_pWnd->m_TabFrame.m_bEnableSwitch);
  EXPECT_TRUE(m_pWnd->m_bThreeChannelInput);
  DropLeftHalf(page);
  Apply(page);
  EXPECT_TRUE(WindowGone());
  m_pWnd = nullptr;
  const std::string psd = m_exchange + ".24bit.psd";
  EXPECT_FALSE(fs::exists(m_exchange));
  ASSERT_TRUE(fs::exists(psd));
  // ImageMagick reads it with its transparency: the dropped half clear, the rest opaque.
  EXPECT_EQ(testfiles::OutputLines("convert '" + psd + "[0]' -format '%w %h %[fx:p{1,1}.a] %[fx:p{40,20}.a]\n' info:"),
            std::vector<std::string>{"48 32 0 1"});
}

TEST_F(PluginModeTest, AChromaKeyCutOfAFourChannelFileComesBackAndAnUnmaskedOneDoesNot) {
  for (const bool masks : {true, false}) {
    SCOPED_TRACE(masks);
    WriteBytes(m_exchange, ExchangeBytes(kW, kH, 4, std::vector<uint16_t>(kW * kH * 4, 40000)));
    ASSERT_TRUE(Start(CBrenvikDlg::kModePluginChromaKey, m_exchange));
    ASSERT_TRUE(LogHas("Tools Init OK"));
    CMaskPage* page = MaskPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(m_pWnd->m_bThreeChannelInput);
    // The file's own alpha (40000) is no full coverage: it counts as masked unless made whole.
    CTarnholtImage16& image = page->m_Doc.m_Image;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i].a = 65535;
    if (masks) DropLeftHalf(page);
    Apply(page);
    EXPECT_TRUE(WindowGone());
    m_pWnd = nullptr;
    m_lock.reset();
    EXPECT_FALSE(fs::exists(m_exchange + ".24bit.psd"));
    if (masks) {
      const std::vector<uint8_t> back = ReadBytes(m_exchange);
      ASSERT_EQ(back.size(), 9u + kW * kH * 8);
      EXPECT_EQ(back[8], 4);
      // Pixel (0, 0) dropped, pixel (kW - 1, 0) kept.
      EXPECT_EQ(back[9 + 6] | back[9 + 7] << 8, 0);
      EXPECT_EQ(back[9 + 8 * (kW - 1) + 6] | back[9 + 8 * (kW - 1) + 7] << 8, 65535);
    } else {
      EXPECT_FALSE(fs::exists(m_exchange));
      EXPECT_TRUE(HasLine(ReadLog(m_log), "Nothing was masked: no result for the host"));
    }
  }
}

TEST_F(PluginModeTest, APhotoNamedAsTheExchangeFileIsNeitherOpenedNorDeleted) {
  const std::string photo = m_root + "/photo.jpg";
  fs::copy_file(m_program + "/samples/sample.jpg", photo);
  const std::vector<uint8_t> bytes = ReadBytes(photo);
  ASSERT_TRUE(Start(CBrenvikDlg::kModePluginEdit, photo));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  ASSERT_TRUE(Pump([&] { return !m_asked.empty(); }));
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"unexpect")});
  EXPECT_TRUE(m_pWnd->EditPages().empty());
  EXPECT_EQ(ReadBytes(photo), bytes);
}

}  // namespace
