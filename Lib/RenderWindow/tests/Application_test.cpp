/*
 * Tests for starting the program from a folder on disk: palette files, string tables, skins, the
 * log, path lookup, nine-slice stretching and the window hooks. ProgramFolderTest gives each of
 * its tests an empty folder to fill, then runs g_App.Init or a CTarnholtSkin against it;
 * ExpandImageTest works on images alone, and the shipped-skin tests read the folders in
 * ProgramDir(). g_App is one global shared by the tests, so those that complete a start free its
 * cursors, and the hooks test puts back what it replaced. A CFakeRenderWindow is created before
 * g_App.Init is called.
 */
#include "Application.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ColorSpace.h"
#include "Contrast.h"
#include "FakeRenderWindow.h"
#include "RenderWindowHooks.h"
#include "Folders.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program folder of its own in the private temporary folder, removed with the fixture.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string marker = CreateTempFile("app", ".dir");
    ASSERT_FALSE(marker.empty());
    // Only the unique name is wanted: the file is removed so that a directory can be made under
    // the same name.
    std::remove(marker.c_str());
    m_Root = marker;
    fs::create_directories(m_Root);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_Root, ec);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((m_Root / relative).parent_path());
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before the caller reads it.
    std::ofstream(m_Root / relative, std::ios::binary) << bytes;
  }
  std::wstring Root() const { return Utf8ToWide(m_Root.string()) + L"/"; }

  fs::path m_Root;
};

const CPixel8 kDefaultAccent(20, 100, 180, 255);

// Each row is a config.txt and what ReadConfigFile makes of it: six greys, then red, green and
// blue of the accent. The rows fix the limits: a field may have up to four characters, so "250\n"
// passes while "250\r\n" and "00120" fail; "1e2" stops at 1, -1 wraps to 255, and an empty field
// between commas is skipped.
TEST_F(ProgramFolderTest, PaletteFiles) {
  const struct {
    const char* name;
    std::string text;
    bool reads;
    int greys[6];
    CPixel8 accent;
  } cases[] = {
      {"greys and accent", "200,180,120,60,250,10,255,128,0", true, {200, 180, 120, 60, 250, 10}, CPixel8(255, 128, 0, 255)},
      {"sixth value 0 keeps the accent", "200,180,120,60,250,0,255,128,0", true, {200, 180, 120, 60, 250, 0}, kDefaultAccent},
      {"eight values", "200,180,120,60,250,10,255,128", false, {}, {}},
      {"a five-character value", "200,180,00120,60,250,10,255,128,0", false, {}, {}},
      {"line feed after the last value", "1,2,3,4,5,6,7,8,250\n", true, {1, 2, 3, 4, 5, 6}, CPixel8(7, 8, 250, 255)},
      {"CR LF after the last value", "1,2,3,4,5,6,7,8,250\r\n", false, {}, {}},
      {"blanks, exponents and signs", " 64,64 ,1e2,-1,,5,6,7,8,9", true, {64, 64, 1, 255, 5, 6}, CPixel8(7, 8, 9, 255)},
      {"no digits read as 0", "x,2,3,4,5,6,7,8,9", true, {0, 2, 3, 4, 5, 6}, CPixel8(7, 8, 9, 255)},
      {"anything after the ninth ignored", "1,2,3,4,5,6,7,8,9,garbage,,", true, {1, 2, 3, 4, 5, 6}, CPixel8(7, 8, 9, 255)},
      {"empty", "", false, {}, {}},
  };
  for (const auto& c : cases) {
    Write("config.txt", c.text);
    CTarnholtSkin skin;
    ASSERT_TRUE(skin.Init(Root().c_str(), L""));
    // A refused file must leave the palette as Init set it, so the entries are compared with this
    // copy.
    const CTarnholtSkin before = skin;
    EXPECT_EQ(skin.ReadConfigFile((Root() + L"config.txt").c_str()), c.reads) << c.name;
    if (!c.reads) {
      for (int i = 0; i < 7; ++i) EXPECT_EQ(skin.m_Palette[i], before.m_Palette[i]) << c.name << " " << i;
      continue;
    }
    for (int i = 0; i < 6; ++i) {
      const uint8_t v = uint8_t(c.greys[i]);
      EXPECT_EQ(skin.m_Palette[i], CPixel8(v, v, v, 255)) << c.name << " " << i;
    }
    EXPECT_EQ(skin.m_Palette[CTarnholtSkin::kAccent], c.accent) << c.name;
  }
  CTarnholtSkin skin;
  EXPECT_FALSE(skin.ReadConfigFile((Root() + L"missing.txt").c_str()));
}

