// The resampling geometry on a 24-megapixel 16-bit picture (6000 x 4000): free rotation by 30
// degrees with and without the automatic crop, lens correction at k = 0.5 with crop, the shape
// transform into a trapezoid at step 1 (the final run) and at step 3 (the tool's preview, on
// the user-interface thread), and the mesh warp with every node moved. Beside them, when
// installed: ImageMagick ("convert -background none -rotate 30", "-distort Barrel" on the same
// radial model, with the PSNR between its result and ours, "-distort Perspective" for the
// trapezoid, speed only, and a plain convert for the file input and output share), GEGL
// ("gegl:rotate-on-center", which turns counter-clockwise), libvips ("vips rotate 330",
// anticlockwise, bilinear) and OpenCV's warpAffine on the rotation's own inverse map (its
// threads and one thread), its warpPerspective through the trapezoid's corners (its threads and
// one thread, speed only) and its remap on our mesh's maps (its threads). The rotation, the
// trapezoid's final run and the mesh warp run on the helper pool with 1 and 8 helpers. The
// commands' figures include process start and file input and output; the photo is made before
// any timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BarrelDistort.h"
#include "BenchPeer.h"
#include "BenchPhoto.h"
#include "BenchPool.h"
#include "MeshTransform.h"
#include "RunCommand.h"
#include "Rotate.h"
#include "ShapeTransform.h"

#ifdef VELMORA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>

#include "MeshMaps.h"
#include "OpenCvPeer.h"
#endif

