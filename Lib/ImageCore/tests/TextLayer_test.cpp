/*
 * Checks that a text layer starts with an empty text and style, and what DuplicateFrom takes from
 * three kinds of source: another text layer, a plain bitmap layer, and a text layer whose pixels
 * are gone. GiveText fills in every source text layer, and one copy goes through the three calls
 * in turn, so each step also shows what the previous one left.
 */
#include "TextLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace {
void GiveText(CTextLayer& layer, const wchar_t* text) {
  std::wcscpy(layer.m_szText, text);
  std::wcscpy(layer.m_TextSet.szFaceName, L"DejaVu Sans");
  layer.m_TextSet.nSize = 20;
  layer.m_TextSet.bItalic = 1;
  layer.m_TextSet.nAlignment = 2;
  layer.m_TextSet.color = CPixel16(65535, 0, 1000);
  layer.m_TextSet.nLineSpacing = 24;
  layer.m_TextSet.bAntialias = 1;
  // A mark in the reserved bytes makes the memcmp below cover them too, not just the named style
  // fields.
  layer.m_TextSet.reserved[63] = 0xAB;
  // The copy fails on a layer without pixels, so the source needs a bitmap.
  ASSERT_TRUE(layer.m_Bmp.Create(2, 2));
}

TEST(TextLayer, IsALayerOfClassOneWithAnEmptyStyle) {
  CTextLayer layer;
  EXPECT_EQ(layer.m_nClassID, 1u);
  EXPECT_EQ(layer.m_szText[0], 0);
  EXPECT_EQ(layer.m_TextSet.color, CPixel16(0, 0, 0, 0));
  EXPECT_TRUE(layer.m_bFloat);
}

TEST(TextLayer, DuplicateCopiesTextAndStyleFromATextLayerOnly) {
  CTextLayer source;
  GiveText(source, L"Hello \u00e9t\u00e9");
  source.m_nOpacity = 10;

  CTextLayer copy;
  ASSERT_TRUE(copy.DuplicateFrom(&source));
  EXPECT_STREQ(copy.m_szText, L"Hello \u00e9t\u00e9");
  EXPECT_EQ(std::memcmp(&copy.m_TextSet, &source.m_TextSet, sizeof(TEXT_SET)), 0);
  EXPECT_EQ(copy.m_nOpacity, 10);

  // From a bitmap layer only the base part is copied; the text stays.
  CBVLayer bitmap;
  ASSERT_TRUE(bitmap.m_Bmp.Create(3, 1));
  bitmap.m_nOpacity = 200;
  ASSERT_TRUE(copy.DuplicateFrom(&bitmap));
  EXPECT_STREQ(copy.m_szText, L"Hello \u00e9t\u00e9");
  EXPECT_EQ(copy.m_TextSet.nLineSpacing, 24);
  EXPECT_EQ(copy.m_nOpacity, 200);
  EXPECT_EQ(copy.m_nClassID, 1u);

  // Without pixels the base copy fails and nothing of the text is taken.
  CTextLayer empty;
  GiveText(empty, L"other");
  empty.m_Bmp.Free();
  EXPECT_FALSE(copy.DuplicateFrom(&empty));
  EXPECT_STREQ(copy.m_szText, L"Hello \u00e9t\u00e9");
}
}  // namespace
