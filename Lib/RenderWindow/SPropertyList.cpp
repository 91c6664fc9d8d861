/*
 * Shows named values as rows of a tree and lets the user edit them in place. The Add functions
 * turn values into CPropItem rows holding display text, and DrawItem renders that text into
 * bitmaps when a row first needs them. A click leads to OnEditItem, which opens the one shared
 * edit field or the enum menu for the row in m_pEditItem. Leaving the field runs UpdateItemData,
 * which checks and stores the text; a menu choice is stored by ProcessMessage. Both free the row's
 * value bitmap under the sprite lock so that the next drawing shows the new value.
 */
#include "SPropertyList.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include <wx/string.h>

#include "Application.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SliderSprite.h"
#include "WideString.h"

namespace {
// The array's size is deduced from the argument, so swprintf gets the true limit in characters.
template <size_t N, typename... Args>
void FormatValue(wchar_t (&dst)[N], const wchar_t* format, Args... args) {
  std::swprintf(dst, N, format, args...);
}

// Values above 1 read as a decimal, so 5/2 becomes "2.5"; the rest keep the form n/d. The fraction
// is passed by value, so Optimize leaves the caller's numbers as they were.
void RationalText(wchar_t (&dst)[256], RATIONAL r) {
  const double d = r.GetDouble();
  if (d > 1) {
    FormatValue(dst, L"%.1f", d);
    return;
  }
  r.Optimize();
  if (r.numerator == 0)
    CutCopy(dst, L"0");
  else
    FormatValue(dst, L"%d/%d", int(r.numerator), int(r.denominator));
}

// A whole decimal number, signs allowed, blanks around it; nothing else. Empty reads as 0.
bool ParseWholeNumber(const wchar_t* text, long long* out) {
  const wchar_t* p = text;
  while (*p == L' ') ++p;
  if (!*p) {
    *out = 0;
    return true;
  }
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long v = std::wcstoll(p, &end, 10);
  if (end == p || errno == ERANGE) return false;
  while (*end == L' ') ++end;
  // Whatever follows the digits and blanks refuses the text: "12 " passes, "12a" does not.
  if (*end) return false;
  *out = v;
  return true;
}

// "n/d" of two whole numbers that fit the record, d not 0: kept exactly, as a camera would
// store it.
bool ParseExactFraction(const wchar_t* text, RATIONAL* out) {
  const wchar_t* slash = std::wcschr(text, L'/');
  if (!slash) return false;
  const std::wstring numerator(text, slash);
  long long n = 0, d = 0;
  if (numerator.empty() || !ParseWholeNumber(numerator.c_str(), &n) || !slash[1] || !ParseWholeNumber(slash + 1, &d))
    return false;
  // The range is checked in 64 bits before the casts below narrow the numbers. "1/250" gives
  // exactly {1, 250}; "0.5" has no slash and was left to the caller above.
  if (d == 0 || n < INT32_MIN || n > INT32_MAX || d < INT32_MIN || d > INT32_MAX) return false;
  *out = RATIONAL{int32_t(n), int32_t(d)};
  return true;
}

bool IsBlankText(const wchar_t* text) {
  while (*text == L' ') ++text;
  return !*text;
}
}  // namespace

void CPropItem::Free() {
  m_rgEnumItems.clear();
  CTreeNode::Free();
}

// Looks at direct children only and returns the first one with this id, or null.
CPropItem* CPropItem::GetChild(unsigned int id) const {
  for (CTreeNode* node : m_rgpChildren) {
    auto* item = dynamic_cast<CPropItem*>(node);
    if (item && item->m_nID == id) return item;
  }
  return nullptr;
}

CSPropertyList::CSPropertyList() {
  m_bShowHighlight = false;
  m_bClickWave = false;
}

CSPropertyList::~CSPropertyList() = default;

// Makes a row and hangs it under parent, which must not be null. The caller fills in the value
// afterwards. Null means the row could not be allocated, and the Add functions then return false.
CPropItem* CSPropertyList::NewRow(unsigned int id, uint8_t type, const wchar_t* name, CTreeNode* parent) {
  auto* item = new (std::nothrow) CPropItem;
  if (!item) return nullptr;
  item->m_strName = name;
  item->m_nID = id;
  item->m_nType = type;
  item->m_pParent = parent;
  parent->m_rgpChildren.push_back(item);
  return item;
}

