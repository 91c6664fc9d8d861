// The text tool on a real edit page of the fake window, with real Pango glyphs: the layout
// (lines, spacing, alignment, the caret), the keys, pasting and the 1024-character limit, the
// hit test, glyph heights and underlines, picking and creating layers, confirming and leaving
// with their history steps and settings, and the panel's commands. Where a case needs exact
// cell widths the glyph cache is filled by the test, which the layout then takes as rendered.
#include "TextTool.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

#include "BVHistory.h"
#include "ColorPickerDlg.h"
#include "Clipboard.h"
#include "GlobalData.h"
#include "SafeFile.h"
#include "SHistoryPage.h"
#include "SLayerPage.h"
#include "TextContext.h"
#include "support/ToolHarness.h"

namespace {

constexpr int kTextW = 400, kTextH = 300;

// A clipboard holding one text.
class CTextClipboard : public IClipboardBackend {
 public:
  CTextClipboard() { SetClipboardBackend(this); }
  ~CTextClipboard() override { SetClipboardBackend(nullptr); }
  CTextClipboard(const CTextClipboard&) = delete;
  CTextClipboard& operator=(const CTextClipboard&) = delete;
  bool Offers(ClipboardFormat format) override { return format == ClipboardFormat::UnicodeText && !m_Text.empty(); }
  bool SetText(const wxString& text) override {
    m_Text = text;
    return true;
  }
  bool SetFileNames(const wxArrayString&) override { return false; }
  bool SetBitmap(const CTarnholtImage8&) override { return false; }
  bool GetText(wxString* text) override {
    *text = m_Text;
    return !m_Text.empty();
  }
  bool GetFileNames(wxArrayString*) override { return false; }
  bool GetBitmap(CTarnholtImage8*) override { return false; }
  bool Clear() override { return true; }
  wxString m_Text;
};


class TextToolTest : public ToolHarness {
 protected:
  CTextTool& tool = g_Tools.m_TextTool;

  void SetUp() override {
    ToolHarness::SetUp();
    CTarnholtImage16 image;
    ASSERT_TRUE(image.Create(kTextW, kTextH));
    std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(20000, 20000, 20000, 65535));
    ASSERT_GT(page->m_Doc.AddImageLayer(&image, L"base", -1), 0);
    FitView();
    // Every test starts from the defaults, antialiasing off unless it says otherwise.
    WriteStyle(20, 20, 0, 0);
    view->SelectTool(&tool);
    ASSERT_EQ(view->GetObject(), &tool);
  }
  void WriteStyle(int size, int spacing, int align, int antialias) {
    g_Data.WriteProfileInt(L"TextTool", L"Size", size, true);
    g_Data.WriteProfileInt(L"TextTool", L"Linespace", spacing, true);
    g_Data.WriteProfileInt(L"TextTool", L"Alignment", align, true);
    g_Data.WriteProfileInt(L"TextTool", L"Antialias", antialias, true);
  }
  Point ToolPoint(Point image) const { return tool.LogicToScreen(image); }
  // A left click at an image point, the overlay drawn first as the render thread would.
  void ClickAt(Point image) {
    Render();
    Press(ToolPoint(image));
    Release(ToolPoint(image));
    Render();
  }
  void Render() {
    CTarnholtImage8 canvas;
    ASSERT_TRUE(canvas.Create(uint32_t(view->m_rectInParent.width), uint32_t(view->m_rectInParent.height)));
    tool.OnRender(&canvas, 0);
  }
  // A new layer at (50, 50) holding the typed text.
  void NewText(const std::wstring& text) {
    ClickAt({50, 50});
    ASSERT_TRUE(tool.m_pTextLayer);
    for (wchar_t c : text) {
      if (c == L'\n') {
        KeyDown(WXK_RETURN);
        KeyUp(WXK_RETURN);
      } else {
        Type(c);
      }
    }
  }
  std::wstring Chars() const {
    std::wstring s;
    for (const auto& c : tool.m_rgpChars) s += c->code;
    return s;
  }
  Rect RectOf(int i) const { return tool.m_rgpChars[size_t(i)]->rect; }
  // Characters with cached solid glyphs of the given widths (0: a line break), laid out.
  void FixedGlyphs(const std::vector<int>& widths, int height) {
    CViewLock lock(&tool);
    tool.m_rgpChars.clear();
    for (int w : widths) {
      wxSharedPtr<CTextTool::_CHAR_> c(new CTextTool::_CHAR_(w ? L'x' : L'\n'));
      if (w) {
        c->glyph.Create(uint32_t(w), uint32_t(height));
        std::fill_n(c->glyph.m_pBuffer, c->glyph.m_nTotalPixel, CPixel8(255, 255, 255, 255));
      }
      tool.m_rgpChars.push_back(c);
    }
    tool.m_nPos = int(widths.size());
  }
  void Key(int code, bool shift = false, bool control = false) {
    KeyEvent e;
    e.keyCode = code;
    e.modifiers.shift = shift;
    e.modifiers.control = control;
    tool.OnChar(static_cast<unsigned short>(code), true, e);
  }
  size_t StepCount() const { return page->m_History.m_rgSteps.size(); }
  int TextLayerCount() const {
    int n = 0;
    for (int i = 0; i < page->m_Doc.GetLayerCount(); ++i) n += page->m_Doc.GetLayer(i)->m_nClassID & 1;
    return n;
  }
  // A stored text layer as a document holds it, above the base.
  CTextLayer* AddStoredText(const std::wstring& text, Point offset) {
    wxSharedPtr<CBVLayer> layer(new CTextLayer);
    auto* t = static_cast<CTextLayer*>(layer.get());
    t->m_Bmp.Create(40, 30);
    std::fill_n(t->m_Bmp.m_pBuffer, t->m_Bmp.m_nTotalPixel, CPixel16(0, 0, 0, 65535));
    t->m_ptOffset = offset;
    std::copy_n(text.c_str(), std::min<size_t>(text.size(), 1025), t->m_szText);
    std::wcscpy(t->m_TextSet.szFaceName, L"DejaVu Sans");
    t->m_TextSet.nSize = 20;
    t->m_TextSet.color = CPixel16(0, 0, 65535, 65535);
    t->m_TextSet.nLineSpacing = 20;
    page->m_Doc.m_rgpLayers.push_back(layer);
    return t;
  }

