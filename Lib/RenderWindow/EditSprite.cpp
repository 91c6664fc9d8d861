/*
 * Implements a one-line text field whose value is a list of characters, each with its own rendered
 * glyph. Keys, mouse, clipboard and context menu end in a few primitives: InsertChar and
 * DeleteChar change the list, RepositionChars lays it out again, and SetEditPos moves the caret
 * and scrolls to it. The two edits also record steps, which Undo and Redo play back through
 * RevertStep. The render thread reads the same list, caret, selection and scroll, so they are
 * changed under the sprite lock with a redraw flagged for RenderBaseLayer.
 */
#include "EditSprite.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>

#include <wx/defs.h>

#include "Application.h"
#include "Clipboard.h"
#include "RenderWindow.h"
#include "WideString.h"

namespace {
CPixel8 Skin(int index) { return g_App.m_Skin.m_Palette[index]; }

// Characters a file name cannot hold, on any of the systems the names may travel to.
constexpr const wchar_t* kFileNameRejects = L"\\/*|?:\"'<>";
}  // namespace

CEditSprite::CEditSprite() {
  // Drawn at the base's rest opacity until the pointer first passes; it rests a little
  // brighter afterwards.
  m_nAlpha = m_nNormalAlpha;
  m_nNormalAlpha = 220;
}

CEditSprite::~CEditSprite() { CEditSprite::Free(true); }

// The maximum length is set before the text, which PrepareChars cuts to it; a SetMaxLen made
// before Create is therefore lost. The context menu gets its entries only when it opens.
bool CEditSprite::Create(CSprite* parent, CRenderWindow* window, unsigned int id, Rect rect, int z,
                         const wchar_t* text) {
  if (!CSprite::Create(parent, window, id, rect, z)) return false;
  m_nMaxLen = kMaxChars;
  if (text && !PrepareChars(text)) return false;
  return m_Menu.Create(nullptr, g_pMainWindow ? g_pMainWindow : m_pTopWnd, 0, Rect(0, 0, 100, 100), 201);
}

void CEditSprite::FreeChars() {
  CSpriteLock lock(this);
  m_rgChars.clear();
}

void CEditSprite::Free(bool bFlag) {
  FreeChars();
  if (bFlag) m_Menu.Free(true);
  CMoveOverSprite::Free(bFlag);
}

// Success without an image is a valid result: line breaks stay in the list as characters of no
// width. False means only that rendering failed.
bool CEditSprite::MakeGlyph(wchar_t ch, std::unique_ptr<CTarnholtImage8>* out) {
  out->reset();
  if (ch == L'\r' || ch == L'\n') return true;
  auto glyph = std::make_unique<CTarnholtImage8>();
  const wchar_t one[2] = {ch, 0};
  if (!g_App.m_ImageRes.StringToBitmap(one, glyph.get(), nullptr, 0, 0, nullptr, true)) return false;
  *out = std::move(glyph);
  return true;
}

// Renders the glyphs into a separate list and swaps it in at the end, so the render thread never
// sees half a text. The old characters go first, so a failure leaves the field empty.
bool CEditSprite::PrepareChars(const wchar_t* text) {
  FreeChars();
  // Cut plainly at the maximum: an ellipsis would become part of the value.
  const size_t len = std::min<size_t>(text ? std::wcslen(text) : 0, m_nMaxLen);
  std::wmemcpy(m_szText, text ? text : L"", len);
  m_szText[len] = 0;
  std::vector<_ONE_CHAR_> chars(len);
  for (size_t i = 0; i < len; ++i) {
    chars[i].ch = m_szText[i];
    if (!MakeGlyph(m_szText[i], &chars[i].pBitmap)) return false;
    chars[i].bHasBitmap = chars[i].pBitmap != nullptr;
  }
  {
    CSpriteLock lock(this);
    m_rgChars.swap(chars);
    RepositionChars();
  }
  SetEditPos(GetCount(), false, false);
  return true;
}

// Leaves a gap of one pixel after each glyph: widths of 7 and 5 put three characters at 0, 8 and
// 14. Has to run after a change of the list, under the lock, because caret, mouse hits and drawing
// all use these positions.
void CEditSprite::RepositionChars() {
  int x = 0;
  for (_ONE_CHAR_& c : m_rgChars) {
    c.ptPos = Point(x, 0);
    if (c.pBitmap) x += int(c.pBitmap->m_nWidth) + 1;
  }
}

