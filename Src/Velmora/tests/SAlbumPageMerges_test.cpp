// The album's multi-photo merges on a fake main window, with photos written as PNG files and
// the alignment run by a stand-in that hands out given maps: the series button and its menu,
// gathering with the same-scene questions, the references, the size rule, the average itself
// (noise, borders, many shots), the result's name and the messages, the exposure merge's
// tripod rule and the stereo pair's order.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../../Algorithm/tests/support/TestScene.h"
#include "3DMergeDlg.h"
#include "ColorSpace.h"
#include "HDRDialog.h"
#include "ShakeMap.h"
#include "support/AlbumTestSupport.h"
#include "support/MenuTestSupport.h"

namespace {
class AlbumMergeTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    CreatePage();
    page->MoveSprite(0, 0, kFrameRect.width, kFrameRect.height);
    m_folder = Folder("series");
    m_Services.m_pTabFrame = &frame;  // the exposure merge's dialog fills it
    m_SavedRunner = CSAlbumPage::AlignmentRunner();
    CSAlbumPage::AlignmentRunner() = [this](CAlgorithm* algorithm, void* param, const wchar_t* title) {
      auto* aligner = dynamic_cast<CShakeMap*>(algorithm);
      const auto* p = static_cast<CShakeMap::SHAKE_MAP_PARAM*>(param);
      m_rgAligned.push_back(title);
      m_rgTripod.push_back(p->m_bKeepOnFailure);
      m_rgExposures.push_back(p->m_bExposureDiffers);
      const std::wstring name = std::wstring(title).substr(std::wstring(title).rfind(L' ') + 1);
      const auto map = m_Maps.find(name);
      if (map == m_Maps.end()) return true;  // as found: the map held before
      if (!map->second.m_bValid) return p->m_bKeepOnFailure;
      aligner->m_MapData.m_Map = map->second;
      return true;
    };
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgEvents.push_back(text);
      if (m_Answers.empty()) return CDialogSprite::kIdOK;
      const int answer = m_Answers.front();
      m_Answers.pop_front();
      return answer;
    };
  }
  void TearDown() override {
    CSAlbumPage::AlignmentRunner() = m_SavedRunner;
    wnd.m_fnModalPass = nullptr;
    AlbumTest::TearDown();
  }
  CSAlbumPhotoList& list() { return page->m_PhotoList; }

  // A photo file of the series folder, shade(x, y) its grey; listed and selected.
  CPhotoItem* Shot(const std::string& name, int w, int h, const std::function<int(int, int)>& shade) {
    CTarnholtImage8 image;
    EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto v = uint8_t(std::clamp(shade(x, y), 0, 255));
        image.PutPixel(uint32_t(x), uint32_t(y), CPixel8(v, v, v, 255));
      }
    }
    const std::string path = m_folder + name + ".png";
    EXPECT_TRUE(image.SaveToFile(Utf8ToWide(path).c_str(), false));
    return Listed(path);
  }
  // A photo of one grey. The exposure merges need photos large enough to align to and list the
  // same few greys case after case, so each grey and size is written once, outside the series
  // folder, and copied.
  CPhotoItem* Flat(const std::string& name, int grey, int w = 1024, int h = 1024) {
    std::string& written = m_Flats[{grey, w, h}];
    if (written.empty()) {
      CTarnholtImage8 image;
      EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
      const auto v = uint8_t(grey);
      std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel8(v, v, v, 255));
      written = Folder("flats") + std::to_string(grey) + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
      EXPECT_TRUE(image.SaveToFile(Utf8ToWide(written).c_str(), false));
    }
    const std::string path = m_folder + name + ".png";
    std::filesystem::copy_file(written, path, std::filesystem::copy_options::overwrite_existing);
    return Listed(path);
  }
  CPhotoItem* Listed(const std::string& path) {
    CPhotoItem* item = list().AddPhotoItem(4, Utf8ToWide(path).c_str());
    item->Select(true);
    return item;
  }
  CPhotoItem* Folder_() { return list().AddPhotoItem(CPhotoItem::kFolder, Utf8ToWide(m_folder + "sub/").c_str()); }
  // The names the alignment was asked for, in order.
  std::vector<std::wstring> AlignedNames() {
    std::vector<std::wstring> names;
    for (const std::wstring& title : m_rgAligned) names.push_back(title.substr(title.rfind(L' ') + 1));
    return names;
  }
  std::wstring Text(const wchar_t* key, const wchar_t* name) {
    return wxString::Format(Str(key), name).ToStdWstring();
  }
  void Reset() {
    list().ResetList();
    m_rgAligned.clear();
    m_rgTripod.clear();
    m_rgExposures.clear();
    m_rgEvents.clear();
    m_Answers.clear();
    m_Maps.clear();
    wnd.m_rgOpened.clear();
  }

  std::string m_folder;
  std::vector<std::wstring> m_rgAligned;
  std::vector<bool> m_rgTripod, m_rgExposures;
  std::vector<std::wstring> m_rgEvents;
  std::deque<int> m_Answers;
  std::map<std::wstring, SHAKE_MAP> m_Maps;  // by photo name; an invalid map fails
  std::map<std::tuple<int, int, int>, std::string> m_Flats;  // by grey, width and height: the file
  std::function<bool(CAlgorithm*, void*, const wchar_t*)> m_SavedRunner;
};