bool CSPropertyList::AddNumberNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown,
                                   bool bForce, uint8_t type, int nMin, int nMax) {
  if (value == nUnknown && !bForce) return false;
  CPropItem* item = NewRow(id, type, name, parent);
  if (!item) return false;
  if (type == CPropItem::kShort)
    FormatValue(item->m_szValue, L"%u", unsigned(value));
  else
    FormatValue(item->m_szValue, L"%d", value);
  item->m_nMin = nMin;
  item->m_nMax = nMax;
  item->m_bHasValue = value != nUnknown;
  return true;
}

bool CSPropertyList::AddShortNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown,
                                  bool bForce) {
  // OnEditItem compares with these same bounds before it opens the field, so a change here has to
  // be made there too.
  return AddNumberNode(id, value, name, parent, nUnknown, bForce, CPropItem::kShort, 0, 16777214);
}

bool CSPropertyList::AddIntNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown,
                                bool bForce) {
  // The lower bound is one above the smallest int; OnEditItem tests for it literally.
  return AddNumberNode(id, value, name, parent, nUnknown, bForce, CPropItem::kInteger, -2147483647, 2147483647);
}

// Null and empty text both count as missing.
bool CSPropertyList::AddStringNode(unsigned int id, const wchar_t* text, const wchar_t* name, CTreeNode* parent,
                                   bool bForce) {
  const bool known = text && text[0];
  if (!known && !bForce) return false;
  CPropItem* item = NewRow(id, CPropItem::kText, name, parent);
  if (!item) return false;
  CutCopy(item->m_szValue, text);
  // Text rows have no numeric range: m_nMin carries the longest length the field allows and m_nMax
  // the kind of character limit. OnEditItem reads them that way.
  item->m_nMin = 255;
  item->m_nMax = CEditSprite::kLimitAscii;
  item->m_bHasValue = known;
  return true;
}