// Sets the value without telling the parent and without asking the character filter. With
// bSelectAll the next typed character replaces the whole text. The methods called here take the
// sprite lock again, so it has to allow nesting.
bool CEditSprite::SetText(const wchar_t* text, bool bSelectAll) {
  CSpriteLock lock(this);
  // Old steps would edit the new text at indexes that meant something else.
  m_UndoSteps.clear();
  m_RedoSteps.clear();
  if (!PrepareChars(text)) return false;
  if (bSelectAll) {
    m_nSelStart = 0;
    m_nSelEnd = GetCount();
    m_nEditPos = 0;
  } else {
    DropSelection();
    m_nEditPos = GetCount();
  }
  // PrepareChars may have scrolled to the caret at the end; going back to 0 shows the start of a
  // long text.
  m_ptScroll = Point(0, 0);
  m_bRedraw = true;
  return true;
}

// The list is the real value and m_szText a copy rebuilt at each call, so the returned text
// changes with the next call or SetText.
const wchar_t* CEditSprite::GetString() {
  size_t n = 0;
  for (const _ONE_CHAR_& c : m_rgChars) m_szText[n++] = c.ch;
  m_szText[n] = 0;
  return m_szText;
}

void CEditSprite::GetValueString(wchar_t* buffer, int length, int) {
  if (!buffer || length <= 0) return;
  // Too short for even a shortened text: an empty one, never what the buffer held.
  if (length < 3) {
    buffer[0] = L'\0';
    return;
  }
  sscpy(buffer, size_t(length), GetString());
}

void CEditSprite::SetMaxLen(unsigned int n) {
  if (n < kMaxChars) m_nMaxLen = n;
}

// The limit counts for later typing and pasting; SetText, Undo and Redo do not ask it. A null set
// lifts the limit instead of refusing everything.
void CEditSprite::SetCharLimit(int mode, const wchar_t* chars) {
  m_nCharLimit = mode;
  if (mode != kLimitCharSet) return;
  if (!chars) {
    m_nCharLimit = kLimitNone;
    return;
  }
  // A plain cut: dots added by an ellipsis would become allowed characters.
  const size_t n = std::min(std::wcslen(chars), std::size(m_szCharSet) - 1);
  std::wmemcpy(m_szCharSet, chars, n);
  m_szCharSet[n] = 0;
}

bool CEditSprite::IsFocus() const { return m_pTopWnd && m_pTopWnd->GetFocus() == this; }

bool CEditSprite::IsAccepted(wchar_t ch) const {
  switch (m_nCharLimit) {
    case kLimitFileName:
      return !std::wcschr(kFileNameRejects, ch);
    case kLimitCharSet:
      return std::wcschr(m_szCharSet, ch) != nullptr;
    case kLimitAscii:
      return ch <= 127;
    default:
      return true;
  }
}

// ---- Caret and selection

void CEditSprite::SetEditPos(int pos, bool bExtend, bool bClearFirst) {
  CSpriteLock lock(this);
  // The caret shows at once wherever the user moves or types.
  m_bRestartBlink = true;
  m_bRedraw = true;
  // Comes before the early return below, so a key that cannot move the caret any further still
  // clears the selection.
  if (bClearFirst) DropSelection();
  pos = std::clamp(pos, 0, GetCount());
  const int old = m_nEditPos;
  if (pos == old) return;
  if (bExtend) {
    // The edge at the caret follows it. From caret 3, moves to 4 and 5 select 3 to 5, a move back
    // to 4 shrinks that to 3 to 4, and a move to 3 empties and drops it.
    if (!HasSelection()) {
      m_nSelStart = std::min(old, pos);
      m_nSelEnd = std::max(old, pos);
    } else if (pos >= old) {
      if (pos > m_nSelEnd) {
        m_nSelEnd = pos;
      } else {
        m_nSelStart = pos;
      }
    } else if (pos < m_nSelStart) {
      m_nSelStart = pos;
    } else {
      m_nSelEnd = pos;
    }
    if (m_nSelStart >= m_nSelEnd) DropSelection();
  }
  m_nEditPos = pos;
  EnsureEditPosVisible();
  m_bRedraw = true;
}

// Counts in text coordinates, before scrolling. The caret takes the gap pixel left of its
// character: with glyphs of 7 and 5, caret 1 is at 8 - 1 = 7, and caret 2, past the end, at 8 + 5
// + 1 = 14.
int CEditSprite::CaretX() const {
  if (m_rgChars.empty()) return 0;
  const int caret = std::clamp(m_nEditPos, 0, GetCount());
  if (caret < GetCount()) return std::max(0, m_rgChars[size_t(caret)].ptPos.x - 1);
  const _ONE_CHAR_& last = m_rgChars.back();
  return last.ptPos.x + (last.pBitmap ? int(last.pBitmap->m_nWidth) + 1 : 0);
}

