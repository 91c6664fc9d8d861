// velmora-matte IMAGE TRIMAP OUT [--direct] [--helpers N]
// Runs keep/drop matting on a picture and a trimap (255 keep, 0 drop, anything else unknown)
// and writes the matte as a 16-bit grey PNG, for benchmarks and for comparing extraction
// quality with other tools. Large pictures go through the matting accelerator, as in the
// program; --direct mattes them at full size. Bands run on N helper threads (by default one per
// processor, at most eight; 0 runs everything on the main thread). The wall time of each stage
// and the peak memory go to standard output, one "name value" line each.
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "AlgorithmThread.h"
#include "ColorSpace.h"
#include "CxImagePNG.h"
#include "InOutMatting.h"
#include "MattingAccelerator.h"
#include "WideString.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-matte: %s\n", message.c_str());
  return 1;
}

bool Load(const std::string& path, CTarnholtImage8& image) { return image.LoadFile(Utf8ToWide(path).c_str()); }

// The matte as 16-bit grey levels, through the program's PNG writer.
bool WriteMatte(const std::string& path, const CTarnholtImage16& image) {
  std::vector<uint16_t> row(image.m_nWidth);
  CxImagePNG::ROW_SOURCE source;
  source.width = image.m_nWidth;
  source.height = image.m_nHeight;
  source.channels = 1;
  source.depth = 16;
  source.row = [&](uint32_t y) {
    const CPixel16* pixels = image.GetBuffer(0, y);
    for (uint32_t x = 0; x < image.m_nWidth; ++x) row[x] = pixels[x].a;
    return reinterpret_cast<const uint8_t*>(row.data());
  };
  return CxImagePNG::WriteRows(path, source);
}

using Clock = std::chrono::steady_clock;

// Prints the seconds since `start` under `name` and restarts the clock.
void Stage(const char* name, Clock::time_point& start) {
  const Clock::time_point now = Clock::now();
  std::printf("%s %.3f s\n", name, std::chrono::duration<double>(now - start).count());
  start = now;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool direct = false;
  int helpers = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--direct") {
      direct = true;
    } else if (arg == "--helpers" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 0 || n > CAlgorithmThread::MAX_HELPERS) return Fail("--helpers takes 0 to 8");
      helpers = int(n);
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 3) return Fail("usage: velmora-matte IMAGE TRIMAP OUT [--direct] [--helpers N]");
  InitImageCore();
  wxInitializer wx;  // the pool's threads are wxThreads
  CAlgorithmThread pool(nullptr, nullptr, helpers);
  g_AThread = &pool;
  struct PoolScope {
    ~PoolScope() { g_AThread = nullptr; }
  } poolScope;

  Clock::time_point start = Clock::now();
  CTarnholtImage8 picture8, trimap;
  if (!Load(args[0], picture8)) return Fail("cannot read the image " + args[0]);
  if (!Load(args[1], trimap)) return Fail("cannot read the trimap " + args[1]);
  if (trimap.m_nWidth != picture8.m_nWidth || trimap.m_nHeight != picture8.m_nHeight)
    return Fail("the trimap's size differs from the image's");
  CTarnholtImage16 source, destination;
  if (!source.From8Bit(&picture8, 1) || !destination.DuplicateFrom(&source)) return Fail("out of memory");
  picture8.Free();

  CInOutMatting::_PARAM_ record;
  record.m_pInMask = wxSharedPtr<CChannel8>(new CChannel8);
  record.m_pOutMask = wxSharedPtr<CChannel8>(new CChannel8);
  if (!record.m_pInMask->Create(trimap.m_nWidth, trimap.m_nHeight) ||
      !record.m_pOutMask->Create(trimap.m_nWidth, trimap.m_nHeight))
    return Fail("out of memory");
  for (uint32_t i = 0; i < trimap.m_nTotalPixel; ++i) {
    const uint8_t v = trimap.m_pBuffer[i].g;  // a grey picture: every channel holds the level
    record.m_pInMask->m_pBuffer[i] = v == 255 ? 255 : 0;
    record.m_pOutMask->m_pBuffer[i] = v > 0 ? 255 : 0;
  }
  trimap.Free();
  Stage("load", start);

  CMattingAccelerator accelerated;
  CInOutMatting matting;
  CAlgorithm& algorithm = direct ? static_cast<CAlgorithm&>(matting) : accelerated;
  const bool ok = algorithm.RunSynchronously(&source, &destination, &record);
  Stage("matting", start);
  if (!ok) return Fail("the matting failed (no unknown pixel, or out of memory)");
  if (!WriteMatte(args[2], destination)) return Fail("cannot write " + args[2]);
  Stage("write", start);
  // The kernel's high-water mark of this process image; getrusage's would carry over the peak of
  // a large parent that started this tool.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) std::printf("peak_mb %.0f\n", std::strtod(line.c_str() + 6, nullptr) / 1024);
  return 0;
}
