#pragma once
// The program's one rectangle type. Right and bottom are exclusive: right = x + width, so a
// rectangle holds the pixels left <= x < right, top <= y < bottom. Convert to the toolkit's
// rectangle (whose right edge is x + width - 1) only at a toolkit call.
#include <algorithm>
#include <cmath>

#include "TarnholtAssert.h"

struct Point {
  int x = 0;
  int y = 0;
  constexpr Point() = default;
  constexpr Point(int px, int py) : x(px), y(py) {}
  constexpr bool operator==(const Point&) const = default;
  constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  int width = 0;
  int height = 0;
  constexpr Size() = default;
  constexpr Size(int w, int h) : width(w), height(h) {}
  constexpr bool operator==(const Size&) const = default;
  constexpr int GetWidth() const { return width; }
  constexpr int GetHeight() const { return height; }
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  constexpr Rect() = default;
  constexpr Rect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
  constexpr Rect(Point pos, Size size) : x(pos.x), y(pos.y), width(size.width), height(size.height) {}
  constexpr bool operator==(const Rect&) const = default;

  constexpr int GetX() const { return x; }
  constexpr int GetY() const { return y; }
  constexpr int GetWidth() const { return width; }
  constexpr int GetHeight() const { return height; }
  constexpr void SetX(int v) { x = v; }
  constexpr void SetY(int v) { y = v; }
  constexpr void SetWidth(int v) { width = v; }
  constexpr void SetHeight(int v) { height = v; }
  constexpr Point GetPosition() const { return {x, y}; }
  constexpr Point GetTopLeft() const { return {x, y}; }
  constexpr Size GetSize() const { return {width, height}; }
  constexpr void SetPosition(Point p) { x = p.x; y = p.y; }
  constexpr void SetSize(Size s) { width = s.width; height = s.height; }

  constexpr int GetLeft() const { return x; }
  constexpr int GetTop() const { return y; }
  constexpr int GetRight() const { return x + width; }
  constexpr int GetBottom() const { return y + height; }
  // Setting left or top moves the rectangle; setting right or bottom resizes it.
  constexpr void SetLeft(int v) { x = v; }
  constexpr void SetTop(int v) { y = v; }
  constexpr void SetRight(int v) { width = v - x; }
  constexpr void SetBottom(int v) { height = v - y; }
  // The last column and row inside, for code that works with inclusive edges.
  constexpr int LastCol() const { return x + width - 1; }
  constexpr int LastRow() const { return y + height - 1; }

  constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
  constexpr bool Contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  constexpr bool Contains(Point p) const { return Contains(p.x, p.y); }
  // Toolkit containment: both the top-left and the exclusive bottom-right corner must lie
  // inside, so a rectangle does not contain one that reaches its own right or bottom edge.
  constexpr bool Contains(const Rect& r) const {
    return Contains(r.x, r.y) && Contains(r.GetRight(), r.GetBottom());
  }
  constexpr bool Intersects(const Rect& r) const {
    return std::max(x, r.x) < std::min(GetRight(), r.GetRight()) &&
           std::max(y, r.y) < std::min(GetBottom(), r.GetBottom());
  }
  // The common part; when there is none, the empty rectangle (0, 0, 0, 0).
  constexpr Rect& Intersect(const Rect& r) {
    const int right = std::min(GetRight(), r.GetRight());
    const int bottom = std::min(GetBottom(), r.GetBottom());
    x = std::max(x, r.x);
    y = std::max(y, r.y);
    width = right - x;
    height = bottom - y;
    if (width <= 0 || height <= 0) *this = Rect();
    return *this;
  }
  constexpr Rect Intersection(const Rect& r) const { Rect c = *this; return c.Intersect(r); }
  // The bounding box of both; an empty side does not count.
  constexpr Rect& Union(const Rect& r) {
    if (r.IsEmpty()) return *this;
    if (IsEmpty()) return *this = r;
    const int right = std::max(GetRight(), r.GetRight());
    const int bottom = std::max(GetBottom(), r.GetBottom());
    x = std::min(x, r.x);
    y = std::min(y, r.y);
    width = right - x;
    height = bottom - y;
    return *this;
  }
  // Grows by dx on the left and right and dy on top and bottom; never below a zero size.
  constexpr Rect& Inflate(int dx, int dy) {
    if (-2 * dx > width) { x += width / 2; width = 0; } else { x -= dx; width += 2 * dx; }
    if (-2 * dy > height) { y += height / 2; height = 0; } else { y -= dy; height += 2 * dy; }
    return *this;
  }
  constexpr Rect& Deflate(int dx, int dy) { return Inflate(-dx, -dy); }
  constexpr Rect& Offset(int dx, int dy) { x += dx; y += dy; return *this; }
  constexpr Rect& Offset(Point d) { return Offset(d.x, d.y); }
};