// The switch hangs on the palette file alone: skin.bright is never created here, yet its path is
// expected. Three values, a missing folder or a name with a path in it leave the default folders
// and the default first grey, 235.
TEST_F(ProgramFolderTest, SkinFoldersSwitchOnlyWhenThePaletteReads) {
  Write("basic.bright/config.txt", "30,70,120,190,0,250,40,140,220\n");
  Write("basic.broken/config.txt", "1,2,3");
  Write("basic..x/config.txt", "30,70,120,190,0,250,40,140,220\n");
  const std::wstring root = Root();
  const struct {
    const wchar_t* skin;
    std::wstring basic, skinFolder;
    int firstGrey;
    CPixel8 accent;
  } cases[] = {
      {L"", root + L"basic/", root + L"skin/", 235, kDefaultAccent},
      {L"bright", root + L"basic.bright/", root + L"skin.bright/", 30, CPixel8(40, 140, 220, 255)},
      {L"broken", root + L"basic/", root + L"skin/", 235, kDefaultAccent},
      {L"missing", root + L"basic/", root + L"skin/", 235, kDefaultAccent},
      {L"../basic.bright", root + L"basic/", root + L"skin/", 235, kDefaultAccent},
  };
  for (const auto& c : cases) {
    CTarnholtSkin skin;
    ASSERT_TRUE(skin.Init(root.c_str(), c.skin));
    EXPECT_EQ(std::wstring(skin.m_szBasicPath), c.basic) << c.skin;
    EXPECT_EQ(std::wstring(skin.m_szSkinPath), c.skinFolder) << c.skin;
    EXPECT_EQ(skin.m_Palette[0], CPixel8(uint8_t(c.firstGrey), uint8_t(c.firstGrey), uint8_t(c.firstGrey), 255)) << c.skin;
    EXPECT_EQ(skin.m_Palette[CTarnholtSkin::kAccent], c.accent) << c.skin;
  }
  // An accent set before start-up survives the default skin.
  CTarnholtSkin skin;
  skin.m_Palette[CTarnholtSkin::kAccent] = CPixel8(1, 2, 3, 255);
  ASSERT_TRUE(skin.Init(root.c_str(), L""));
  EXPECT_EQ(skin.m_Palette[CTarnholtSkin::kAccent], CPixel8(1, 2, 3, 255));
  // Folders that do not fit are refused, not shortened.
  EXPECT_FALSE(skin.Init(std::wstring(600, L'a').c_str(), L""));
}

// The first try has no resource.txt at all; the second has one that does not begin with
// [StringTab], though a well-formed line follows.
TEST_F(ProgramFolderTest, InitFailsWithoutAStringTable) {
  CFakeRenderWindow wnd;
  EXPECT_FALSE(g_App.Init(L"", Root().c_str()));
  Write("basic/resource.txt", "not a string table\n\"a\"=\"b\"\n");
  EXPECT_FALSE(g_App.Init(L"", Root().c_str()));
}

TEST_F(ProgramFolderTest, LogStartsAfreshAndTakesStampedLines) {
  CFakeRenderWindow wnd;
  // Init needs the images to succeed. They are copied before resource.txt is written below,
  // because fs::copy throws on a file that already exists unless told to overwrite or skip it.
  fs::copy(fs::path(ProgramDir()) / "basic", m_Root / "basic", fs::copy_options::recursive);
  const std::string log = (m_Root / "velmora.log").string();
  Write("velmora.log", "the previous run\r\n");
  Write("basic/resource.txt", "[StringTab]\n\"logpath\"=\"" + log + "\"\n");
  ASSERT_TRUE(g_App.Init(L"", Root().c_str()));
  EXPECT_TRUE(g_App.m_bLog);
  g_App.WriteLog(L"caf\u00E9");
  const std::regex lines(
      "\\d{13} Image resource loaded\\.\r\n"
      "\\d{13} Resource loaded\\.\r\n"
      "\\d{13} caf\xC3\xA9\r\n");
  EXPECT_TRUE(std::regex_match(ReadAll(log), lines)) << ReadAll(log);

  // Without the key nothing is written, and no file made.
  Write("basic/resource.txt", "[StringTab]\n\"a\"=\"b\"\n");
  fs::remove(log);
  ASSERT_TRUE(g_App.Init(L"", Root().c_str()));
  EXPECT_FALSE(g_App.m_bLog);
  g_App.WriteLog(L"nothing");
  EXPECT_FALSE(fs::exists(log));
  // g_App outlives the test, so the cursors loaded by the successful Init are released here.
  g_App.m_Cursors.Free();
}

