/*
 * Checks that a document with its layers, selection and saved selections survives being written as
 * a byte record and read back, in memory, in project files and in page swap files. Record and Load
 * run the same Serialize method in its two directions, and MakeGoldenDocument builds the reference
 * that is compared with stored files. Two rules run through the cases: a failed read leaves an
 * empty document, and a failed write leaves the document as it was. New layers take their ids from
 * the global g_LayerID, which the cases share, so those that depend on ids set them or the counter
 * themselves.
 */
#include "DocumentRecord.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BlendPixel.h"
#include "LosslessCodec.h"
#include "SafeFile.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

// This is the form written now, so it serves both as input and as the expected output. The four
// files below are input alone.
const std::string kGoldenFile = TestDataPath("golden_document.bin");
// The same document as the records of earlier files hold it: their pixels in the packed form,
// in the exact form of one stream per image, in bands of the pixels as they are, and in the
// planes form; in all of them each selection is one zlib stream.
const std::string kPackedGoldenFile = TestDataPath("golden_document_packed.bin");
const std::string kSingleStreamGoldenFile = TestDataPath("golden_document_single_stream.bin");
const std::string kBandedGoldenFile = TestDataPath("golden_document_banded.bin");
const std::string kPlanesGoldenFile = TestDataPath("golden_document_planes.bin");
// Holds copies of the strings above and so has to stand after them: objects of one file are
// initialised in the order of their definition.
const std::string kGoldenFiles[] = {kGoldenFile, kPackedGoldenFile, kSingleStreamGoldenFile, kBandedGoldenFile,
                                    kPlanesGoldenFile};

// Offsets in the record of a document without a selection or saved selections.
constexpr size_t kFirstClassID = 10 + 4096;
// The first layer's class id sits at byte 4106, its head at 4110 and its image at 4254. The damage
// cases write at these places, so a change of the record's layout has to be followed here, or they
// would damage other fields than they name.
constexpr size_t kFirstLayerHead = kFirstClassID + 4;
constexpr size_t kFirstImage = kFirstLayerHead + 144;

// One Serialize method serves both directions, hence the document that is not const. A failed
// write is reported as a test failure, but the bytes are still returned, so the caller goes on.
Bytes Record(CBVDoc& doc, bool all = true) {
  Bytes bytes;
  CRecordWriter out(&bytes);
  EXPECT_TRUE(doc.Serialize(&out, all));
  return bytes;
}

bool Load(const Bytes& bytes, CBVDoc* doc, bool all = true) {
  CRecordReader in(bytes.data(), bytes.size());
  // Bytes left over after a successful read count as a failure too, which catches a reader that
  // stops too early.
  return doc->Serialize(&in, all) && in.Remaining() == 0;
}

// A missing file gives no bytes rather than an error, which is why the golden cases check for
// emptiness before they compare.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ExpectEmpty(const CBVDoc& doc, const std::string& what) {
  EXPECT_EQ(doc.GetLayerCount(), 0) << what;
  EXPECT_TRUE(doc.m_rgpSelMasks.empty()) << what;
  EXPECT_EQ(doc.m_Selection.m_pBuffer, nullptr) << what;
  EXPECT_EQ(doc.m_sizeCavas, Size()) << what;
  EXPECT_EQ(doc.m_szFileName[0], 0) << what;
}

void FillImage(CTarnholtImage16& image, int w, int h, const std::function<CPixel16(int, int)>& pixel) {
  // A failed ASSERT leaves this helper and not the test that called it; the test goes on with the
  // failure recorded.
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.PutPixel(uint32_t(x), uint32_t(y), pixel(x, y));
  }
}

void FillChannel(CChannel8& channel, int w, int h, const std::function<uint8_t(int, int)>& value) {
  ASSERT_TRUE(channel.Create(uint32_t(w), uint32_t(h)));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) channel.Set(uint32_t(x), uint32_t(y), value(x, y));
  }
}

CPixel16 Grey(int v, int a = 65535) { return CPixel16(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(a)); }

// A document of one w x h bitmap layer of mid grey.
void OneLayerDocument(CBVDoc& doc, int w = 2, int h = 1) {
  CTarnholtImage16 image;
  FillImage(image, w, h, [](int, int) { return Grey(32768); });
  // The canvas takes its size from this first layer. The cases that add a selection rely on that,
  // since the selection must have the size of the canvas.
  ASSERT_EQ(doc.AddImageLayer(&image, L"base", -1), 1);
}

