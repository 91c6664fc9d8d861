// Text geometry: sizes and cut flags, measured against the text context itself, never glyph
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "BasicImageResource.h"
#include "TextContext.h"
#include "TextRender.h"

namespace {
constexpr const wchar_t* kMono = L"DejaVu Sans Mono";

class TextRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = CTextContext::Create();
    ASSERT_TRUE(ctx);
  }
  // The logical size of a text at a pixel size, by an independent context.
  Size Measure(const std::wstring& text, int pixelSize, bool bold = false, const wchar_t* face = L"Helvetica") {
    ctx->SelectFont(face, pixelSize, bold);
    ctx->SetText(text.c_str(), int(text.size()));
    return ctx->Measure();
  }
  // The bitmap size a text gets: its extent plus a margin row above and below.
  Size Bitmap(const std::wstring& text, int pixelSize, bool bold = false, const wchar_t* face = L"Helvetica") {
    const Size s = Measure(text, pixelSize, bold, face);
    return {s.width, s.height + 2};
  }
  static Size SizeOf(const CTarnholtImage8& bmp) { return {int(bmp.m_nWidth), int(bmp.m_nHeight)}; }

  CBasicImageResource res;
  std::unique_ptr<CTextContext> ctx;
};

TEST(TextRulesTest, EscapesExpand) {
  const struct {
    const wchar_t* src;
    const wchar_t* expected;
  } cases[] = {
      {L"a\\nb", L"a\nb"}, {L"a\\rb", L"a\rb"}, {L"a\\\\nb", L"a\\nb"},
      {L"a\\qb", L"a b"},  {L"ab\\", L"ab"},    {L"\\", L""},
  };
  for (const auto& c : cases) {
    wchar_t dst[16];
    EscapeString(c.src, dst);
    EXPECT_EQ(std::wstring(dst), c.expected) << c.src;
  }
}

TEST(TextRulesTest, BreakCharacters) {
  const std::wstring breaks = L" \t\n:;<=>?@[\\]^_`{|}~\u0201\u4E00";
  const std::wstring never = L"aZ09!\"#$%&'()*+,-./\u007F\u00E9\u0200";
  for (wchar_t c : breaks) EXPECT_TRUE(IsTextBreakChar(c)) << int(c);
  for (wchar_t c : never) EXPECT_FALSE(IsTextBreakChar(c)) << int(c);
}

TEST(TextRulesTest, FaceOffsetsAndOrigin) {
  const struct {
    const wchar_t* face;
    int h;
    int offset;
  } cases[] = {
      {L"STIXSizeThreeSym", 10, 40}, {L"Diwan Kufi", 10, 5},  // the first entry of a repeated face
      {L"Apple Symbols", 5, -7},     {L"Helvetica", 14, -1},   // division truncates toward zero
      {L"Al Nile", 3, 0},            {L"Liberation Sans", 14, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FontOriginOffset(c.face, c.h), c.offset) << c.face;

  // The interface's faces map to installed ones, which the table does not move.
  EXPECT_STREQ(MapFontFace(L"Helvetica"), L"Liberation Sans");
  EXPECT_STREQ(MapFontFace(L"Lucida Grande"), L"DejaVu Sans");
  TEXT_FONT font;
  font.strFace = L"Helvetica";
  Rect rect(0, 0, 30, 14);
  AdjustFontOrigin(font, rect);
  EXPECT_EQ(rect, Rect(0, -1, 30, 16));
}

TEST_F(TextRenderTest, EmptyTextIsOnePixelWideAndCleared) {
  for (int size : {0, 13, 20}) {
    CTarnholtImage8 bmp;
    bool truncated = true;
    ASSERT_TRUE(res.StringToBitmap(L"", &bmp, nullptr, size, 0, &truncated));
    EXPECT_EQ(SizeOf(bmp), Size(1, std::max(size, 1)));
    EXPECT_FALSE(truncated);
    for (uint32_t y = 0; y < bmp.m_nHeight; ++y) EXPECT_EQ(bmp.GetPixel(0, y), CPixel8());
  }
  CTarnholtImage8 bmp;
  ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, L"", 100));
  EXPECT_EQ(SizeOf(bmp), Size(1, 1));
  EXPECT_EQ(bmp.GetPixel(0, 0), CPixel8());
}

TEST_F(TextRenderTest, SizesRenderTwoPixelsSmallerAndShrinkBeforeShortening) {
  CTarnholtImage8 bmp;
  ASSERT_TRUE(res.StringToBitmap(L"Hello world", &bmp, nullptr, 16));
  EXPECT_EQ(SizeOf(bmp), Bitmap(L"Hello world", 14));
  // Coverage in every channel, ink somewhere.
  bool ink = false;
  for (uint32_t i = 0; i < bmp.m_nTotalPixel; ++i) {
    const CPixel8 p = bmp.m_pBuffer[i];
    EXPECT_TRUE(p.r == p.g && p.g == p.b && p.b == p.a);
    ink = ink || p.a == 255;
  }
  EXPECT_TRUE(ink);

  // Too wide at 14 pixels, not at 11: rendered at 11, not shortened.
  const int width = Measure(L"Hello world", 14).width - 1;
  ASSERT_GT(width, Measure(L"Hello world", 11).width);
  bool truncated = true;
  ASSERT_TRUE(res.StringToBitmap(L"Hello world", &bmp, nullptr, 16, width, &truncated));
  EXPECT_FALSE(truncated);
  EXPECT_EQ(SizeOf(bmp), Bitmap(L"Hello world", 11));
}