  CTextClipboard clipboard;
};

// ---- Layout

TEST_F(TextToolTest, TwoLinesAreSpacedByAPercentageOfTheFirstLinesHeight) {
  NewText(L"ab\nc");
  // Enter is a carriage return.
  ASSERT_EQ(Chars(), L"ab\rc");
  ASSERT_EQ(tool.m_rgLines.size(), 2u);
  EXPECT_EQ(tool.m_rgLines[0].nFirst, 0);
  EXPECT_EQ(tool.m_rgLines[0].nLast, 2);
  EXPECT_EQ(tool.m_rgLines[1].nFirst, 3);
  EXPECT_EQ(tool.m_rgLines[1].nLast, 3);
  const int h = std::max(RectOf(0).height, RectOf(1).height);
  EXPECT_EQ(RectOf(1).x, RectOf(0).GetRight());
  EXPECT_EQ(RectOf(3).y, h + h * 20 / 100);
  EXPECT_EQ(RectOf(3).x, 0);
  const CTarnholtImage16& image = tool.m_pTextLayer->m_Bmp;
  EXPECT_EQ(int(image.m_nWidth), std::max({8, RectOf(1).GetRight(), RectOf(3).GetRight()}));
  EXPECT_EQ(int(image.m_nHeight), RectOf(3).GetBottom());
  EXPECT_EQ(std::wstring(tool.m_pTextLayer->m_szText), L"ab\rc");
}