// The golden document: a 6 x 4 canvas with a base layer of greys, a half-transparent multiply
// layer that reaches off the canvas, a text layer, a selection and two saved selections, one of
// them without a mask. Its pixels are values the 16-bit record keeps exactly (greys in steps of
// 16; alphas 0, k * 256 and 65535), so reading it and writing it again gives the same bytes.
void MakeGoldenDocument(CBVDoc& doc) {
  CTarnholtImage16 base, shadow;
  // The largest values are 16 * (300 * 5 + 700 * 3) = 57600 here and 16 * (1000 + 1000 + 2000) =
  // 64000 in the shadow, so both ramps stay within 16 bits.
  FillImage(base, 6, 4, [](int x, int y) { return Grey(16 * (300 * x + 700 * y)); });
  const int alphas[] = {0, 256, 32768, 65535, 51200, 65535};
  FillImage(shadow, 3, 2, [&](int x, int y) { return Grey(16 * (1000 + 500 * x + 2000 * y), alphas[y * 3 + x]); });
  ASSERT_EQ(doc.AddImageLayer(&base, L"Background", -1), 1);
  ASSERT_EQ(doc.AddImageLayer(&shadow, L"Shadow", -1), 2);
  CBVLayer& layer = *doc.GetLayer(1);
  layer.m_ptOffset = Point(-1, 2);
  layer.m_nOpacity = 128;
  layer.m_nBlendMode = BLEND_MULTIPLY;
  layer.m_bVisible = false;

  wxSharedPtr<CBVLayer> made = CreateLayerByClassID(1);
  // The cast is unchecked and relies on class id 1 making a text layer. The check after loading
  // uses dynamic_cast, so a wrong type made by the reader is noticed there.
  CTextLayer& text = static_cast<CTextLayer&>(*made);
  FillImage(text.m_Bmp, 4, 1, [](int, int) { return Grey(65520); });
  text.m_ptOffset = Point(1, 1);
  std::wcscpy(text.m_szName, L"Title");
  std::wcscpy(text.m_szText, L"Hi\nthere");
  std::wcscpy(text.m_TextSet.szFaceName, L"DejaVu Sans");
  text.m_TextSet.nSize = 20;
  text.m_TextSet.bBold = 1;
  text.m_TextSet.bUnderline = 1;
  text.m_TextSet.nAlignment = 2;
  text.m_TextSet.color = CPixel16(65535, 4096, 0);
  text.m_TextSet.nLineSpacing = 20;
  text.m_TextSet.bAntialias = 1;
  // The first and the last reserved byte are set so that a record that dropped or shortened this
  // area would not compare equal.
  text.m_TextSet.reserved[0] = 0xA5;
  text.m_TextSet.reserved[63] = 0x5A;
  doc.m_rgpLayers.push_back(made);

  // Fixed ids replace those drawn from the global counter. Without them the bytes would depend on
  // how many layers earlier cases had made, and no stored file could match.
  doc.GetLayer(0)->m_nLayerID = 3;
  doc.GetLayer(1)->m_nLayerID = 7;
  doc.GetLayer(2)->m_nLayerID = 12;
  doc.SetCurLayer(1);
  std::wcscpy(doc.m_szFileName, L"/home/ana/photos/beach.jpg");

  // The first row reads 255, 0, 128, 255, 0, 0. The 255 at (0, 0) is used later to tell this
  // selection from another one.
  FillChannel(doc.m_Selection, 6, 4, [](int x, int y) { return uint8_t((x + y) % 3 == 0 ? 255 : x == 2 ? 128 : 0); });
  // The second mask has a name and a canvas size but no pixels, which covers the record of a saved
  // selection without an image.
  wxSharedPtr<SEL_MASK> sky(new SEL_MASK), empty(new SEL_MASK);
  const uint8_t mask[] = {255, 128, 0, 255, 255, 64};
  FillChannel(sky->m_Mask, 3, 2, [&](int x, int y) { return mask[y * 3 + x]; });
  std::wcscpy(sky->m_szName, L"Sky");
  sky->m_ptOffset = Point(2, 0);
  sky->m_sizeCanvas = Size(6, 4);
  std::wcscpy(empty->m_szName, L"Empty");
  empty->m_sizeCanvas = Size(6, 4);
  doc.m_rgpSelMasks = {sky, empty};
}

void ExpectGoldenDocument(const Bytes& golden, const Bytes& exact);