Rect CEditSprite::TextRect() const {
  Rect text(0, 0, m_rectInParent.width, m_rectInParent.height);
  text.Deflate(5, 4);
  return text;
}

void CEditSprite::EnsureEditPosVisible() {
  const Rect text = TextRect();
  if (text.width <= 0) return;
  // With a text area of 90, a caret at 120 and no scroll yet, d is 120 and the scroll becomes 40,
  // which shows the caret at 80.
  const int d = CaretX() - m_ptScroll.x;
  if (d < 0) {
    m_ptScroll.x += d;
  } else if (d > text.width) {
    // The caret lands a little inside the right edge, so the next letters show too.
    m_ptScroll.x += d - text.width + 10;
  }
  m_ptScroll.x = std::max(m_ptScroll.x, 0);
}

// A character's zone runs from the middle of the one before it to its own middle, so a click picks
// the nearer gap; the last zone covers its whole glyph, and beyond it lies the end of the text.
// Two glyphs of 8 at 0 and 9 give 0 for px 1 to 4, 1 for 5 to 17 and 2 from 18. The result is -1
// when the point is left of the text.
int CEditSprite::GetPosUnderPoint(Point pt) {
  CSpriteLock lock(this);
  const Rect text = TextRect();
  const int px = pt.x - text.x + 5 + m_ptScroll.x, py = pt.y - text.y + m_ptScroll.y;
  int r = 0;
  for (size_t i = 0; i < m_rgChars.size(); ++i) {
    const _ONE_CHAR_& c = m_rgChars[i];
    int reach = c.pBitmap ? int(c.pBitmap->m_nWidth) / 2 : 0;
    if (i + 1 == m_rgChars.size()) reach *= 2;
    if (r < px && px <= c.ptPos.x + reach && c.ptPos.y < py && py <= c.ptPos.y + 20) return int(i);
    r = c.ptPos.x + reach;
  }
  return r < px ? GetCount() : -1;
}

// ---- Editing

bool CEditSprite::InsertChar(wchar_t ch, bool bRecord) {
  if (m_rgChars.size() >= m_nMaxLen) return false;
  _ONE_CHAR_ c;
  c.ch = ch;
  if (!MakeGlyph(ch, &c.pBitmap)) return false;
  c.bHasBitmap = c.pBitmap != nullptr;
  CSpriteLock lock(this);
  const int at = std::clamp(m_nEditPos, 0, GetCount());
  m_nEditPos = at;
  m_rgChars.insert(m_rgChars.begin() + at, std::move(c));
  RepositionChars();
  SetEditPos(at + 1, false, false);
  // RevertStep passes false because it keeps both stacks itself. A fresh edit empties the redo
  // steps, whose indexes belong to the text before it.
  if (bRecord) {
    m_UndoSteps.push_back({at, false, ch});
    m_RedoSteps.clear();
  }
  m_bRedraw = true;
  return true;
}

// Leaves the caret to the caller. The selection follows the text: 2 to 5 becomes 2 to 4 when
// character 2 goes, and 1 to 4 when character 0 goes. The loop in RemoveSelect ends only because
// of this.
void CEditSprite::DeleteChar(int index, bool bRecord) {
  CSpriteLock lock(this);
  if (index < 0 || index >= GetCount()) return;
  if (bRecord) {
    m_UndoSteps.push_back({index, true, m_rgChars[size_t(index)].ch});
    m_RedoSteps.clear();
  }
  m_rgChars.erase(m_rgChars.begin() + index);
  if (m_nSelStart >= 0) {
    if (index < m_nSelStart) {
      --m_nSelStart;
      --m_nSelEnd;
    } else if (index < m_nSelEnd) {
      --m_nSelEnd;
    }
    if (m_nSelStart >= m_nSelEnd) DropSelection();
  }
  RepositionChars();
  m_bRestartBlink = true;
  m_bRedraw = true;
}

void CEditSprite::RemoveSelect() {
  CSpriteLock lock(this);
  if (!HasSelection()) {
    DropSelection();
    return;
  }
  // The characters become separate steps, all at one index: "b" and "c" removed from "abcd" are
  // both recorded at 1, and undoing puts back "c" and then "b" there.
  SetEditPos(m_nSelStart, false, false);
  while (HasSelection()) DeleteChar(m_nSelStart, true);
}

