#pragma once
// Small pictures, in-memory encodes and decodes, and comparisons for the codec tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CxImage.h"

using Bytes = std::vector<uint8_t>;

// A 24-bit picture of unrelated colours (and alphas, when asked): every pixel differs from
// its neighbours, so any shift, flip or channel swap shows.
void MakeNoisePicture(CxImage& image, uint32_t w, uint32_t h, bool alpha, uint32_t seed = 1);
// A 24-bit picture of soft gradients, as photographs are, for the lossy codec.
void MakeSmoothPicture(CxImage& image, uint32_t w, uint32_t h);
// An 8-bit gray picture.
void MakeGrayPicture(CxImage& image, uint32_t w, uint32_t h);

// The encoded bytes (empty when the encode fails).
Bytes EncodeToMemory(CxImage& image, int32_t format);
bool DecodeFromMemory(const Bytes& bytes, int32_t format, CxImage& image);

// Blue, green, red of pixel (x, y), y counted from the top, through the palette if any.
uint32_t PixelRGB(const CxImage& image, uint32_t x, uint32_t y);
// 255 without an alpha plane.
uint8_t PixelAlpha(const CxImage& image, uint32_t x, uint32_t y);

testing::AssertionResult SamePixels(const CxImage& expected, const CxImage& actual,
                                    bool compareAlpha);
double Psnr(const CxImage& a, const CxImage& b);

// A file in the test's own temporary folder, removed by the fixture that made it.
std::string TempFilePath(const std::string& name);
bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