// Remakes the golden file after a deliberate change of the format:
//   Lib_ImageCore_headless_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteGoldenFile'
TEST(DocumentRecordGolden, DISABLED_WriteGoldenFile) {
  CBVDoc doc;
  MakeGoldenDocument(doc);
  const Bytes bytes = Record(doc);
  // Replaces the file of the current form alone. The files of the earlier forms stay untouched, as
  // they prove that old records can still be read.
  std::ofstream(kGoldenFile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

TEST(DocumentRecordGolden, WritingGivesTheGoldenBytes) {
  const Bytes golden = ReadFile(kGoldenFile);
  ASSERT_FALSE(golden.empty());
  CBVDoc doc;
  MakeGoldenDocument(doc);
  EXPECT_EQ(Record(doc), golden);
}

// Every form reads back every field and pixel (the golden document's pixels are ones the
// packed form kept), and is written again in the form written now.
TEST(DocumentRecordGolden, ReadingKeepsEveryFieldAndPixelAndWritesTheExactBytes) {
  for (const std::string& file : kGoldenFiles) {
    SCOPED_TRACE(file);
    // The macro ends the loop at the first form that fails fatally; an ASSERT inside the called
    // function would by itself just return to this loop.
    ASSERT_NO_FATAL_FAILURE(ExpectGoldenDocument(ReadFile(file), ReadFile(kGoldenFile)));
  }
}

void ExpectGoldenDocument(const Bytes& golden, const Bytes& exact) {
  ASSERT_FALSE(golden.empty());
  CBVDoc original, doc;
  MakeGoldenDocument(original);
  // Reset after the original has been built, because building layers moves the counter. The
  // highest stored id is 12, so a counter above 12 afterwards has to come from the load.
  g_LayerID = 0;
  ASSERT_TRUE(Load(golden, &doc));
  // Compared with the current form, whichever form was read. For the older files this proves the
  // conversion, for the current one that reading and writing changes nothing.
  EXPECT_EQ(Record(doc), exact);

  EXPECT_TRUE(doc.m_bChanged);
  EXPECT_EQ(doc.m_sizeCavas, Size(6, 4));
  EXPECT_STREQ(doc.m_szFileName, L"/home/ana/photos/beach.jpg");
  EXPECT_EQ(doc.m_nCurLayer, 1);
  EXPECT_GT(g_LayerID, 12);
  ASSERT_EQ(doc.GetLayerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const CBVLayer &a = *original.GetLayer(i), &b = *doc.GetLayer(i);
    EXPECT_EQ(b.m_nClassID, a.m_nClassID) << i;
    EXPECT_EQ(b.m_nLayerID, a.m_nLayerID) << i;
    EXPECT_EQ(b.m_ptOffset, a.m_ptOffset) << i;
    EXPECT_STREQ(b.m_szName, a.m_szName) << i;
    EXPECT_EQ(b.m_nOpacity, a.m_nOpacity) << i;
    EXPECT_EQ(b.m_nBlendMode, a.m_nBlendMode) << i;
    EXPECT_EQ(b.m_bVisible, a.m_bVisible) << i;
    EXPECT_EQ(b.m_bFloat, a.m_bFloat) << i;
    // The sizes must match before the pixels are compared, since std::equal below takes its length
    // from the first image and would otherwise read past the second.
    ASSERT_EQ(b.m_Bmp.m_nWidth, a.m_Bmp.m_nWidth) << i;
    ASSERT_EQ(b.m_Bmp.m_nHeight, a.m_Bmp.m_nHeight) << i;
    EXPECT_TRUE(std::equal(a.m_Bmp.m_pBuffer, a.m_Bmp.m_pBuffer + a.m_Bmp.m_nTotalPixel, b.m_Bmp.m_pBuffer)) << i;
  }
  const auto& text = dynamic_cast<const CTextLayer&>(*doc.GetLayer(2));
  const auto& textBefore = static_cast<const CTextLayer&>(*original.GetLayer(2));
  EXPECT_STREQ(text.m_szText, L"Hi\nthere");
  // Compares the whole structure byte by byte, the reserved area included.
  EXPECT_EQ(std::memcmp(&text.m_TextSet, &textBefore.m_TextSet, sizeof(TEXT_SET)), 0);
  ASSERT_EQ(doc.m_Selection.m_nBufferSize, 24u);
  EXPECT_EQ(std::memcmp(doc.m_Selection.m_pBuffer, original.m_Selection.m_pBuffer, 24), 0);
  ASSERT_EQ(doc.m_rgpSelMasks.size(), 2u);
  const SEL_MASK &sky = *doc.m_rgpSelMasks[0], &empty = *doc.m_rgpSelMasks[1];
  EXPECT_STREQ(sky.m_szName, L"Sky");
  EXPECT_EQ(sky.m_ptOffset, Point(2, 0));
  EXPECT_EQ(sky.m_sizeCanvas, Size(6, 4));
  ASSERT_EQ(sky.m_Mask.m_nBufferSize, 6u);
  EXPECT_EQ(std::memcmp(sky.m_Mask.m_pBuffer, original.m_rgpSelMasks[0]->m_Mask.m_pBuffer, 6), 0);
  EXPECT_STREQ(empty.m_szName, L"Empty");
  EXPECT_EQ(empty.m_Mask.m_pBuffer, nullptr);
}

TEST(DocumentRecordGolden, EveryTruncationFailsAndLeavesAnEmptyDocument) {
  for (const std::string& file : kGoldenFiles) {
    const Bytes golden = ReadFile(file);
    ASSERT_FALSE(golden.empty()) << file;
    for (size_t length = 0; length < golden.size(); ++length) {
      CBVDoc doc;
      // The document starts out full, so being empty afterwards is the work of the failed read and
      // not its first state.
      MakeGoldenDocument(doc);
      CRecordReader in(golden.data(), length);
      // Serialize is called directly instead of through Load, so that the refusal has to come from
      // the reader itself and not from Load's check for leftover bytes.
      ASSERT_FALSE(doc.Serialize(&in, true)) << file << " " << length;
      ExpectEmpty(doc, std::to_string(length));
    }
  }
}

// Damaged records, each one byte pattern written over a good record of one 2 x 1 layer.
TEST(DocumentRecord, DamagedRecordsFailAndLeaveAnEmptyDocument) {
  CBVDoc source;
  OneLayerDocument(source);
  const Bytes good = Record(source);
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
  };
  // The layer id is 0x7FFFFFFF stored low byte first, the largest 32-bit signed value; the counter
  // has to go above each loaded id and would have no room. The last case claims an alpha block
  // although the layer is opaque and none was stored.
  const Case cases[] = {
      {"first byte 2", 0, {2}},
      {"version 7", 1, {7}},
      {"version 12", 1, {12}},
      {"two layers, one stored", 2, {2}},
      {"a saved selection that is not there", 3, {1}},
      {"has selection 2", 4, {2}},
      {"layer class id 2", kFirstClassID, {2}},
      {"layer head first byte 0", kFirstLayerHead, {0}},
      {"layer head second byte 143", kFirstLayerHead + 1, {143}},
      {"layer id at the counter's end", kFirstLayerHead + 140, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"image wider than the bytes left", kFirstImage, {0xFF, 0xFF}},
      {"image has-alpha byte 2", kFirstImage + 4 + 8, {2}},
      {"image alpha block missing", kFirstImage + 4 + 8, {1}},
  };
  // The undamaged record must load. If it did not, each damaged one would fail as well and the
  // cases below would prove nothing.
  ASSERT_TRUE(Load(good, &source));
  for (const Case& k : cases) {
    Bytes bytes = good;
    std::copy(k.bytes.begin(), k.bytes.end(), bytes.begin() + long(k.at));
    CBVDoc doc;
    OneLayerDocument(doc);
    EXPECT_FALSE(Load(bytes, &doc)) << k.what;
    ExpectEmpty(doc, k.what);
  }
}

TEST(DocumentRecord, ASelectionOfAnotherSizeThanTheCanvasIsNeitherWrittenNorRead) {
  CBVDoc doc;
  OneLayerDocument(doc, 3, 2);
  FillChannel(doc.m_Selection, 2, 2, [](int, int) { return 255; });
  Bytes bytes;
  CRecordWriter out(&bytes);
  EXPECT_FALSE(doc.Serialize(&out, true));
  // The size is checked before the first byte goes out, so a refused document leaves no
  // half-written record.
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(Record(doc, false)[4], 0);  // without the selections it does not matter

  FillChannel(doc.m_Selection, 3, 2, [](int, int) { return 255; });
  Bytes good = Record(doc);
  ASSERT_EQ(good[4], 1);
  // Byte 6 is the low byte of the canvas width, here 3. The selection stored further on is still 3
  // x 2, so the two no longer agree.
  good[6] = 2;  // the canvas now says 2 x 2
  CBVDoc read;
  EXPECT_FALSE(Load(good, &read));
  ExpectEmpty(read, "selection of another size");
}

TEST(DocumentRecord, ValuesTheFieldsCannotHoldAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(CBVDoc&)> change;
  };
  // Counts have one byte, so 256 is the first that does not fit. Canvas and image sides have 16
  // unsigned bits with 65535 as the limit, and offsets 16 signed bits, from -32768 to 32767.
  const Case cases[] = {
      {"256 layers",
       [](CBVDoc& doc) {
         while (doc.GetLayerCount() < 256) doc.m_rgpLayers.push_back(CreateLayerByClassID(0));
       }},
      {"256 saved selections",
       [](CBVDoc& doc) {
         for (int i = 0; i < 256; ++i) doc.m_rgpSelMasks.push_back(wxSharedPtr<SEL_MASK>(new SEL_MASK));
       }},
      {"canvas 65536 wide", [](CBVDoc& doc) { doc.m_sizeCavas.width = 65536; }},
      {"negative canvas", [](CBVDoc& doc) { doc.m_sizeCavas.height = -1; }},
      {"offset x 32768", [](CBVDoc& doc) { doc.GetLayer(0)->m_ptOffset.x = 32768; }},
      {"offset y -32769", [](CBVDoc& doc) { doc.GetLayer(0)->m_ptOffset.y = -32769; }},
      {"layer 65536 pixels wide", [](CBVDoc& doc) { ASSERT_TRUE(doc.GetLayer(0)->m_Bmp.Create(65536, 1)); }},
      {"layer class id 2", [](CBVDoc& doc) { doc.GetLayer(0)->m_nClassID = 2; }},
      {"saved mask 65536 high",
       [](CBVDoc& doc) {
         wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
         ASSERT_TRUE(saved->m_Mask.Create(1, 65536));
         doc.m_rgpSelMasks.push_back(saved);
       }},
  };
  for (const Case& k : cases) {
    CBVDoc doc;
    OneLayerDocument(doc);
    k.change(doc);
    Bytes bytes;
    CRecordWriter out(&bytes);
    EXPECT_FALSE(doc.Serialize(&out, true)) << k.what;
    // Nothing may be written before all values have been checked, which is what lets a caller give
    // up without cleaning a partial record away.
    EXPECT_TRUE(bytes.empty()) << k.what;
  }
  // The limits themselves are stored.
  CBVDoc doc;
  OneLayerDocument(doc);
  // One offset at each end of the signed range, and 255 layers below, show that the checks do not
  // refuse the limits themselves.
  doc.GetLayer(0)->m_ptOffset = Point(-32768, 32767);
  while (doc.GetLayerCount() < 255) doc.m_rgpLayers.push_back(CreateLayerByClassID(0));
  CBVDoc read;
  ASSERT_TRUE(Load(Record(doc), &read));
  EXPECT_EQ(read.GetLayerCount(), 255);
  EXPECT_EQ(read.GetLayer(0)->m_ptOffset, Point(-32768, 32767));
}