// zz stands before aa in the file and both must be found. The result of Init is ignored, because
// the folder has no images; the texts are there all the same.
TEST_F(ProgramFolderTest, StartUpTextsAreAddedAndSorted) {
  CFakeRenderWindow wnd;
  Write("basic/resource.txt", "[StringTab]\n\"zz\"=\"last\"\n\"aa\"=\"first\"\n");
  g_App.Init(L"", Root().c_str());
  EXPECT_STREQ(Str(L"errmem"), L"Not enough memory.");
  EXPECT_STREQ(Str(L"errinit"), L"Can not init application.");
  EXPECT_STREQ(Str(L"aa"), L"first");
  EXPECT_STREQ(Str(L"zz"), L"last");
}

// A skin's table that lacks a key reads the default table's text for it, never an empty one.
TEST_F(ProgramFolderTest, ASkinsTableFallsBackToTheDefaultTexts) {
  CFakeRenderWindow wnd;
  Write("basic/resource.txt", "[StringTab]\n\"both\"=\"default\"\n\"only\"=\"from the default\"\n");
  Write("basic.bright/config.txt", "30,70,120,190,0,250,40,140,220\n");
  Write("basic.bright/resource.txt", "[StringTab]\n\"both\"=\"bright\"\n\"own\"=\"bright only\"\n");
  g_App.Init(L"bright", Root().c_str());
  // both tests precedence, only the fallback, own a key the default table lacks, and errinit a
  // start-up text.
  const struct {
    const wchar_t* key;
    const wchar_t* text;
  } cases[] = {
      {L"both", L"bright"}, {L"only", L"from the default"}, {L"own", L"bright only"}, {L"errinit", L"Can not init application."}};
  for (const auto& c : cases) EXPECT_STREQ(Str(c.key), c.text) << c.key;
  // Each key once: the default's copy of a key the skin has is not added.
  EXPECT_EQ(g_App.m_StringTab.GetCount(), 5u);
}

TEST_F(ProgramFolderTest, ResourcePathsShareOneBuffer) {
  CFakeRenderWindow wnd;
  Write("basic.bright/config.txt", "30,70,120,190,0,250,40,140,220\n");
  Write("basic.bright/resource.txt", "[StringTab]\n\"a\"=\"b\"\n");
  g_App.Init(L"bright", Root().c_str());
  CBasicImageResource& res = g_App.m_ImageRes;
  const wchar_t* skin = res.GetSkinPath(L"close.png");
  // Compared before the next call, since GetResourcePath writes into the buffer skin points at.
  EXPECT_EQ(std::wstring(skin), Root() + L"skin.bright/close.png");
  const wchar_t* resource = res.GetResourcePath(L"frame.png");
  EXPECT_EQ(skin, resource);
  EXPECT_EQ(std::wstring(resource), Root() + L"basic.bright/frame.png");
  // A name too long for the buffer gives an empty string, not a shortened path.
  EXPECT_STREQ(res.GetResourcePath(wxString(std::wstring(1100, L'x'))), L"");
}

