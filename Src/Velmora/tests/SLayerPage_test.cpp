// The layer page's export of the current layer: its own pixels under the name the user chose,
// proposed from the layer's name, with the document left as it was.
#include "SLayerPage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {
namespace fs = std::filesystem;

class LayerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-layerpage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    setenv("HOME", (m_root + "/home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(VELMORA_PROGRAM_DIR).c_str()));
    RenderWindowHooks().ChooseFile = [this](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
      m_rgAsked.push_back(request.name);
      paths = {Utf8ToWide(m_root + "/" + m_strAnswer)};
      return true;
    };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, int, int, bool) {
      m_rgBoxes.push_back(text);
      return 5100;
    };
    CTarnholtImage16 base, upper;
    ASSERT_TRUE(base.Create(8, 6));
    ASSERT_TRUE(upper.Create(4, 3));
    std::fill_n(base.m_pBuffer, base.m_nTotalPixel, CPixel16(1000, 2000, 3000, 65535));
    std::fill_n(upper.m_pBuffer, upper.m_nTotalPixel, CPixel16(40000, 20000, 10000, 32768));
    ASSERT_EQ(m_doc.AddImageLayer(&base, L"base", -1), 1);
    ASSERT_EQ(m_doc.AddImageLayer(&upper, L"upper", -1), 2);
    m_doc.GetLayer(1)->m_ptOffset = Point(2, 1);
    m_page.SetDoc(&m_doc, nullptr);
  }
  void TearDown() override {
    RenderWindowHooks().ChooseFile = nullptr;
    RenderWindowHooks().MessageBox = nullptr;
    fs::remove_all(m_root);
  }

  CFakeRenderWindow wnd;  // the window the program's services start on
  std::string m_root;
  std::string m_strAnswer;
  std::vector<std::wstring> m_rgAsked;
  std::vector<std::wstring> m_rgBoxes;
  CBVDoc m_doc;
  CSLayerPage m_page;
};

TEST_F(LayerPageTest, TheExportWritesTheCurrentLayerAloneAndChangesNothing) {
  m_doc.SetCurLayer(1);
  m_doc.GetLayer(1)->m_bVisible = false;
  m_strAnswer = "exported.png";
  m_page.OnExportLayer();
  EXPECT_EQ(m_rgAsked, std::vector<std::wstring>{L"upper"});
  EXPECT_TRUE(m_rgBoxes.empty());
  CTarnholtImage8 back;
  ASSERT_TRUE(back.LoadFile(Utf8ToWide(m_root + "/exported.png")));
  EXPECT_EQ(back.m_nWidth, 4u);
  EXPECT_EQ(back.m_nHeight, 3u);
  EXPECT_EQ(back.GetPixel(0, 0).a, 128);
  EXPECT_EQ(m_doc.GetLayerCount(), 2);
  EXPECT_EQ(m_doc.GetCurLayer(), m_doc.GetLayer(1));
  EXPECT_FALSE(m_doc.GetLayer(1)->m_bVisible);
}

TEST_F(LayerPageTest, WithoutADocumentNothingIsAsked) {
  CSLayerPage page;
  page.OnExportLayer();
  EXPECT_TRUE(m_rgAsked.empty());
}

}  // namespace
