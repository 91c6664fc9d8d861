/*
 * Shows a search condition as rows of a property list and turns the rows back into a condition on
 * OK. PrepareTree builds the rows from m_Condition, so the caller fills that and m_strName before
 * the dialog initialises. Edits come back as messages, after which UpdateEditable locks or frees
 * the rows that hang on a switch. OnOK stores pending input and lets CheckAndSetCondition build a
 * new condition aside, which replaces m_Condition once everything is accepted. The stored units
 * differ from those shown, so a change to one direction needs the matching change in the other.
 * The row tree belongs to m_root, and the list must let go of it before it is freed.
 */
#include "AddCatalogDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <new>

#include <wx/string.h>

#include "Application.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "ImageCodec.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {

using SC = SEARCH_CONDITION;

// The range error of the row of that name.
bool RangeError(const wchar_t* row) {
  // The constant false lets a caller show the message and refuse in one return statement.
  ShowOkBox(wxString::Format(Str(L"ErrorPropSet"), row).ToStdWstring(), MessageIcon::Error);
  return false;
}

// Takes 64 bits so that callers can add or multiply first and cut afterwards: 2147483647 + 1 stays
// 2147483647 instead of overflowing.
int Clamped(int64_t v) {
  return int(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A row's value as text; a row without one reads as empty.
const wchar_t* Text(const CPropItem* row) { return row && row->m_bHasValue ? row->m_szValue : L""; }
// A missing row reads as 0, the same as a switch left off.
int Choice(const CPropItem* row) { return row ? row->m_nEnumValue : 0; }
// A whole number row; an empty one is 0.
int Integer(const CPropItem* row) { return Clamped(std::wcstoll(Text(row), nullptr, 10)); }
// A fraction or decimal row times scale, truncated; false when the row holds no value or the
// result does not fit a criterion.
bool Scaled(const CPropItem* row, int scale, int32_t* out) {
  // PrepareTree marks a fraction without a value by a zero denominator, so this also keeps the
  // division below from being tried on one.
  if (!row || !row->m_bHasValue || row->m_Rational.denominator == 0) return false;
  // Truncation is towards zero: 1/3 at scale 10000 gives 3333.
  const double v = std::trunc(row->m_Rational.GetDouble() * scale);
  // Written as "not inside" so that NaN fails as well. It must come before the cast, which is
  // undefined for a double outside the int32_t range.
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) return false;
  *out = int32_t(v);
  return true;
}

bool IsSet(const COMP_ITEM& item) { return item.nCompare != COMP_ANY; }

// Splits YYYYMMDD: 20240315 gives year 2024, 315 / 100 = month 3 and day 15. Zero or less gives an
// all-zero date. The year is capped because a large stored value would not fit 16 bits.
_SYSTEMTIME DateOf(int32_t v) {
  _SYSTEMTIME t = {};
  if (v <= 0) return t;
  t.wYear = uint16_t(std::min(v / 10000, 65535));
  t.wMonth = uint16_t(v % 10000 / 100);
  t.wDay = uint16_t(v % 100);
  return t;
}

// The group must already have a row, as back() on an empty list is undefined; it is used right
// after a row was added.
CPropItem* LastRow(CPropItem* group) { return static_cast<CPropItem*>(group->m_rgpChildren.back()); }

}  // namespace

CAddCatalogDlg::CAddCatalogDlg() = default;

// The list may still hold rows of the tree; it lets go of them before the rows go.
CAddCatalogDlg::~CAddCatalogDlg() { m_propList.ClearTable(); }

bool CAddCatalogDlg::OnInitDialog() {
  // The rows must exist before SetRoot hands the tree to the list below.
  if (!CDialogSprite::OnInitDialog() || !PrepareTree()) return false;
  const int w = m_rectInParent.width, h = m_rectInParent.height;
  // Leaves 10 at each side, 70 above and 40 below the list.
  const Rect list(10, 70, w - 20, h - 110);
  if (!m_propList.Create(this, nullptr, kListID, list, 2)) return false;
  m_rgpChild.push_back(&m_propList);
  m_propList.SetRoot(&m_root);
  m_propList.MoveSprite(list);
  m_propList.SetLeftLen(kNameColumn);
  // A criterion not set reads as a dash, not as something unknown about a photo.
  m_propList.m_pszNoValue = L"\u2013";

  const _CTRL_INFO_* info = GetCtrlInfo(kNameEdit);
  // The control type is checked before the cast, since pSprite alone does not tell what it points
  // to. A missing name field fails the whole dialog.
  auto* edit = info && info->type == CTRL_TYPE_EDIT ? static_cast<CEditSprite*>(info->pSprite) : nullptr;
  if (!edit) return false;
  edit->SetCharLimit(CEditSprite::kLimitFileName, nullptr);
  edit->SetMaxLen(kMaxNameChars);
  // Ties the field to m_strName: UpdateData(false) below shows the caller's name, and
  // UpdateData(true) on OK reads the user's.
  AddUpdateDataPair(kNameEdit, &m_strName, DATA_STRING, 0, 0);
  return UpdateData(false);
}