TEST(DocumentRecord, LoadedLayerIdsRaiseTheCounterAndNeverLowerIt) {
  CBVDoc source;
  OneLayerDocument(source);
  source.GetLayer(0)->m_nLayerID = 41;
  const Bytes bytes = Record(source);
  CBVDoc doc;
  g_LayerID = 10;
  ASSERT_TRUE(Load(bytes, &doc));
  EXPECT_EQ(doc.GetLayer(0)->m_nLayerID, 41);
  // The loaded id 41 is above the counter's 10, so the next new layer gets 42.
  EXPECT_EQ(CBVLayer().m_nLayerID, 42);
  // Now the counter is already past the stored id. If loading set it back to 42, new layers could
  // get ids that are in use in other documents.
  g_LayerID = 50;
  ASSERT_TRUE(Load(bytes, &doc));
  EXPECT_GE(CBVLayer().m_nLayerID, 50);
}

TEST(DocumentRecord, SmallerCasesOfTheRecord) {
  // No layers: a document without layers, marked changed, the canvas kept.
  CBVDoc noLayers, read;
  noLayers.m_sizeCavas = Size(5, 5);
  ASSERT_TRUE(Load(Record(noLayers), &read));
  EXPECT_EQ(read.GetLayerCount(), 0);
  EXPECT_EQ(read.m_sizeCavas, Size(5, 5));
  EXPECT_TRUE(read.m_bChanged);

  // A current index beyond the layers is clamped.
  CBVDoc golden;
  MakeGoldenDocument(golden);
  Bytes bytes = Record(golden);
  // Byte 5 is the current layer. The document has three layers, so 5 is brought down to the last
  // index, 2.
  bytes[5] = 5;
  ASSERT_TRUE(Load(bytes, &read));
  EXPECT_EQ(read.m_nCurLayer, 2);

  // A layer mask is only noted, never stored.
  CBVDoc masked;
  OneLayerDocument(masked);
  ASSERT_TRUE(masked.GetLayer(0)->m_Mask.Create(2, 1));
  bytes = Record(masked);
  // Byte 6 of the layer head says that there was a mask. The loaded layer still has none, because
  // its pixels are not in the record.
  EXPECT_EQ(bytes[kFirstLayerHead + 6], 1);
  ASSERT_TRUE(Load(bytes, &read));
  EXPECT_EQ(read.GetLayer(0)->m_Mask.m_pBuffer, nullptr);
}