namespace {
constexpr int kWidth = int(kPhotoWidth), kHeight = int(kPhotoHeight);
constexpr double kDegree = 3.1415926 / 180;
constexpr double kLens = 0.5;
constexpr int kCell = 16;
// The trapezoid: the top edge pulled in, as when a building's verticals are straightened.
const Point kTrapezoid[4] = {{900, 0}, {5100, 0}, {0, 4000}, {6000, 4000}};

bool PeerInput(benchmark::State& state) {
  const CTarnholtImage16& image = Photo();
  return PeerReady(state, "photo.v", image.m_pBuffer, image.m_nBufferSize, image.m_nWidth, image.m_nHeight, 4,
                   "ushort", "rgb16");
}

void ReportOurs(benchmark::State& state, double seconds, const CTarnholtImage16& out) {
  state.counters["ours_ms"] = seconds * 1000;
  state.SetLabel(std::to_string(out.m_nWidth) + " x " + std::to_string(out.m_nHeight) + " out");
}

// Best of two runs of a gegl chain from "photo.tif" to "out.tif"; negative when it does not run.
double GeglSeconds(const std::vector<std::string>& operation) {
  CPeer& peer = CPeer::Get();
  if (ConvertSeconds("photo.v", {}) < 0) return -1;  // makes photo.tif
  double best = -1;
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> args = {"gegl", peer.Path("photo.tif"), "-o", peer.Path("out.tif"), "--"};
    args.insert(args.end(), operation.begin(), operation.end());
    const double s = RunSeconds(args);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// As the free rotation dialog runs it: on the helper pool, with the helpers the second
// argument names.
void BM_Rotate30(benchmark::State& state) {
  CRotate::_PARAM_ param;
  param.m_dAngle = 30 * kDegree;
  param.m_bCrop = int32_t(state.range(0));
  CTarnholtImage16* photo = const_cast<CTarnholtImage16*>(&Photo());
  CTarnholtImage16 out;
  CRotate rotate;
  double s;
  {
    PoolScope pool(int(state.range(1)));
    s = TimedWithFreshInput(state, [] { return true; }, [&] { return rotate.RunSynchronously(photo, &out, &param); });
  }
  ReportOurs(state, s, out);
  if (param.m_bCrop) return;
#ifdef VELMORA_HAVE_OPENCV
  // The same inverse map: destination (j, i) reads the source at ours' position, bilinear, a
  // transparent border.
  const double c = std::cos(param.m_dAngle), n = std::sin(param.m_dAngle);
  const double dcx = int(out.m_nWidth / 2), dcy = int(out.m_nHeight / 2);
  const double scx = int(photo->m_nWidth >> 1), scy = int(photo->m_nHeight >> 1);
  const cv::Mat map = (cv::Mat_<double>(2, 3) << c, n, scx - c * dcx - n * dcy, -n, c, scy + n * dcx - c * dcy);
  const cv::Mat in(int(photo->m_nHeight), int(photo->m_nWidth), CV_16UC4, photo->m_pBuffer);
  cv::Mat turned;
  ReportOpenCv(state, s, "rotate", [&] {
    cv::warpAffine(in, turned, map, cv::Size(int(out.m_nWidth), int(out.m_nHeight)),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  });
#endif
  if (!PeerInput(state)) return;
  ReportPeer(state, s, "vips", "photo.v", "rotate", {"330", "--interpolate", "bilinear"});
  ReportConvert(state, s, "rotate", "photo.v", {"-background", "none", "-rotate", "30"});
  if (static const double gegl = GeglSeconds({"gegl:rotate-on-center", "degrees=-30", "sampler=linear"}); gegl > 0) {
    state.counters["gegl_rotate_ms"] = gegl * 1000;
    state.counters["ours/gegl_rotate"] = s / gegl;
  }
}

// ImageMagick's barrel on the same model: D = 1 - k / 5, B = D k (min(W, H) / (2 diagonal))^2.
std::string BarrelArgument() {
  const double d = 1 - kLens / 5, diagonal = std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight);
  const double r = std::min(kWidth, kHeight) / (2 * diagonal);
  char text[96];
  std::snprintf(text, sizeof text, "0 %.12f 0 %.12f", d * kLens * r * r, d);
  return text;
}

// PSNR over the colours of two pictures of the same size, ImageMagick's read back as 16-bit
// samples in the order of our pixels' memory; negative when it cannot be read.
double PsnrAgainstConvert(const CTarnholtImage16& ours, const std::string& tif) {
  CPeer& peer = CPeer::Get();
  const std::string raw = peer.Path("barrel.rgba");
  if (RunSeconds({"convert", tif, "-depth", "16", "-endian", "LSB", "rgba:" + raw}) < 0) return -1;
  std::ifstream in(raw, std::ios::binary);
  std::vector<uint16_t> theirs(size_t(ours.m_nTotalPixel) * 4);
  if (!in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size() * 2))) return -1;
  double squares = 0;
  for (size_t i = 0; i < ours.m_nTotalPixel; ++i) {
    const CPixel16 p = ours.m_pBuffer[i];
    const uint16_t mine[3] = {p.b, p.g, p.r};  // the vips file's bands are our memory order
    for (int c = 0; c < 3; ++c) {
      const double d = double(mine[c]) - theirs[i * 4 + size_t(c)];
      squares += d * d;
    }
  }
  const double mse = squares / (3.0 * ours.m_nTotalPixel);
  return mse > 0 ? 10 * std::log10(65535.0 * 65535.0 / mse) : 999;
}

void BM_Lens(benchmark::State& state) {
  CBarrelDistort::_PARAM_ param;
  param.m_dDistort = kLens;
  param.m_bCrop = int32_t(state.range(0));
  CTarnholtImage16* photo = const_cast<CTarnholtImage16*>(&Photo());
  CTarnholtImage16 out;
  CBarrelDistort lens;
  const double s =
      TimedWithFreshInput(state, [] { return true; }, [&] { return lens.RunSynchronously(photo, &out, &param); });
  ReportOurs(state, s, out);
  if (!PeerInput(state)) return;
  const std::vector<std::string> options = {"-virtual-pixel", "transparent", "-distort", "Barrel", BarrelArgument()};
  ReportConvert(state, s, "barrel", "photo.v", options);
  if (param.m_bCrop) return;
  if (ConvertSeconds("photo.v", options, "barrel.tif") >= 0)
    state.counters["psnr_vs_convert_dB"] = PsnrAgainstConvert(out, CPeer::Get().Path("barrel.tif"));
}