// Accepts a null group, so lookups still work after Free has cleared the group pointers.
CPropItem* CAddCatalogDlg::GetPropItem(CPropItem* group, unsigned int id) { return group ? group->GetChild(id) : nullptr; }

bool CAddCatalogDlg::PrepareTree() {
  // The old rows go first, so that a repeated call does not add the groups twice.
  m_root.FreeChilds();
  const struct {
    unsigned int id;
    const wchar_t* name;
    bool expanded;
    CPropItem** made;
  } groups[] = {{GROUP_BASIC, Str(L"Basic Information"), true, &m_pBasic},
                {GROUP_TAGTIME, Str(L"TagTime"), true, &m_pTagTime},
                {GROUP_EXIF, Str(L"Exif"), false, &m_pExif}};
  for (const auto& g : groups) {
    // Each group is hung under m_root at once, so after a later failure m_root still frees it. The
    // member pointers merely borrow the groups.
    auto* group = new (std::nothrow) CPropItem;
    if (!group) return false;
    group->m_nID = g.id;
    group->m_strName = g.name;
    group->m_bExpanded = g.expanded;
    group->m_pParent = &m_root;
    m_root.m_rgpChildren.push_back(group);
    *g.made = group;
  }

  const SC& c = m_Condition;
  const COMP_ITEM* item = c.rgItem;
  CSPropertyList& list = m_propList;
  // Words and tags may hold any letter; each text row has its own length.
  auto text = [&](unsigned int id, const wchar_t* value, const wchar_t* name, CPropItem* group, int maxChars) {
    if (!list.AddStringNode(id, value, name, group, true)) return false;
    // In a text row m_nMin carries the greatest number of characters and m_nMax the kind of
    // character limit, whatever the names suggest.
    LastRow(group)->m_nMin = maxChars;
    LastRow(group)->m_nMax = CEditSprite::kLimitNone;
    return true;
  };
  auto choice = [&](unsigned int id, const wchar_t* name, const wchar_t* values, int value, CPropItem* group) {
    return list.AddEnumNode(id, name, values, value, group, true);
  };
  auto range = [&](unsigned int id, const COMP_ITEM& criterion, const wchar_t* name, CPropItem* group) {
    return choice(id, name, Str(L"SetRange"), IsSet(criterion) ? 1 : 0, group);
  };
  auto date = [&](unsigned int id, int32_t value, const wchar_t* name) {
    return list.AddTimeNode(id, DateOf(value), name, m_pTagTime, true);
  };

  const COMP_ITEM& type = item[SC::kType];
  // The reverse of CheckAndSetCondition, which stores "other" as a range of types and a single
  // type as an equality. The choice value of a single type is the type code itself.
  const int typeValue = type.nCompare == COMP_EQUAL ? type.nValue1 : type.nCompare == COMP_RANGE ? TYPE_OTHER : 0;
  // A later criterion wins, as the dialog would have set only one.
  int shape = 0;
  if (IsSet(item[SC::kWidth])) shape = SHAPE_WIDTH;
  if (IsSet(item[SC::kHeight])) shape = SHAPE_HEIGHT;
  if (IsSet(item[SC::kLongerSide])) shape = SHAPE_LONGER;
  // The stored 0 or 1 becomes choice 4 or 5, SHAPE_NOT_WIDER or SHAPE_WIDER.
  if (IsSet(item[SC::kLandscape])) shape = item[SC::kLandscape].nValue1 + SHAPE_NOT_WIDER;
  // Without a side choice the width criterion stands in; if it is not set, both bounds show no
  // value.
  const COMP_ITEM& side = item[shape == SHAPE_HEIGHT ? SC::kHeight : shape == SHAPE_LONGER ? SC::kLongerSide : SC::kWidth];
  const COMP_ITEM& iso = item[SC::kISO];
  const COMP_ITEM& fnumber = item[SC::kFNumber];
  const COMP_ITEM& shutter = item[SC::kExposure];
  // A stored 0 or 1 (no or yes) becomes choice 1 or 2, which leaves 0 for "any".
  auto setPlusOne = [](const COMP_ITEM& criterion) { return IsSet(criterion) ? Clamped(int64_t(criterion.nValue1) + 1) : 0; };
  // The bounds of a criterion not set show no value.
  auto shown = [](const COMP_ITEM& criterion, int64_t v) { return IsSet(criterion) ? Clamped(v) : -1; };
  // Despite the name the scale is the caller's: 28 over 10 for an f-number, 2500 over 10000 for a
  // shutter time of a quarter second. A scale of 0 marks a criterion not set.
  auto tenths = [](const COMP_ITEM& criterion, int32_t v, int32_t scale) {
    return RATIONAL{v, IsSet(criterion) ? scale : 0};
  };

  // The chain stops at the first row that cannot be made. ISO bounds are stored in steps of 50, so
  // a stored 8 shows as 400; the product is made in 64 bits and then cut.
  const bool made =
      text(ROW_NAME, item[SC::kName].szText, Str(L"SubStringFileName"), m_pBasic, 62) &&
      choice(ROW_TYPE, Str(L"FileType"), Str(L"FileTypeEnum"), typeValue, m_pBasic) &&
      range(ROW_LENGTH, item[SC::kFileLength], Str(L"Filelength"), m_pBasic) &&
      list.AddIntNode(ROW_LENGTH_FROM, item[SC::kFileLength].nValue1, Str(L"From"), m_pBasic, 0, true) &&
      list.AddIntNode(ROW_LENGTH_TO, item[SC::kFileLength].nValue2, Str(L"To"), m_pBasic, 0, true) &&
      choice(ROW_SHAPE, Str(L"FileShape"), Str(L"FileShapeEnum"), shape, m_pBasic) &&
      list.AddIntNode(ROW_SHAPE_FROM, shown(side, side.nValue1), Str(L"From"), m_pBasic, -1, true) &&
      list.AddIntNode(ROW_SHAPE_TO, shown(side, side.nValue2), Str(L"To"), m_pBasic, -1, true) &&
      range(ROW_TIME, item[SC::kDate], Str(L"TimeRange"), m_pTagTime) &&
      date(ROW_TIME_FROM, item[SC::kDate].nValue1, Str(L"FromTime")) &&
      date(ROW_TIME_TO, item[SC::kDate].nValue2, Str(L"ToTime")) &&
      text(ROW_TAGS, c.szTag, Str(L"TagKeyword"), m_pTagTime, 31) &&
      choice(ROW_TAG_AND, Str(L"TagANDOR"), Str(L"ORAND"), c.bTagAnd ? 1 : 0, m_pTagTime) &&
      choice(ROW_HAVE_EXIF, Str(L"HaveExif"), Str(L"AllYesNo"), setPlusOne(item[SC::kHasExif]), m_pExif) &&
      text(ROW_MAKE, item[SC::kMake].szText, Str(L"MakerKeyword"), m_pExif, 31) &&
      text(ROW_MODEL, item[SC::kModel].szText, Str(L"ModelKeyword"), m_pExif, 31) &&
      choice(ROW_FLASH, Str(L"exifFlash"), Str(L"AllYesNo"), setPlusOne(item[SC::kFlash]), m_pExif) &&
      range(ROW_ISO, iso, Str(L"exifISO"), m_pExif) &&
      list.AddIntNode(ROW_ISO_FROM, shown(iso, int64_t(iso.nValue1) * 50), Str(L"From"), m_pExif, -1, true) &&
      list.AddIntNode(ROW_ISO_TO, shown(iso, int64_t(iso.nValue2) * 50), Str(L"To"), m_pExif, -1, true) &&
      range(ROW_FNUMBER, fnumber, Str(L"exifFnumber"), m_pExif) &&
      list.AddRationalNode(ROW_FNUMBER_FROM, tenths(fnumber, fnumber.nValue1, 10), Str(L"From"), m_pExif, true) &&
      list.AddRationalNode(ROW_FNUMBER_TO, tenths(fnumber, fnumber.nValue2, 10), Str(L"To"), m_pExif, true) &&
      range(ROW_SHUTTER, shutter, Str(L"exifShutter"), m_pExif) &&
      list.AddRationalNode(ROW_SHUTTER_FROM, tenths(shutter, shutter.nValue1, 10000), Str(L"From"), m_pExif, true) &&
      list.AddRationalNode(ROW_SHUTTER_TO, tenths(shutter, shutter.nValue2, 10000), Str(L"To"), m_pExif, true);
  if (!made) return false;
  UpdateEditable();
  return true;
}