SHAKE_MAP Shift(double dx, double dy) {
  SHAKE_MAP map;
  map.m_dX0 = dx;
  map.m_dY0 = dy;
  return map;
}
SHAKE_MAP Failing() {
  SHAKE_MAP map;
  map.m_bValid = false;
  return map;
}

TEST_F(AlbumMergeTest, TheSeriesButtonOpensTheMenuOfTheThreeMergesAtItsPoint) {
  page->MoveSprite(0, 0, 1200, 700);
  EXPECT_EQ(page->m_ToolBar.GetItem(CSAlbumPage::kMultiItem)->rect, Rect(280, 0, 70, 70));
  EXPECT_TRUE(page->m_ToolBar.GetItem(CSAlbumPage::kMultiItem)->bEnabled);
  page->SendMessage(SPM_PANEL_ITEM_CLICKED, CSAlbumPage::kMultiItem, 0, &page->m_ToolBar);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &page->m_MultiMenu);
  EXPECT_EQ(page->m_MultiMenu.m_pOwner, page.get());
  EXPECT_EQ(page->m_MultiMenu.m_nAnchorY, page->m_ToolBar.ClientToTop(Point(280, 35)).y);
  EXPECT_EQ(page->m_MultiMenu.m_rectInParent.x, page->m_ToolBar.ClientToTop(Point(280, 35)).x);
  EXPECT_EQ(Rows(page->m_MultiMenu), (std::vector<MENU_ROW>{Row(2001, nullptr, L"menuMultiNr"),
                                                            Row(2002, nullptr, L"menuMultiHDR"),
                                                            Row(2003, nullptr, L"menuMulti3D")}));
  wnd.RemovePopup(&page->m_MultiMenu);
  // Each choice reaches its merge: with one photo selected, each one's count message.
  Flat("a", 100, 20, 20);
  const struct {
    unsigned int id;
    const wchar_t* message;
  } kChoices[] = {{2001, L"2photoatleast"}, {2002, L"2or3photo"}, {2003, L"leftright"}};
  for (const auto& c : kChoices) {
    m_rgEvents.clear();
    page->SendMessage(SPM_MENU_COMMAND, c.id, 0, nullptr);
    EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(c.message)}) << c.id;
  }
}

