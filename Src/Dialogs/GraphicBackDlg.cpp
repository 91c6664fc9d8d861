#include "GraphicBackDlg.h"

#include <algorithm>
#include <cmath>

namespace {

// Squared distance between integer points, in 64 bits so large pictures cannot overflow.
int64_t Distance2(int64_t x, int64_t y, Point p) {
  return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
}

uint8_t Mix8(uint8_t c0, uint8_t c1, double t) {
  return uint8_t(std::clamp(c1 * t + c0 * (1 - t), 0.0, 255.0));
}

}  // namespace

void PaintGraphicPattern(CTarnholtImage8* picture, int style, const Point percent[2], const CPixel8 color[2]) {
  if (!picture || !picture->m_pBuffer) return;
  const int w = int(picture->m_nWidth), h = int(picture->m_nHeight);
  const Point p0(int(int64_t(percent[0].x) * w / 100), int(int64_t(percent[0].y) * h / 100));
  const Point p1(int(int64_t(percent[1].x) * w / 100), int(int64_t(percent[1].y) * h / 100));
  const int64_t d2 = Distance2(p1.x, p1.y, p0);
  const CPixel8 c0 = color[0], c1 = color[1];
  for (int y = 0; y < h; ++y) {
    CPixel8* row = picture->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      CPixel8& px = row[x];
      if (style == kGraphicPlain || (d2 == 0 && style != kGraphicRadial)) {
        px = CPixel8(c0.r, c0.g, c0.b, px.a);
        continue;
      }
      if (d2 == 0) {
        px = CPixel8(c1.r, c1.g, c1.b, px.a);
        continue;
      }
      double t;
      if (style == kGraphicRadial) {
        t = std::sqrt(double(Distance2(x, y, p0)) / double(d2));
      } else {
        t = double(Distance2(x, y, p0) + d2 - Distance2(x, y, p1)) / double(2 * d2);
        if (style == kGraphicMirrored) t = std::abs(t);
      }
      t = std::clamp(t, 0.0, 1.0);
      px = CPixel8(Mix8(c0.r, c1.r, t), Mix8(c0.g, c1.g, t), Mix8(c0.b, c1.b, t), px.a);
    }
  }
}

Rect GraphicPatternRect(const Rect& frame, Size canvas) {
  Rect r = Rect(frame).Deflate(20, 20);
  if (r.IsEmpty() || canvas.width <= 0 || canvas.height <= 0) return r;
  const int64_t cw = canvas.width, ch = canvas.height;
  if (ch * r.width < cw * r.height) {
    const int d = r.height - int(r.width * ch / cw);
    r.y += d / 2;
    r.height -= d;
  } else {
    const int d = r.width - int(r.height * cw / ch);
    r.x += d / 2;
    r.width -= d;
  }
  return r;
}

Point GraphicPointAt(Point mouse, const Rect& pattern) {
  if (pattern.IsEmpty()) return {0, 0};
  const int64_t x = int64_t(mouse.x - pattern.x) * 100 / pattern.width;
  const int64_t y = int64_t(mouse.y - pattern.y) * 100 / pattern.height;
  return {int(std::clamp<int64_t>(x, 0, 100)), int(std::clamp<int64_t>(y, 0, 100))};
}

Rect ShadowBoxIn(const Rect& frame) {
  const int cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  return {cx - 33, cy - 33, 66, 66};
}

Point ShadowOffsetAt(Point click, const Rect& box) {
  return click - Point(box.x + box.width / 2, box.y + box.height / 2);
}

bool ComposeGraphicPreview(CTarnholtImage16* target, const CTarnholtImage16& background,
                           const CTarnholtImage16* shadow, Point shadowPos, const CTarnholtImage16& object,
                           Point objectPos) {
  if (!target || !target->DuplicateFrom(&background)) return false;
  const int W = int(target->m_nWidth), H = int(target->m_nHeight);
  if (shadow && shadow->m_pBuffer) {
    const Rect on = Rect(shadowPos, Size(int(shadow->m_nWidth), int(shadow->m_nHeight))).Intersection({0, 0, W, H});
    for (int y = on.y; y < on.GetBottom(); ++y)
      for (int x = on.x; x < on.GetRight(); ++x) {
        const uint32_t keep = 65535u - shadow->GetPixel(uint32_t(x - shadowPos.x), uint32_t(y - shadowPos.y)).a;
        CPixel16& t = *target->GetBuffer(uint32_t(x), uint32_t(y));
        t.r = uint16_t(t.r * keep / 65535u);
        t.g = uint16_t(t.g * keep / 65535u);
        t.b = uint16_t(t.b * keep / 65535u);
      }
  }
  if (!object.m_pBuffer) return true;
  const Rect on = Rect(objectPos, Size(int(object.m_nWidth), int(object.m_nHeight))).Intersection({0, 0, W, H});
  for (int y = on.y; y < on.GetBottom(); ++y)
    for (int x = on.x; x < on.GetRight(); ++x) {
      const CPixel16 o = object.GetPixel(uint32_t(x - objectPos.x), uint32_t(y - objectPos.y));
      const uint32_t a = o.a, rest = 65535u - a;
      CPixel16& t = *target->GetBuffer(uint32_t(x), uint32_t(y));
      t.r = uint16_t((o.r * a + t.r * rest) / 65535u);
      t.g = uint16_t((o.g * a + t.g * rest) / 65535u);
      t.b = uint16_t((o.b * a + t.b * rest) / 65535u);
    }
  return true;
}

bool BuildGraphicObjectLayer(CTarnholtImage16* layer, const CTarnholtImage16& object, const Rect& rcObject,
                             const CTarnholtImage16& shadow, const Rect& rcShadow, const Rect& rcUnion) {
  if (!layer || rcUnion.IsEmpty() || !layer->Create(uint32_t(rcUnion.width), uint32_t(rcUnion.height)))
    return false;
  for (int y = rcUnion.y; y < rcUnion.GetBottom(); ++y) {
    CPixel16* row = layer->GetBuffer(0, uint32_t(y - rcUnion.y));
    for (int x = rcUnion.x; x < rcUnion.GetRight(); ++x) {
      CPixel16 out = shadow.GetPixelWithNull(x - rcShadow.x, y - rcShadow.y);
      const CPixel16 o = object.GetPixelWithNull(x - rcObject.x, y - rcObject.y);
      if (o.a != 0) {
        const double a = o.a / 65535.0, rest = 1 - a;
        out = CPixel16(uint16_t(out.r * rest + o.r * a), uint16_t(out.g * rest + o.g * a),
                       uint16_t(out.b * rest + o.b * a), uint16_t(out.a * rest + o.a * a));
      }
      row[x - rcUnion.x] = out;
    }
  }
  return true;
}