void CAddCatalogDlg::UpdateEditable() {
  auto on = [](CPropItem* group, unsigned int id) { return Choice(GetPropItem(group, id)) > 0; };
  const int shape = Choice(GetPropItem(m_pBasic, ROW_SHAPE));
  // Relies on width, height and longer side being neighbouring values, 1 to 3.
  const bool sides = shape >= SHAPE_WIDTH && shape <= SHAPE_LONGER;
  const bool exif = Choice(GetPropItem(m_pExif, ROW_HAVE_EXIF)) == EXIF_WITH;
  const bool length = on(m_pBasic, ROW_LENGTH), time = on(m_pTagTime, ROW_TIME);
  // These bounds hang on two switches: their own and the Exif choice. With "without" or "any"
  // chosen they stay locked even if their own switch is on.
  const bool iso = exif && on(m_pExif, ROW_ISO), fnumber = exif && on(m_pExif, ROW_FNUMBER);
  const bool shutter = exif && on(m_pExif, ROW_SHUTTER);
  // The table names all the criterion rows, so each call both locks and frees, whatever the state
  // before. A new row needs an entry here. Values in locked rows are kept and show again when the
  // switch returns; CheckAndSetCondition leaves them out by testing the same switches.
  const struct {
    CPropItem* group;
    unsigned int id;
    bool editable;
  } rules[] = {
      {m_pBasic, ROW_NAME, true},           {m_pBasic, ROW_TYPE, true},         {m_pBasic, ROW_LENGTH, true},
      {m_pBasic, ROW_LENGTH_FROM, length},  {m_pBasic, ROW_LENGTH_TO, length},  {m_pBasic, ROW_SHAPE, true},
      {m_pBasic, ROW_SHAPE_FROM, sides},    {m_pBasic, ROW_SHAPE_TO, sides},    {m_pTagTime, ROW_TIME, true},
      {m_pTagTime, ROW_TIME_FROM, time},    {m_pTagTime, ROW_TIME_TO, time},    {m_pTagTime, ROW_TAGS, true},
      {m_pTagTime, ROW_TAG_AND, true},      {m_pExif, ROW_HAVE_EXIF, true},     {m_pExif, ROW_MAKE, exif},
      {m_pExif, ROW_MODEL, exif},           {m_pExif, ROW_FLASH, exif},         {m_pExif, ROW_ISO, exif},
      {m_pExif, ROW_ISO_FROM, iso},         {m_pExif, ROW_ISO_TO, iso},         {m_pExif, ROW_FNUMBER, exif},
      {m_pExif, ROW_FNUMBER_FROM, fnumber}, {m_pExif, ROW_FNUMBER_TO, fnumber}, {m_pExif, ROW_SHUTTER, exif},
      {m_pExif, ROW_SHUTTER_FROM, shutter}, {m_pExif, ROW_SHUTTER_TO, shutter},
  };
  for (const auto& rule : rules)
    if (CPropItem* row = GetPropItem(rule.group, rule.id)) row->m_bEditable = rule.editable;
  m_propList.m_bRedraw = true;
}