TEST_F(AlbumMergeTest, GatheringSkipsFoldersAsksForAnOtherSceneAndStopsOnAnUnreadablePhoto) {
  // The stereo command shows what was gathered: "leftright" unless exactly two.
  struct Case {
    const char* what;
    std::function<void()> select;
    std::deque<int> answers;
    std::vector<std::wstring> events;
    bool dialog;  // the pair reached the stereo dialog
  };
  std::wstring b = L"b";
  const Case cases[] = {
      {"nothing", [] {}, {}, {}, false},
      {"folders only", [&] { Folder_()->Select(true); }, {}, {}, false},
      {"a folder before and between two photos",
       [&] {
         Folder_()->Select(true);
         Flat("a", 100, 64, 48);
         Flat("b", 110, 64, 48);
       },
       {}, {}, true},
      {"an unreadable photo", [&] {
         Flat("a", 100, 64, 48);
         list().AddPhotoItem(1, Utf8ToWide(m_folder + "gone.jpg").c_str())->Select(true);
       },
       {}, {Str(L"unexpect")}, false},
      {"another scene, No", [&] {
         Flat("a", 100, 64, 48);
         Shot("b", 64, 48, [](int x, int) { return x < 32 ? 200 : 20; });
       },
       {CDialogSprite::kIdNo}, {Text(L"photonotsame", b.c_str())}, false},
      {"another scene, Yes", [&] {
         Flat("a", 100, 64, 48);
         Shot("b", 64, 48, [](int x, int) { return x < 32 ? 200 : 20; });
       },
       {CDialogSprite::kIdYes}, {Text(L"photonotsame", b.c_str())}, true},
      {"three photos", [&] {
         Flat("a", 100, 64, 48);
         Flat("b", 100, 64, 48);
         Flat("c", 100, 64, 48);
       },
       {}, {Str(L"leftright")}, false},
  };
  for (const Case& c : cases) {
    Reset();
    c.select();
    list().Sort();
    m_Answers = c.answers;
    bool dialog = false;
    wnd.m_fnModalPass = [&] {
      auto* stereo = wnd.GetPopups().empty() ? nullptr : dynamic_cast<C3DMergeDlg*>(wnd.GetPopups().back());
      if (!stereo) return;
      dialog = true;
      stereo->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
    };
    page->OnMulti3D();
    EXPECT_EQ(m_rgEvents, c.events) << c.what;
    EXPECT_EQ(dialog, c.dialog) << c.what;
    EXPECT_EQ(wnd.IsToolkitBusy(), false) << c.what;
  }
}

TEST_F(AlbumMergeTest, TheStereoPairIsInListOrderAndMustMatchInSize) {
  // B comes first in the list, whatever was clicked first; it is the left view.
  CPhotoItem* a = Flat("b_second", 90, 64, 48);
  CPhotoItem* b = Flat("a_first", 120, 64, 48);
  list().Sort();
  ASSERT_EQ(list().GetPhotoItem(0), b);
  ASSERT_EQ(list().GetPhotoItem(1), a);
  int left = -1, right = -1;
  wnd.m_fnModalPass = [&] {
    auto* stereo = wnd.GetPopups().empty() ? nullptr : dynamic_cast<C3DMergeDlg*>(wnd.GetPopups().back());
    if (!stereo) return;
    left = stereo->m_pLeft->GetPixel(0, 0).r;
    right = stereo->m_pRight->GetPixel(0, 0).r;
    stereo->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
  };
  page->OnMulti3D();
  EXPECT_EQ(left, 120);
  EXPECT_EQ(right, 90);

  // Other proportions: the question, then the dialog refuses the pair.
  Reset();
  Flat("a", 100, 64, 48);
  Flat("b", 100, 48, 64);
  list().Sort();
  m_Answers = {CDialogSprite::kIdYes};
  page->OnMulti3D();
  EXPECT_EQ(m_rgEvents, (std::vector<std::wstring>{Text(L"photonotsame", L"b"), Str(L"unexpect")}));
  EXPECT_TRUE(wnd.m_rgOpened.empty());
}