TEST_F(TextToolTest, SpacingEmptyLinesAndAlignmentPlaceTheCells) {
  NewText(L"a");
  const struct {
    const char* name;
    std::vector<int> widths;  // 0 a line break
    int spacing, align;
    std::vector<Point> cells;  // top-left corner of every cell
    Size image;
  } cases[] = {
      // Lines 10 high: the gap is a percentage of the height, truncated toward zero; every
      // break makes room for a line of S (20) below it.
      {"L 70", {5, 0, 5}, 70, 0, {{0, 0}, {5, 0}, {0, 17}}, {8, 37}},
      {"L -10", {5, 0, 5}, -10, 0, {{0, 0}, {5, 0}, {0, 9}}, {8, 29}},
      // An empty line is S high (20) plus S x L / 100.
      {"empty line", {5, 0, 0, 5}, 20, 0, {{0, 0}, {5, 0}, {0, 12}, {0, 36}}, {8, 56}},
      // A line 3 px narrower than the widest moves by 1 (integer halving); right moves by 3.
      {"centre", {10, 0, 7}, 0, 1, {{0, 0}, {10, 0}, {1, 10}}, {10, 30}},
      {"right", {10, 0, 7}, 0, 2, {{0, 0}, {10, 0}, {3, 10}}, {10, 30}},
      // A one-character text is not aligned; the image is at least 8 x 8.
      {"one character", {3}, 0, 1, {{0, 0}}, {8, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.m_pTextSet->nLineSpacing = c.spacing;
    tool.m_pTextSet->nAlignment = uint8_t(c.align);
    FixedGlyphs(c.widths, 10);
    tool.UpdateText(false);
    for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(RectOf(int(i)).GetTopLeft(), c.cells[i]) << i;
    EXPECT_EQ(int(tool.m_pTextLayer->m_Bmp.m_nWidth), c.image.width);
    EXPECT_EQ(int(tool.m_pTextLayer->m_Bmp.m_nHeight), c.image.height);
  }
}

TEST_F(TextToolTest, TheCaretAfterAFinalBreakStandsOnTheNextLinePlacedByTheAlignment) {
  NewText(L"a");
  const int S = 20, L = 20;
  FixedGlyphs({30, 0}, 10);
  for (int align : {0, 1, 2}) {
    tool.m_pTextSet->nAlignment = uint8_t(align);
    tool.UpdateText(false);
    const Rect caret = tool.GetCaretRect();
    const int w = int(tool.m_pTextLayer->m_Bmp.m_nWidth);
    EXPECT_EQ(caret.x, align == 0 ? 0 : align == 1 ? (w - S / 2) / 2 : w - S / 2) << align;
    EXPECT_EQ(caret.y, RectOf(1).GetBottom() + S * L / 100) << align;
    EXPECT_EQ(caret.GetSize(), Size(S / 2, S));
  }
  // Before a character the caret is its cell; after a printable last one, the cell beside it.
  FixedGlyphs({30, 12}, 10);
  tool.UpdateText(false);
  EXPECT_EQ(tool.GetCaretRect(), Rect(42, 0, 12, 10));
  tool.m_nPos = 0;
  EXPECT_EQ(tool.GetCaretRect(), RectOf(0));
}

// ---- Keys, pasting and the limit

TEST_F(TextToolTest, TheKeyTableEditsAndMovesTheCaret) {
  NewText(L"ab\ncd");
  clipboard.m_Text = L"Z";
  const struct {
    const char* name;
    int start;  // the caret before the key
    int key;
    bool shift, control;
    std::wstring text;
    int pos;
  } cases[] = {
      {"Backspace", 2, WXK_BACK, false, false, L"a\ncd", 1},
      {"Backspace at 0", 0, WXK_BACK, false, false, L"ab\ncd", 0},
      {"Enter", 1, WXK_RETURN, false, false, L"a\rb\ncd", 2},
      {"Ctrl+V pastes", 1, 'V', false, true, L"aZb\ncd", 2},
      {"V types", 1, 'V', false, false, L"aVb\ncd", 2},
      {"Delete", 1, WXK_DELETE, false, false, L"a\ncd", 1},
      {"Delete at the end", 5, WXK_DELETE, false, false, L"ab\ncd", 5},
      {"End", 1, WXK_END, false, false, L"ab\ncd", 5},
      {"Home", 4, WXK_HOME, false, false, L"ab\ncd", 0},
      {"Left", 3, WXK_LEFT, false, false, L"ab\ncd", 2},
      {"Right at the end", 5, WXK_RIGHT, false, false, L"ab\ncd", 5},
      {"Down keeps the column", 1, WXK_DOWN, false, false, L"ab\ncd", 4},
      {"Up", 4, WXK_UP, false, false, L"ab\ncd", 1},
      {"Up on the first line", 1, WXK_UP, false, false, L"ab\ncd", 1},
      {"Down from the break", 2, WXK_DOWN, false, false, L"ab\ncd", 4},
      {"Down after the last character", 5, WXK_DOWN, false, false, L"ab\ncd", 5},
      {"Shift+Insert pastes", 0, WXK_INSERT, true, false, L"Zab\ncd", 1},
      {"Insert alone", 0, WXK_INSERT, false, false, L"ab\ncd", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.m_rgpChars.clear();
    for (wchar_t ch : std::wstring(L"ab\ncd")) tool.m_rgpChars.emplace_back(new CTextTool::_CHAR_(ch));
    tool.UpdateText(false);
    tool.m_nPos = c.start;
    Key(c.key, c.shift, c.control);
    EXPECT_EQ(Chars(), c.text);
    EXPECT_EQ(tool.m_nPos, c.pos);
  }
  // A typed Delete character adds nothing; the page hands Ctrl+V to the tool as a key-down.
  tool.m_nPos = 0;
  KeyEvent e;
  tool.OnChar(WXK_DELETE, false, e);
  EXPECT_EQ(Chars(), L"ab\ncd");
  clipboard.m_Text = L"Q";
  KeyDown(WXK_CONTROL);
  KeyDown('V');
  KeyUp('V');
  KeyUp(WXK_CONTROL);
  EXPECT_EQ(Chars(), L"Qab\ncd");
}

TEST_F(TextToolTest, PastingKeepsLineFeedsAndPrintableCharactersOnly) {
  NewText(L"");
  clipboard.m_Text = wxString(L"a\r\nb\x01\t") + wxString(wxUniChar(0x1F600));
  tool.Paste();
  EXPECT_EQ(Chars(), std::wstring(L"a\nb") + wchar_t(0x1F600));
  EXPECT_TRUE(tool.m_bModified);
  EXPECT_EQ(tool.m_nPos, 4);
}

TEST_F(TextToolTest, TypingPastingAndLoadingStopAt1024AndA1024CharacterTextSurvivesPickAndConfirm) {
  NewText(L"");
  // Pasted to four short of the limit, then typed past it: every keystroke composes the whole
  // layer again, and a thousand of them took a minute under ThreadSanitizer.
  clipboard.m_Text = wxString(1020, L'x');
  tool.Paste();
  for (int i = 0; i < 10; ++i) tool.AddChar(L'x');
  EXPECT_EQ(tool.m_rgpChars.size(), 1024u);
  tool.m_rgpChars.resize(1000);
  tool.m_nPos = 1000;
  clipboard.m_Text = wxString(100, L'y');
  tool.Paste();
  EXPECT_EQ(tool.m_rgpChars.size(), 1024u);
  EXPECT_EQ(Chars().substr(1000), std::wstring(24, L'y'));
  view->SelectTool(nullptr);

  // A stored block without its terminator stops at 1024; control codes but line breaks go.
  std::wstring stored(1025, L'k');
  stored[0] = 7;
  stored[1] = 13;
  CTextLayer* layer = AddStoredText(stored, {200, 200});
  view->SelectTool(&tool);
  ClickAt({210, 210});
  ASSERT_EQ(tool.m_pTextLayer, layer);
  EXPECT_EQ(tool.m_rgpChars.size(), 1024u);
  EXPECT_EQ(Chars().substr(0, 2), L"\rk");
  view->SelectTool(nullptr);

  std::wstring full(1024, L'z');
  full[500] = L'\n';
  CTextLayer* whole = AddStoredText(full, {300, 10});
  view->SelectTool(&tool);
  ClickAt({305, 15});
  ASSERT_EQ(tool.m_pTextLayer, whole);
  tool.ConfirmTextLayer();
  EXPECT_EQ(std::wstring(whole->m_szText), full);
}

// ---- Hit test and glyphs

TEST_F(TextToolTest, AClickPlacesTheCaretWithAFivePixelShiftAndRightOfTheLastLineBeforeItsLastCharacter) {
  NewText(L"a");
  FixedGlyphs({10, 10, 0, 10, 10}, 10);
  tool.UpdateText(false);
  const Point o = tool.m_pTextLayer->m_ptOffset;
  const struct {
    Point at;  // layer coordinates
    int pos;
  } cases[] = {
      {{-3, 2}, 0},    // left of the first cell: the line's start
      {{4, 2}, 0},     // the first cell's zone ends 5 px before its right edge
      {{6, 2}, 1},     // its right end goes after it
      {{14, 2}, 1},
      {{16, 2}, 2},    // past the line's last cell: before its break
      {{50, 2}, 2},
      {{3, -20}, 0},   // above the text: the first line
      {{16, 14}, 4},   // the second line, right of its first cell
      {{90, 14}, 4},   // right of the final line: before its last character
      {{90, 500}, 4},  // below every line: the last line
  };
  for (const auto& c : cases) {
    tool.ChangeCursorPosByPoint(c.at + o);
    EXPECT_EQ(tool.m_nPos, c.pos) << c.at.x << "," << c.at.y;
  }
}

TEST_F(TextToolTest, GlyphHeightsFollowThePixelSizeAndUnderlinesFillTheBottomRows) {
  // A 40-pixel style's line is about as high as Pango's line of the face at 40 pixels, with
  // antialiasing (rendered at twice the size) and without.
  auto ctx = CTextContext::Create();
  ASSERT_TRUE(ctx);
  ctx->SelectFont(L"DejaVu Sans", 40, false);
  ctx->SetText(L"a", 1);
  const int pango = ctx->Measure().height;
  for (int antialias : {0, 1}) {
    SCOPED_TRACE(antialias);
    view->SelectTool(nullptr);
    WriteStyle(40, 20, 0, antialias);
    view->SelectTool(&tool);
    NewText(L"ab");
    EXPECT_NEAR(RectOf(0).height, pango, 2);
    EXPECT_EQ(tool.m_Font.nPointSize, antialias ? 80 : 40);
  }
  // Underlined at 20 without antialiasing: height / 16 rows, at least one, across the glyph.
  view->SelectTool(nullptr);
  WriteStyle(20, 20, 0, 0);
  g_Data.WriteProfileInt(L"TextTool", L"Underline", 1, true);
  view->SelectTool(&tool);
  NewText(L"a ");
  for (int i : {0, 1}) {
    const CTarnholtImage8& glyph = tool.m_rgpChars[size_t(i)]->glyph;
    ASSERT_TRUE(glyph.m_pBuffer);
    const uint32_t rows = std::max<uint32_t>(glyph.m_nHeight / 16, 1);
    for (uint32_t y = glyph.m_nHeight - rows; y < glyph.m_nHeight; ++y)
      for (uint32_t x = 0; x < glyph.m_nWidth; ++x) ASSERT_EQ(glyph.GetPixel(int(x), int(y)).g, 255) << i;
    EXPECT_LT(glyph.GetPixel(0, int(glyph.m_nHeight - rows - 1)).g, 255) << i;
  }
  g_Data.WriteProfileInt(L"TextTool", L"Underline", 0, true);
}

// ---- Layers

TEST_F(TextToolTest, APickFindsTextLayersUnderOthersHiddenOnesTooButNeverTheBase) {
  CTextLayer* low = AddStoredText(L"low", {10, 10});
  CTarnholtImage16 cover;
  ASSERT_TRUE(cover.Create(100, 100));
  std::fill_n(cover.m_pBuffer, cover.m_nTotalPixel, CPixel16(0, 0, 0, 65535));
  ASSERT_GT(page->m_Doc.AddImageLayer(&cover, L"cover", -1), 0);
  page->m_Doc.GetCurLayer()->m_ptOffset = Point(0, 0);
  CTextLayer* hidden = AddStoredText(L"hidden", {100, 100});
  hidden->m_bVisible = false;
  EXPECT_EQ(tool.GetLayerUnderPoint({15, 15}), low);
  EXPECT_EQ(tool.GetLayerUnderPoint({105, 105}), hidden);
  EXPECT_EQ(tool.GetLayerUnderPoint({300, 250}), nullptr);
  // The base is never picked, even when it says it is a text layer.
  page->m_Doc.GetLayer(0)->m_nClassID |= 1;
  EXPECT_EQ(tool.GetLayerUnderPoint({300, 250}), nullptr);
}

TEST_F(TextToolTest, AClickOnEmptyCanvasMakesANamedLayerAboveTheCurrentOneAndLeavingDropsItSilently) {
  const size_t steps = StepCount();
  ClickAt({60, 70});
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
  const wxSharedPtr<CBVLayer> layer = page->m_Doc.GetLayer(1);
  EXPECT_EQ(layer.get(), tool.m_pTextLayer);
  EXPECT_EQ(std::wstring(layer->m_szName), std::wstring(Str(L"text")).substr(0, 31));
  EXPECT_EQ(layer->m_ptOffset, Point(60, 70));
  EXPECT_EQ(page->m_Doc.m_nCurLayer, 1);
  EXPECT_EQ(std::wstring(tool.m_pTextSet->szFaceName), L"DejaVu Sans");
  EXPECT_EQ(tool.m_pTextSet->color.a, 65535);
  // The overlay shows only the frame; the confirm box still has its place.
  EXPECT_FALSE(tool.m_rcConfirm.IsEmpty());
  view->SelectTool(nullptr);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 1);
  EXPECT_EQ(StepCount(), steps);
}

struct CONFIRM_CASE {
  const char* name;
  bool picked;
  bool change;     // something typed
  bool empty;      // the text emptied (or never typed)
  int answer;      // to "textConfirm"; 0 confirm with the box
  bool asked;
  int stepType;    // the step recorded, 0 none
  int textLayers;  // after
};

// The history page's Undo, or a row chosen, while a new text is typed: the tool is put down
// first, while its layer is still the document's, and the step the answer records is the one
// the next press takes back. Undone first, the layer went with the step while the tool still
// drew it.
TEST_F(TextToolTest, TheHistoryPagesUndoOrRowPutsTheTextDownBeforeTheDocumentMoves) {
  // Undo, or the history row row chosen.
  const auto undoWhileTyping = [&](int answer, int row = -1) {
    view->SelectTool(&tool);
    NewText(L"ab");
    // While the question shows, the tool's layer is still the document's.
    std::vector<std::wstring> asked;
    bool layerThere = false;
    RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      asked.push_back(text);
      layerThere = tool.m_pTextLayer && page->m_Doc.GetLayerIndexByImage(&tool.m_pTextLayer->m_Bmp) >= 0;
      return answer;
    };
    if (row >= 0) {
      page->m_HistoryPage.m_list.SelectItem(row, true, false);
      page->m_HistoryPage.SendMessage(SPM_TREE_SELCHANGE, unsigned(row), 0, nullptr);
    } else {
      page->m_HistoryPage.SendMessage(SPM_PANEL_ITEM_CLICKED, CSHistoryPage::kUndoButton, 0, nullptr);
    }
    EXPECT_EQ(asked, std::vector<std::wstring>{Str(L"textConfirm")});
    EXPECT_TRUE(layerThere);
    EXPECT_EQ(view->GetObject(), nullptr);
    EXPECT_EQ(tool.m_pTextLayer, nullptr);
  };
  const size_t steps = StepCount();
  const int at = page->m_History.m_nCurStep;
  // Kept: the text is a step of its own, and the press took nothing back.
  undoWhileTyping(CDialogSprite::kIdYes);
  EXPECT_EQ(StepCount(), steps + 1);
  EXPECT_EQ(page->m_History.m_nCurStep, at + 1);
  EXPECT_EQ(TextLayerCount(), 1);
  // Dropped: the press takes back the step before it, the kept text.
  undoWhileTyping(CDialogSprite::kIdNo);
  EXPECT_EQ(page->m_History.m_nCurStep, at);
  EXPECT_EQ(TextLayerCount(), 0);
  // The same for a row chosen: the kept text's row brings it back.
  undoWhileTyping(CDialogSprite::kIdNo, at + 1);
  EXPECT_EQ(page->m_History.m_nCurStep, at + 1);
  EXPECT_EQ(TextLayerCount(), 1);
}

class TextConfirm : public TextToolTest, public ::testing::WithParamInterface<CONFIRM_CASE> {};

TEST_P(TextConfirm, RecordsTheStepThatMatchesTheDocument) {
  const CONFIRM_CASE& c = GetParam();
  CTextLayer* stored = c.picked ? AddStoredText(L"old", {100, 100}) : nullptr;
  const Size oldSize = stored ? Size(int(stored->m_Bmp.m_nWidth), int(stored->m_Bmp.m_nHeight)) : Size();
  const size_t steps = StepCount();
  ClickAt(c.picked ? Point(105, 105) : Point(50, 50));
  ASSERT_TRUE(tool.m_pTextLayer);
  if (c.change) Type(L'n');
  if (c.empty) {
    while (!tool.m_rgpChars.empty()) Key(WXK_BACK);
    tool.m_nPos = 0;
    Key(WXK_DELETE);
  }
  const int size = 20 + int(c.picked);
  tool.m_pTextSet->nSize = size;
  if (c.answer) {
    hooks.m_rgAnswers.push_back(c.answer);
    view->SelectTool(nullptr);
  } else {
    Render();
    const Point at = tool.m_rcConfirm.GetTopLeft() + Point(3, 3);
    Move(at);
    Press(at);
    Release(at);
    EXPECT_EQ(view->GetObject(), nullptr);
  }
  EXPECT_EQ(hooks.m_rgBoxes.size(), c.asked ? 1u : 0u);
  if (c.asked && !hooks.m_rgBoxes.empty()) {
    EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"textConfirm"));
  }
  EXPECT_EQ(TextLayerCount(), c.textLayers);
  ASSERT_EQ(StepCount(), steps + (c.stepType ? 1 : 0));
  if (c.stepType) {
    EXPECT_EQ(page->m_History.m_rgSteps.back().nType, c.stepType);
    EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisText"));
  }
  const bool confirmed = c.answer == 0 || c.answer == CDialogSprite::kIdYes;
  EXPECT_EQ(g_Data.GetProfileInt(L"TextTool", L"Size", 0, true), confirmed ? size : 20);
  if (c.picked && c.answer == CDialogSprite::kIdNo) {
    // Put back exactly: image, offset, text and style.
    EXPECT_EQ(Size(int(stored->m_Bmp.m_nWidth), int(stored->m_Bmp.m_nHeight)), oldSize);
    EXPECT_EQ(stored->m_Bmp.GetPixel(0, 0), CPixel16(0, 0, 0, 65535));
    EXPECT_EQ(std::wstring(stored->m_szText), L"old");
    EXPECT_EQ(stored->m_TextSet.nSize, 20);
    EXPECT_EQ(stored->m_ptOffset, Point(100, 100));
  }
}