bool CAddCatalogDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The list announces stored edits as no sender.
  if (pMes && pMes->nMsg == SPM_PROPERTY_CHANGED) {
    // An edit may have moved a switch, so the dependent rows are worked out again.
    UpdateEditable();
  } else if (pMes && pMes->pSender == &m_propList) {
    if (pMes->nMsg == SPM_TREE_SELCHANGE) {
      auto* node = reinterpret_cast<CTreeNode*>(pMes->lParam);
      // Only rows with children, the groups, open and close; choosing a criterion row changes
      // nothing here.
      if (node && !node->m_rgpChildren.empty()) {
        {
          // The render thread draws the row's expand icon by it.
          CSpriteLock lock(&m_propList);
          node->m_bExpanded = !node->m_bExpanded;
        }
        m_propList.UpdateTable();
      }
    } else if (pMes->nMsg == SPM_TREE_EXPANDED) {
      m_propList.UpdateTable();
    }
  }
  // The base class gets the message in every case, including those handled above.
  return CDialogSprite::ProcessMessage(pMes);
}

void CAddCatalogDlg::OnOK() {
  // UpdateItemData stores the row still being edited, so it must run before the check, which would
  // otherwise read the old value. The first failure stops the chain and leaves m_nResult alone.
  if (UpdateData(true) && m_propList.UpdateItemData() && CheckAndSetCondition()) m_nResult = kIdOK;
}