TEST(DocumentRecord, WithoutAllTheSelectionsStayTheDocumentsOwn) {
  CBVDoc golden;
  MakeGoldenDocument(golden);
  const Bytes partial = Record(golden, false);
  EXPECT_EQ(partial[3], 0);  // saved selections
  EXPECT_EQ(partial[4], 0);  // has selection

  // The canvas has the golden document's size, so the selection that stays behind still fits after
  // the layers are replaced. Its value of 1 tells it apart from the golden one, which starts with
  // 255.
  CBVDoc doc;
  OneLayerDocument(doc, 6, 4);
  FillChannel(doc.m_Selection, 6, 4, [](int, int) { return 1; });
  wxSharedPtr<SEL_MASK> own(new SEL_MASK);
  std::wcscpy(own->m_szName, L"Own");
  doc.m_rgpSelMasks.push_back(own);

  ASSERT_TRUE(Load(partial, &doc, false));  // holds no selection: the document's stays
  EXPECT_EQ(doc.GetLayerCount(), 3);
  EXPECT_EQ(doc.m_Selection.m_pBuffer[0], 1);
  ASSERT_EQ(doc.m_rgpSelMasks.size(), 1u);

  // This record does hold two saved selections. Load asks for all bytes to be used up, so the
  // reader has to go through them even though the document keeps its own.
  ASSERT_TRUE(Load(Record(golden), &doc, false));  // holds one: it replaces the document's
  EXPECT_EQ(doc.m_Selection.m_pBuffer[0], 255);
  ASSERT_EQ(doc.m_rgpSelMasks.size(), 1u);
  EXPECT_STREQ(doc.m_rgpSelMasks[0]->m_szName, L"Own");
}