constexpr int kYes = CDialogSprite::kIdYes, kNo = CDialogSprite::kIdNo;
INSTANTIATE_TEST_SUITE_P(
    All, TextConfirm,
    ::testing::Values(CONFIRM_CASE{"NewTypedBox", false, true, false, 0, false, 255, 1},
                      CONFIRM_CASE{"NewTypedYes", false, true, false, kYes, true, 255, 1},
                      CONFIRM_CASE{"NewTypedNo", false, true, false, kNo, true, 0, 0},
                      CONFIRM_CASE{"NewUntouchedBox", false, false, true, 0, false, 0, 0},
                      CONFIRM_CASE{"NewEmptiedYes", false, true, true, kYes, true, 0, 0},
                      CONFIRM_CASE{"PickedUnchangedYes", true, false, false, kYes, true, 12, 1},
                      CONFIRM_CASE{"PickedUnchangedNo", true, false, false, kNo, true, 0, 1},
                      CONFIRM_CASE{"PickedTypedBox", true, true, false, 0, false, 12, 1},
                      CONFIRM_CASE{"PickedTypedNo", true, true, false, kNo, true, 0, 1},
                      CONFIRM_CASE{"PickedEmptiedYes", true, true, true, kYes, true, 255, 0},
                      CONFIRM_CASE{"PickedEmptiedBox", true, true, true, 0, false, 255, 0}),
    [](const ::testing::TestParamInfo<CONFIRM_CASE>& info) { return std::string(info.param.name); });