// Year 0 stands for a missing time. The row is for reading only.
bool CSPropertyList::AddTimeNode(unsigned int id, _SYSTEMTIME st, const wchar_t* name, CTreeNode* parent, bool bForce) {
  if (st.wYear == 0 && !bForce) return false;
  CPropItem* item = NewRow(id, CPropItem::kText, name, parent);
  if (!item) return false;
  if (st.wYear == 0) {
    sscpy(item->m_szValue, 32, Str(L"Unknown"));
    item->m_bHasValue = false;
  } else if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0) {
    FormatValue(item->m_szValue, L"%d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
  } else {
    // Midnight alone means "no time"; 00:30:15 is a time.
    FormatValue(item->m_szValue, L"%d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  }
  item->m_nMin = 255;
  item->m_nMax = CEditSprite::kLimitAscii;
  // OnLButtonDown honours this flag; OnEditItem itself does not test it, and UpdateItemData would
  // store typed text without checking that it is a date.
  item->m_bEditable = false;
  return true;
}

bool CSPropertyList::AddEnumNode(unsigned int id, const wchar_t* name, const wchar_t* list, int value, CTreeNode* parent,
                                 bool bForce) {
  if (value == -1 && !bForce) return false;
  CPropItem* item = NewRow(id, CPropItem::kEnum, name, parent);
  if (!item) return false;
  ParseEnumString(item, list);
  item->m_nEnumValue = value;
  return true;
}

// A zero denominator marks a missing value. The exact fraction is kept beside its text, since the
// text may be rounded: 7/3 reads "2.3".
bool CSPropertyList::AddRationalNode(unsigned int id, RATIONAL r, const wchar_t* name, CTreeNode* parent, bool bForce) {
  if (r.denominator == 0 && !bForce) return false;
  CPropItem* item = NewRow(id, CPropItem::kRational, name, parent);
  if (!item) return false;
  RationalText(item->m_szValue, r);
  item->m_Rational = r;
  item->m_bHasValue = r.denominator != 0;
  return true;
}

// Reads entries of the form text^number, parted by bars, and returns how many it found.
// "Off^0|On^1" gives "Off" with 0 and "On" with 1. Entries from an earlier call are dropped first.
int CSPropertyList::ParseEnumString(CPropItem* item, const wchar_t* list) {
  item->m_rgEnumItems.clear();
  wchar_t buffer[1024];
  CutCopy(buffer, list);
  const wchar_t* p = buffer;
  for (;;) {
    const wchar_t* caret = std::wcschr(p, L'^');
    const wchar_t* bar = std::wcschr(p, L'|');
    // An entry without its caret ends the reading: in "Off^0|On|Auto^2" the second bar comes
    // before the next caret, so "Off" alone is kept. A bar at the very end stops here as well.
    if (!caret || (bar && bar < caret)) break;
    CPropItem::_ENUM_ITEM_ entry;
    // Longer names are cut to leave room for the closing zero.
    const size_t len = std::min<size_t>(size_t(caret - p), std::size(entry.szText) - 1);
    std::wmemcpy(entry.szText, p, len);
    entry.szText[len] = 0;
    // wcstol stops at the bar by itself, so the number needs no copy of its own.
    entry.nValue = int(std::wcstol(caret + 1, nullptr, 10));
    item->m_rgEnumItems.push_back(entry);
    const wchar_t* next = std::wcschr(caret + 1, L'|');
    if (!next) break;
    p = next + 1;
  }
  return int(item->m_rgEnumItems.size());
}

// Null for a row out of range, for a group (a node with children) and for a node that is no
// CPropItem. The mouse and edit code can therefore pass m_nHoverItem without checking it first.
CPropItem* CSPropertyList::ItemAt(int nRow) const {
  if (nRow < 0 || nRow >= GetRowCount()) return nullptr;
  CTreeNode* node = m_rgItems[size_t(nRow)].pNode;
  return node->m_rgpChildren.empty() ? dynamic_cast<CPropItem*>(node) : nullptr;
}

bool CSPropertyList::OnCreate() {
  if (!CSTree::OnCreate()) return false;
  if (!m_EditIcon.LoadFile(g_App.m_ImageRes.GetResourcePath(L"propedit.png"))) return false;
  // The field's rectangle is provisional; OnEditItem moves it over the row being edited. It stays
  // hidden until then.
  if (!m_Edit.Create(this, m_pTopWnd, kEditId, Rect(0, 0, 100, 20), 1, L"")) return false;
  m_Edit.ShowSprite(false);
  m_rgpChild.push_back(&m_Edit);
  return m_EnumMenu.Create(nullptr, m_pTopWnd, kMenuId, Rect(0, 0, 100, 100), 201);
}

// Enum rows look their text up by number and ignore m_bHasValue; the other kinds use m_szValue if
// they have a value.
bool CSPropertyList::CreateItemValueBmp(CPropItem* item) {
  const wchar_t* text = m_pszNoValue ? m_pszNoValue : Str(L"Unknown");
  switch (item->m_nType) {
    case CPropItem::kShort:
    case CPropItem::kInteger:
    case CPropItem::kRational:
    case CPropItem::kText:
      if (item->m_bHasValue) text = item->m_szValue;
      break;
    case CPropItem::kEnum:
      for (const CPropItem::_ENUM_ITEM_& entry : item->m_rgEnumItems)
        if (entry.nValue == item->m_nEnumValue) {
          text = entry.szText;
          break;
        }
      break;
    default: break;
  }
  // The 40 pixels keep the text clear of the edit icon at the right. With a width of 400 and a
  // name column of 150, 210 remain. m_bValueCut notes a text that did not fit, which makes
  // OnMouseMove offer a tip.
  const int limit = std::max(1, m_rectInParent.width - m_nLeftLen - 40);
  return g_App.m_ImageRes.StringToBitmap(text, &item->m_ValueBmp, nullptr, 0, limit, &item->m_bValueCut, true);
}

// Draws one row, building its bitmaps if they are absent. Returns true when the row starts at or
// below the canvas's lower edge, and false also when a bitmap could not be made.
bool CSPropertyList::DrawItem(int nRow) {
  CTreeNode* node = m_rgItems[size_t(nRow)].pNode;
  if (!node->m_rgpChildren.empty()) {
    DrawHighlightTag(nRow * m_nItemHeight, 45, m_nItemHeight);
    return CSTree::DrawItem(nRow);
  }
  auto* item = dynamic_cast<CPropItem*>(node);
  if (!item) return CSTree::DrawItem(nRow);
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!item->m_ValueBmp.m_pBuffer && !CreateItemValueBmp(item)) return false;
  if (nRow == m_nCurSel) DrawHighlightTag(nRow * m_nItemHeight, 20, m_nItemHeight);
  if (!item->m_bmpName.m_pBuffer &&
      !res.StringToBitmap(item->m_strName.c_str(), &item->m_bmpName, nullptr, 0, 0, nullptr, true))
    return false;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  const int y = GetItemYPos(nRow), y2 = y + m_nItemHeight;
  if (y2 > 0 && y < h) {
    int x = m_rgItems[size_t(nRow)].nLevel * kIndent + 16;
    const CPixel8* palette = g_App.m_Skin.m_Palette;
    const CPixel8 colour = !item->m_bEnable ? palette[2] : item->m_bEditable ? palette[0] : palette[1];
    const Rect nameColumn(x, 0, std::max(0, m_nLeftLen - x), h);
    const int valueLeft = x + m_nLeftLen + 1;
    const Rect valueColumn(valueLeft, 0, std::max(0, w - valueLeft), h);
    const int textY = y + (m_nItemHeight - int(item->m_bmpName.m_nHeight)) / 2;
    if (node->m_pIcon && node->m_pIcon->m_pBuffer) {
      res.BlendImage(&m_BmpBase, node->m_pIcon, x, y + (m_nItemHeight - int(node->m_pIcon->m_nHeight)) / 2, true);
      // The icon pushes the name alone to the right; both columns were fixed from x before this.
      x += int(node->m_pIcon->m_nWidth) + 4;
    }
    if (nameColumn.width > 0) res.BlendText(&m_BmpBase, &item->m_bmpName, x, textY, colour, nameColumn);
    res.GradientLine(&m_BmpBase, Point(m_nLeftLen + 1, y), Point(m_nLeftLen + 1, std::min(y2, h - 1)),
                     CPixel8(32, 32, 32, 255), CPixel8(24, 24, 24, 255), 2, 1);
    // The row being edited leaves its value out, as the editor takes its place. For the others the
    // position is noted so that OnMouseMove can lay the tip over the text.
    if (item != m_pEditItem && valueColumn.width > 0) {
      res.BlendText(&m_BmpBase, &item->m_ValueBmp, valueLeft + 5, textY, colour, valueColumn);
      item->m_ptValue = Point(valueLeft + 5, textY);
    }
    if (item->m_bEditable && valueColumn.width > 0)
      res.BlendImage(&m_BmpBase, &m_EditIcon, valueColumn.GetRight() - 32,
                     y + (m_nItemHeight - int(m_EditIcon.m_nHeight)) / 2, true, valueColumn);
    // The separator lies on the first pixel line below the row, which for the lowest visible row
    // may be outside the canvas.
    if (y2 > 0 && y2 < h) {
      CPixel8* line = m_BmpBase.GetBuffer(0, uint32_t(y2));
      std::fill_n(line, w, CPixel8(32, 32, 32, 255));
    }
  }
  return y >= h;
}

// Ends the edit in progress, if there is one, and then opens the editor that suits row nRow; -1
// only ends it. Rows that ItemAt refuses act like -1.
void CSPropertyList::OnEditItem(int nRow) {
  CPropItem* item = nRow == -1 ? nullptr : ItemAt(nRow);
  // The field is already open on this row; going on would store the text and reload it. An enum
  // row has no active editor and passes, so its menu can open again.
  if (item && item == m_pEditItem && m_pActiveEditor) return;
  if (m_pEditItem) {
    if (m_pActiveEditor) m_pActiveEditor->ShowSprite(false);
    // This has to run before the three members are reset, since it reads them all. Its result is
    // not used: a refused text ends the edit too and the old value stays.
    UpdateItemData();
    m_pEditItem = nullptr;
    m_pActiveEditor = nullptr;
    m_nEditMode = kEditNone;
    m_bRedraw = true;
  }
  if (item) {
    // Rows are counted from the top of the whole list, so the scroll origin is subtracted: row 5
    // of height 24 with an origin of 40 lies at 80.
    const int top = nRow * m_nItemHeight - m_nOrigin, left = m_nLeftLen + item->GetLevel() * kIndent + 1;
    const int right = m_rectInParent.width - CSScrollBar::kThickness;
    m_nEditMode = kEditNone;
    switch (item->m_nType) {
      case CPropItem::kShort:
        if (item->m_nMin == 0 && item->m_nMax == 16777214) {
          m_Edit.SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789-+");
          m_nEditMode = kEditField;
        } else {
          // With narrower bounds no field opens here. The row still becomes m_pEditItem, and
          // UpdateItemData then has no text to store.
          m_nEditMode = kEditElsewhere;
        }
        break;
      case CPropItem::kInteger:
        if ((item->m_nMin == -2147483647 || item->m_nMin == 0) && item->m_nMax == 2147483647) {
          m_Edit.SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789-+");
          m_nEditMode = kEditField;
        } else {
          m_nEditMode = kEditElsewhere;
        }
        break;
      case CPropItem::kRational:
        m_Edit.SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789-+./");
        m_nEditMode = kEditField;
        break;
      case CPropItem::kText:
        // A character set needs its characters: without them the filter is off.
        m_Edit.SetCharLimit(item->m_nMax == CEditSprite::kLimitCharSet ? CEditSprite::kLimitNone : item->m_nMax, nullptr);
        // For text rows m_nMin is a length, not a lower bound.
        m_Edit.SetMaxLen(unsigned(std::max(0, item->m_nMin)));
        m_nEditMode = kEditField;
        break;
      case CPropItem::kEnum: m_nEditMode = kEditMenu; break;
      default: break;
    }
    if (m_nEditMode == kEditMenu && m_pTopWnd) {
      // The menu is shared by all enum rows and refilled for each. Command numbers are the entry
      // values moved up by kEnumCommandBase, which ProcessMessage subtracts again.
      m_EnumMenu.Free(false);
      const CTarnholtImage8 noIcon;
      for (const CPropItem::_ENUM_ITEM_& entry : item->m_rgEnumItems)
        m_EnumMenu.AddMenuItemI(nullptr, unsigned(entry.nValue) + kEnumCommandBase, entry.szText, &noIcon, nullptr,
                                nullptr, wxITEM_NORMAL);
      const Point at = ClientToTop(Point(left, top));
      m_pTopWnd->PopupMenu(&m_EnumMenu, at, true, true, this);
    } else if (m_nEditMode == kEditField) {
      // The field stands out two pixels above and below the row.
      m_Edit.MoveSprite(Rect(left, top - 2, right - left, m_nItemHeight + 4));
      m_Edit.ShowSprite(true);
      // A row without a value starts empty: its stand-in text is no value to keep.
      m_Edit.SetText(item->m_bHasValue ? item->m_szValue : L"", false);
      m_pActiveEditor = &m_Edit;
      m_Edit.Focus(true);
    }
  }
  // Null when no row was opened. ProcessMessage finds the row for a menu choice through this
  // pointer.
  m_pEditItem = item;
}

// Stores the field's text in the row being edited. Returns false, after a message box, for text
// that does not parse or is out of range; the row is then untouched. The parent's message goes out
// before these checks, so it also comes after an edit without a change; m_bChanged tells the two
// apart.
bool CSPropertyList::UpdateItemData() {
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
    parent->PostMessage(SPM_PROPERTY_CHANGED, 0, reinterpret_cast<long long>(m_pEditItem), nullptr);
  // Enum rows leave here: ProcessMessage has stored their value already.
  if (!m_pEditItem || !m_pActiveEditor || m_nEditMode != kEditField) return true;
  CPropItem* item = m_pEditItem;
  wchar_t text[256];
  CutCopy(text, m_Edit.GetString());
  // Unchanged text must not be parsed again, or a fraction of 7/3 shown as "2.3" would lose its
  // exact value just by being opened. For a row without a value, a blank field means no edit.
  if (item->m_bHasValue ? std::wcscmp(text, item->m_szValue) == 0 : IsBlankText(text)) return true;
  wchar_t value[256];
  RATIONAL rational = item->m_Rational;
  switch (item->m_nType) {
    case CPropItem::kShort:
    case CPropItem::kInteger: {
      long long v = 0;
      if (!ParseWholeNumber(text, &v)) {
        ShowOkBox(Str(L"propUpdateErr"), MessageIcon::Error);
        return false;
      }
      // The comparison is made in 64 bits, so 3000000000 is refused here instead of wrapping in
      // the cast to int below. An emptied field was read as 0.
      if (v < item->m_nMin || v > item->m_nMax) {
        const wxString message = wxString::Format(Str(L"dlgUpdateRange"), item->m_nMin, item->m_nMax);
        ShowOkBox(message.ToStdWstring(), MessageIcon::Error);
        return false;
      }
      FormatValue(value, L"%d", int(v));
      break;
    }
    case CPropItem::kRational: {
      double d = 0;
      if (!CheckRational(text, &d)) {
        ShowOkBox(Str(L"propUpdateErr"), MessageIcon::Error);
        return false;
      }
      // "1/250" keeps its two numbers as typed; other accepted forms, such as "0.5", go through
      // the double.
      if (!ParseExactFraction(text, &rational)) rational.SetDouble(d);
      // The stored text is the display form, not the typed one: "5/2" becomes "2.5" while the
      // fraction stays 5/2.
      RationalText(value, rational);
      break;
    }
    default: CutCopy(value, text); break;
  }
  {
    // Parsing and message boxes are finished by now, so the lock is held just for the exchange.
    // Without the freed bitmap DrawItem would go on showing the old text.
    CSpriteLock lock(this);
    CutCopy(item->m_szValue, value);
    item->m_Rational = rational;
    item->m_ValueBmp.Free();
  }
  item->m_bHasValue = true;
  item->m_bChanged = true;
  m_bRedraw = true;
  return true;
}

void CSPropertyList::OnLButtonDown(Point pt, MouseEvent& event) {
  // A row also extends under a visible scroll bar, so a press on the bar must not count as a press
  // on that row.
  CPropItem* item = m_ScrollBar.IsVisible(false) && m_ScrollBar.m_rectInParent.Contains(pt) ? nullptr : ItemAt(m_nHoverItem);
  if (item && item->m_bEnable && item->m_bEditable && pt.x > m_nLeftLen) {
    SelectItem(m_nHoverItem, true, true);
    // While an edit is open, a press on a value just closes it; it takes another press to open the
    // next row.
    if (!m_pEditItem)
      OnEditItem(m_nHoverItem);
    else
      OnEditItem(-1);
    // The row is selected already, so the tree's own handling of the press is passed over.
    CMessageSprite::OnLButtonDown(pt, event);
    return;
  }
  // A press elsewhere in the list, including on a name or a group, stores the open edit first.
  OnEditItem(-1);
  CSTree::OnLButtonDown(pt, event);
}

void CSPropertyList::OnMouseMove(Point pt, MouseEvent& event) {
  CSTree::OnMouseMove(pt, event);
  const CPropItem* item = ItemAt(m_nHoverItem);
  // A tip is offered just for a value that was cut, and not while that row is being edited.
  const bool tip = item && item->m_bEnable && pt.x > m_nLeftLen && item->m_bValueCut && item != m_pEditItem;
  if (!m_pTopWnd) return;
  if (tip) {
    // m_nTipRow remembers whose tip is up, so moving within one row does not show it again; -1
    // means none.
    if (m_nTipRow != m_nHoverItem) {
      const Point at = ClientToTop(item->m_ptValue);
      m_pTopWnd->ShowTipAt(at.x - 4, at.y - 4, item->m_szValue, false, false, false);
      m_nTipRow = m_nHoverItem;
    }
  } else if (m_nTipRow != -1) {
    m_pTopWnd->HideTip();
    m_nTipRow = -1;
  }
}

bool CSPropertyList::OnSetCursor(Point pt) {
  // Sprites lying on the list, such as the open edit field, come before the rows.
  if (GetSpriteUnderCursor(pt)) return CMessageSprite::OnSetCursor(pt);
  const int row = m_nHoverItem;
  const CPropItem* item = ItemAt(row);
  const bool group = row >= 0 && row < GetRowCount() && !m_rgItems[size_t(row)].pNode->m_rgpChildren.empty();
  if ((item && item->m_bEditable && item->m_bEnable) || group) {
    if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Hand);
    return true;
  }
  if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
  return false;
}

// Takes the choice from the enum menu for the row in m_pEditItem, then passes the message on to
// the tree in either case.
bool CSPropertyList::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_EnumMenu && m_pEditItem &&
      m_pEditItem->m_nType == CPropItem::kEnum) {
    CPropItem* item = m_pEditItem;
    const int value = int(pMes->wParam) - int(kEnumCommandBase);
    // This has to compare before the new value is stored. Choosing the current value again is no
    // change, unless the row had none.
    if (value != item->m_nEnumValue || !item->m_bHasValue) item->m_bChanged = true;
    {
      CSpriteLock lock(this);
      item->m_nEnumValue = value;
      item->m_ValueBmp.Free();
    }
    item->m_bHasValue = true;
    m_bRedraw = true;
    for (const CPropItem::_ENUM_ITEM_& entry : item->m_rgEnumItems)
      if (entry.nValue == value) {
        CutCopy(item->m_szValue, entry.szText);
        // With a menu instead of the field this stores nothing and serves to notify the parent.
        UpdateItemData();
        break;
      }
  }
  return CSTree::ProcessMessage(pMes);
}
