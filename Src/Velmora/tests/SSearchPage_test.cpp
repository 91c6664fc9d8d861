// The search page on a fake main window, beside the album's photo list, over a synthetic photo
// database: the record and tag tests, the date, place, tag and type branches, place names and
// their store (damaged stores included), the search into the list (its cap, its reuse, no
// repeated search), the tool items, the busy ring, and keyword drops on the catalogue tree.
#include "SSearchPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Folders.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "support/AlbumTestSupport.h"
#include "support/JpegFixtures.h"
#include "support/PhotoRecords.h"

namespace {
namespace fs = std::filesystem;
using C = SEARCH_CONDITION;


struct PHOTO {
  std::wstring path;
  unsigned year = 0, month = 0, day = 0;
  bool exif = true;
  double latitude = 0, longitude = 0;
  std::wstring tags{};
  int type = IMAGE_TYPE_JPEG;
};

// The fixed size of 640 by 480 makes the photo landscape with a longer side of 640, which the size
// criteria rely on. Camera texts, exposure codes and file length stay zero until a test sets them.
PHOTO_DATA Head(const PHOTO& p) {
  PHOTO_DATA head{};
  head.byImageType = uint8_t(p.type);
  head.wWidth = 640;
  head.wHeight = 480;
  head.SetDate(PackedPhotoDate(p.year, p.month, p.day, p.exif));
  head.dLatitude = p.latitude;
  head.dLongitude = p.longitude;
  return head;
}

// A word criterion needs its szText filled in by the caller afterwards; this sets just the kind
// and the two numbers.
COMP_ITEM CatalogItem(uint32_t kind, int32_t v1 = 0, int32_t v2 = 0) {
  COMP_ITEM item;
  item.nCompare = kind;
  item.nValue1 = v1;
  item.nValue2 = v2;
  return item;
}

// Takes the direct children in tree order, so comparing against a list checks the sorting as well
// as the names.
std::vector<std::wstring> Names(const CTreeNode* node) {
  std::vector<std::wstring> names;
  for (const CTreeNode* child : node->m_rgpChildren) names.emplace_back(child->m_strName.c_str());
  return names;
}

// at() throws when the index is too large, so a node that was not built fails the test instead of
// reading past the vector. The cast relies on the tree holding CSearchNode objects.
CSearchNode* Child(CTreeNode* node, size_t i) { return static_cast<CSearchNode*>(node->m_rgpChildren.at(i)); }

// ---- The tests on one record, without a page

TEST(SearchRecordTest, EveryCriterionTestsItsValue) {
  // One photo meets or misses a single criterion per case. The misses lie just past a bound: the
  // length 123456 equals the range's excluded upper end, and longitude code -85000 is 200 from the
  // centre -85200 with a tolerance of 100. Latitude 47.25 gives 472500, exactly 100 from its
  // centre, and is still met.
  PHOTO_DATA head = Head({L"/p/x.jpg", 2015, 12, 24, true, 47.25, -8.5});
  // The counts include the terminating zero: 7 letters and 1 here, 11 characters and 1 for the
  // model.
  std::memcpy(head.szMake, "Kestrel", 8);
  std::memcpy(head.szModel, "K-5 Mark II", 12);
  // Packs three codes into one byte: colour space 1 in the lowest bits, metering 5 from bit 2 and
  // flash 1 at bit 6. The sum is 1 + 20 + 64 = 85, and the criteria below must get 1, 5 and 1
  // back.
  head.byExposureFlags = uint8_t(1 | 5 << 2 | 1 << 6);
  head.byISO = 4;
  head.byFNumber = 56;
  // An exposure of 1/250 is compared as 40, which is 1 * 10000 / 250.
  head.wExposureNumerator = 1;
  head.wExposureDenominator = 250;
  head.dwFileLength = 123456;
  const struct {
    int index;
    COMP_ITEM item;
    bool met;
  } cases[] = {
      {C::kName, [] { COMP_ITEM i = CatalogItem(COMP_WORDS); std::wcscpy(i.szText, L"day 20"); return i; }(), true},
      {C::kType, CatalogItem(COMP_EQUAL, IMAGE_TYPE_JPEG), true},
      {C::kType, CatalogItem(COMP_EQUAL, IMAGE_TYPE_PNG), false},
      {C::kWidth, CatalogItem(COMP_RANGE, 640, 641), true},
      {C::kHeight, CatalogItem(COMP_EQUAL, 480), true},
      {C::kLongerSide, CatalogItem(COMP_EQUAL, 640), true},
      {C::kLandscape, CatalogItem(COMP_EQUAL, 1), true},
      {C::kFileLength, CatalogItem(COMP_RANGE, 100000, 123456), false},
      {C::kHasExif, CatalogItem(COMP_EQUAL, 1), true},
      {C::kDate, CatalogItem(COMP_DATE_RANGE, 20151224, 20151225), true},
      {C::kMake, [] { COMP_ITEM i = CatalogItem(COMP_WORDS); std::wcscpy(i.szText, L"kestrel"); return i; }(), true},
      {C::kModel, [] { COMP_ITEM i = CatalogItem(COMP_WORDS); std::wcscpy(i.szText, L"Mark K-5"); return i; }(), true},
      {C::kColorSpace, CatalogItem(COMP_EQUAL, 1), true},
      {C::kMetering, CatalogItem(COMP_EQUAL, 5), true},
      {C::kFlash, CatalogItem(COMP_EQUAL, 1), true},
      {C::kISO, CatalogItem(COMP_EQUAL, 4), true},
      {C::kFNumber, CatalogItem(COMP_RANGE, 50, 60), true},
      {C::kExposure, CatalogItem(COMP_EQUAL, 40), true},
      {C::kFirstClass, CatalogItem(COMP_EQUAL, 0), true},
      {C::kReserved, CatalogItem(COMP_EQUAL, 99), true},
      {C::kLatitude, CatalogItem(COMP_NEAR, 472400, 100), true},
      {C::kLongitude, CatalogItem(COMP_NEAR, -85200, 100), false},
  };
  // A condition without criteria is met by the photo, which the loop needs: an unmet case can then
  // be put down to the one criterion it sets.
  EXPECT_TRUE(CSSearchPage::MeetCondition(head, L"Holiday2015", IMAGE_TYPE_JPEG, C()));
  for (const auto& c : cases) {
    // A fresh condition per case leaves the other criteria at their default, so results do not
    // carry over from case to case.
    C cond;
    cond.rgItem[c.index] = c.item;
    EXPECT_EQ(CSSearchPage::MeetCondition(head, L"Holiday2015", IMAGE_TYPE_JPEG, cond), c.met) << c.index;
  }
}

TEST(SearchRecordTest, DatesAndCameraCodesWithoutExif) {
  C year;
  // Dates compare as year * 10000 + month * 100 + day, so this range takes in the whole of 2015: 1
  // March is 20150301.
  year.rgItem[C::kDate] = CatalogItem(COMP_DATE_RANGE, 20150000, 20159999);
  EXPECT_FALSE(CSSearchPage::MeetCondition(Head({L"/a.jpg", 0, 0, 0, false}), L"a", 1, year));
  // Dated, though the camera bit is clear: its year finds it.
  EXPECT_TRUE(CSSearchPage::MeetCondition(Head({L"/b.jpg", 2015, 3, 1, false}), L"b", 1, year));
  // The exposure byte is zero here, so a plain comparison would meet the value 0. Without camera
  // data the photo must miss these criteria whatever value is asked for, 0 included.
  for (const int code : {C::kColorSpace, C::kMetering, C::kFlash}) {
    for (const int value : {0, 1, 3}) {
      C cond;
      cond.rgItem[code] = CatalogItem(COMP_EQUAL, value);
      EXPECT_FALSE(CSSearchPage::MeetCondition(Head({L"/a.jpg", 0, 0, 0, false}), L"a", 1, cond)) << code;
    }
  }
}

// A node chain: a catalogue inside a catalogue under the catalogue root.
TEST(SearchRecordTest, TagsOfANodeAndOfTheCataloguesAroundIt) {
  // The tags of a node and those of the catalogues around it must both be met, each set with its
  // own AND or OR. A photo passes the inner catalogue with both dog and cat, and on top of that
  // sea or sun for the outer one.
  CSearchNode root;
  const auto add = [](CSearchNode* parent, const wchar_t* tags, bool andTags, bool user) {
    auto* node = new CSearchNode;
    node->m_pParent = parent;
    node->m_bUserNode = user;
    // A node searches when it lies inside a user node, so the catalogue root itself gets no
    // condition. The plain tag node gets none either, yet MeetTag still has to test its tag.
    node->m_bHasCondition = parent->m_bUserNode;
    std::wcscpy(node->m_Condition.szTag, tags);
    node->m_Condition.bTagAnd = andTags;
    parent->m_rgpChildren.push_back(node);
    return node;
  };
  CSearchNode* const catalogues = add(&root, L"", false, true);
  CSearchNode* const outer = add(catalogues, L"sea sun", false, true);
  CSearchNode* const inner = add(outer, L"Dog cat", true, true);
  // AND over no tags must not decide anything by itself; the result comes from the outer
  // catalogue's sea or sun.
  CSearchNode* const empty = add(outer, L"", true, true);
  CSearchNode* const tags = add(&root, L"", false, false);
  CSearchNode* const tag = add(tags, L"sea", true, false);
  const struct {
    const CSearchNode* node;
    const wchar_t* photo;
    bool met;
  } cases[] = {
      {catalogues, L"", true},
      {empty, L"sun", true},     // no tags: the enclosing catalogue decides
      {empty, L"rain", false},
      {outer, L"", false},       // a photo without tags
      {outer, L"SUN", true},     // OR, ignoring case
      {outer, L"moon", false},
      {inner, L"cat dog sea", true},
      {inner, L"cat dog", false},  // AND met, but not the outer catalogue's OR
      {inner, L"cat sun", false},  // AND not met
      {inner, L"sunny cats dogs", false},  // whole tags only
      {tag, L"beach sea", true},
      {tag, L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CSSearchPage::MeetTag(c.photo, c.node), c.met) << c.photo;
}

// ---- The page

class SearchPageTest : public AlbumTest {
 protected:
  // The photo database is global, so it is emptied before the page exists. The name prompt is
  // replaced by a hook that answers from m_strAnswer, which lets the naming command run without a
  // dialog.
  void SetUp() override {
    AlbumTest::SetUp();
    EmptyPhotoDatabase(g_PhotoDB);
    CreatePage();
    page->MoveSprite(0, 0, kFrameRect.width, kFrameRect.height);
    list().DisablePosAnimation();
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*,
                                                   Point, bool) {
      // The buffer arrives holding the suggested name, which must be copied before the answer
      // overwrites it.
      m_rgAskedFor.emplace_back(buffer);
      if (m_strAnswer.empty()) return false;
      // wcsncpy adds no terminator when the answer has maxLen characters or more, hence the
      // explicit zero. The caller's buffer must therefore have room for maxLen + 1 characters.
      std::wcsncpy(buffer, m_strAnswer.c_str(), size_t(maxLen));
      buffer[maxLen] = L'\0';
      return true;
    };
  }
  // The order matters: the list lets go of the search page first, and the page object outlives the
  // base teardown because the folder frame was given its raw pointer. The global database is
  // emptied last for the next test.
  void TearDown() override {
    list().SetSearchPage(nullptr);
    AlbumTest::TearDown();
    search.reset();
    EmptyPhotoDatabase(g_PhotoDB);
  }
  CSAlbumPhotoList& list() { return page->m_PhotoList; }

  // Photos must be added before the first call of Search(), which builds the tree from the
  // database; later ones show up after a rebuild. A failed ASSERT leaves this helper but not the
  // calling test.
  void Add(const PHOTO& p) { ASSERT_TRUE(g_PhotoDB.PushBack(PhotoRecord(Head(p), p.path, p.tags).data())); }
  // The page as the album would hold it, showing beside the list, built from the database now.
  CSSearchPage& Search() {
    // Creates the page on the first call and returns the same one afterwards. The list and the
    // page are tied together before the page joins the frame, and the pending messages are
    // delivered so that the tree is ready on return.
    if (!search) {
      search = std::make_unique<CSSearchPage>();
      search->SetName(L"Search");
      search->SetPhotoList(&list());
      list().SetSearchPage(search.get());
      EXPECT_GE(page->m_FolderFrame.AddPage(search.get()), 0);
      page->m_FolderFrame.SetCurPage(search.get(), true);
      wnd.DeliverAll();
    }
    return *search;
  }
  // Another page of the same database, on its own.
  bool MakePage(CSSearchPage& other) {
    // This page gets no photo list, so it serves for looking at the tree it builds and the names
    // it loads. Callers end with Free(true) before the page goes out of scope.
    other.SetName(L"Other");
    return other.Create(nullptr, &wnd, 900, Rect(0, 0, 300, 600), 2);
  }
  // Selects the node's row, opening its ancestors, as a click does.
  void Select(CSearchNode* node) {
    // A node has a row only while its ancestors are open, and the row table must be rebuilt after
    // opening them, before the selection. Delivering the messages finishes the search, so the list
    // can be read on return.
    for (CTreeNode* up = node->m_pParent; up; up = up->m_pParent) up->m_bExpanded = true;
    Search().m_Tree.UpdateTable();
    Search().m_Tree.SelectItem(node, true);
    wnd.DeliverAll();
  }
  // Keeps the list's own order, which the tests with few photos compare directly.
  std::vector<std::wstring> Listed() {
    std::vector<std::wstring> paths;
    for (int i = 0; i < list().GetItemCount(); ++i) paths.emplace_back(list().GetPhotoItem(i)->m_szPath);
    return paths;
  }
  std::string PlaceFile() const { return PresetFolder() + "/gpsname_mac.set"; }

  // Owns the page; the list and the folder frame hold plain pointers to it, which is why TearDown
  // orders its steps.
  std::unique_ptr<CSSearchPage> search;
  // The names suggested by the prompts, in the order they were asked.
  std::vector<std::wstring> m_rgAskedFor;
  // The reply to the next prompts; an empty one stands for Cancel.
  std::wstring m_strAnswer;
};

// The photos are added out of order, so the expected names show that years sort upwards and months
// go by number: by name, Dec would come before Feb. The undated photo makes no year node.
TEST_F(SearchPageTest, DatesGiveYearsByNameAndMonthsByNumber) {
  Add({L"/p/dec.jpg", 2015, 12, 24});
  Add({L"/p/old.jpg", 2009, 6, 1});
  Add({L"/p/feb.jpg", 2015, 2, 10});
  Add({L"/p/plain.jpg", 2015, 12, 2, false});
  Add({L"/p/undated.jpg"});
  Add({L"/p/mar.jpg", 2015, 3, 3});
  CSSearchPage& s = Search();
  EXPECT_EQ(Names(&s.m_Root), (std::vector<std::wstring>{Str(L"timenode"), Str(L"gpsnode"), Str(L"tagnode"),
                                                          Str(L"searchnode"), Str(L"noexif")}));
  ASSERT_EQ(Names(s.m_pTimeRoot), (std::vector<std::wstring>{L"2009", L"2015"}));
  CSearchNode* const year = Child(s.m_pTimeRoot, 1);
  EXPECT_EQ(Names(year), (std::vector<std::wstring>{Str(L"Feb"), Str(L"Mar"), Str(L"Dec")}));
  // The node keeps the month number, so the search does not depend on the translated month name.
  EXPECT_EQ(Child(year, 2)->m_nData, 12u);

  Select(year);
  // December has two photos, February and March one apiece, which makes 4. The one without camera
  // data counts, since it has a date.
  EXPECT_EQ(Listed().size(), 4u);
  EXPECT_EQ(year->m_nFound, 4u);
  Select(Child(year, 2));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/dec.jpg", L"/p/plain.jpg"}));
  // Closing the year over its selected month selects the year, which searches.
  int yearRow = -1;
  // Looks up the year's current row, because row numbers shift as branches open and close.
  for (int i = 0; i < s.m_Tree.GetRowCount(); ++i) yearRow = s.m_Tree.m_rgItems[size_t(i)].pNode == year ? i : yearRow;
  ASSERT_GE(yearRow, 0);
  // The year is open from selecting its month, so this call closes it. The selected month loses
  // its row and the selection moves up to the year.
  s.m_Tree.ExpandItem(yearRow);
  wnd.DeliverAll();
  EXPECT_FALSE(year->m_bExpanded);
  EXPECT_EQ(s.GetSelectedNode(), year);
  EXPECT_EQ(Listed().size(), 4u);
  // A branch root stands for no search: the list stays as it was.
  Select(s.m_pTimeRoot);
  EXPECT_EQ(Listed().size(), 4u);
  // The current node follows the selection even though nothing was searched.
  EXPECT_EQ(s.m_pCurNode, s.m_pTimeRoot);
}

// Positions are grouped twice: coarse nodes with a tolerance of 1000, a tenth of a degree, and
// fine nodes inside them with 200, a fiftieth. Photos a and b are 0.05 degrees apart, so they
// share a coarse node but get two fine ones; c and d are 0.15 apart and get two coarse ones.
TEST_F(SearchPageTest, PlacesClusterCoarselyAndFinelyInBothHemispheres) {
  Add({L"/p/a.jpg", 0, 0, 0, true, 47.0, -8.0});
  Add({L"/p/b.jpg", 0, 0, 0, true, 47.05, -8.0});
  Add({L"/p/c.jpg", 0, 0, 0, true, 10.0, 20.0});
  Add({L"/p/d.jpg", 0, 0, 0, true, 10.15, 20.0});
  Add({L"/p/sydney.jpg", 0, 0, 0, true, -33.87, -151.21});
  // Latitude -0.04 is shown as 0.0 but must keep its S: the letter comes from the stored sign, not
  // from the rounded number.
  Add({L"/p/quito.jpg", 0, 0, 0, true, -0.04, 78.46});
  Add({L"/p/gabon.jpg", 0, 0, 0, true, 0.06, -9.46});
  // Position 0/0 counts as none, so this photo adds no place node.
  Add({L"/p/nowhere.jpg"});
  CSSearchPage& s = Search();
  EXPECT_EQ(Names(s.m_pGPSRoot), (std::vector<std::wstring>{L"47.0N,8.0E", L"10.0N,20.0W", L"10.2N,20.0W",
                                                         L"33.9S,151.2E", L"0.0S,78.5W", L"0.1N,9.5E"}));
  EXPECT_EQ(Names(Child(s.m_pGPSRoot, 0)), (std::vector<std::wstring>{L"47.00N,8.00E", L"47.05N,8.00E"}));
  EXPECT_EQ(Names(Child(s.m_pGPSRoot, 1)), (std::vector<std::wstring>{L"10.00N,20.00W"}));
  EXPECT_EQ(Names(Child(s.m_pGPSRoot, 3)), (std::vector<std::wstring>{L"33.87S,151.21E"}));
  const COMP_ITEM& latitude = Child(s.m_pGPSRoot, 3)->m_Condition.rgItem[C::kLatitude];
  EXPECT_EQ(latitude.nCompare, COMP_NEAR);
  // The criterion holds the photo's own position code and not the rounded 33.9 of the node's name.
  EXPECT_EQ(latitude.nValue1, PositionCode(-33.87));
  EXPECT_EQ(latitude.nValue2, 1000);
  EXPECT_EQ(Child(Child(s.m_pGPSRoot, 0), 1)->m_Condition.rgItem[C::kLongitude].nValue2, 200);

  Select(Child(s.m_pGPSRoot, 0));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/a.jpg", L"/p/b.jpg"}));
  // Quito and Gabon are only 0.1 degrees apart in latitude, but their longitudes differ widely, so
  // the search must test both.
  Select(Child(s.m_pGPSRoot, 4));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/quito.jpg"}));
}

// Tags that differ only in case share one node, named by the first spelling met, and nodes stand
// in order of first appearance. The file type nodes cover photos without camera data: d.jpg has
// some, so the JPEG node lists a.jpg alone.
TEST_F(SearchPageTest, TagsAndFileTypesEachGiveOneNode) {
  Add({L"/p/a.jpg", 0, 0, 0, false, 0, 0, L"sea Sun"});
  Add({L"/p/b.png", 0, 0, 0, false, 0, 0, L"SEA dog", IMAGE_TYPE_PNG});
  Add({L"/p/c.gif", 0, 0, 0, false, 0, 0, L"", IMAGE_TYPE_GIF});
  Add({L"/p/d.jpg", 2015, 1, 1, true, 0, 0, L"dog"});
  Add({L"/p/e.nef", 0, 0, 0, false, 0, 0, L"", IMAGE_TYPE_RAW});
  CSSearchPage& s = Search();
  EXPECT_EQ(Names(s.m_pTagRoot), (std::vector<std::wstring>{L"sea", L"Sun", L"dog"}));
  EXPECT_TRUE(Child(s.m_pTagRoot, 0)->m_bTagNode);
  EXPECT_EQ(Names(s.m_pNoExifNode), (std::vector<std::wstring>{Str(L"JPGFile"), Str(L"OtherType"), Str(L"RAWFile")}));

  Select(Child(s.m_pTagRoot, 2));
  // The search runs over the tag and not the type, so a PNG and a JPEG come up together.
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/b.png", L"/p/d.jpg"}));
  Select(Child(s.m_pNoExifNode, 0));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/a.jpg"}));
  Select(Child(s.m_pNoExifNode, 1));
  // PNG and GIF have no nodes of their own and share the one for other types.
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"/p/b.png", L"/p/c.gif"}));
}