// A step of another part that cannot be written is taken back into the layer the tool edits
// and the layers the layer page shows: typing and confirming reach the document.
TEST_F(TextToolTest, AStepThatCannotBeWrittenLeavesTheToolOnTheDocumentsLayer) {
  CTextLayer* stored = AddStoredText(L"old", {100, 100});
  ASSERT_TRUE(page->m_History.Backup(255, -1, L"fixture", false, 0, nullptr, 0));
  CSLayerList& rows = page->m_LayerPage.m_List;
  page->m_LayerPage.UpdateList();
  ClickAt({105, 105});
  ASSERT_EQ(tool.m_pTextLayer, stored);
  CSafeFileWriter::FailAfterBytesForTest(0);
  rows.ShowHideLayer(0);
  CSafeFileWriter::FailAfterBytesForTest(-1);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Str(L"hisnotrecorded"));
  ASSERT_EQ(page->m_Doc.GetLayerCount(), 2);
  EXPECT_EQ(page->m_Doc.GetLayer(1).get(), stored);
  EXPECT_TRUE(stored->m_bVisible);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(rows.Node(row)->m_pLayer.get(), page->m_Doc.GetLayer(1 - row).get());
  Type(L'x');
  hooks.m_rgAnswers.push_back(CDialogSprite::kIdYes);
  view->SelectTool(nullptr);
  const auto* text = dynamic_cast<const CTextLayer*>(page->m_Doc.GetLayer(1).get());
  ASSERT_TRUE(text);
  EXPECT_EQ(std::wstring(text->m_szText).size(), 4u);
  EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisText"));
}

