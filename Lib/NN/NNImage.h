#pragma once
// The values that flow through the network engine: CNNImage, a float tensor of width x height
// x depth with the depth values of a pixel adjacent (value c of pixel (x, y) sits at
// y * m_nLineSize + x * m_nDepth + c), and CNNVector, a batch of rows of floats for the fully
// connected layers. Neither is shared between threads.
#include <cstdint>

#include "Rect.h"

class CTarnholtImage8;
class CTarnholtImage16;
class CChannel8;

class CNNImage {
 public:
  CNNImage() = default;
  virtual ~CNNImage() { Free(); }
  CNNImage(const CNNImage&) = delete;
  CNNImage& operator=(const CNNImage&) = delete;

  static constexpr int kMaxDepth = 255;

  // An unchanged shape keeps the array and its values. False, with nothing changed, for a
  // width or height below 1, a depth outside 1..255, an array of 2 GiB or more, or no memory.
  // New values are not initialised.
  bool Create(int w, int h, int d);
  virtual void Free();
  // Sets every value to 0.
  void Clear();

  // The depth values of pixel (x, y); null outside the tensor or while it is empty.
  float* GetBuffer(int x, int y) const;

  // A tensor of the rectangle's size, gray (depth 1) or blue, green, red (depth 3), in 0..1.
  // The rectangle may reach outside the source: coordinates are clamped to its edges.
  bool CreateFrom(const CTarnholtImage16* src, const Rect& rect, bool bGray);
  bool CreateFrom(const CTarnholtImage8* src, const Rect& rect, bool bGray);
  // Depth 1; bLinear turns each sRGB byte into linear light, else byte / 255.
  bool CreateFrom(const CChannel8* src, const Rect& rect, bool bLinear);
  // Channel c of the w x h rectangle at (x, y) of another tensor (w, h <= 0: the source's
  // whole width or height). False when the rectangle or channel lies outside the source.
  bool CreateChannelFrom(const CNNImage* src, int c, int x, int y, int w, int h);

  // Depth 1 only: values become (value - mean) / deviation (deviation at least 0.001).
  void Uniform();
  // Applies the reference's per-channel mean and deviation; nothing for another depth.
  void UniformAs(const CNNImage* ref);
  // Stores every channel's mean and deviation and returns the mean deviation.
  float GetVar();
  // Turns the tensor by 180 degrees in place.
  void Rotate180();

  float* m_pData = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nDepth = 0;
  int m_nLineSize = 0;    // floats per row
  int m_nSize = 0;        // bytes of m_pData
  int m_nTotalPixel = 0;  // width x height
  float m_dMean[256] = {};
  float m_dStdDev[256] = {};
};

class CNNVector {
 public:
  CNNVector() = default;
  ~CNNVector() { Free(); }
  CNNVector(const CNNVector&) = delete;
  CNNVector& operator=(const CNNVector&) = delete;

  // stride values per row, rows rows. An unchanged shape keeps the values; otherwise a new
  // owned array (values not initialised). False for a size below 1, 2 GiB or more, or no memory.
  bool Create(int stride, int rows);
  // Uses the caller's array, which must outlive this vector; nothing is copied or owned.
  void CreateFrom(float* data, int stride, int rows);
  // One row per pixel of its depth values, copied.
  bool CreateFrom(const CNNImage* image);
  // One single row of all the tensor's values, copied.
  bool CreateFromAs1(const CNNImage* image);
  void Free();
  void Clear();

  // Row i (no range check); null while there are no values.
  float* GetData(int i) const { return m_pData ? m_pData + int64_t(i) * m_nStride : nullptr; }
  void Set(int row, int col, float v) { m_pData[int64_t(row) * m_nStride + col] = v; }
  // Copies m_nStride values into row i.
  void SetStride(int i, const float* values);

  int m_nStride = 0;
  int m_nRows = 0;
  int m_nCount = 0;
  float* m_pData = nullptr;    // the values: m_pBuffer or borrowed memory
  float* m_pBuffer = nullptr;  // owned array
};
