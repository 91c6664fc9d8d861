/*
 * Builds maker notes byte by byte in memory and checks which ISO speed CMetaData::ParseMakerNote
 * draws from them, and that it stays inside the given length. The helpers stack up: Put16 and
 * Put32 write numbers, Directory makes a TIFF directory of them, and Nikon and ShotInfo wrap a
 * directory in a whole note. IsoAfter hands a note to a fresh CMetaData, so the cases share no
 * parser state. Some broken layouts come from patching or cutting a good note at fixed byte
 * positions, which have to follow any change to the builders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MakerNote.h"
#include "MetaData.h"

namespace {
using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, uint16_t v, bool big = true) {
  if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
  else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
// The halves swap places as well as the bytes inside them: 0x12345678 becomes 12 34 56 78, or 78
// 56 34 12 when big is false.
void Put32(Bytes& b, uint32_t v, bool big = true) {
  if (big) {
    Put16(b, uint16_t(v >> 16));
    Put16(b, uint16_t(v));
  } else {
    Put16(b, uint16_t(v), false);
    Put16(b, uint16_t(v >> 16), false);
  }
}
void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Takes 12 bytes once written. The value is the raw four-byte field, which holds either the data
// itself or an offset to it.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// n entries take 2 + 12n + 4 bytes, a size ShotInfo counts on to place its record.
Bytes Directory(const std::vector<Entry>& entries, bool big = true) {
  Bytes b;
  Put16(b, uint16_t(entries.size()), big);
  for (const Entry& e : entries) {
    Put16(b, e.tag, big);
    Put16(b, e.type, big);
    Put32(b, e.count, big);
    Put32(b, e.value, big);
  }
  Put32(b, 0, big);  // next directory
  return b;
}

// "Nikon\0", version, two zero bytes, then a TIFF header (mark, 42, offset) and a directory of
// one ISO entry: two SHORTs, 0 and the speed.
Bytes Nikon(uint16_t iso, bool big = true, uint32_t offset = 8) {
  Bytes b;
  Text(b, std::string("Nikon\0\x02\x10\0\0", 10));
  Text(b, big ? "MM" : "II");
  // Written in the note's own byte order, so a big-endian read of a little-endian note sees 0x2A00
  // here.
  Put16(b, 42, big);
  Put32(b, offset, big);
  // The speed must be the second SHORT in the file in both orders: 400 gives 00 00 01 90
  // big-endian and, shifted up by 16, 00 00 90 01 little-endian.
  const Bytes dir = Directory({{2, 3, 2, big ? uint32_t(iso) : uint32_t(iso) << 16}}, big);
  b.insert(b.end(), dir.begin(), dir.end());
  return b;
}

// A header, a directory with one shot-information entry of `count` SHORTs (its value field the
// record's offset in the note), then the record, whose third value is x.
Bytes ShotInfo(const std::string& header, size_t dirAt, uint16_t x, uint32_t count = 30,
               int32_t offsetShift = 0) {
  Bytes b(header.begin(), header.end());
  b.resize(dirAt, 0);
  const uint32_t recordAt = uint32_t(dirAt + 2 + 2 * 12 + 4);  // right behind the directory
  // The shift moves the stored offset, not the record. With dirAt 0 and 30 values the record lies
  // at 30 and the note ends at 90, so a shift of 8 claims bytes 38 to 98, and -100000 wraps to a
  // value just below 2^32.
  const Bytes dir = Directory({{1, 3, 1, 0}, {4, 3, count, uint32_t(int32_t(recordAt) + offsetShift)}});
  b.insert(b.end(), dir.begin(), dir.end());
  for (uint32_t i = 0; i < count; ++i) Put16(b, i == 2 ? x : uint16_t(i));
  return b;
}

// The prior speed is set ahead of the parse, so getting it back shows that the note changed
// nothing.
uint16_t IsoAfter(const Bytes& note, uint16_t before = SHORTNUM::kNotSet) {
  CMetaData meta(0, 0);
  meta.m_ExifInfo.m_nISO.value = before;
  meta.ParseMakerNote(note.data(), int32_t(note.size()));
  return meta.m_ExifInfo.m_nISO.value;
}

TEST(MakerNoteTest, TheISOSpeedIsFoundOnlyInTheLayoutsThatCarryIt) {
  constexpr uint16_t kUnset = SHORTNUM::kNotSet;
  Bytes kodak = Nikon(400);
  kodak[0] = 'K', kodak[1] = 'D', kodak[2] = 'K';
  Bytes manyEntries = Nikon(400);
  // Ten bytes of Nikon header and eight of TIFF header put the directory's big-endian entry count
  // at bytes 18 and 19.
  manyEntries[18] = 0, manyEntries[19] = 101;
  Bytes lastEntry = Nikon(400);
  lastEntry.resize(lastEntry.size() - 4);  // nothing follows the entry
  Bytes nineBytes = Nikon(400);
  nineBytes.resize(9);
  Bytes notNikon = Nikon(400);
  notNikon[4] = 'x';
  // In the shot-information cases 224 must give ISO 400 and 160 ISO 100: 64 steps make a factor of
  // four.
  struct Case {
    const char* name;
    Bytes note;
    uint16_t before;
    uint16_t after;
  } cases[] = {
      {"Nikon, big-endian", Nikon(400), kUnset, 400},
      {"Nikon, little-endian: 42 is no longer 42", Nikon(400, false), kUnset, kUnset},
      {"the EXIF block's ISO wins", Nikon(400), 200, 200},
      {"Kodak header", kodak, kUnset, kUnset},
      {"more than 100 entries", manyEntries, kUnset, kUnset},
      {"no byte after the entry", lastEntry, kUnset, kUnset},
      {"Nikon's tag 2 only counts in a Nikon note", notNikon, kUnset, kUnset},
      {"Nikon directory at offset 0", Nikon(400, true, 0), kUnset, kUnset},
      {"Nikon directory past the end", Nikon(400, true, 1000), kUnset, kUnset},
      {"Nikon directory offset wrapping", Nikon(400, true, 0xFFFFFFFF), kUnset, kUnset},
      {"9 bytes", nineBytes, kUnset, kUnset},
      {"bare directory, shot info", ShotInfo("", 0, 224), kUnset, 400},
      {"bare directory, shot info at ISO 100", ShotInfo("", 0, 160), kUnset, 100},
      {"shot info with an unknown speed", ShotInfo("", 0, 0x7FFF), kUnset, kUnset},
      {"shot info beyond every ISO speed", ShotInfo("", 0, 0x7000), kUnset, kUnset},
      {"shot info of 26 values is no shot info", ShotInfo("", 0, 224, 26), kUnset, kUnset},
      {"shot info past the note's end", ShotInfo("", 0, 224, 30, 8), kUnset, kUnset},
      {"shot info offset before the end wraps", ShotInfo("", 0, 224, 30, -100000), kUnset, kUnset},
      {"shot info does not replace a known speed", ShotInfo("", 0, 224), 200, 200},
      {"OLYMPUS: directory at 12", ShotInfo(std::string("OLYMPUS\0", 8), 12, 224), kUnset, 400},
      {"FUJIFILM: directory at 12", ShotInfo("FUJIFILM", 12, 224), kUnset, 400},
      {"Panasonic: directory at 12", ShotInfo(std::string("Panasonic\0", 10), 12, 224), kUnset, 400},
      {"LEICA: directory at 8", ShotInfo(std::string("LEICA\0", 6), 8, 224), kUnset, 400},
      {"QVC: directory at 6", ShotInfo(std::string("QVC\0", 4), 6, 224), kUnset, 400},
      {"KC header", ShotInfo("KC", 8, 224), kUnset, kUnset},
      {"MMMM header", ShotInfo("MMMM", 8, 224), kUnset, kUnset},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoAfter(c.note, c.before), c.after) << c.name;
}

TEST(MakerNoteTest, NoReadLeavesTheNote) {
  // Every prefix of every note ends quietly; run under a sanitizer this shows no read beyond.
  for (const Bytes& note : {Nikon(400), ShotInfo("", 0, 224), ShotInfo("FUJIFILM", 12, 224)}) {
    for (size_t n = 0; n <= note.size(); ++n) {
      // A copy of exactly n bytes, so that a read past the prefix also leaves the allocation,
      // where a sanitizer can see it.
      const Bytes prefix(note.begin(), note.begin() + n);
      CMetaData meta(0, 0);
      meta.ParseMakerNote(prefix.empty() ? nullptr : prefix.data(), int32_t(n));
    }
  }
  CMetaData meta(0, 0);
  const Bytes note = Nikon(400);
  // The pointer is good and only the length is negative, so the length alone has to stop the
  // parse.
  meta.ParseMakerNote(note.data(), -5);
  EXPECT_FALSE(meta.m_ExifInfo.m_nISO.IsSet());
}

TEST(MakerNoteTest, NumbersAreBigEndian) {
  const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(get2(bytes), 0x1234);
  EXPECT_EQ(get4(bytes), 0x12345678u);
}

}  // namespace