TEST_F(TextToolTest, ConfirmingWritesTheStyleUnlessItHoldsValuesTheToolNeverWrites) {
  NewText(L"hi");
  TEXT_SET& s = *tool.m_pTextSet;
  std::wcscpy(s.szFaceName, L"Liberation Serif");
  s.color = CPixel16(100, 200, 300, 65535);
  s.bUnderline = s.bItalic = s.bBold = 1;
  s.nAlignment = 2;
  s.nLineSpacing = 50;
  tool.ConfirmTextLayer();
  wxString face;
  g_Data.GetProfileString(L"TextTool", L"Font", L"", face, true);
  EXPECT_EQ(face, L"Liberation Serif");
  for (const auto& [key, value] : std::vector<std::pair<const wchar_t*, int>>{
           {L"R", 100}, {L"G", 200}, {L"B", 300}, {L"Underline", 1}, {L"Italic", 1}, {L"Bold", 1},
           {L"Alignment", 2}, {L"Linespace", 50}, {L"Antialias", 0}}) {
    EXPECT_EQ(g_Data.GetProfileInt(L"TextTool", key, -1, true), value) << key;
  }
  view->SelectTool(&tool);
  NewText(L"x");
  tool.m_pTextSet->bBold = 2;
  tool.m_pTextSet->nSize = 77;
  tool.ConfirmTextLayer();
  EXPECT_EQ(g_Data.GetProfileInt(L"TextTool", L"Size", -1, true), 20);
}

