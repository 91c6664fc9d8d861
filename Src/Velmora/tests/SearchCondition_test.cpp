// The search conditions on their own: each comparison kind and the word test, merging a
// descendant's criterion with an ancestor's, the combined condition of a node chain, the stored
// bytes of the three records (and what a damaged record becomes when read), and the stored
// position convention with its letters.
#include "SearchCondition.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <vector>

namespace {

// The copy stops one short of the field's size, so the last character is left as the item's
// initial state has it.
COMP_ITEM Item(uint32_t kind, int32_t v1 = 0, int32_t v2 = 0, const wchar_t* text = L"") {
  COMP_ITEM item;
  item.nCompare = kind;
  item.nValue1 = v1;
  item.nValue2 = v2;
  std::wcsncpy(item.szText, text, COMP_ITEM::kTextChars - 1);
  return item;
}

// Goes through the kinds at their bounds: a range includes its lower end and excludes its upper
// one, while nearness includes both, so 95 and 105 meet 100 with tolerance 5. A centre of 0 means
// no position and meets everything, even 123456. INT_MAX against INT_MIN has a distance too large
// for an int and must still come out as not met.
TEST(SearchConditionTest, EachKindMeetsItsValues) {
  const struct {
    COMP_ITEM item;
    int x;
    const wchar_t* t;
    bool met;
  } cases[] = {
      {Item(COMP_ANY), -5, nullptr, true},
      {Item(COMP_EQUAL, 7), 7, nullptr, true},
      {Item(COMP_EQUAL, 7), 8, nullptr, false},
      {Item(COMP_RANGE, 10, 20), 10, nullptr, true},
      {Item(COMP_RANGE, 10, 20), 19, nullptr, true},
      {Item(COMP_RANGE, 10, 20), 20, nullptr, false},
      {Item(COMP_RANGE, 10, 20), 9, nullptr, false},
      // A date range whose upper bound is a day leaves that day out.
      {Item(COMP_DATE_RANGE, 20150101, 20150301), 20150301, nullptr, false},
      {Item(COMP_DATE_RANGE, 20150101, 20150301), 20150101, nullptr, true},
      {Item(COMP_NEAR, 0, 5), 123456, nullptr, true},
      {Item(COMP_NEAR, 0, 5), 0, nullptr, true},
      {Item(COMP_NEAR, 100, 5), 105, nullptr, true},
      {Item(COMP_NEAR, 100, 5), 95, nullptr, true},
      {Item(COMP_NEAR, 100, 5), 106, nullptr, false},
      {Item(COMP_NEAR, INT_MAX, 5), INT_MIN, nullptr, false},
      // Kinds without a test, and unknown ones, meet everything.
      {Item(5, 1, 2), 99, nullptr, true},
      {Item(7, 1, 2), 99, nullptr, true},
      {Item(0xFFFFFFFF, 1, 2), 99, nullptr, true},
      // Words: substrings case-sensitively, or the whole text ignoring case.
      {Item(COMP_WORDS, 0, 0, L"day 2015"), 0, L"Holiday2015", true},
      {Item(COMP_WORDS, 0, 0, L"holiday"), 0, L"Holiday2015", false},
      {Item(COMP_WORDS, 0, 0, L"holiday2015"), 0, L"Holiday2015", true},
      {Item(COMP_WORDS, 0, 0, L"day holiday"), 0, L"Holiday2015", false},
      {Item(COMP_WORDS, 0, 0, L"  "), 0, L"Holiday2015", true},
      {Item(COMP_WORDS, 0, 0, L""), 0, L"anything", true},
      {Item(COMP_WORDS, 0, 0, L""), 0, L"", false},
      {Item(COMP_WORDS, 0, 0, L"day"), 0, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item.Meet(c.x, c.t), c.met) << c.item.nCompare << " " << c.item.nValue1 << " " << c.x;
  }
}

// Two word criteria are joined, the child's words first, so a photo has to meet both. For other
// kinds the child's criterion replaces the parent's and is not intersected with it: 100 to 200
// stays as it is under 0 to 1000.
TEST(SearchConditionTest, ADescendantTakesItsAncestorsCriterionOnlyWhenItHasNone) {
  const std::wstring long30(30, L'a'), long31(31, L'b');
  const struct {
    COMP_ITEM child, parent, merged;
  } cases[] = {
      {Item(COMP_ANY), Item(COMP_RANGE, 1, 5, L"t"), Item(COMP_RANGE, 1, 5, L"t")},
      {Item(COMP_WORDS, 0, 0, L"cat"), Item(COMP_WORDS, 0, 0, L"black"), Item(COMP_WORDS, 0, 0, L"cat black")},
      // 30 + 31 + the blank reaches 62, still below 63; one more and the child is kept alone.
      {Item(COMP_WORDS, 0, 0, long30.c_str()), Item(COMP_WORDS, 0, 0, long31.c_str()),
       Item(COMP_WORDS, 0, 0, (long30 + L" " + long31).c_str())},
      {Item(COMP_WORDS, 0, 0, (long30 + L"c").c_str()), Item(COMP_WORDS, 0, 0, long31.c_str()),
       Item(COMP_WORDS, 0, 0, (long30 + L"c").c_str())},
      {Item(COMP_RANGE, 100, 200), Item(COMP_RANGE, 0, 1000), Item(COMP_RANGE, 100, 200)},
      {Item(COMP_EQUAL, 3), Item(COMP_RANGE, 0, 1000), Item(COMP_EQUAL, 3)},
      {Item(COMP_NEAR, 50, 2), Item(COMP_WORDS, 0, 0, L"x"), Item(COMP_NEAR, 50, 2)},
      {Item(COMP_WORDS, 0, 0, L"cat"), Item(COMP_ANY), Item(COMP_WORDS, 0, 0, L"cat")},
  };
  for (const auto& c : cases) {
    // The operator changes its left side, so it works on a copy and the table stays untouched.
    COMP_ITEM item = c.child;
    item |= c.parent;
    EXPECT_EQ(item.nCompare, c.merged.nCompare);
    EXPECT_EQ(item.nValue1, c.merged.nValue1);
    EXPECT_EQ(item.nValue2, c.merged.nValue2);
    EXPECT_STREQ(item.szText, c.merged.szText);
  }
}

TEST(SearchConditionTest, TheCombinedConditionStopsAtTheFirstNodeThatDoesNotSearch) {
  // Criteria are gathered from the node upwards while the nodes have a condition. The root has
  // none, so its width, set on the next line, must not turn up in the result.
  CSearchNode root;  // a branch root
  root.m_Condition.rgItem[SEARCH_CONDITION::kWidth] = Item(COMP_EQUAL, 1);
  auto* parent = new CSearchNode;
  parent->m_bHasCondition = true;
  parent->m_pParent = &root;
  root.m_rgpChildren.push_back(parent);
  parent->m_Condition.rgItem[SEARCH_CONDITION::kName] = Item(COMP_WORDS, 0, 0, L"black");
  parent->m_Condition.rgItem[SEARCH_CONDITION::kHeight] = Item(COMP_RANGE, 10, 20);
  std::wcscpy(parent->m_Condition.szTag, L"parent");
  auto* child = new CSearchNode;
  child->m_bHasCondition = true;
  child->m_pParent = parent;
  parent->m_rgpChildren.push_back(child);
  child->m_Condition.rgItem[SEARCH_CONDITION::kName] = Item(COMP_WORDS, 0, 0, L"cat");
  child->m_Condition.rgItem[SEARCH_CONDITION::kHeight] = Item(COMP_RANGE, 12, 14);
  std::wcscpy(child->m_Condition.szTag, L"child");

  SEARCH_CONDITION out;
  // A leftover from an earlier use of the output, which has to be cleared and not merged.
  out.rgItem[SEARCH_CONDITION::kISO] = Item(COMP_EQUAL, 9);
  child->GetCombineCondition(&out);
  EXPECT_STREQ(out.rgItem[SEARCH_CONDITION::kName].szText, L"cat black");
  EXPECT_EQ(out.rgItem[SEARCH_CONDITION::kHeight].nValue1, 12);
  // Nothing of the branch root, nothing left over, no tags.
  EXPECT_EQ(out.rgItem[SEARCH_CONDITION::kWidth].nCompare, COMP_ANY);
  EXPECT_EQ(out.rgItem[SEARCH_CONDITION::kISO].nCompare, COMP_ANY);
  // Tags are not part of the combined condition, although both nodes have some;
  // CSSearchPage::MeetTag tests them along the chain, because each node has its own AND or OR.
  EXPECT_STREQ(out.szTag, L"");
  // A node that does not search stands for nothing, whatever its ancestors hold.
  child->m_bHasCondition = false;
  // The output still holds "cat black" from the first call, so this also shows that it is reset
  // when there is nothing to combine.
  child->GetCombineCondition(&out);
  EXPECT_EQ(out.rgItem[SEARCH_CONDITION::kName].nCompare, COMP_ANY);
}

// Little-endian 32-bit words at a byte offset.
void ExpectWord(const std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Compares single bytes, so the check does not depend on the byte order of the machine:
  // 0x01020304 must be stored as 4, 3, 2, 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[at + size_t(i)], uint8_t(value >> (8 * i))) << "byte " << at + size_t(i);
}

// Pins the file layout down to the byte, since stored files depend on it. An item takes 268 bytes:
// three words, then the text from byte 12 with four bytes a character.
TEST(SearchConditionTest, TheRecordsAreStoredFieldByFieldAndReadBackWhole) {
  // The buffer starts as 0xAA, so a byte that Store() leaves out shows up as a difference, such as
  // in the unused rest of the text.
  std::vector<uint8_t> item(COMP_ITEM::kStoredSize, 0xAA);
  Item(COMP_WORDS, -2, 0x01020304, L"a\u00e9").Store(item.data());
  ExpectWord(item, 0, 4);
  ExpectWord(item, 4, 0xFFFFFFFE);
  ExpectWord(item, 8, 0x01020304);
  ExpectWord(item, 12, L'a');
  ExpectWord(item, 16, 0xE9);
  for (size_t i = 20; i < item.size(); ++i) ASSERT_EQ(item[i], 0) << i;

  SEARCH_CONDITION condition;
  condition.rgItem[SEARCH_CONDITION::kLongitude] = Item(COMP_NEAR, -1512100, 1000);
  std::wcscpy(condition.szTag, L"sea");
  condition.bTagAnd = true;
  // One byte more than the record serves as a guard against writing past its end.
  std::vector<uint8_t> stored(SEARCH_CONDITION::kStoredSize + 1, 0xAA);
  condition.Store(stored.data());
  // Longitude is item 24, so it starts at 24 * 268 = 6432. The 25 items end at 6700, where the
  // tags begin; these take 1024 bytes, up to the AND flag at 7724.
  ExpectWord(stored, 24 * 268, COMP_NEAR);
  ExpectWord(stored, 24 * 268 + 4, uint32_t(-1512100));
  ExpectWord(stored, 6700, L's');
  ExpectWord(stored, 6708, L'a');
  ExpectWord(stored, 6712, 0);
  EXPECT_EQ(stored[7724], 1);
  EXPECT_EQ(stored[7725], 0xAA) << "written past the record";
  const SEARCH_CONDITION back = SEARCH_CONDITION::Load(stored.data());
  EXPECT_EQ(back.rgItem[SEARCH_CONDITION::kLongitude].nValue1, -1512100);
  EXPECT_STREQ(back.szTag, L"sea");
  EXPECT_TRUE(back.bTagAnd);
  // A flag byte other than 1 still reads as true, as long as it is not zero.
  stored[7724] = 0x80;
  EXPECT_TRUE(SEARCH_CONDITION::Load(stored.data()).bTagAnd);

  GPS_NAME name;
  name.itemLatitude = Item(COMP_NEAR, 470000, 200);
  name.itemLongitude = Item(COMP_NEAR, -80000, 200);
  std::wcscpy(name.szName, L"Lake");
  std::vector<uint8_t> place(GPS_NAME::kStoredSize);
  name.Store(place.data());
  ExpectWord(place, 0, COMP_NEAR);
  ExpectWord(place, 4, 470000);
  ExpectWord(place, 268 + 4, uint32_t(-80000));
  ExpectWord(place, 268 + 8, 200);
  // The name follows the two items, at 2 * 268 = 536. Its fourth letter is at 548 and the
  // terminator at 552.
  ExpectWord(place, 536, L'L');
  ExpectWord(place, 548, L'e');
  ExpectWord(place, 552, 0);
}

// The records are filled with non-zero bytes, so no text in them has a terminator. Loading has to
// end each one at its field's last character, or reading the text would run on into other memory.
TEST(SearchConditionTest, StoredTextsThatFillTheirFieldsEndAtTheirLastCharacter) {
  std::vector<uint8_t> bytes(SEARCH_CONDITION::kStoredSize, 'x');
  const SEARCH_CONDITION condition = SEARCH_CONDITION::Load(bytes.data());
  EXPECT_EQ(std::wcslen(condition.szTag), SEARCH_CONDITION::kTagChars - 1);
  for (const COMP_ITEM& item : condition.rgItem) EXPECT_EQ(std::wcslen(item.szText), COMP_ITEM::kTextChars - 1);
  // A kind no build writes tests as any.
  EXPECT_TRUE(condition.rgItem[0].Meet(1, L"y"));
  std::vector<uint8_t> place(GPS_NAME::kStoredSize, 0xFF);
  EXPECT_EQ(std::wcslen(GPS_NAME::Load(place.data()).szName), GPS_NAME::kNameChars - 1);
}

// Turns the letters of a camera's position into signs and back: south and east become negative.
// The 0.04 cases keep their sign although they are close to zero, so the right letter comes back.
TEST(SearchConditionTest, PositionsKeepNorthAndWestPositiveAndShowTheirLetters) {
  const struct {
    char latRef;
    double lat;
    char lonRef;
    double lon;
    double storedLat, storedLon;
    wchar_t latLetter, lonLetter;
  } cases[] = {
      {'S', 33.5, 'E', 151.25, -33.5, -151.25, L'S', L'E'},
      {'N', 40, 'W', 74, 40, 74, L'N', L'W'},
      {'N', 0.04, 'E', 9.5, 0.04, -9.5, L'N', L'E'},
      {'S', 0.04, 'W', 78.5, -0.04, 78.5, L'S', L'W'},
  };
  for (const auto& c : cases) {
    const STORED_POSITION at = StoredPosition(uint32_t(c.latRef), c.lat, uint32_t(c.lonRef), c.lon);
    EXPECT_DOUBLE_EQ(at.dLatitude, c.storedLat);
    EXPECT_DOUBLE_EQ(at.dLongitude, c.storedLon);
    EXPECT_EQ(LatitudeLetter(at.dLatitude), c.latLetter);
    EXPECT_EQ(LongitudeLetter(at.dLongitude), c.lonLetter);
  }
  // The code is the position times 10000 with the rest cut off towards zero: -335678.9 becomes
  // -335678, where rounding down would give -335679.
  EXPECT_EQ(PositionCode(-33.56789), -335678);
  EXPECT_EQ(PositionCode(151.99999), 1519999);
  // A huge value is limited to 3600000, which is 360 degrees, since converting a double beyond the
  // range of int is undefined.
  EXPECT_EQ(PositionCode(1e300), 3600000);
}

}  // namespace