TEST_F(TextRenderTest, TooWideTextIsShortened) {
  const std::wstring text = L"abcdefghij";
  CTarnholtImage8 bmp;
  bool truncated = false;
  // Room for seven characters and "..", not for eight.
  const int room = Measure(L"abcdefg..", 11).width + 1;
  ASSERT_GE(room, 32);
  ASSERT_GE(Measure(L"abcdefgh..", 11).width, room);
  ASSERT_TRUE(res.StringToBitmap(text.c_str(), &bmp, nullptr, 13, room, &truncated));
  EXPECT_TRUE(truncated);
  EXPECT_EQ(SizeOf(bmp), Bitmap(L"abcdefg..", 11));

  // Below 32 pixels the text becomes "..", in a bitmap as wide as the whole text.
  truncated = false;
  ASSERT_TRUE(res.StringToBitmap(text.c_str(), &bmp, nullptr, 13, 20, &truncated));
  EXPECT_TRUE(truncated);
  EXPECT_EQ(SizeOf(bmp), Bitmap(text, 11));

  // When not even one character fits with "..", a blank as wide as "..".
  TEXT_FONT big;
  big.strFace = L"Helvetica";
  big.nPointSize = 60;
  ASSERT_GE(Measure(L"W..", 58).width, 40);
  truncated = false;
  ASSERT_TRUE(res.StringToBitmapFromFont(big, L"WWWW", &bmp, 40, &truncated, false));
  EXPECT_TRUE(truncated);
  EXPECT_EQ(SizeOf(bmp), Bitmap(L"..", 58));

  // A text that fits is not touched.
  truncated = true;
  ASSERT_TRUE(res.StringToBitmap(L"ab", &bmp, nullptr, 13, 200, &truncated));
  EXPECT_FALSE(truncated);
  EXPECT_EQ(SizeOf(bmp), Bitmap(L"ab", 11));
}

TEST_F(TextRenderTest, TextWiderThanAThousandPixelsIsNotCut) {
  const std::wstring text(300, L'm');
  CTarnholtImage8 bmp;
  ASSERT_TRUE(res.StringToBitmap(text.c_str(), &bmp));
  EXPECT_GT(bmp.m_nWidth, 1024u);
  EXPECT_EQ(SizeOf(bmp), Bitmap(text, 11));
}

TEST_F(TextRenderTest, EscapesMakeLines) {
  CTarnholtImage8 bmp, a, b, blank;
  ASSERT_TRUE(res.StringToBitmap(L"a", &a, nullptr, 0, 0, nullptr, true));
  ASSERT_TRUE(res.StringToBitmap(L"b", &b, nullptr, 0, 0, nullptr, true));
  ASSERT_TRUE(res.StringToBitmap(L"a b", &blank, nullptr, 0, 0, nullptr, true));
  ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, L"a\\nb", 0));
  EXPECT_EQ(SizeOf(bmp), Size(std::max(a.m_nWidth, b.m_nWidth), a.m_nHeight + b.m_nHeight));
  ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, L"a\\qb", 0));
  EXPECT_EQ(SizeOf(bmp), SizeOf(blank));
  // Runs of line breaks count once.
  ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, L"a\n\r\n\\nb", 0));
  EXPECT_EQ(bmp.m_nHeight, a.m_nHeight + b.m_nHeight);
}

TEST_F(TextRenderTest, WrappingBreaksWhereTheRuleSays) {
  // A monospaced face, so that a width holds a known number of characters. Wrapping measures
  // at the requested size in bold; pieces render two pixels smaller.
  const int size = 16;
  const int advance = Measure(L"x", size, true, kMono).width;
  ASSERT_GT(advance, 0);
  const int line = Bitmap(L"x", size - 2, true, kMono).height;
  const struct {
    const wchar_t* text;
    int holds;       // characters the width holds
    int pieces;
    int widestChars;  // the widest piece as drawn
  } cases[] = {
      // Each piece after the first starts with the blank it was cut at, which is not drawn.
      {L"Hello world again", 8, 3, 5},
      // A word longer than the width is cut to its longest fitting prefix.
      {L"abcdefghijkl", 5, 3, 5},
      // A piece holds at least one character; a rest of two is never measured.
      {L"abcd", 0, 3, 2},
      // A colon may end a piece, a full stop may not.
      {L"aaaa:bbbb", 6, 2, 5},
      {L"aaaa.bbbb", 6, 2, 6},
      // A rest whose prefix without its last character fits is taken whole.
      {L"abcdef", 5, 1, 6},
  };
  for (const auto& c : cases) {
    CTarnholtImage8 bmp;
    const int maxWidth = c.holds * advance + 1;
    ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, c.text, maxWidth, kMono, size));
    const int drawnAdvance = Measure(L"x", size - 2, true, kMono).width;
    EXPECT_EQ(int(bmp.m_nHeight), c.pieces * line) << c.text;
    EXPECT_EQ(int(bmp.m_nWidth), c.widestChars * drawnAdvance) << c.text;
  }
}