// The user's scheme shadows the shipped one; a new one goes to the user's folder.
TEST_F(ProgramFolderTest, SchemePathsPreferTheUsersFolder) {
  CFakeRenderWindow wnd;
  Write("basic/resource.txt", "[StringTab]\n\"a\"=\"b\"\n");
  g_App.Init(L"", Root().c_str());
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied now, because setenv below may invalidate the pointer from getenv. From here on saved
  // only tells whether the variable was set.
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
  CBasicImageResource& res = g_App.m_ImageRes;
  const std::wstring user = Root() + L"data/Velmora/Schemes/";
  // No such scheme exists yet, so the answer is where a new one would go. The next steps add the
  // shipped file, then the user's, and the answer moves with them.
  EXPECT_EQ(std::wstring(res.GetSchemePath(L"a.bvscm")), user + L"a.bvscm");
  Write("Schemes/a.bvscm", "");
  EXPECT_EQ(std::wstring(res.GetSchemePath(L"a.bvscm")), Root() + L"Schemes/a.bvscm");
  Write("data/Velmora/Schemes/a.bvscm", "");
  EXPECT_EQ(std::wstring(res.GetSchemePath(L"a.bvscm")), user + L"a.bvscm");
  EXPECT_STREQ(res.GetSchemePath(wxString(std::wstring(1100, L'x'))), L"");
  // A variable that was unset is removed again, not left empty.
  if (saved) {
    setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// The nine-slice mapping: every source pixel is its own column and row number.
class ExpandImageTest : public ::testing::Test {
 protected:
  void MakeSource(int w, int h) {
    ASSERT_TRUE(src.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y) {
      // Red holds the column and green the row, so a copied pixel tells where it came from. One
      // byte each limits this to sources of at most 256 by 256.
      for (int x = 0; x < w; ++x) src.PutPixel(uint32_t(x), uint32_t(y), CPixel8(uint8_t(x), uint8_t(y), 0, 255));
    }
  }
  // The source column of each destination column of row 0, and the source row of each row.
  std::vector<int> Columns(const CTarnholtImage8& dst) {
    std::vector<int> c;
    for (uint32_t x = 0; x < dst.m_nWidth; ++x) c.push_back(dst.GetPixel(x, 0).r);
    return c;
  }
  std::vector<int> Rows(const CTarnholtImage8& dst) {
    std::vector<int> r;
    for (uint32_t y = 0; y < dst.m_nHeight; ++y) r.push_back(dst.GetPixel(0, y).g);
    return r;
  }
  static std::vector<int> Run(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  static std::vector<int> Join(std::vector<std::vector<int>> parts) {
    std::vector<int> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  }

  CBasicImageResource res;
  CTarnholtImage8 src, dst;
};

TEST_F(ExpandImageTest, BandsKeepTheirSizeAndTheTileRepeats) {
  MakeSource(60, 40);
  ASSERT_TRUE(dst.Create(200, 60));
  ASSERT_TRUE(res.ExpandImage(&dst, &src, 0, 0));
  // Automatic corners: tile 15 wide between a 22 and a 23 pixel band; tile 10 high between
  // two 15 pixel bands.
  std::vector<int> middle;
  // The right band starts at 200 - 23 = 177, which leaves 155 columns: ten tiles of 15 and the
  // first 5 columns of another.
  for (int j = 22; j < 177; ++j) middle.push_back(22 + (j - 22) % 15);
  EXPECT_EQ(Columns(dst), Join({Run(0, 21), middle, Run(37, 59)}));
  std::vector<int> rows;
  for (int i = 15; i < 45; ++i) rows.push_back(15 + (i - 15) % 10);
  EXPECT_EQ(Rows(dst), Join({Run(0, 14), rows, Run(25, 39)}));

  // A destination narrower than both bands: the left band, then the end of the right one.
  ASSERT_TRUE(dst.Create(30, 40));
  ASSERT_TRUE(res.ExpandImage(&dst, &src, 0, 0));
  // The left band takes 22 columns and 8 are left, filled from the end of the right band, 52 to
  // 59, not from its start.
  EXPECT_EQ(Columns(dst), Join({Run(0, 21), Run(52, 59)}));

  // Given corners.
  ASSERT_TRUE(dst.Create(100, 40));
  ASSERT_TRUE(res.ExpandImage(&dst, &src, 5, 5));
  const std::vector<int> columns = Columns(dst);
  EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(columns[5 + 12], 5);  // tile (60 - 5 - 30) / 2 = 12 wide
  EXPECT_EQ(columns.back(), 59);
}

TEST_F(ExpandImageTest, OwnSizeReproducesTheSourceAndVirtualLinesMatch) {
  MakeSource(60, 40);
  ASSERT_TRUE(dst.Create(60, 40));
  ASSERT_TRUE(res.ExpandImage(&dst, &src, 0, 0));
  // At the source's own size the gap between the bands holds exactly one tile each way, so the
  // copy is byte for byte.
  EXPECT_EQ(std::memcmp(dst.m_pBuffer, src.m_pBuffer, src.m_nBufferSize), 0);

  ASSERT_TRUE(dst.Create(150, 90));
  ASSERT_TRUE(res.ExpandImage(&dst, &src, 8, 0));
  // One row in the top band, one in the middle and the last row.
  for (int y : {0, 20, 89}) {
    std::vector<CPixel8> line(150);
    // The line starts at x = 30, so it holds 120 pixels and line[0] is column 30.
    ASSERT_TRUE(res.GetVirtualLineInExpandedImage(30, y, 150, 90, line.data(), &src, 8, 0));
    for (int x = 30; x < 150; ++x) {
      EXPECT_EQ(line[size_t(x - 30)], dst.GetPixel(uint32_t(x), uint32_t(y))) << x << "," << y;
    }
  }
  std::vector<CPixel8> line(150);
  // Rows run from 0 to 89, so 90 is one past the end.
  EXPECT_FALSE(res.GetVirtualLineInExpandedImage(0, 90, 150, 90, line.data(), &src, 8, 0));
}

TEST_F(ExpandImageTest, SourcesTooSmallForTheirBandsAreRefused) {
  MakeSource(8, 40);
  ASSERT_TRUE(dst.Create(50, 50));
  EXPECT_FALSE(res.ExpandImage(&dst, &src, 0, 0));
  MakeSource(20, 40);
  // On a source 20 wide a corner of 15 is refused and one of 10 accepted; above, 8 columns are too
  // few for automatic corners.
  EXPECT_FALSE(res.ExpandImage(&dst, &src, 15, 0));
  EXPECT_TRUE(res.ExpandImage(&dst, &src, 10, 0));
}
}  // namespace

namespace {
// The shipped skins, read as the program reads them.
TEST(ShippedSkinTest, InitLoadsTheImagesAndStrips) {
  CFakeRenderWindow wnd;
  // Reaches left of 0, as with a display to the left of the main one; Init must take it over
  // unchanged.
  wnd.m_rectDesktop = Rect(-1280, 0, 3200, 1200);
  for (const wchar_t* skin : {L"", L"bright"}) {
    // An accent set before stays; each skin is looked at with its own.
    g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent] = CPixel8();
    ASSERT_TRUE(g_App.Init(skin, Utf8ToWide(ProgramDir()).c_str())) << skin;
    // The colour tables are built: full linear light is white.
    EXPECT_EQ(g_sRGBTab[65535], 255) << skin;
    CBasicImageResource& res = g_App.m_ImageRes;
    EXPECT_EQ(res.m_listDigi.Size(), 11) << skin;
    EXPECT_EQ(res.m_listSmallDigi.Size(), 11) << skin;
    EXPECT_EQ(res.m_listDigi[0]->m_nWidth, 20u) << skin;
    EXPECT_EQ(res.m_listSmallDigi[10]->m_nWidth, 5u) << skin;
    // Widgets pick icons by index: 4 check box, 2 tree, 4 radio, 6 indicator, 2 menu and at
    // least the two metro frames.
    ASSERT_GE(res.m_listIcons.Size(), 20) << skin;
    const struct {
      int index;
      uint32_t width;
    } icons[] = {{0, 20}, {3, 20}, {4, 16}, {5, 16}, {6, 20}, {9, 20}, {10, 12}, {15, 12}, {16, 16}, {17, 16}, {19, 40}};
    // The table takes the first and last icon of the first five groups, so a strip cut into the
    // wrong number of cells shows as a wrong width.
    for (const auto& icon : icons) EXPECT_EQ(res.m_listIcons[icon.index]->m_nWidth, icon.width) << skin << " " << icon.index;
    // The tab highlight takes the accent colour and keeps its own alpha.
    const CPixel8 accent = g_App.m_Skin.m_Palette[CTarnholtSkin::kAccent];
    // Selected rows and cells put the text on the accent.
    EXPECT_GE(ContrastRatio(g_App.m_Skin.m_Palette[0], accent), 4.5) << skin;
    for (uint32_t i = 0; i < res.m_imgTabTitle.m_nTotalPixel; ++i) {
      const CPixel8 p = res.m_imgTabTitle.m_pBuffer[i];
      // The alpha is set to 255 before comparing, so just the colour is tested.
      ASSERT_EQ(CPixel8(p.r, p.g, p.b, 255), accent) << skin;
    }
    EXPECT_EQ(res.m_rectDesktop, wnd.m_rectDesktop);
    EXPECT_TRUE(g_App.m_Cursors.m_curHandMove.IsOk());
    // The nine-slice images stretch with automatic corners.
    for (CTarnholtImage8* image : {&res.m_imgFrame, &res.m_imgButton, &res.m_imgRoundFrame, &res.m_imgTabTitle}) {
      CTarnholtImage8 big;
      ASSERT_TRUE(big.Create(300, 200));
      EXPECT_TRUE(res.ExpandImage(&big, image, 0, 0)) << skin;
    }
  }
  // The bright skin ran last, so its folder is the one still set.
  EXPECT_EQ(std::wstring(g_App.m_Skin.m_szBasicPath), Utf8ToWide(ProgramDir()) + L"/basic.bright/");
  g_App.m_Cursors.Free();
}

TEST(ShippedSkinTest, ImagesHaveTheSizesTheirUsersCutThemBy) {
  // The strip widths are whole multiples of the cell widths checked in the test above: 220 = 11 x
  // 20, 55 = 11 x 5, 80 = 4 x 20, 72 = 6 x 12.
  const struct {
    const char* file;
    int width, height;  // 0: any
  } files[] = {
      {"basic/digi.png", 220, 0},     {"basic/smalldigi.png", 55, 0}, {"basic/checkbox.png", 80, 0},
      {"basic/expand.png", 32, 0},    {"basic/ratio.png", 80, 0},     {"basic/indicator.png", 72, 0},
      {"basic/scrollbar.png", 17, 0}, {"skin/messagebox.png", 256, 64}, {"skin/folderthumb.png", 200, 200},
      {"skin/unknownthumb.png", 200, 200},
  };
  for (const char* skin : {"", ".bright"}) {
    for (const auto& f : files) {
      std::string path = f.file;
      // Inserted before the first slash: basic/digi.png becomes basic.bright/digi.png.
      path.insert(path.find('/'), skin);
      CTarnholtImage8 image;
      ASSERT_TRUE(image.LoadFile(Utf8ToWide(ProgramDir() + "/" + path).c_str())) << path;
      if (f.width) {
        EXPECT_EQ(int(image.m_nWidth), f.width) << path;
      }
      if (f.height) {
        EXPECT_EQ(int(image.m_nHeight), f.height) << path;
      }
    }
    // Small enough to sit inside the focus frame it marks.
    CTarnholtImage8 kbd;
    ASSERT_TRUE(kbd.LoadFile(Utf8ToWide(ProgramDir() + "/basic" + skin + "/kbd.png").c_str()));
    EXPECT_LT(kbd.m_nWidth, 40u);
    EXPECT_LT(kbd.m_nHeight, 40u);
  }
}

TEST_F(ProgramFolderTest, AMissingImageStopsTheStart) {
  CFakeRenderWindow wnd;
  const fs::path shipped = fs::path(ProgramDir()) / "basic";
  fs::copy(shipped, m_Root / "basic", fs::copy_options::recursive);
  // The complete copy starts, so the failure after the removal comes from mpanel.png alone.
  ASSERT_TRUE(g_App.Init(L"", Root().c_str()));
  fs::remove(m_Root / "basic/mpanel.png");
  EXPECT_FALSE(g_App.Init(L"", Root().c_str()));
  g_App.m_Cursors.Free();
}
}  // namespace

namespace {
TEST(ApplicationHooksTest, TheWindowReachesTheServices) {
  // The hooks are global; this copy restores them at the end for later tests.
  const CRenderWindowHooks saved = RenderWindowHooks();
  CFakeRenderWindow wnd;
  InstallApplicationHooks();
  // Beside the test program there is no string table: the window would not be made.
  EXPECT_FALSE(HookInitApp(L""));
  // Even after a failed start the start-up texts must be found.
  EXPECT_EQ(HookGetString(L"errinit"), L"Can not init application.");
  ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
  EXPECT_EQ(HookGetString(L"btnOK"), L"OK");
  EXPECT_EQ(HookGetString(L"no such key"), L"");
  g_App.m_Cursors.Free();
  RenderWindowHooks() = saved;
}
}  // namespace