TEST_F(AlbumMergeTest, NoiseReductionAlignsToTheMiddleShotAndNeedsBigPreviews) {
  struct Case {
    int count;
    std::vector<std::wstring> aligned;  // every shot but the reference
  };
  const Case cases[] = {{2, {L"a"}}, {3, {L"a", L"c"}}, {4, {L"a", L"b", L"d"}}};
  for (const Case& c : cases) {
    Reset();
    for (int i = 0; i < c.count; ++i) Flat(std::string(1, char('a' + i)), 100);
    list().Sort();
    page->OnMultiNR();
    EXPECT_EQ(AlignedNames(), c.aligned) << c.count;
    EXPECT_EQ(m_rgTripod, std::vector<bool>(c.aligned.size(), false));
    EXPECT_EQ(m_rgExposures, std::vector<bool>(c.aligned.size(), false));
    ASSERT_EQ(wnd.m_rgOpened.size(), 1u) << c.count;
    EXPECT_EQ(m_rgAligned[0], Text(L"BuildMap", L"a"));
  }
  // The reference's shorter side decides.
  for (const auto& [h, opens] : {std::pair{768, false}, std::pair{1024, true}}) {
    Reset();
    Flat("a", 100, 1024, h);
    Flat("b", 100, 1024, h);
    page->OnMultiNR();
    EXPECT_EQ(wnd.m_rgOpened.size(), opens ? 1u : 0u) << h;
    if (!opens) {
      EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"toosmalltoalign")});
    }
  }
  // A failed alignment ends the command.
  Reset();
  Flat("a", 100);
  Flat("b", 100);
  Flat("c", 100);
  m_Maps[L"c"] = Failing();
  page->OnMultiNR();
  EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"Cannotalign")});
  EXPECT_TRUE(wnd.m_rgOpened.empty());
}

TEST_F(AlbumMergeTest, TheAverageOfShiftedNoisyShotsIsQuieterHasNoBorderAndOpensUnderAFreeName) {
  constexpr int N = 5, W = 64, H = 48;
  // The scene: a flat patch; shot i shows it moved by (i, 2 i), with its own noise.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 12);
  std::vector<CPhotoItem*> photos;
  std::vector<SHAKE_MAP> maps;
  for (int i = 0; i < N; ++i) {
    std::vector<int> grain(size_t(W * H));
    for (int& g : grain) g = int(std::lround(noise(random)));
    photos.push_back(Shot("IMG_000" + std::to_string(i), W, H, [&](int x, int y) { return 128 + grain[size_t(y * W + x)]; }));
    maps.push_back(i == 0 ? SHAKE_MAP() : Shift(i, 2 * i));
  }
  // A file of the plain merged name is there already.
  const std::wstring merge = Str(L"merge");
  std::ofstream(m_folder + "IMG_0000(" + WideToUtf8(merge.c_str()) + ").png") << "x";
  page->MergeToNewDoc(photos.data(), maps.data(), N);
  ASSERT_EQ(wnd.m_rgOpened.size(), 1u);
  EXPECT_EQ(wnd.m_rgOpened[0].path, Utf8ToWide(m_folder + "IMG_0000(") + merge + L") 2.png");
  EXPECT_EQ(wnd.m_rgOpened[0].kind, 1);
  EXPECT_EQ(wnd.m_rgOpened[0].layers, 1);
  // The suggestion comes before the page.
  EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"Sharpensuggest")});

  const CTarnholtImage16& result = wnd.m_LastPicture;
  ASSERT_EQ(result.m_nWidth, uint32_t(W));
  const auto spread = [](const std::vector<double>& v) {
    double mean = 0, square = 0;
    for (double x : v) mean += x;
    mean /= double(v.size());
    for (double x : v) square += (x - mean) * (x - mean);
    return std::sqrt(square / double(v.size()));
  };
  // Where every shot reaches, as 8-bit values again; the reference alone reaches every pixel.
  std::vector<double> merged, single;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const CPixel16 p = result.GetPixel(uint32_t(x), uint32_t(y));
      EXPECT_NE(p.r, 0) << x << "," << y;
      EXPECT_EQ(p.a, 65535);
      if (x < W - N && y < H - 2 * N) merged.push_back(g_sRGBTab[p.r]);
    }
  }
  CTarnholtImage8 first;
  ASSERT_TRUE(first.LoadFile(photos[0]->m_szPath));
  for (int y = 0; y < H - 2 * N; ++y) {
    for (int x = 0; x < W - N; ++x) single.push_back(first.GetPixel(uint32_t(x), uint32_t(y)).r);
  }
  const double gain = spread(single) / spread(merged);
  EXPECT_NEAR(gain, std::sqrt(double(N)), 0.1 * std::sqrt(double(N)));
}

