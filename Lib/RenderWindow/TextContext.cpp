/*
 * Wide text is turned into UTF-8, laid out by Pango and measured or painted through Cairo straight
 * into an image's pixels. SelectFont and SetText store what the next Measure or Draw works on, and
 * their order does not matter. Draw goes through Measure, so both use the same layout of the same
 * prefix. The two share m_nLaidOut, the prefix length the layout holds, which a new font or text
 * resets to -1.
 */
#include "TextContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "TarnholtImage.h"
#include "TextRender.h"
#include "WideString.h"

std::unique_ptr<CTextContext> CTextContext::Create() {
  std::unique_ptr<CTextContext> ctx(new CTextContext);
  // A font map of our own: the default one is per thread, and our texts come from several.
  ctx->m_pFontMap = pango_cairo_font_map_new();
  if (!ctx->m_pFontMap) return nullptr;
  ctx->m_pContext = pango_font_map_create_context(ctx->m_pFontMap);
  if (!ctx->m_pContext) return nullptr;
  // Grey coverage only, and whole-pixel advances so that a prefix measures the same every time.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(ctx->m_pContext, options);
  cairo_font_options_destroy(options);
  ctx->m_pLayout = pango_layout_new(ctx->m_pContext);
  if (!ctx->m_pLayout) return nullptr;
  // A label is one line whatever it holds.
  pango_layout_set_single_paragraph_mode(ctx->m_pLayout, TRUE);
  // With only the end offset 0 stored, the text length is 0, so Measure works even before the
  // first SetText.
  ctx->m_rgCharStart.assign(1, 0);
  return ctx;
}

// Create can give up halfway, so each pointer may still be null here.
CTextContext::~CTextContext() {
  if (m_pLayout) g_object_unref(m_pLayout);
  if (m_pContext) g_object_unref(m_pContext);
  if (m_pFontMap) g_object_unref(m_pFontMap);
}

void CTextContext::SelectFont(const wchar_t* face, int pixelSize, bool bold) {
  TEXT_FONT font;
  font.strFace = face;
  font.bBold = bold;
  SelectFont(font, pixelSize);
}

void CTextContext::SelectFont(const TEXT_FONT& font, int pixelSize) {
  pixelSize = std::max(pixelSize, 1);
  if (m_nPixelSize == pixelSize && m_bBold == font.bBold && m_bItalic == font.bItalic &&
      m_bAntialias == font.bAntialias && m_strFace == font.strFace) {
    return;
  }
  // Antialiasing belongs to the context, not to the font description, so the layout has to be told
  // that its context changed.
  if (m_bAntialias != font.bAntialias) {
    cairo_font_options_t* options = cairo_font_options_copy(pango_cairo_context_get_font_options(m_pContext));
    cairo_font_options_set_antialias(options, font.bAntialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(m_pContext, options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(m_pLayout);
  }
  m_strFace = font.strFace;
  m_nPixelSize = pixelSize;
  m_bBold = font.bBold;
  m_bItalic = font.bItalic;
  m_bAntialias = font.bAntialias;
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, WideToUtf8(MapFontFace(m_strFace.c_str())).c_str());
  // An absolute size is in device units, not points, so the resolution does not scale it: 13
  // pixels become 13 * 1024 = 13312 Pango units.
  pango_font_description_set_absolute_size(desc, double(pixelSize) * PANGO_SCALE);
  pango_font_description_set_weight(desc, m_bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, m_bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(m_pLayout, desc);
  pango_font_description_free(desc);
  m_nLaidOut = -1;
}

void CTextContext::SetText(const wchar_t* text, int len) {
  m_strUtf8 = WideToUtf8(std::wstring(text, size_t(std::max(len, 0))));
  // Every character becomes exactly one sequence, so the lead bytes mark the characters.
  m_rgCharStart.clear();
  for (size_t i = 0; i < m_strUtf8.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. For "aéb", bytes 61 C3 A9 62, the offsets
    // become 0, 1, 3 and the end 4.
    if ((static_cast<unsigned char>(m_strUtf8[i]) & 0xC0) != 0x80) m_rgCharStart.push_back(int(i));
  }
  m_rgCharStart.push_back(int(m_strUtf8.size()));
  m_nLaidOut = -1;
}

Size CTextContext::Measure(int nChars) {
  nChars = std::clamp(nChars, 0, GetTextLength());
  if (m_nLaidOut != nChars) {
    // The offset where character nChars starts is also the byte length of the prefix before it, so
    // no sequence is cut in half.
    pango_layout_set_text(m_pLayout, m_strUtf8.data(), m_rgCharStart[size_t(nChars)]);
    m_nLaidOut = nChars;
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(m_pLayout, nullptr, &logical);
  return {logical.width, logical.height};
}

bool CTextContext::Draw(CTarnholtImage8* image, int nChars, int x, int y) {
  if (!image || !image->m_pBuffer) return false;
  // Called for its side effect: the layout now holds exactly the prefix to draw.
  Measure(nChars);
  // The image's rows are exactly width * 4 bytes, which is Cairo's stride for 32-bit pixels;
  // white ink premultiplied by its coverage is the coverage in all four channels.
  const int w = int(image->m_nWidth), h = int(image->m_nHeight);
  if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) != w * 4) return false;
  // The surface borrows the image's buffer without copying it, so the buffer must stay in place
  // until the surface is destroyed below.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(image->m_pBuffer), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, m_pLayout);
  // Cairo keeps the first error in the context, so one check covers all the drawing calls, but it
  // must come before the context is destroyed.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return ok;
}