// Stands in for the metadata model: a count and some bytes after the document.
class CFakeMetadata : public CProjectMetadataRecords {
 public:
  uint32_t GetItemCount() const override { return uint32_t(m_nItems); }
  bool WriteRecords(CRecordWriter* file) override { return file->Write(m_strBytes.data(), m_strBytes.size()); }
  // The bytes carry no length, so reading takes everything up to the end. That works because the
  // metadata is the last part of a project file. The counter lets a case prove that this was not
  // called.
  bool ReadRecords(CRecordReader* file) override {
    m_strBytes.resize(size_t(file->Remaining()));
    ++m_nReads;
    return file->Read(m_strBytes.data(), m_strBytes.size());
  }
  int m_nItems = 0;
  int m_nReads = 0;
  std::string m_strBytes;
};

class ProjectFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the six X characters, so it needs an array that can
    // be changed and not a string literal.
    char pattern[] = "/tmp/velmora-project-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_path = Utf8ToWide(m_folder + "/beach.vlm");
    MakeGoldenDocument(m_doc);
  }
  void TearDown() override {
    // The write limit is static and outlives the case, so it is lifted here in case a failed check
    // left it set; the saves of later cases would fail otherwise.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_folder);
  }
  std::string Path() const { return WideToUtf8(m_path); }
  // Counts the entries of the case's own folder, by which a leftover temporary file can be
  // noticed.
  size_t FilesInFolder() const {
    return size_t(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
  }

  std::string m_folder;
  std::wstring m_path;
  CBVDoc m_doc;
};