TEST_F(AlbumMergeTest, ThreeHundredShotsAverageExactly) {
  constexpr int N = 300;
  std::vector<CPhotoItem*> photos;
  std::vector<SHAKE_MAP> maps(N);
  long sum = 0;
  for (int i = 0; i < N; ++i) {
    const int grey = 200 + i % 50;
    sum += grey;
    photos.push_back(Flat("s" + std::to_string(1000 + i), grey, 4, 3));
  }
  page->MergeToNewDoc(photos.data(), maps.data(), N);
  ASSERT_EQ(wnd.m_rgOpened.size(), 1u);
  const CTarnholtImage16& result = wnd.m_LastPicture;
  for (uint32_t p = 0; p < result.m_nTotalPixel; ++p) EXPECT_EQ(result.m_pBuffer[p].g, g_sRGB[sum / N]);
  // Shots of another size are left out; fewer than two merged cannot be.
  Reset();
  std::vector<CPhotoItem*> two = {Flat("x", 50, 4, 3), Flat("y", 50, 5, 3)};
  page->MergeToNewDoc(two.data(), maps.data(), 2);
  EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"Cannotalign")});
  EXPECT_TRUE(wnd.m_rgOpened.empty());
}

TEST_F(AlbumMergeTest, TheRealAlignmentPutsShiftedShotsBackOntoTheReference) {
  // Three noise-free shots of one scene, moved by whole pixels, aligned by the real aligner run
  // synchronously: their average is the middle shot again. A map turned the wrong way, or one
  // taken from the wrong photo, blurs the detail by several levels.
  CSAlbumPage::AlignmentRunner() = [](CAlgorithm* algorithm, void* param, const wchar_t*) {
    return algorithm->RunSynchronously(nullptr, nullptr, param);
  };
  const int shifts[3][2] = {{6, -4}, {0, 0}, {-3, 5}};
  CTarnholtImage8 reference;
  for (int i = 0; i < 3; ++i) {
    CTarnholtImage8 shot;
    SHAKE_MAP move;
    move.m_dX0 = shifts[i][0];
    move.m_dY0 = shifts[i][1];
    CTestScene().Render(shot, 1024, 1024, move);
    const std::wstring path = Utf8ToWide(m_folder + "shot" + std::to_string(i) + ".png");
    ASSERT_TRUE(shot.SaveToFile(path.c_str(), false));
    list().AddPhotoItem(4, path.c_str())->Select(true);
    if (i == 1) reference.DuplicateFrom(&shot);
  }
  list().Sort();
  page->OnMultiNR();
  ASSERT_EQ(wnd.m_rgOpened.size(), 1u);
  const CTarnholtImage16& result = wnd.m_LastPicture;
  ASSERT_EQ(result.m_nWidth, 1024u);
  int worst = 0;
  for (uint32_t y = 8; y < 1016; ++y) {
    for (uint32_t x = 8; x < 1016; ++x) {
      const int want = reference.GetPixel(x, y).g;
      worst = std::max(worst, std::abs(int(g_sRGBTab[result.GetPixel(x, y).g]) - want));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST_F(AlbumMergeTest, TheExposureMergesReferenceIsTheMiddleMean) {
  struct Case {
    std::vector<int> greys;
    int reference;  // 0-based
  };
  const Case cases[] = {{{80, 150}, 0},       {{150, 80}, 1},       {{100, 100}, 1},     {{50, 120, 200}, 1},
                        {{200, 50, 120}, 2},  {{120, 200, 50}, 0},  {{100, 100, 100}, 0}, {{100, 100, 50}, 0}};
  for (const Case& c : cases) {
    Reset();
    std::vector<std::wstring> names;
    for (size_t i = 0; i < c.greys.size(); ++i) {
      Flat(std::string(1, char('a' + i)), c.greys[i]);
      if (int(i) != c.reference) names.push_back(std::wstring(1, wchar_t(L'a' + i)));
    }
    list().Sort();
    m_Answers = {CDialogSprite::kIdNo};  // no tripod
    int photos = -1;
    wnd.m_fnModalPass = [&] {
      auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<CHDRDialog*>(wnd.GetPopups().back());
      if (!dialog) return;
      photos = int(dialog->m_rgPhotos.size());
      dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
    };
    page->OnMultiHDR();
    EXPECT_EQ(AlignedNames(), names) << c.greys[0] << " " << c.greys[1];
    EXPECT_EQ(m_rgExposures, std::vector<bool>(names.size(), true));
    EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"tripodused")});
    EXPECT_EQ(photos, int(c.greys.size()));
    // Cancel opens nothing.
    EXPECT_TRUE(wnd.m_rgOpened.empty());
  }
}