// Takes the last step of one stack, does its opposite and stores that opposite on the other, so
// the same code serves both directions. After "a" is typed at 0, Undo deletes it and stores a
// deletion at 0, which Redo turns back into an insertion.
void CEditSprite::RevertStep(std::vector<_EDIT_STEP_>* from, std::vector<_EDIT_STEP_>* to) {
  CSpriteLock lock(this);
  if (from->empty()) return;
  const _EDIT_STEP_ step = from->back();
  from->pop_back();
  if (!step.bDelete) {
    DeleteChar(step.nPos, false);
    SetEditPos(step.nPos, false, false);
    to->push_back({step.nPos, true, step.ch});
  } else {
    // The caret has to be placed first, because InsertChar inserts at the caret.
    SetEditPos(step.nPos, false, false);
    InsertChar(step.ch, false);
    to->push_back({step.nPos, false, step.ch});
  }
  m_bRedraw = true;
  NotifyChanged();
}

void CEditSprite::Undo() { RevertStep(&m_UndoSteps, &m_RedoSteps); }

void CEditSprite::Redo() { RevertStep(&m_RedoSteps, &m_UndoSteps); }

void CEditSprite::SelectAll() {
  CSpriteLock lock(this);
  m_nSelStart = 0;
  m_nSelEnd = GetCount();
  m_bRedraw = true;
}

void CEditSprite::NotifyChanged() {
  if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) {
    parent->PostMessage(SPM_EDIT_CHANGED, m_rgChars.size(), 0, this);
  }
}

// ---- The clipboard

void CEditSprite::Copy() {
  // An empty selection (all of an empty text) copies as an empty text.
  if (m_nSelStart < 0) return;
  std::wstring text;
  for (int i = m_nSelStart; i < m_nSelEnd; ++i) text += m_rgChars[size_t(i)].ch;
  CClipboard::SetContent(wxString(text));
}

void CEditSprite::Paste() {
  const wxString text = CClipboard::GetTextContent();
  // A one-line field takes no line breaks or other control characters, and the filter that
  // guards typing guards pasting too: a file name must not receive a "/" this way.
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const wchar_t ch = wchar_t(wxUniChar(*it).GetValue());
    if (m_rgChars.size() + 1 >= m_nMaxLen) break;
    if (ch < 32 || ch == 127 || !IsAccepted(ch)) continue;
    InsertChar(ch, true);
  }
  NotifyChanged();
}

void CEditSprite::Cut() {
  Copy();
  RemoveSelect();
  NotifyChanged();
}

// ---- Keys

void CEditSprite::OnChar(KeyEvent& event) {
  if (!m_bEnable) return;
  int code = event.GetKeyCode();
  if (code == WXK_DELETE || code == WXK_BACK || code == WXK_TAB || code >= WXK_START) return;
  if (event.CmdDown()) {
    // The toolkit reports Ctrl with a letter as that letter's control code.
    const int letter = code >= 1 && code <= 26 ? 'A' + code - 1 : CSMenu::CharUp(wchar_t(code));
    switch (letter) {
      case 'A': SelectAll(); break;
      case 'C': Copy(); break;
      case 'V': Paste(); break;
      case 'X': Cut(); break;
      case 'Z': Undo(); break;
      case 'Y': Redo(); break;
      default: break;
    }
    return;
  }
  // wxWidgets gives key code 0 for characters outside Latin-1; the Unicode key still holds them.
  if (code == 0) code = event.GetUnicodeKey();
  if (code < 32) return;
  const wchar_t ch = wchar_t(code);
  if (!IsAccepted(ch)) return;
  // Comes after the filter, so a refused key leaves the selection alone, and before the insertion,
  // so a full field has room for the replacement.
  RemoveSelect();
  InsertChar(ch, true);
  NotifyChanged();
}

