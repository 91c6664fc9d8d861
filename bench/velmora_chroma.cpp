// velmora-chroma IMAGE OUT X,Y [X,Y ...]
// Keys a blue- or green-screen picture on the backdrop colours sampled at up to ten points,
// with the settings the chroma-key page starts from, and writes the cut-out as an 8-bit sRGB
// PNG with the matte as its alpha, for benchmarks and for comparing with other tools. The wall
// time of the keying alone goes to standard error.
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "Chromakey.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "WideString.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-chroma: %s\n", message.c_str());
  return 1;
}

// "X,Y" in whole pixels, nothing else.
bool ParsePoint(const std::string& text, Point& point) {
  int x = 0, y = 0, used = 0;
  if (std::sscanf(text.c_str(), "%d,%d%n", &x, &y, &used) != 2 || used != int(text.size())) return false;
  point = Point(x, y);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3) return Fail("usage: velmora-chroma IMAGE OUT X,Y [X,Y ...]");
  if (args.size() - 2 > size_t(CChromakey::MAX_KEYS))
    return Fail("at most " + std::to_string(CChromakey::MAX_KEYS) + " backdrop points");
  if (args[1].size() < 4 || args[1].compare(args[1].size() - 4, 4, ".png") != 0)
    return Fail("OUT is a PNG file, named .png");
  wxInitializer wx;  // the helper pool's threads are wxThreads
  InitImageCore();

  CTarnholtImage8 picture8;
  if (!picture8.LoadFile(Utf8ToWide(args[0]).c_str())) return Fail("cannot read the image " + args[0]);
  CTarnholtImage16 source, destination;
  if (!source.From8Bit(&picture8, 1)) return Fail("out of memory");

  // The record as the chroma-key page fills it before its first preview.
  CChromakey::_PARAM_ record;
  record.m_nHueLeft = 5000;
  record.m_nHueRight = 3333;
  record.m_nRelChroma = 0;
  record.m_nEdgeRadius = 2;
  record.m_nReflection = 0;
  record.m_nFeather = 0;
  record.m_bBatch = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    Point point;
    if (!ParsePoint(args[i], point)) return Fail("a point is X,Y in pixels, not " + args[i]);
    if (!source.IsInside(point.x, point.y)) return Fail("the point " + args[i] + " lies outside the image");
    const CPixel16 sample = GetSample(&source, point, 5);
    if (sample.a == 0) return Fail("the point " + args[i] + " samples only transparent pixels");
    record.m_Keys[record.m_nKeys++] = sample;
  }

  CAlgorithmThread pool(nullptr, nullptr);
  g_AThread = &pool;
  CChromakey chroma;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = chroma.RunSynchronously(&source, &destination, &record);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_AThread = nullptr;
  std::fprintf(stderr, "keying %.3f s\n", seconds);
  if (!ok) return Fail("the keying failed (out of memory, or a grey key that matting could not use)");
  if (chroma.m_bNonColor) std::fprintf(stderr, "velmora-chroma: the key is nearly grey; keyed by colour distance\n");

  CTarnholtImage8 out8;
  if (!destination.To8Bit(&out8, 1)) return Fail("out of memory");
  if (!out8.SaveToFile(Utf8ToWide(args[1]).c_str(), true)) return Fail("cannot write " + args[1]);
  return 0;
}