// Clips rect to the bounds; a rectangle wholly outside comes out with a zero or negative size.
inline void CorrectRect(Rect* rect, int left, int top, int right, int bottom) {
  TARNHOLT_ASSERT(rect);
  const int l = std::max(rect->GetLeft(), left), t = std::max(rect->GetTop(), top);
  const int r = std::min(rect->GetRight(), right), b = std::min(rect->GetBottom(), bottom);
  rect->SetLeft(l); rect->SetTop(t); rect->SetRight(r); rect->SetBottom(b);
}
inline void CorrectRect(Rect* rect, const Rect& bounds) {
  CorrectRect(rect, bounds.GetLeft(), bounds.GetTop(), bounds.GetRight(), bounds.GetBottom());
}

// Grows rect so that it covers the given edges as well.
inline void EnlargeRect(Rect* rect, int left, int top, int right, int bottom) {
  TARNHOLT_ASSERT(rect);
  const int l = std::min(rect->GetLeft(), left), t = std::min(rect->GetTop(), top);
  const int r = std::max(rect->GetRight(), right), b = std::max(rect->GetBottom(), bottom);
  rect->SetLeft(l); rect->SetTop(t); rect->SetRight(r); rect->SetBottom(b);
}
inline void EnlargeRect(Rect* rect, const Rect& bounds) {
  EnlargeRect(rect, bounds.GetLeft(), bounds.GetTop(), bounds.GetRight(), bounds.GetBottom());
}

// Moves each edge inwards by its own amount.
inline void DeflateRect(Rect* rect, int l, int t, int r, int b) {
  TARNHOLT_ASSERT(rect);
  const int nl = rect->GetLeft() + l, nt = rect->GetTop() + t;
  const int nr = rect->GetRight() - r, nb = rect->GetBottom() - b;
  rect->SetLeft(nl); rect->SetTop(nt); rect->SetRight(nr); rect->SetBottom(nb);
}

// Turns a rectangle with a negative size into the one covering the same rows and columns.
inline void NormalizeRect(Rect& rect) {
  if (rect.GetBottom() < rect.GetTop()) {
    const int top = rect.GetBottom(), bottom = rect.GetTop();
    rect.SetTop(top); rect.SetBottom(bottom);
  }
  if (rect.GetRight() < rect.GetLeft()) {
    const int left = rect.GetRight(), right = rect.GetLeft();
    rect.SetLeft(left); rect.SetRight(right);
  }
}

// Crop rectangles name their kept area by two inclusive corner pixels: (x1, y1) and (x2, y2)
// give left x1, top y1, width x2 - x1 and height y2 - y1, and the crop keeps width + 1 columns
// and height + 1 rows. LastCol/LastRow (exclusive edges) do not apply to such a rectangle.
constexpr Rect CropRectFromCorners(Point first, Point last) {
  return Rect(first.x, first.y, last.x - first.x, last.y - first.y);
}
// The kept area's bottom-right pixel, inside the crop.
constexpr Point CropRectLastPixel(const Rect& crop) { return {crop.x + crop.width, crop.y + crop.height}; }
constexpr Size CropRectKeptSize(const Rect& crop) { return {crop.width + 1, crop.height + 1}; }

inline Point RectCenterPoint(const Rect& rect) {
  return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

inline double Distance(Point a, Point b) {
  const int dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(double(dx) * dx + double(dy * dy));
}

// Signed distance of (px, py) from the line through (x1, y1) and (x2, y2).
inline double DistanceForLine(double px, double py, double x1, double y1, double x2, double y2) {
  const double a = y2 - y1, b = x1 - x2;
  const double k = -(y1 * b + x1 * a);
  return (a * px + b * py + k) / std::sqrt(a * a + b * b);
}

// Turns (x, y) about the centre by the angle whose sine and cosine are given.
inline void Rotate(double& x, double& y, Point centre, double sine, double cosine) {
  const double dx = x - centre.x, dy = y - centre.y;
  x = dx * cosine - dy * sine + centre.x;
  y = dx * sine + dy * cosine + centre.y;
}