// ---- The panel

TEST_F(TextToolTest, TheSizeItemTakesNumbersFrom1CappedAt256) {
  NewText(L"a");
  const struct {
    const wchar_t* typed;
    int size;
  } cases[] = {{L"300", 256}, {L"0", 256}, {L"-5", 256}, {L"abc", 256}, {L"33", 33}, {L"1", 1}};
  std::vector<std::wstring> shown;
  for (const auto& c : cases) {
    RenderWindowHooks().GetStringFromUser = [&](wchar_t* buffer, int maxLen, const wchar_t*, const wchar_t*, Point,
                                                bool) {
      shown.push_back(buffer);
      EXPECT_EQ(maxLen, 6);
      std::wcscpy(buffer, c.typed);
      return true;
    };
    tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{&tool.m_Panel, nullptr, SPM_PANEL_ITEM_CLICKED,
                                                               CTextTool::kSizeItem, 0, 0}));
    EXPECT_EQ(tool.m_pTextSet->nSize, c.size) << c.typed;
  }
  RenderWindowHooks().GetStringFromUser = nullptr;
  EXPECT_EQ(shown.front(), L"20");
}

TEST_F(TextToolTest, PanelCommandsChangeTheStyleAndItsIcons) {
  NewText(L"a");
  auto click = [&](unsigned int id) {
    tool.ProcessMessage(
        wxSharedPtr<SPRITE_MES>(new SPRITE_MES{&tool.m_Panel, nullptr, SPM_PANEL_ITEM_CLICKED, id, 0, 0}));
  };
  auto command = [&](unsigned int id) {
    tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(new SPRITE_MES{nullptr, nullptr, SPM_MENU_COMMAND, id, 0, 0}));
  };
  auto iconIs = [&](unsigned int item, int frame) {
    const CTarnholtImage8& icon = tool.m_Panel.GetItem(item)->imgIcon;
    const CTarnholtImage8& want = *tool.m_ImageList[unsigned(frame)];
    return icon.m_nTotalPixel == want.m_nTotalPixel &&
           std::equal(icon.m_pBuffer, icon.m_pBuffer + icon.m_nTotalPixel, want.m_pBuffer,
                      [](CPixel8 a, CPixel8 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; });
  };
  // Alignment cycles left, centre, right, left, and its icon follows.
  for (int want : {1, 2, 0}) {
    click(CTextTool::kAlignItem);
    EXPECT_EQ(tool.m_pTextSet->nAlignment, want);
    EXPECT_TRUE(iconIs(CTextTool::kAlignItem, CTextTool::ICON_LEFT + want)) << want;
  }
  // The toggles, each checked as it is on; antialiasing switches its icon and the font's size.
  click(CTextTool::kBoldItem);
  EXPECT_TRUE(tool.m_pTextSet->bBold && tool.m_Font.bBold);
  EXPECT_TRUE(tool.m_Panel.GetItem(CTextTool::kBoldItem)->bChecked);
  click(CTextTool::kItalicItem);
  EXPECT_TRUE(tool.m_pTextSet->bItalic && tool.m_Font.bItalic);
  click(CTextTool::kAntialiasItem);
  EXPECT_EQ(tool.m_pTextSet->bAntialias, 1);
  EXPECT_EQ(tool.m_Font.nPointSize, 80);
  EXPECT_TRUE(iconIs(CTextTool::kAntialiasItem, CTextTool::ICON_AA_ON));
  click(CTextTool::kAntialiasItem);
  EXPECT_TRUE(iconIs(CTextTool::kAntialiasItem, CTextTool::ICON_AA_OFF));
  // Spacing: "-10%" and "70%"; the menu opens with the entry of the spacing checked.
  command(CTextTool::kSpaceCommandBegin);
  EXPECT_EQ(tool.m_pTextSet->nLineSpacing, -10);
  command(CTextTool::kSpaceCommandBegin + 8);
  EXPECT_EQ(tool.m_pTextSet->nLineSpacing, 70);
  tool.m_pTextSet->nLineSpacing = 25;
  click(CTextTool::kSpaceItem);
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &tool.m_menuSpace);
  for (unsigned int i = 0; i < tool.m_menuSpace.GetItemCount(); ++i) {
    const SPRITE_MENU_ITEM* item = tool.m_menuSpace.GetItem(int(i));
    EXPECT_EQ(item->bChecked, std::wstring(item->szText) == L"20%") << i;
  }
  tool.m_menuSpace.HideMenu();
  wnd.RemovePopup(&tool.m_menuSpace);
}