TEST_F(AlbumMergeTest, TheExposureMergeCountsAndItsTripodRule) {
  // One photo, or four: the count message, after every thumbnail was read.
  for (int count : {1, 4}) {
    Reset();
    for (int i = 0; i < count; ++i) Flat(std::string(1, char('a' + i)), 60 * i + 20, 40, 30);
    page->OnMultiHDR();
    EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Str(L"2or3photo")}) << count;
  }
  // A portrait among landscapes is another size: the question.
  Reset();
  Flat("a", 50, 40, 30);
  Flat("b", 150, 30, 40);
  m_Answers = {CDialogSprite::kIdNo};
  page->OnMultiHDR();
  EXPECT_EQ(m_rgEvents, std::vector<std::wstring>{Text(L"photonotsame", L"b")});

  // Without the tripod a failed alignment ends with "Cannotalign" and no dialog; with it the
  // photo goes in unaligned, even after another photo was aligned with a shift.
  for (bool tripod : {false, true}) {
    Reset();
    Flat("a", 50);
    Flat("b", 120);
    Flat("c", 200);
    list().Sort();
    m_Maps[L"a"] = Shift(3, 4);
    m_Maps[L"c"] = Failing();
    m_Answers = {tripod ? CDialogSprite::kIdYes : CDialogSprite::kIdNo};
    std::vector<SHAKE_MAP> handed;
    wnd.m_fnModalPass = [&] {
      auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<CHDRDialog*>(wnd.GetPopups().back());
      if (!dialog) return;
      for (const auto& photo : dialog->m_rgPhotos) handed.push_back(photo.m_Map);
      dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
    };
    page->OnMultiHDR();
    EXPECT_EQ(m_rgTripod, std::vector<bool>(2, tripod));
    if (!tripod) {
      EXPECT_EQ(m_rgEvents, (std::vector<std::wstring>{Str(L"tripodused"), Str(L"Cannotalign")}));
      EXPECT_TRUE(handed.empty());
      continue;
    }
    ASSERT_EQ(handed.size(), 3u);
    double shifted = 0, identity = 0;
    for (const SHAKE_MAP& m : handed) {
      shifted += m.m_dX0 == 3;
      identity += m.m_dX0 == 0 && m.m_dY0 == 0;
    }
    EXPECT_EQ(shifted, 1);
    EXPECT_EQ(identity, 2);
  }
}
}  // namespace