TEST_F(ProjectFileTest, AProjectIsTheCountTheRecordAndTheMetadata) {
  const Bytes record = Record(m_doc);
  ASSERT_TRUE(SaveProjectFile(m_path.c_str(), &m_doc, nullptr));
  // The four leading zero bytes are the item count when no metadata model is given.
  Bytes expected = {0, 0, 0, 0};
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(ReadFile(Path()), expected);

  CFakeMetadata metadata;
  metadata.m_nItems = 2;
  metadata.m_strBytes = "two items";
  ASSERT_TRUE(SaveProjectFile(m_path.c_str(), &m_doc, &metadata));
  const Bytes file = ReadFile(Path());
  EXPECT_EQ(file[0], 2);
  // "two items" has nine characters, and they must be the very end of the file.
  EXPECT_EQ(std::string(file.end() - 9, file.end()), "two items");

  CFakeMetadata loaded;
  CBVDoc doc;
  ASSERT_TRUE(LoadProjectFile(m_path.c_str(), &doc, &loaded));
  EXPECT_EQ(Record(doc), record);
  EXPECT_EQ(loaded.m_strBytes, "two items");
  ASSERT_TRUE(LoadProjectFile(m_path.c_str(), &doc, nullptr));  // the metadata model is optional
  EXPECT_EQ(Record(doc), record);

  ASSERT_TRUE(SaveProjectFile(m_path.c_str(), &m_doc, nullptr));
  ASSERT_TRUE(LoadProjectFile(m_path.c_str(), &doc, &loaded));
  // The one read comes from the first load. The load without a model could not count, and the last
  // one found a count of 0.
  EXPECT_EQ(loaded.m_nReads, 1);  // a count of 0: nothing is read past the document

  // doc is still full from the load before, so a file that is not there must empty it as well.
  EXPECT_FALSE(LoadProjectFile(Utf8ToWide(m_folder + "/missing.vlm").c_str(), &doc, nullptr));
  ExpectEmpty(doc, "missing file");
}

// A saved project opens again pixel for pixel, whatever the values: a red of 1000, odd greys,
// colours the packed form changed, every alpha.
TEST_F(ProjectFileTest, ASavedProjectReopensPixelIdentical) {
  CBVDoc doc;
  CTarnholtImage16 image;
  FillImage(image, 64, 48, [](int x, int y) {
    // Red runs from 1000 at (0, 0) to 62598 at (63, 47) and is not wrapped. Green does exceed
    // 65535, and the cast wraps it, which here merely adds variety.
    return CPixel16(uint16_t(1000 + x * 977 + y), uint16_t(x * y * 31 + 1), uint16_t(65535 - x * 13 - y * 7),
                    uint16_t(x * 1021 + y * 3));
  });
  ASSERT_GT(doc.AddImageLayer(&image, L"photo", -1), 0);
  ASSERT_TRUE(SaveProjectFile(m_path.c_str(), &doc, nullptr));
  CBVDoc loaded;
  ASSERT_TRUE(LoadProjectFile(m_path.c_str(), &loaded, nullptr));
  ASSERT_EQ(loaded.GetLayerCount(), 1);
  const CTarnholtImage16& back = loaded.GetLayer(0)->m_Bmp;
  ASSERT_EQ(back.m_nTotalPixel, image.m_nTotalPixel);
  EXPECT_TRUE(std::equal(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, back.m_pBuffer));
}

TEST_F(ProjectFileTest, AFailingWriteKeepsTheOldFileAndTheDocument) {
  CBVDoc old;
  OneLayerDocument(old);
  ASSERT_TRUE(SaveProjectFile(m_path.c_str(), &old, nullptr));
  const Bytes oldFile = ReadFile(Path());
  const Bytes before = Record(m_doc);
  // The file is the record plus four bytes for the count. A limit of 3 stops inside the count, and
  // a limit of the record's size still falls four bytes short, so each of them has to fail.
  for (int64_t budget : {int64_t(0), int64_t(3), int64_t(100), int64_t(before.size() / 2), int64_t(before.size())}) {
    CSafeFileWriter::FailAfterBytesForTest(budget);
    EXPECT_FALSE(SaveProjectFile(m_path.c_str(), &m_doc, nullptr)) << budget;
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadFile(Path()), oldFile) << budget;
    // One entry means that the old file is there and that no partly written file was left beside
    // it.
    EXPECT_EQ(FilesInFolder(), 1u) << budget;
    EXPECT_EQ(Record(m_doc), before) << budget;
  }
}