// Follows a name from the prompt to the node, into the file, and back through a rebuild and a
// second page. The record is tied to the place by centre and tolerance, so the fine node's name
// does not spread to the coarse node around it.
TEST_F(SearchPageTest, APlaceNameIsStoredInItsRecordAndComesBackAfterARebuild) {
  Add({L"/p/a.jpg", 0, 0, 0, true, 47.0, -8.0});
  Add({L"/p/b.jpg", 0, 0, 0, true, 47.05, -8.0});
  CSSearchPage& s = Search();
  CSearchNode* const fine = Child(Child(s.m_pGPSRoot, 0), 1);
  Select(fine);
  m_strAnswer = L"Lake shore";
  s.SendMessage(SPM_PANEL_ITEM_CLICKED, CSSearchPage::kNamePlace, 0, nullptr);
  // The prompt suggests the name the node shows so far, here its coordinates.
  ASSERT_EQ(m_rgAskedFor, (std::vector<std::wstring>{L"47.05N,8.00E"}));
  EXPECT_STREQ(fine->m_strName.c_str(), L"Lake shore");
  const testfiles::Bytes stored = testfiles::ReadBytes(PlaceFile());
  // The file is a two-byte record size, low byte first, followed by the records without a count;
  // the number of records follows from the file's length.
  ASSERT_EQ(stored.size(), 2u + GPS_NAME::kStoredSize);
  EXPECT_EQ(stored[0] | stored[1] << 8, int(GPS_NAME::kStoredSize));
  const GPS_NAME record = GPS_NAME::Load(stored.data() + 2);
  EXPECT_EQ(record.itemLatitude.nValue1, PositionCode(47.05));
  EXPECT_EQ(record.itemLongitude.nValue1, -80000);
  // The tolerance 200 marks the record as a fine place; the coarse node at nearly the same spot
  // has 1000.
  EXPECT_EQ(record.itemLongitude.nValue2, 200);
  EXPECT_STREQ(record.szName, L"Lake shore");

  // Renaming keeps the one record; a rebuild, in this page and the next one, names the node.
  m_strAnswer = L"Lake";
  s.OnGiveGPSName(fine);
  EXPECT_EQ(testfiles::ReadBytes(PlaceFile()).size(), 2u + GPS_NAME::kStoredSize);
  // The rebuild makes the tree anew, so from here on nodes are fetched through Child again and the
  // pointer in fine is left alone.
  s.UpdateSearchTree();
  EXPECT_EQ(Names(Child(s.m_pGPSRoot, 0)), (std::vector<std::wstring>{L"47.00N,8.00E", L"Lake"}));
  // A second page has nothing from the first in memory that names the place; it takes the name
  // from the file.
  CSSearchPage next;
  ASSERT_TRUE(MakePage(next));
  EXPECT_EQ(Names(Child(next.m_pGPSRoot, 0)), (std::vector<std::wstring>{L"47.00N,8.00E", L"Lake"}));
  next.Free(true);

  // Cancel changes nothing; a failed save keeps the old file and says so.
  m_strAnswer.clear();
  s.OnGiveGPSName(Child(s.m_pGPSRoot, 0));
  EXPECT_STREQ(Child(s.m_pGPSRoot, 0)->m_strName.c_str(), L"47.0N,8.0E");
  m_strAnswer = L"Alps";
  // Ten bytes are fewer than the header and one record, so the write breaks off midway. The value
  // -1 afterwards switches the failure off again for later writes.
  CSafeFileWriter::FailAfterBytesForTest(10);
  s.OnGiveGPSName(Child(s.m_pGPSRoot, 0));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  // A successful save would have left two records, for the fine and the coarse place; one record's
  // length shows the old file is still there.
  EXPECT_EQ(testfiles::ReadBytes(PlaceFile()).size(), 2u + GPS_NAME::kStoredSize);
  ASSERT_FALSE(m_rgBoxes.empty());
  EXPECT_EQ(m_rgBoxes.back(), Str(L"gpsnamesavefailed"));
}

