#pragma once
// The layout the window writes to its log on Ctrl+Shift+F12, read back: the canvas's place on
// the screen and one entry per visible sprite, panel item, menu item, tab, list cell in view and
// shown picture, with the sprite each belongs to.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Rect.h"

struct LAYOUT_ENTRY {
  int nDepth = 0;
  std::string strKind;   // "sprite", "item", "menuitem", "tab", "row" or "picture"
  std::string strClass;  // a sprite's class; "-" for the others
  unsigned int nID = 0;
  Rect rect;  // logical window coordinates
  bool bEnabled = true;
  std::string strText;  // a picture's: the part of the picture shown, "x y w h"
  int nParent = -1;     // index of the sprite it belongs to; -1 for a top-level sprite
};

struct LAYOUT {
  Point ptOrigin;  // the canvas's top-left on the screen, in device pixels
  double dScale = 1;
  long long nFrameAgeMs = -1;  // since the render thread last passed a frame; -1: none yet
  bool bBusyRing = false;      // the busy ring shows
  int nRuns = 0;               // the algorithm thread's runs going
  long long nStillMs = -1;     // since the work going last moved; -1: none going
  std::vector<LAYOUT_ENTRY> rgEntries;

  // The first entry of a kind, class (empty: any) and id (0: any), inside the entry at index
  // within (-1: anywhere); with direct, only among that entry's own children and items.
  const LAYOUT_ENTRY* Find(const std::string& kind, const std::string& cls, unsigned int id = 0, int within = -1,
                           bool direct = false) const {
    for (size_t i = 0; i < rgEntries.size(); ++i) {
      const LAYOUT_ENTRY& e = rgEntries[i];
      if (e.strKind != kind || (!cls.empty() && e.strClass != cls) || (id && e.nID != id)) continue;
      if (within >= 0 && (direct ? e.nParent != within : !Inside(int(i), within))) continue;
      return &e;
    }
    return nullptr;
  }
  int IndexOf(const LAYOUT_ENTRY* entry) const { return entry ? int(entry - rgEntries.data()) : -1; }
  bool Inside(int index, int ancestor) const {
    for (int at = rgEntries[index].nParent; at >= 0; at = rgEntries[at].nParent) {
      if (at == ancestor) return true;
    }
    return false;
  }
  // A logical window point to the screen, "x y" for xdotool.
  std::string Screen(Point logical) const {
    return std::to_string(ptOrigin.x + int(logical.x * dScale)) + " " +
           std::to_string(ptOrigin.y + int(logical.y * dScale));
  }
  static Point Centre(const Rect& r) { return Point(r.x + r.width / 2, r.y + r.height / 2); }
  // A point of the picture a "picture" entry shows, in logical window coordinates.
  static Point PicturePoint(const LAYOUT_ENTRY& picture, double px, double py) {
    std::istringstream in(picture.strText);
    Rect src;
    in >> src.x >> src.y >> src.width >> src.height;
    if (src.width <= 0 || src.height <= 0) return picture.rect.GetPosition();
    return Point(picture.rect.x + int((px - src.x) * picture.rect.width / src.width),
                 picture.rect.y + int((py - src.y) * picture.rect.height / src.height));
  }
};

// The last complete layout among log lines whose time stamps are already cut off.
inline std::optional<LAYOUT> LastLayout(const std::vector<std::string>& lines) {
  std::optional<LAYOUT> done;
  std::optional<LAYOUT> open;
  std::vector<int> stack;  // the sprite open at each depth
  for (const std::string& line : lines) {
    if (line.rfind("Layout ", 0) != 0) continue;
    std::istringstream in(line.substr(7));
    std::string first;
    in >> first;
    if (first == "window") {
      open.emplace();
      stack.clear();
      in >> open->ptOrigin.x >> open->ptOrigin.y >> open->dScale >> open->nFrameAgeMs >> open->bBusyRing >>
          open->nRuns >> open->nStillMs;
      continue;
    }
    if (!open) continue;
    if (first == "end") {
      done = std::move(open);
      open.reset();
      continue;
    }
    LAYOUT_ENTRY e;
    e.nDepth = std::stoi(first);
    int enabled = 1;
    in >> e.strKind >> e.strClass >> e.nID >> e.rect.x >> e.rect.y >> e.rect.width >> e.rect.height >> enabled;
    e.bEnabled = enabled != 0;
    std::getline(in >> std::ws, e.strText);
    stack.resize(size_t(e.nDepth));
    e.nParent = e.nDepth > 0 && !stack.empty() ? stack.back() : -1;
    open->rgEntries.push_back(e);
    if (e.strKind == "sprite") stack.push_back(int(open->rgEntries.size()) - 1);
  }
  return done;
}