TEST_F(ProjectFileTest, PageSwapFileHoldsExactlyTheRecord) {
  // The swap file is the one the temporary-file service made; no other is made by name.
  EXPECT_FALSE(WritePageSwapFile(m_path.c_str(), &m_doc));
  EXPECT_FALSE(fs::exists(Path()));
  std::ofstream(Path()) << std::string(100000, 'x');  // an earlier, longer record
  ASSERT_TRUE(WritePageSwapFile(m_path.c_str(), &m_doc));
  const Bytes record = Record(m_doc);
  ASSERT_LT(record.size(), 100000u);
  // The old content was longer than the record, so equality shows that the rest of it was cut off
  // and not left behind the new bytes.
  EXPECT_EQ(ReadFile(Path()), record);
  CBVDoc doc;
  ASSERT_TRUE(ReadPageSwapFile(m_path.c_str(), &doc));
  EXPECT_EQ(Record(doc), record);

  // On Linux this device refuses each write with the error for a full disk, which tests a failure
  // that comes after the file was opened.
  EXPECT_FALSE(WritePageSwapFile(L"/dev/full", &m_doc));  // a full disk
  EXPECT_EQ(Record(m_doc), record);
  // Leaves the first 5000 bytes of a good record, so the read starts well and runs out of data.
  // doc is full from the load above and must end up empty.
  std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 5000);
  EXPECT_FALSE(ReadPageSwapFile(m_path.c_str(), &doc));
  ExpectEmpty(doc, "short swap file");
}

// A stop asked for while a photo's bands are written ends the write there, over the whole
// record of before: what the file holds then does not read as a document.
TEST_F(ProjectFileTest, AStoppedPageSwapWriteEndsInTheBandsAndLeavesNoWholeRecord) {
  CBVDoc doc;
  CTarnholtImage16 image;
  FillImage(image, 1024, 1024, [](int x, int y) {
    return CPixel16(uint16_t(x * 64 + y % 7), uint16_t(y * 64 + x % 5), uint16_t(x ^ y), 65535);
  });
  ASSERT_GT(doc.AddImageLayer(&image, L"photo", -1), 0);
  // The swap file has to exist before it can be written. The braces matter: with round brackets
  // this line would declare a function called Path and create no file.
  std::ofstream{Path()};
  // The helpers that compress the bands ask too.
  std::atomic<int> asked = 0;
  // The count goes up from 0 and is never below it, so this callback does not ask for a stop and
  // the write runs to its end. The counter is atomic because several threads call it.
  ASSERT_TRUE(WritePageSwapFile(m_path.c_str(), &doc, [&] { return ++asked < 0; }));
  const Bytes record = Record(doc);
  EXPECT_EQ(ReadFile(Path()), record);
  // With 0 the first question is already answered with a stop; with 12 the first twelve let the
  // write go on and the thirteenth ends it.
  for (const int writes : {0, 12}) {
    asked = 0;
    EXPECT_FALSE(WritePageSwapFile(m_path.c_str(), &doc, [&] { return ++asked > writes; })) << writes;
    CBVDoc back;
    EXPECT_FALSE(ReadPageSwapFile(m_path.c_str(), &back)) << writes;
    ExpectEmpty(back, "stopped write");
  }
  // A stopped write must not have changed the document, whose record is still the one made before.
  EXPECT_EQ(Record(doc), record);
}

// A link planted where the swap file goes is neither written through nor read through.
TEST_F(ProjectFileTest, PageSwapFileRefusesALinkInItsPlace) {
  const std::string target = m_folder + "/victim";
  std::ofstream(target) << "keep me";
  const std::string link = m_folder + "/pagemem.bvtmp";
  fs::create_symlink(target, link);
  EXPECT_FALSE(WritePageSwapFile(Utf8ToWide(link).c_str(), &m_doc));
  // Both halves count: the write has to fail, and the file the link points to has to keep its
  // content.
  EXPECT_EQ(ReadFile(target), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  std::ofstream{Path()};
  // Now the link leads to a complete, readable record, so the refusal below can come from nothing
  // but the link itself.
  ASSERT_TRUE(WritePageSwapFile(m_path.c_str(), &m_doc));
  fs::remove(link);
  fs::create_symlink(Path(), link);
  CBVDoc doc;
  EXPECT_FALSE(ReadPageSwapFile(Utf8ToWide(link).c_str(), &doc));
  ExpectEmpty(doc, "swap file behind a link");
}
}  // namespace
