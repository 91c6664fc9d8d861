#pragma once
// What the history's tests share: a private home with the program's messages, documents of
// layers of fixed points and a snapshot of all a step brings back.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Application.h"
#include "BVDoc.h"
#include "BVHistory.h"
#include "Folders.h"
#include "PrivateHome.h"
#include "SafeFile.h"
#include "TarnholtRandom.h"
#include "TestPaths.h"
#include "WideString.h"

// Colours and alphas of every low bit, such as a packed luma and colour-difference record
// would change: undo and redo must give them back exactly.
inline CPixel16 FixedPoint(int grey, int alpha) {
  const int g = grey % 4096;
  return CPixel16(uint16_t(g * 16 + 1000 % (g + 1)), uint16_t(65535 - g * 13), uint16_t(g * 7 + 3),
                  alpha >= 255 ? 65535 : uint16_t(alpha * 256 + 1));
}

inline void Fill(CTarnholtImage16& image, Rect rect, CPixel16 pixel) {
  for (int y = rect.y; y < rect.GetBottom(); ++y) {
    for (int x = rect.x; x < rect.GetRight(); ++x) *image.GetBuffer(uint32_t(x), uint32_t(y)) = pixel;
  }
}

// Adds a w x h layer of one pixel value on top; returns it.
inline CBVLayer& AddLayer(CBVDoc& doc, int w, int h, CPixel16 pixel, Point offset = Point()) {
  CTarnholtImage16 image;
  EXPECT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  Fill(image, Rect(0, 0, w, h), pixel);
  const int position = doc.AddImageLayer(&image, L"layer", -1);
  EXPECT_GT(position, 0);
  CBVLayer& layer = *doc.GetLayer(position - 1);
  if (position > 1) layer.m_ptOffset = offset;
  return layer;
}

// What a step brings back, compared byte for byte.
struct LAYER_STATE {
  int32_t nID;
  uint32_t nClassID;
  Point ptOffset;
  std::wstring name;
  uint8_t nOpacity, nBlendMode;
  bool bVisible, bFloat;
  uint32_t nWidth, nHeight;
  std::vector<uint8_t> pixels;
  bool operator==(const LAYER_STATE&) const = default;
};

struct DocSnapshot {
  Size canvas;
  int32_t nCurLayer = -1;
  std::wstring fileName;
  std::vector<LAYER_STATE> layers;
  bool operator==(const DocSnapshot&) const = default;
};

inline DocSnapshot Snapshot(const CBVDoc& doc) {
  DocSnapshot state{doc.m_sizeCavas, doc.m_nCurLayer, doc.m_szFileName, {}};
  for (const wxSharedPtr<CBVLayer>& layer : doc.m_rgpLayers) {
    const CTarnholtImage16& image = layer->m_Bmp;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.m_pBuffer);
    state.layers.push_back({layer->m_nLayerID, layer->m_nClassID, layer->m_ptOffset, layer->m_szName,
                            layer->m_nOpacity, layer->m_nBlendMode, layer->m_bVisible, layer->m_bFloat, image.m_nWidth,
                            image.m_nHeight,
                            std::vector<uint8_t>(bytes, bytes + size_t(image.m_nTotalPixel) * sizeof(CPixel16))});
  }
  return state;
}

inline const unsigned char* AsParam(const Rect& rect) { return reinterpret_cast<const unsigned char*>(&rect); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Overwrite(const std::string& path, uint64_t offset, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_TRUE(f);
  ASSERT_EQ(fseeko(f, off_t(offset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes, 1, size, f), size);
  std::fclose(f);
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = MakePrivateHome("velmora-history");
    ASSERT_FALSE(m_root.empty());
    EditPageChangedHook() = [this] { ++m_nStatusRewrites; };
    TarnholtSeed(7);
    // The messages the history shows, as the program has them.
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(wxString::FromUTF8(ProgramDir() + "/basic/resource.txt")));
    g_App.m_StringTab.Sort();
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    g_App.m_StringTab.Clear();
    EditPageChangedHook() = nullptr;
    SetTempFileClockForTest(nullptr);
    std::filesystem::remove_all(m_root);
  }

  // A 24 x 16 canvas with a layer at an offset and one inside it: three layers of fixed points.
  void MakeThreeLayers(CBVDoc& doc) {
    AddLayer(doc, 24, 16, FixedPoint(100, 255));
    AddLayer(doc, 10, 8, FixedPoint(2000, 128), Point(3, 5));
    AddLayer(doc, 6, 6, FixedPoint(4000, 0), Point(-2, 12));
    std::wcscpy(doc.m_szFileName, L"/photos/three.jpg");
  }
  // The three layers with their opening step recorded.
  void Open(CBVDoc& doc, CBVHistory& history) {
    MakeThreeLayers(doc);
    ASSERT_TRUE(history.Create(&doc));
    ASSERT_TRUE(history.Backup(255, -1, L"open", false, 0, nullptr, 0));
  }
  // One step of each type after the opening one: 12 of layer 1, 13 of a rectangle of layer 0,
  // then 32, an automation step with its parameter on the heap. states gets the document
  // after each step.
  void RecordFourSteps(CBVDoc& doc, CBVHistory& history, std::vector<DocSnapshot>* states) {
    ASSERT_NO_FATAL_FAILURE(Open(doc, history));
    states->push_back(Snapshot(doc));
    Fill(doc.GetLayer(1)->m_Bmp, Rect(0, 0, 10, 8), FixedPoint(50, 0));
    ASSERT_TRUE(history.Backup(12, 1, L"edit", false, 0, nullptr, 0));
    states->push_back(Snapshot(doc));
    const Rect painted(5, 5, 3, 4);
    Fill(doc.GetLayer(0)->m_Bmp, painted, FixedPoint(60, 255));
    ASSERT_TRUE(history.Backup(13, 0, L"paint", false, 16, AsParam(painted), 0));
    states->push_back(Snapshot(doc));
    // Every layer's head differs from the step before, so that any head applied would show.
    doc.GetLayer(0)->m_nOpacity = 40;
    doc.GetLayer(1)->m_bVisible = false;
    doc.GetLayer(2)->m_nBlendMode = 5;
    const std::vector<unsigned char> longParam(2000, 3);
    ASSERT_TRUE(history.Backup(32, -1, L"auto", true, 12, longParam.data(), int(longParam.size())));
    states->push_back(Snapshot(doc));
  }
  // Back to the first step and forward to the last again gives the document as it is.
  static void ExpectUndoAndRedoComeBack(CBVDoc& doc, CBVHistory& history) {
    const DocSnapshot expected = Snapshot(doc);
    ASSERT_TRUE(history.Restore(0, true));
    ASSERT_TRUE(history.Restore(int(history.m_rgSteps.size()) - 1, true));
    EXPECT_EQ(Snapshot(doc), expected);
  }
  static std::string Path(CBVHistory& history) { return WideToUtf8(history.GetTempFileName()); }
  void RandomRun(uint64_t limit);

  std::string m_root;
  int m_nStatusRewrites = 0;
};
