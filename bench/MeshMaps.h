#pragma once
// The dense maps of a mesh warp for OpenCV's remap: every pixel's source position, the node
// offsets interpolated between the four nodes around it as CMeshTransform does; and the time of
// the remap itself.
#include <chrono>
#include <cstddef>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "MeshTransform.h"

inline void MeshToMaps(const GRID_POINT* grid, int nCell, int nCols, int width, int height, cv::Mat* mapX,
                       cv::Mat* mapY) {
  mapX->create(height, width, CV_32FC1);
  mapY->create(height, width, CV_32FC1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = x / nCell, r = y / nCell;
      const double tx = double(x - c * nCell) / nCell, ty = double(y - r * nCell) / nCell;
      const GRID_POINT* n = &grid[size_t(r) * size_t(nCols) + size_t(c)];
      const GRID_POINT p1 = n[0], p2 = n[1], p3 = n[nCols], p4 = n[nCols + 1];
      const auto offset = [tx, ty](double a, double b, double c, double d) {
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
      };
      mapX->at<float>(y, x) = float(x + offset(p1.dx, p2.dx, p3.dx, p4.dx));
      mapY->at<float>(y, x) = float(y + offset(p1.dy, p2.dy, p3.dy, p4.dy));
    }
  }
}

// Seconds of one cv::remap (INTER_LINEAR, transparent outside) of a 16-bit RGBA picture, after
// a first run that warms it up.
inline double RemapSeconds(const CTarnholtImage16& picture, const cv::Mat& mapX, const cv::Mat& mapY) {
  const cv::Mat src(int(picture.m_nHeight), int(picture.m_nWidth), CV_16UC4, picture.m_pBuffer);
  cv::Mat dst;
  cv::remap(src, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  const auto start = std::chrono::steady_clock::now();
  cv::remap(src, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