bool CAddCatalogDlg::CheckAndSetCondition() {
  // Filled aside, so that a refusal halfway leaves m_Condition untouched.
  SC c;
  COMP_ITEM* item = c.rgItem;
  int set = 0;
  auto row = [](CPropItem* group, unsigned int id) { return GetPropItem(group, id); };
  auto words = [&](COMP_ITEM& criterion, const CPropItem* from) {
    // An empty text is no criterion and does not count towards the one that OK needs.
    if (!Text(from)[0]) return;
    criterion.nCompare = COMP_WORDS;
    CutCopy(criterion.szText, Text(from));
    ++set;
  };
  // A range of whole numbers; false when it is empty.
  auto numbers = [&](COMP_ITEM& criterion, int32_t low, int32_t high) {
    // The criterion is written even when the range is refused; that does no harm, as the callers
    // then give up the whole condition. Equal bounds count as empty, so 100 to 100 is refused.
    criterion = COMP_ITEM{COMP_RANGE, low, high, {}};
    if (low >= high) return false;
    ++set;
    return true;
  };
  auto rational = [&](COMP_ITEM& criterion, CPropItem* group, unsigned int fromId, int scale) {
    int32_t low = 0, high = 0;
    // The "to" row is found as the "from" id plus one, as with 20 and 21 or 23 and 24, so these
    // ids must stay neighbours. A bound without a value is refused like an empty range.
    return Scaled(row(group, fromId), scale, &low) && Scaled(row(group, fromId + 1), scale, &high) &&
           numbers(criterion, low, high);
  };

  words(item[SC::kName], row(m_pBasic, ROW_NAME));

  const int type = Choice(row(m_pBasic, ROW_TYPE));
  if (type == IMAGE_TYPE_JPEG || type == IMAGE_TYPE_RAW) {
    item[SC::kType] = COMP_ITEM{COMP_EQUAL, type, 0, {}};
    ++set;
  } else if (type == TYPE_OTHER) {
    // PrepareTree reads a range of types back as TYPE_OTHER whatever its bounds are.
    item[SC::kType] = COMP_ITEM{COMP_RANGE, IMAGE_TYPE_BMP, IMAGE_TYPE_RAW, {}};
    ++set;
  }

  // The switch is tested first, because numbers both fills and counts the criterion.
  if (Choice(row(m_pBasic, ROW_LENGTH)) != 0 &&
      !numbers(item[SC::kFileLength], Integer(row(m_pBasic, ROW_LENGTH_FROM)), Integer(row(m_pBasic, ROW_LENGTH_TO))))
    return RangeError(Str(L"Filelength"));

  const int shape = Choice(row(m_pBasic, ROW_SHAPE));
  if (shape >= SHAPE_WIDTH && shape <= SHAPE_LONGER) {
    const int index = shape == SHAPE_WIDTH ? SC::kWidth : shape == SHAPE_HEIGHT ? SC::kHeight : SC::kLongerSide;
    if (!numbers(item[index], Integer(row(m_pBasic, ROW_SHAPE_FROM)), Integer(row(m_pBasic, ROW_SHAPE_TO))))
      return RangeError(Str(L"FileShape"));
  } else if (shape == SHAPE_NOT_WIDER || shape == SHAPE_WIDER) {
    // Stores 0 for SHAPE_NOT_WIDER and 1 for SHAPE_WIDER, which PrepareTree adds back on.
    item[SC::kLandscape] = COMP_ITEM{COMP_EQUAL, shape - SHAPE_NOT_WIDER, 0, {}};
    ++set;
  }

  if (Choice(row(m_pTagTime, ROW_TIME)) != 0) {
    const int from = ParseTime(Text(row(m_pTagTime, ROW_TIME_FROM)));
    const int to = ParseTime(Text(row(m_pTagTime, ROW_TIME_TO)));
    // ParseTime gives 0 for text that is no date. YYYYMMDD numbers sort as dates do, 20240131
    // before 20240201, so the plain number comparison serves.
    if (from == 0 || to == 0 || !numbers(item[SC::kDate], from, to)) return RangeError(Str(L"TimeRange"));
    // Must follow numbers, which sets the kind to COMP_RANGE.
    item[SC::kDate].nCompare = COMP_DATE_RANGE;
  }

  const wchar_t* tags = Text(row(m_pTagTime, ROW_TAGS));
  if (tags[0]) {
    CutCopy(c.szTag, tags);
    // The and/or choice has no meaning without tags, so by itself it neither counts nor is stored.
    c.bTagAnd = Choice(row(m_pTagTime, ROW_TAG_AND)) != 0;
    ++set;
  }

  const int exif = Choice(row(m_pExif, ROW_HAVE_EXIF));
  if (exif != EXIF_ANY) {
    item[SC::kHasExif] = COMP_ITEM{COMP_EQUAL, exif - 1, 0, {}};
    ++set;
  }
  // The other Exif rows are read under the same condition that makes them editable, so values left
  // in locked rows do not slip into the search.
  if (exif == EXIF_WITH) {
    words(item[SC::kMake], row(m_pExif, ROW_MAKE));
    words(item[SC::kModel], row(m_pExif, ROW_MODEL));
    const int flash = Choice(row(m_pExif, ROW_FLASH));
    if (flash != 0) {
      item[SC::kFlash] = COMP_ITEM{COMP_EQUAL, flash - 1, 0, {}};
      ++set;
    }
    // The bounds are divided before they are compared: 100 to 200 becomes 2 to 4, but 100 to 140
    // becomes 2 to 2 and is refused as empty.
    if (Choice(row(m_pExif, ROW_ISO)) != 0 &&
        !numbers(item[SC::kISO], Integer(row(m_pExif, ROW_ISO_FROM)) / 50, Integer(row(m_pExif, ROW_ISO_TO)) / 50))
      return RangeError(Str(L"exifISO"));
    if (Choice(row(m_pExif, ROW_FNUMBER)) != 0 && !rational(item[SC::kFNumber], m_pExif, ROW_FNUMBER_FROM, 10))
      return RangeError(Str(L"exifFnumber"));
    // Shutter times are kept in ten-thousandths of the row's value: 1/8000 gives 1.25 and is
    // stored as 1.
    if (Choice(row(m_pExif, ROW_SHUTTER)) != 0 && !rational(item[SC::kExposure], m_pExif, ROW_SHUTTER_FROM, 10000))
      return RangeError(Str(L"exifShutter"));
  }

  if (set == 0) {
    ShowOkBox(Str(L"NoCondition"), MessageIcon::Error);
    return false;
  }
  // Reads the name field again, so the check below also holds when this method is not called
  // through OnOK.
  if (!UpdateData(true)) return false;
  if (!m_strName.IsValid()) {
    ShowOkBox(Str(L"NameNotSet"), MessageIcon::Error);
    return false;
  }
  m_Condition = c;
  return true;
}