TEST_F(TextRenderTest, LongTextsAreWrappedOnACopy) {
  std::wstring text;
  while (text.size() < 5000) text += L"lorem ipsum dolor\\n ";
  const std::wstring before = text;
  CTarnholtImage8 bmp;
  ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, text.c_str(), 120));
  EXPECT_EQ(text, before);
  EXPECT_GT(bmp.m_nHeight, 100u);
  EXPECT_LE(bmp.m_nWidth, 120u);
}

TEST_F(TextRenderTest, BlendTextKeepsTheColourOnATransparentCanvas) {
  CTarnholtImage8 text, canvas;
  ASSERT_TRUE(text.Create(3, 1));
  const uint8_t coverage[] = {0, 100, 255};
  for (uint32_t x = 0; x < 3; ++x) text.PutPixel(x, 0, CPixel8(coverage[x], coverage[x], coverage[x], coverage[x]));
  const CPixel8 colour(250, 120, 10, 255);

  ASSERT_TRUE(canvas.Create(4, 1));
  std::fill_n(canvas.m_pBuffer, 4, CPixel8());
  res.BlendText(&canvas, &text, 1, 0, colour);
  EXPECT_EQ(canvas.GetPixel(1, 0), CPixel8());
  EXPECT_EQ(canvas.GetPixel(2, 0), CPixel8(250, 120, 10, 100));
  EXPECT_EQ(canvas.GetPixel(3, 0), CPixel8(250, 120, 10, 255));

  // On an opaque canvas the colour blends by the coverage; the clip holds.
  std::fill_n(canvas.m_pBuffer, 4, CPixel8(0, 0, 0, 255));
  res.BlendText(&canvas, &text, 0, 0, colour, Rect(0, 0, 2, 1));
  EXPECT_EQ(canvas.GetPixel(1, 0), CPixel8(98, 47, 4, 255));
  EXPECT_EQ(canvas.GetPixel(2, 0), CPixel8(0, 0, 0, 255));
}

TEST_F(TextRenderTest, ThreeThreadsRenderAtOnce) {
  const std::vector<std::wstring> texts = {L"Open", L"Save as\\nanother file", L"", L"Keep the object"};
  std::vector<Size> expected;
  for (const std::wstring& t : texts) {
    CTarnholtImage8 bmp;
    ASSERT_TRUE(res.MultiLineStringToBitmap(&bmp, t.c_str(), 60));
    expected.push_back(SizeOf(bmp));
  }
  std::vector<int> mismatches(3, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          CTarnholtImage8 bmp;
          const bool ok = (round + t) % 2 ? res.MultiLineStringToBitmap(&bmp, texts[i].c_str(), 60)
                                          : res.StringToBitmap(texts[i].c_str(), &bmp, nullptr, 13, 60);
          if (!ok || ((round + t) % 2 && SizeOf(bmp) != expected[i])) ++mismatches[size_t(t)];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(3, 0));
}
}  // namespace

namespace {
// A strip of eleven frames whose top-left pixel holds coverage 10 * (frame + 1).
void DigitStrip(CTarnholtImageList& list, int frameWidth) {
  CTarnholtImage8 strip;
  ASSERT_TRUE(strip.Create(uint32_t(11 * frameWidth), 2));
  std::fill_n(strip.m_pBuffer, strip.m_nTotalPixel, CPixel8());
  for (int k = 0; k < 11; ++k) {
    const uint8_t c = uint8_t(10 * (k + 1));
    strip.PutPixel(uint32_t(k * frameWidth), 0, CPixel8(c, c, c, c));
  }
  ASSERT_TRUE(list.Create(&strip, frameWidth));
}

TEST(PutDigiTest, DrawsDigitFramesSideBySide) {
  CBasicImageResource res;
  DigitStrip(res.m_listDigi, 20);
  DigitStrip(res.m_listSmallDigi, 5);
  const struct {
    const wchar_t* text;
    bool big;
    std::vector<int> frames;  // the frame expected at each step
  } cases[] = {
      {L"12:30", true, {1, 2, 3, 0}},  // the colon takes no room
      {L"+7x", false, {10, 7}},
  };
  for (const auto& c : cases) {
    CTarnholtImage8 canvas;
    ASSERT_TRUE(canvas.Create(120, 4));
    std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
    res.PutDigi(&canvas, c.text, 3, 1, CPixel8(255, 255, 255, 255), c.big);
    const int step = c.big ? 20 : 5;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(canvas.GetPixel(uint32_t(3 + step * int(i)), 1).a, 10 * (c.frames[i] + 1)) << c.text << " " << i;
    }
    EXPECT_EQ(canvas.GetPixel(uint32_t(3 + step * int(c.frames.size())), 1).a, 0) << c.text;
  }
}
}  // namespace