void CEditSprite::OnKeyDown(KeyEvent& event) {
  if (!m_bEnable) return;
  // A dialog takes Return as its OK, which may open a message box or a print job's own dialog:
  // not under this sprite's lock, which holds the render thread for as long.
  if (event.GetKeyCode() == WXK_RETURN) {
    if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr) parent->OnKeyDown(event);
    return;
  }
  CSpriteLock lock(this);
  const bool shift = event.ShiftDown();
  switch (event.GetKeyCode()) {
    case WXK_BACK:
      if (HasSelection()) {
        RemoveSelect();
        NotifyChanged();
      } else if (m_nEditPos > 0) {
        const int at = std::min(m_nEditPos, GetCount());
        DeleteChar(at - 1, true);
        NotifyChanged();
        // DeleteChar does not move the caret, so Backspace has to step it back; for Delete it is
        // already right.
        SetEditPos(at - 1, false, false);
      }
      break;
    case WXK_DELETE:
      if (HasSelection()) {
        RemoveSelect();
        NotifyChanged();
      } else if (m_nEditPos < GetCount()) {
        DeleteChar(m_nEditPos, true);
        NotifyChanged();
      }
      break;
    case WXK_END:
      SetEditPos(GetCount(), shift, true);
      break;
    case WXK_HOME:
      SetEditPos(0, shift, true);
      break;
    case WXK_LEFT:
      SetEditPos(m_nEditPos - 1, shift, true);
      break;
    case WXK_RIGHT:
      SetEditPos(m_nEditPos + 1, shift, true);
      break;
    default:
      break;
  }
}

// ---- The mouse and the context menu

void CEditSprite::OnLButtonDown(Point pt, MouseEvent&) {
  CSpriteLock lock(this);
  const int index = GetPosUnderPoint(pt);
  // A press that hits no position leaves the caret alone. The selection stays until the release,
  // which clears it if the pointer is still at m_nPressPos.
  if (index >= 0) m_nEditPos = index;
  m_bRestartBlink = true;
  m_nPressPos = index;
  m_bRedraw = true;
  m_bDragging = true;
}

void CEditSprite::OnMouseMove(Point pt, MouseEvent& event) {
  if (m_bDragging) {
    if (event.LeftIsDown()) {
      SetEditPos(std::max(GetPosUnderPoint(pt), 0), true, false);
    } else {
      // The release went elsewhere, so the drag ends at the first move without the button.
      m_bDragging = false;
    }
    return;
  }
  OnSetCursor(pt);
  CMoveOverSprite::OnMouseMove(pt, event);
}

void CEditSprite::OnLButtonUp(Point pt, MouseEvent&) {
  // A release with no press before it, such as one that follows only OnLButtonDbClk, must not
  // clear the selection just made.
  if (!m_bDragging) return;
  // A plain click clears the selection.
  if (GetPosUnderPoint(pt) == m_nPressPos) {
    CSpriteLock lock(this);
    DropSelection();
    m_bRedraw = true;
  }
  m_bDragging = false;
}

void CEditSprite::OnLButtonDbClk(Point, MouseEvent&) { SelectAll(); }

bool CEditSprite::OnSetCursor(Point pt) {
  if (m_pTopWnd) {
    m_pTopWnd->SetCursorKind(m_bEnable && TextRect().Contains(pt) ? CursorKind::IBeam : CursorKind::Arrow);
  }
  return true;
}

void CEditSprite::OnRButtonDown(Point pt, MouseEvent& event) {
  if (!TextRect().Contains(pt)) {
    CMoveOverSprite::OnRButtonDown(pt, event);
    return;
  }
  ShowContextMenu(pt);
}

void CEditSprite::ShowContextMenu(Point pt) {
  m_Menu.m_pOwner = this;
  // The entries are rebuilt at each opening, so that their enabled states fit the present
  // selection and undo steps. Below, an entry with id 0 becomes a separator.
  m_Menu.Free(false);
  struct ENTRY {
    const wchar_t* key;
    unsigned int id;
    const wchar_t* text;
    const wchar_t* icon;
    wchar_t letter;
    bool enabled;
  };
  const bool on = m_bEnable;
  const ENTRY entries[] = {
      {L"C", kCmdCopy, L"Copy", L"menucopy.png", L'C', HasSelection()},
      {L"T", kCmdCut, L"Cut", L"menucut.png", L'X', on},
      {L"P", kCmdPaste, L"Paste", L"menupaste.png", L'V', on},
      {nullptr, 0, nullptr, nullptr, 0, true},
      {L"U", kCmdUndo, L"Undo", L"menuundo.png", L'Z', on && !m_UndoSteps.empty()},
      {L"R", kCmdRedo, L"Redo", L"menuredo.png", L'Y', on && !m_RedoSteps.empty()},
      {nullptr, 0, nullptr, nullptr, 0, true},
      {nullptr, kCmdSelectAll, L"SelectAll", nullptr, L'A', true},
      {nullptr, kCmdReset, L"EditReset", nullptr, 0, on},
  };
  for (const ENTRY& e : entries) {
    if (!e.id) {
      m_Menu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_NORMAL);
      continue;
    }
    const wchar_t* const hotkey = e.letter ? CSMenu::GetTempEndString(L"Command", e.letter) : nullptr;
    m_Menu.AddMenuItem(e.key, e.id, Str(e.text), e.icon, hotkey, nullptr, wxITEM_NORMAL);
    m_Menu.EnableItem(e.id, e.enabled);
  }
  if (m_pTopWnd) m_pTopWnd->PopupMenu(&m_Menu, ClientToTop(pt), true, true, this);
}