// Each case writes a store by hand and opens a new page on it, since the store is read when a page
// is created. The photo's coarse node shows whether the Alps record was found, and the item count
// shows how many records were accepted.
TEST_F(SearchPageTest, ADamagedPlaceNameStoreKeepsWholeRecordsAndReadsNothingBeyondThem) {
  Add({L"/p/a.jpg", 0, 0, 0, true, 47.0, -8.0});
  // No name has been saved yet, so the folder for the store may not exist.
  ASSERT_TRUE(MakeFolders(PresetFolder(), 0700));
  const auto write = [&](uint16_t size, const std::vector<GPS_NAME>& records, size_t cut) {
    testfiles::Bytes bytes{uint8_t(size), uint8_t(size >> 8)};
    for (const GPS_NAME& r : records) {
      // A larger record than this build's: zeros after the stored fields.
      testfiles::Bytes one(std::max<size_t>(size, GPS_NAME::kStoredSize));
      r.Store(one.data());
      bytes.insert(bytes.end(), one.begin(), one.begin() + size);
    }
    // Shortens the file at its end, so a cut of 100 damages the last record and leaves those
    // before it whole.
    bytes.resize(bytes.size() - cut);
    std::ofstream(PlaceFile(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  GPS_NAME alps;
  alps.itemLatitude = CatalogItem(9, 470000, 1000);  // an unknown kind: only centre and tolerance count
  alps.itemLongitude = CatalogItem(COMP_NEAR, -80000, 1000);
  std::wcscpy(alps.szName, L"Alps");
  GPS_NAME wild;
  // Extreme centres and tolerances, where a plain int subtraction or sum would overflow. Such a
  // record is kept but must match no place, as the case with it alone shows.
  wild.itemLatitude = CatalogItem(COMP_NEAR, INT_MAX, INT_MIN);
  wild.itemLongitude = CatalogItem(COMP_NEAR, INT_MIN, INT_MAX);
  // Fills the name without a terminator; loading has to end the text inside the field, which the
  // length check below confirms.
  std::wmemset(wild.szName, L'W', GPS_NAME::kNameChars);
  // In the first case the record that does not fit comes before the one that does, so the lookup
  // has to go on past it. A size of 536 covers just the two position items of 268 bytes: the
  // record counts, but without a name the node keeps its coordinates.
  const struct {
    uint16_t size;
    std::vector<GPS_NAME> records;
    size_t cut;
    size_t kept;
    std::wstring name;
  } cases[] = {
      {GPS_NAME::kStoredSize, {wild, alps}, 0, 2, L"Alps"},
      {GPS_NAME::kStoredSize, {alps, wild}, 100, 1, L"Alps"},  // a truncated last record
      {GPS_NAME::kStoredSize, {wild}, 0, 1, L"47.0N,8.0E"},
      // Records of an older, shorter size: their tails, the names, read as nothing.
      {536, {alps}, 0, 1, L"47.0N,8.0E"},
      // Larger records than this build's: the store is refused.
      {700, {alps}, 0, 0, L"47.0N,8.0E"},
  };
  for (const auto& c : cases) {
    write(c.size, c.records, c.cut);
    CSSearchPage s;
    ASSERT_TRUE(MakePage(s));
    EXPECT_EQ(s.m_GPSNames.m_rgItems.size(), c.kept) << c.size << " " << c.cut;
    for (const GPS_NAME& r : s.m_GPSNames.m_rgItems) EXPECT_LT(std::wcslen(r.szName), GPS_NAME::kNameChars);
    EXPECT_EQ(Names(s.m_pGPSRoot), std::vector<std::wstring>{c.name}) << c.size << " " << c.cut;
    s.Free(true);
  }
}

// The 600 photos are numbered 1000 to 1599, all of one width, so sorting the paths as text is
// sorting by number. The first 512 in the database end at 1511.
TEST_F(SearchPageTest, ASearchListsTheFirst512AndARepeatReusesTheItems) {
  for (int i = 0; i < 600; ++i) Add({L"/p/" + std::to_wstring(1000 + i) + L".jpg", 2015, 5, 1});
  CSSearchPage& s = Search();
  CSearchNode* const year = Child(s.m_pTimeRoot, 0);
  Select(year);
  std::vector<std::wstring> listed = Listed();
  ASSERT_EQ(listed.size(), 512u);
  // The node's count stops at the cap too: it tells how many photos are listed, not how many would
  // match.
  EXPECT_EQ(year->m_nFound, 512u);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed.front(), L"/p/1000.jpg");
  EXPECT_EQ(listed.back(), L"/p/1511.jpg");

  // Selecting the node again does not search; the refresh item does, keeping the items.
  std::map<std::wstring, const CPhotoItem*> before;
  for (int i = 0; i < list().GetItemCount(); ++i) before[list().GetPhotoItem(i)->m_szPath] = list().GetPhotoItem(i);
  // Emptying the list behind the page's back makes a repeated search visible: the list would fill
  // again.
  list().ResetList();
  s.OnFolderChange(year);
  EXPECT_EQ(list().GetItemCount(), 0);
  Select(year);
  EXPECT_EQ(list().GetItemCount(), 0);
  // Passing true searches although the node has not changed, which fills the list for the
  // comparison that follows.
  s.UpdateList(true);
  before.clear();
  for (int i = 0; i < list().GetItemCount(); ++i) before[list().GetPhotoItem(i)->m_szPath] = list().GetPhotoItem(i);
  s.SendMessage(SPM_PANEL_ITEM_CLICKED, CSSearchPage::kRefresh, 0, nullptr);
  ASSERT_EQ(list().GetItemCount(), 512);
  for (int i = 0; i < list().GetItemCount(); ++i) {
    // The map holds addresses by path and they are merely compared. An unknown path would insert a
    // null pointer and fail the check, so equality means the refresh kept the very same item.
    EXPECT_EQ(before[list().GetPhotoItem(i)->m_szPath], list().GetPhotoItem(i)) << i;
  }
}

// Walks through the kinds of node and checks the five tool items for each. Refresh needs a node
// that searches, naming needs a place, and editing or removing needs a catalogue; the catalogue
// root allows just a new one.
TEST_F(SearchPageTest, TheToolItemsFollowTheSelectedNode) {
  Add({L"/p/a.jpg", 2015, 5, 1, true, 47.0, -8.0});
  CSSearchPage& s = Search();
  auto* catalogue = new CSearchNode;
  // The catalogue is put into the tree by hand, with the flags of a searching user node; Select
  // rebuilds the rows, so it can be selected like the others.
  catalogue->m_bUserNode = catalogue->m_bHasCondition = true;
  catalogue->m_strName = L"Mine";
  catalogue->m_pParent = s.m_pUserRoot;
  s.m_pUserRoot->m_rgpChildren.push_back(catalogue);
  const auto enabled = [&](unsigned int id) { return s.m_ToolPanel.GetItem(id)->bEnabled; };
  // The order here is the order of the columns in the table below.
  const unsigned int kIds[] = {CSSearchPage::kNewCatalogue, CSSearchPage::kEditCatalogue,
                               CSSearchPage::kRemoveCatalogue, CSSearchPage::kRefresh, CSSearchPage::kNamePlace};
  const struct {
    CSearchNode* node;
    bool items[5];
  } cases[] = {
      {nullptr, {false, false, false, false, false}},
      {s.m_pTimeRoot, {false, false, false, false, false}},
      {Child(s.m_pTimeRoot, 0), {false, false, false, true, false}},
      {Child(s.m_pGPSRoot, 0), {false, false, false, true, true}},
      {s.m_pUserRoot, {true, false, false, false, false}},
      {catalogue, {true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    if (c.node) {
      Select(c.node);
    } else {
      // Row -1 clears the selection, which must disable the items as well.
      s.m_Tree.SelectItem(-1, false, false);
      wnd.DeliverAll();
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(enabled(kIds[i]), c.items[i]) << kIds[i];
  }
  // The catalogue commands wait for the catalogue file: they change nothing yet.
  for (const unsigned int id : {CSSearchPage::kNewCatalogue, CSSearchPage::kEditCatalogue, CSSearchPage::kRemoveCatalogue})
    s.SendMessage(SPM_PANEL_ITEM_CLICKED, id, 0, nullptr);
  EXPECT_EQ(s.m_pUserRoot->m_rgpChildren.size(), 1u);
}

// Message value 1 marks the scan as running and shows the ring; value 2 ends it. The end also
// rebuilds the tree, as the year 2016, added in between, appears without another call.
TEST_F(SearchPageTest, TheBusyRingGoesAfterTheFirstBuildAndFollowsTheScan) {
  Add({L"/p/a.jpg", 2015, 5, 1});
  CSSearchPage& s = Search();
  EXPECT_FALSE(s.m_Progress.IsVisible(false));
  s.SendMessage(CSSearchPage::kScanMessage, 1, 0, nullptr);
  EXPECT_TRUE(s.m_Progress.IsVisible(false));
  Add({L"/p/b.jpg", 2016, 5, 1});
  s.SendMessage(CSSearchPage::kScanMessage, 2, 0, nullptr);
  EXPECT_FALSE(s.m_Progress.IsVisible(false));
  EXPECT_EQ(Names(s.m_pTimeRoot), (std::vector<std::wstring>{L"2015", L"2016"}));
}

// ---- Keyword drops

class KeywordDropTest : public SearchPageTest {
 protected:
  // Writes a real JPEG because the drop changes metadata inside the file. Without tags the file
  // gets no keywords at all, which is the state of a photo that was never tagged.
  std::string Jpeg(const std::string& name, const wchar_t* tags = nullptr) {
    const std::string path = Folder("drop") + name;
    const testfiles::Bytes bytes = testfiles::JpegBytes(16, 16, testfiles::Gradient(16, 16), 90);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (tags) {
      CMetaData meta(0, 0);
      EXPECT_TRUE(meta.FromFile(Utf8ToWide(path).c_str()) && meta.WriteTagsToFile(Utf8ToWide(path).c_str(), tags));
    }
    return path;
  }
  static std::wstring FileTags(const std::string& path) {
    CMetaData meta(0, 0);
    // A question mark stands for a file that cannot be read, so that it is not taken for one
    // without keywords. The returned string is built before meta is destroyed, so the pointer from
    // c_str() is still valid when it is copied.
    return meta.FromFile(Utf8ToWide(path).c_str()) ? meta.m_ExifInfo.m_strTags.c_str() : L"?";
  }
  // The tree's row of the keyword, its branch opened.
  int TagRow(const wchar_t* tag) {
    // Returns -1 when no row carries the name. The number holds only until a branch opens or
    // closes, so tests open other branches before asking for it.
    CSSearchPage& s = Search();
    s.m_pTagRoot->m_bExpanded = true;
    s.m_Tree.UpdateTable();
    for (int i = 0; i < s.m_Tree.GetRowCount(); ++i) {
      if (std::wcscmp(s.m_Tree.m_rgItems[size_t(i)].pNode->m_strName.c_str(), tag) == 0) return i;
    }
    return -1;
  }
  static wxArrayString Files(std::initializer_list<std::string> paths) {
    wxArrayString files;
    for (const std::string& p : paths) files.Add(wxString::FromUTF8(p));
    return files;
  }
  // The current records of the database: path and keywords.
  static std::map<std::wstring, std::wstring> Current() {
    std::map<std::wstring, std::wstring> records;
    std::vector<wchar_t> path(CPhotoCache::kMaxTextChars + 1), tags(CPhotoCache::kMaxTextChars + 1);
    // The walk uses pointers into the database's own memory, so the lock is held until the last
    // record has been read.
    g_PhotoDB.Lock(true);
    for (unsigned char* p = g_PhotoDB.GetData(); (p = g_PhotoDB.GetNextItem(p, path.data(), tags.data()));
         p += PHOTO_DATA::Read(p).Size()) {
      if (PHOTO_DATA::Read(p).IsValid()) {
        EXPECT_TRUE(records.emplace(path.data(), tags.data()).second) << path.data();
      }
    }
    g_PhotoDB.Lock(false);
    return records;
  }
};

// The PNG stands between the two JPEGs, so b.jpg getting its keyword shows that the refusal does
// not end the drop. The new keyword goes behind the existing ones.
TEST_F(KeywordDropTest, JpegsTakeTheKeywordAndOtherFilesAreToldOfOnce) {
  const std::string a = Jpeg("a.jpg", L"sun"), b = Jpeg("b.jpg");
  const std::string png = Folder("drop") + "c.png";
  std::ofstream(png) << "png";
  Add({Utf8ToWide(a), 2015, 1, 1, true, 0, 0, L"sun"});
  // This record's tag gives the tree the keyword row to drop on; the path needs no real file.
  Add({L"/p/sea.jpg", 0, 0, 0, true, 0, 0, L"sea"});
  const int row = TagRow(L"sea");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(Search().m_Tree.DropFiles(row, Files({a, png, b})));
  EXPECT_EQ(FileTags(a), L"sun sea");
  EXPECT_EQ(FileTags(b), L"sea");
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"Cannotaddtag")});
  const std::map<std::wstring, std::wstring> records = Current();
  EXPECT_EQ(records.at(Utf8ToWide(a)), L"sun sea");
  EXPECT_EQ(records.at(Utf8ToWide(b)), L"sea");
  // Three records: a.jpg with its new keywords, sea.jpg, and b.jpg, which the drop added. The PNG
  // was not added.
  EXPECT_EQ(records.size(), 3u);
}

// The order of the three files matters: the first is tagged, the second already has the keyword in
// capitals and ends the drop, and the third must stay untouched. Files done before the stop keep
// their new keyword.
TEST_F(KeywordDropTest, AFileHoldingTheKeywordStopsTheDropButALongerWordDoesNot) {
  const std::string seaside = Jpeg("a.jpg", L"seaside"), holds = Jpeg("b.jpg", L"beach SEA"), after = Jpeg("c.jpg");
  Add({L"/p/sea.jpg", 0, 0, 0, true, 0, 0, L"sea"});
  const int row = TagRow(L"sea");
  EXPECT_TRUE(Search().m_Tree.DropFiles(row, Files({seaside, holds, after})));
  EXPECT_EQ(FileTags(seaside), L"seaside sea");
  EXPECT_EQ(FileTags(holds), L"beach SEA");
  EXPECT_EQ(FileTags(after), L"");
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{std::wstring(Str(L"AddTagFailed")) + L"\n" + Utf8ToWide(holds)});
}

// Rows without a keyword and row -1 accept the call but leave the file alone and show no message.
// The second half goes through mouse positions, with hovering and dropping over the rows and the
// scroll bar.
TEST_F(KeywordDropTest, OnlyKeywordRowsTakeDrops) {
  const std::string a = Jpeg("a.jpg");
  Add({L"/p/sea.jpg", 2015, 1, 1, true, 0, 0, L"sea"});
  CSSearchPage& s = Search();
  // Opened before TagRow, which rebuilds the row table; opening it later would shift the keyword's
  // row.
  s.m_pTimeRoot->m_bExpanded = true;
  const int tag = TagRow(L"sea");
  const int year = 1;  // below the time root
  ASSERT_EQ(s.m_Tree.m_rgItems[size_t(year)].pNode, Child(s.m_pTimeRoot, 0));
  EXPECT_TRUE(s.m_Tree.DropFiles(year, Files({a})));
  EXPECT_TRUE(s.m_Tree.DropFiles(-1, Files({a})));
  EXPECT_EQ(FileTags(a), L"");
  EXPECT_TRUE(m_rgBoxes.empty());

  s.m_Tree.MoveSprite(Rect(0, 32, 300, 60));  // three rows and a scroll bar
  const int h = s.m_Tree.m_nItemHeight;
  EXPECT_FALSE(s.m_Tree.OnDragOver(Point(40, s.m_Tree.GetItemYPos(year) + h / 2)));
  EXPECT_EQ(s.m_Tree.m_nHoverItem, -1);
  // The row must be scrolled into view before its position is taken, or the point would lie
  // outside the small tree.
  s.m_Tree.EnsureItemVisible(tag);
  const Point onTag(40, s.m_Tree.GetItemYPos(tag) + h / 2);
  EXPECT_TRUE(s.m_Tree.OnDragOver(onTag));
  EXPECT_EQ(s.m_Tree.m_nHoverItem, tag);
  // A further move over the same row returns false, as the hovered row has not changed.
  EXPECT_FALSE(s.m_Tree.OnDragOver(onTag));
  // The scroll bar takes the drop and does nothing with it.
  const Rect bar = s.m_Tree.m_ScrollBar.m_rectInParent;
  ASSERT_FALSE(bar.IsEmpty());
  // The point has the height of the keyword's row but lies over the bar, so the horizontal
  // position decides and the file stays untagged.
  EXPECT_TRUE(s.m_Tree.OnDropFile(Point(bar.x + bar.width / 2, onTag.y), Files({a})));
  EXPECT_EQ(FileTags(a), L"");
  EXPECT_TRUE(s.m_Tree.OnDropFile(onTag, Files({a})));
  EXPECT_EQ(FileTags(a), L"sea");
}

}  // namespace