int CAddCatalogDlg::ParseTime(const wchar_t* text) {
  static constexpr const wchar_t* kSeparators = L": -_/\\";
  // Only the first digits of a run count, and no more than any field can use.
  static constexpr size_t kRunChars = 99;
  // Stops the value from overflowing on a long run of digits. The largest step before the cut is
  // 100000 * 10 + 9, well inside an int, and the cap is still far outside each valid field.
  static constexpr int kCap = 100000;
  // Parts not given stay 0: "2024-5" gives 20240500, while "2024" fails for its month.
  int fields[3] = {};
  int found = 0;
  // Stops after three parts, so a time of day behind the date is ignored. The test of *p has to
  // come first, because wcschr also finds the terminating zero.
  for (const wchar_t* p = text ? text : L""; *p && found < 3;) {
    if (std::wcschr(kSeparators, *p)) {
      ++p;
      continue;
    }
    const wchar_t* run = p;
    while (*p && !std::wcschr(kSeparators, *p)) ++p;
    int v = 0;
    // The first character that is no digit ends the number but not the part: "5th" counts as 5 and
    // "May" as 0.
    for (const wchar_t* d = run; d < p && d < run + kRunChars && *d >= L'0' && *d <= L'9'; ++d)
      v = std::min(kCap, v * 10 + (*d - L'0'));
    fields[found++] = v;
  }
  const int year = fields[0], month = fields[1], day = fields[2];
  if (year < 1980 || year > 2100 || month == 0 || month > 12 || day > 31) return 0;
  return year * 10000 + month * 100 + day;
}

void CAddCatalogDlg::Free(bool bFlag) {
  // The list lets go of the rows before they are freed, and the group pointers are cleared because
  // their targets went with the tree.
  m_propList.ClearTable();
  CDialogSprite::Free(bFlag);
  m_root.FreeChilds();
  m_pBasic = m_pExif = m_pTagTime = nullptr;
}