bool CEditSprite::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_FOCUS && pMes->pTarget == this) m_bHasFocus = pMes->wParam != 0;
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND && pMes->pSender == &m_Menu) {
    switch (pMes->wParam) {
      case kCmdCopy: Copy(); break;
      case kCmdCut: Cut(); break;
      case kCmdPaste: Paste(); break;
      case kCmdUndo: Undo(); break;
      case kCmdRedo: Redo(); break;
      case kCmdSelectAll: SelectAll(); break;
      case kCmdReset: SetText(L"", false); break;
      default: break;
    }
    if (m_pTopWnd) m_pTopWnd->Focus(this, false);
  }
  return CMoveOverSprite::ProcessMessage(pMes);
}

// ---- Drawing (render thread, under the sprite lock)

bool CEditSprite::RenderBaseLayer(unsigned int tick) {
  CMoveOverSprite::RenderBaseLayer(tick);
  // The caret shows in odd phases; each edit starts phase 1 at once, so it shows while the
  // user types.
  if (m_bRestartBlink.exchange(false)) m_nBlinkStart = tick - kBlinkMs;
  // Right after a restart the difference is exactly kBlinkMs, so the phase is 1; unsigned
  // arithmetic keeps that true when the subtraction wraps.
  const unsigned int phase = (tick - m_nBlinkStart) / kBlinkMs;
  if (phase != m_nBlinkPhase) {
    m_bRedraw = true;
    m_nBlinkPhase = phase;
  }
  const bool caret = (phase & 1) && m_bHasFocus;
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  if (!res.ExpandImage(&m_BmpBase, &res.m_imgRoundFrame, 0, 0)) return false;
  const Rect text = TextRect();
  const CPixel8 ink = m_bEnable ? Skin(0) : Skin(2);
  const CPixel8 accent = Skin(CTarnholtSkin::kAccent);
  for (size_t i = 0; i < m_rgChars.size(); ++i) {
    const _ONE_CHAR_& c = m_rgChars[i];
    if (!c.pBitmap) continue;
    const int x = text.x + c.ptPos.x - m_ptScroll.x, y = text.y + c.ptPos.y - m_ptScroll.y;
    if (int(i) >= m_nSelStart && int(i) < m_nSelEnd) {
      // One pixel wider than the glyph, to cover the gap, so that a selection shows as an unbroken
      // band. It is cut to the text area because the fill below writes straight into the canvas
      // buffer, where a scrolled glyph may start outside.
      Rect cell(x, y, int(c.pBitmap->m_nWidth) + 1, int(c.pBitmap->m_nHeight));
      cell.Intersect(text);
      for (int yy = cell.GetTop(); yy < cell.GetBottom(); ++yy) {
        std::fill(m_BmpBase.GetBuffer(uint32_t(cell.GetLeft()), uint32_t(yy)),
                  m_BmpBase.GetBuffer(uint32_t(cell.GetRight()), uint32_t(yy)), accent);
      }
    }
    res.BlendText(&m_BmpBase, c.pBitmap.get(), x, y, ink, text);
  }
  if (caret && m_bEnable) {
    const int x = text.x + CaretX() - m_ptScroll.x;
    const int charY =
        m_rgChars.empty() ? 0 : m_rgChars[size_t(std::clamp(m_nEditPos, 0, GetCount() - 1))].ptPos.y;
    const int y0 = std::max(text.y + charY - m_ptScroll.y, text.GetTop());
    const int y1 = std::min(text.y + charY - m_ptScroll.y + 14, text.GetBottom());
    // PutPixel takes unsigned coordinates, so a caret scrolled out to the left would become a huge
    // column number.
    if (x >= text.GetLeft() && x < text.GetRight()) {
      for (int y = y0; y < y1; ++y) m_BmpBase.PutPixel(uint32_t(x), uint32_t(y), ink);
    }
  }
  UpdateRectangle(Rect(), true);
  return true;
}