void BM_ShapeTrapezoid(benchmark::State& state) {
  CShapeTransform::_PARAM_ param;
  for (int k = 0; k < 4; ++k) param.m_rgptCtrl[k] = kTrapezoid[k];
  param.m_nDstWidth = kWidth;
  param.m_nDstHeight = kHeight;
  param.m_nStep = uint8_t(state.range(0));
  CTarnholtImage16* photo = const_cast<CTarnholtImage16*>(&Photo());
  CTarnholtImage16 out;
  CShapeTransform shape;
  double s;
  {
    PoolScope pool(int(state.range(1)));
    s = TimedWithFreshInput(state, [] { return true; },
                            [&] { return shape.Transform(photo, &out, &param, param.m_nStep == 1); });
  }
  ReportOurs(state, s, out);
  if (param.m_nStep != 1) return;
#ifdef VELMORA_HAVE_OPENCV
  // The homography through the same corners, bilinear, transparent outside: speed only.
  const cv::Point2f square[4] = {{0, 0}, {float(kWidth), 0}, {0, float(kHeight)}, {float(kWidth), float(kHeight)}};
  cv::Point2f to[4];
  for (int k = 0; k < 4; ++k) to[k] = cv::Point2f(float(kTrapezoid[k].x), float(kTrapezoid[k].y));
  const cv::Mat matrix = cv::getPerspectiveTransform(square, to);
  // Each call into a picture of its own, as ours writes a fresh target: page faults included.
  const cv::Mat in(kHeight, kWidth, CV_16UC4, photo->m_pBuffer);
  ReportOpenCv(state, s, "perspective", [&] {
    cv::Mat warped;
    cv::warpPerspective(in, warped, matrix, cv::Size(kWidth, kHeight), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(warped.data);
  });
#endif
  if (!PeerInput(state)) return;
  std::string corners;
  const Point from[4] = {{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}};
  for (int k = 0; k < 4; ++k)
    corners += std::to_string(from[k].x) + "," + std::to_string(from[k].y) + " " + std::to_string(kTrapezoid[k].x) +
               "," + std::to_string(kTrapezoid[k].y) + " ";
  ReportConvert(state, s, "perspective", "photo.v",
                {"-virtual-pixel", "transparent", "-distort", "Perspective", corners});
}

// Every node moved: a gentle swirl of up to 12 pixels.
std::vector<GRID_POINT> Swirl(int& nCols, int& nRows) {
  nCols = (kWidth + kCell - 1) / kCell + 1;
  nRows = (kHeight + kCell - 1) / kCell + 1;
  std::vector<GRID_POINT> grid(size_t(nCols) * size_t(nRows));
  for (int r = 0; r < nRows; ++r)
    for (int c = 0; c < nCols; ++c)
      grid[size_t(r) * size_t(nCols) + size_t(c)] = {12 * std::sin(r * 0.05) + 0.25, 12 * std::cos(c * 0.04) + 0.25};
  return grid;
}

void BM_MeshEveryNode(benchmark::State& state) {
  int nCols, nRows;
  const std::vector<GRID_POINT> grid = Swirl(nCols, nRows);
  CTarnholtImage16* photo = const_cast<CTarnholtImage16*>(&Photo());
  CMeshTransform mesh;
  CTarnholtImage16 out;
  double s;
  {
    PoolScope pool(int(state.range(0)));
    s = TimedWithFreshInput(state, [] { return true; }, [&] {
      return mesh.SetMesh(grid.data(), kCell, nCols, nRows) && mesh.RunSynchronously(photo, &out, nullptr);
    });
  }
  ReportOurs(state, s, out);
#ifdef VELMORA_HAVE_OPENCV
  // The same warp's maps, interpolated as ours are, for cv::remap.
  cv::Mat mapX, mapY;
  MeshToMaps(grid.data(), kCell, nCols, kWidth, kHeight, &mapX, &mapY);
  const double cv = RemapSeconds(Photo(), mapX, mapY);
  state.counters["opencv_remap_ms"] = cv * 1000;
  state.counters["ours/opencv_remap"] = s / cv;
#endif
}

}  // namespace

BENCHMARK(BM_Rotate30)
    ->ArgNames({"crop", "helpers"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_Lens)->ArgName("crop")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ShapeTrapezoid)
    ->ArgNames({"step", "helpers"})
    ->ArgsProduct({{1, 3}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_MeshEveryNode)
    ->ArgName("helpers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) { return RunPoolBenchmarks(argc, argv); }