TEST_F(TextToolTest, ACancelledColourPickerKeepsTheColour) {
  NewText(L"a");
  tool.m_pTextSet->color = CPixel16(1000, 2000, 3000, 65535);
  const struct {
    bool ok;
    CPixel16 after;
  } cases[] = {{false, CPixel16(1000, 2000, 3000, 65535)}, {true, CPixel16(6000, 7000, 8000, 65535)}};
  for (const auto& c : cases) {
    wnd.m_fnModalPass = [&] {
      auto* picker = dynamic_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      ASSERT_TRUE(picker);
      if (!c.ok) return picker->OnCancel();
      {
        CSpriteLock lock(picker);
        picker->m_pxColor = CPixel16(6000, 7000, 8000, 65535);
      }
      picker->OnOK();
    };
    tool.ProcessMessage(wxSharedPtr<SPRITE_MES>(
        new SPRITE_MES{&tool.m_Panel, nullptr, SPM_PANEL_ITEM_CLICKED, CTextTool::kColorItem, 0, 0}));
    EXPECT_EQ(tool.m_pTextSet->color, c.after) << c.ok;
  }
  wnd.m_fnModalPass = nullptr;
  // The text is drawn in the colour.
  const CTarnholtImage16& image = tool.m_pTextLayer->m_Bmp;
  const CPixel16* inked = std::find_if(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel,
                                       [](const CPixel16& p) { return p.a != 0; });
  ASSERT_NE(inked, image.m_pBuffer + image.m_nTotalPixel);
  EXPECT_EQ(CPixel16(inked->r, inked->g, inked->b, 65535), CPixel16(6000, 7000, 8000, 65535));
}

TEST_F(TextToolTest, DraggingOutsideTheBoxMovesTheLayerAndMarksANewOneModified) {
  NewText(L"");
  EXPECT_FALSE(tool.m_bModified);
  Render();
  const Point start = ToolPoint({50 + 100, 50 + 100});
  Move(start);
  EXPECT_EQ(tool.m_nHitType, CTextTool::kHitDrag);
  Press(start);
  Move(start + Point(20, 10));
  Release(start + Point(20, 10));
  const Point moved = tool.ScreenToLogic(start + Point(20, 10)) - tool.ScreenToLogic(start);
  EXPECT_EQ(tool.m_pTextLayer->m_ptOffset, Point(50, 50) + moved);
  EXPECT_TRUE(tool.m_bModified);
  Render();
  Move(ToolPoint(tool.m_pTextLayer->m_ptOffset - Point(15, 15)));
  EXPECT_EQ(tool.m_nHitType, CTextTool::kHitText);
}

}  // namespace
