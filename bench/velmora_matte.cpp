// velmora-matte IMAGE TRIMAP OUT [--direct]
// Runs keep/drop matting on a picture and a trimap (255 keep, 0 drop, anything else unknown)
// and writes the matte as a 16-bit grey PNG, for benchmarks and for comparing extraction
// quality with other tools. The wall time of the matting alone goes to standard error.
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "InOutMatting.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-matte: %s\n", message.c_str());
  return 1;
}

bool Load(const std::string& path, CTarnholtImage8& image) { return image.LoadFile(Utf8ToWide(path).c_str()); }

// Rows of big-endian 16-bit samples through libpng, into a file that replaces OUT only whole.
bool WriteMatte(const std::string& path, const CTarnholtImage16& image) {
  CSafeFileWriter file;
  if (!file.Open(path)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(size_t(image.m_nWidth) * 2);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.Stream());
  png_set_IHDR(png, info, image.m_nWidth, image.m_nHeight, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    for (uint32_t x = 0; x < image.m_nWidth; ++x) {
      const uint16_t a = image.GetPixel(x, y).a;
      row[size_t(x) * 2] = png_byte(a >> 8);
      row[size_t(x) * 2 + 1] = png_byte(a & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool direct = false;
  if (!args.empty() && args.back() == "--direct") {
    direct = true;
    args.pop_back();
  }
  if (args.size() != 3) return Fail("usage: velmora-matte IMAGE TRIMAP OUT [--direct]");
  InitImageCore();

  CTarnholtImage8 picture8, trimap;
  if (!Load(args[0], picture8)) return Fail("cannot read the image " + args[0]);
  if (!Load(args[1], trimap)) return Fail("cannot read the trimap " + args[1]);
  if (trimap.m_nWidth != picture8.m_nWidth || trimap.m_nHeight != picture8.m_nHeight)
    return Fail("the trimap's size differs from the image's");
  CTarnholtImage16 source, destination;
  if (!source.From8Bit(&picture8, 1) || !destination.DuplicateFrom(&source)) return Fail("out of memory");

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

  // Until the accelerator exists every run matches the full image directly.
  (void)direct;
  CInOutMatting matting;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = matting.RunSynchronously(&source, &destination, &record);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "matting %.3f s\n", seconds);
  if (!ok) return Fail("the matting failed (no unknown pixel, or out of memory)");
  if (!WriteMatte(args[2], destination)) return Fail("cannot write " + args[2]);
  return 0;
}
