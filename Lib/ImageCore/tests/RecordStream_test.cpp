#include "RecordStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

TEST(RecordWriter, AFullDiskFailsTheWriteOrTheFlushAndTheFailureSticks) {
  FilePtr full(std::fopen("/dev/full", "wb"), &std::fclose);
  ASSERT_TRUE(full);
  CRecordWriter buffered(full.get());
  EXPECT_TRUE(buffered.Write("abc", 3));  // still in the stream's buffer
  EXPECT_FALSE(buffered.Flush());
  EXPECT_FALSE(buffered.Write("d", 1));
  EXPECT_TRUE(buffered.Failed());

  FilePtr unbuffered(std::fopen("/dev/full", "wb"), &std::fclose);
  ASSERT_TRUE(unbuffered);
  std::setvbuf(unbuffered.get(), nullptr, _IONBF, 0);
  CRecordWriter direct(unbuffered.get());
  EXPECT_FALSE(direct.WriteValue(uint32_t(7)));
  EXPECT_FALSE(direct.Flush());

  CRecordWriter nowhere(static_cast<FILE*>(nullptr));
  EXPECT_FALSE(nowhere.Write("x", 1));
}

TEST(RecordReader, ReadsPastTheEndAreRefusedAndFailTheReader) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  CRecordReader in(data, sizeof(data));
  uint16_t two = 0;
  ASSERT_TRUE(in.ReadValue(&two));
  EXPECT_EQ(two, 0x0201);
  EXPECT_EQ(in.Remaining(), 3u);
  uint32_t four = 0;
  EXPECT_FALSE(in.ReadValue(&four));  // only three bytes left
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(in.Remaining(), 0u);
  uint8_t one = 0;
  EXPECT_FALSE(in.ReadValue(&one));
}

TEST(RecordReader, AFileIsReadFromItsPositionToItsEnd) {
  FilePtr f(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(f);
  std::fputs("head:payload", f.get());
  std::fseek(f.get(), 5, SEEK_SET);
  CRecordReader in(f.get());
  EXPECT_EQ(in.Remaining(), 7u);
  char text[8] = {};
  ASSERT_TRUE(in.Read(text, 7));
  EXPECT_STREQ(text, "payload");
  EXPECT_FALSE(in.Read(text, 1));

  FilePtr pipe(popen("true", "r"), &pclose);
  ASSERT_TRUE(pipe);
  CRecordReader unseekable(pipe.get());
  EXPECT_TRUE(unseekable.Failed());
}

TEST(RecordWriter, MemoryCollectsWhatIsWritten) {
  std::vector<uint8_t> bytes;
  CRecordWriter out(&bytes);
  ASSERT_TRUE(out.WriteValue(uint16_t(0x0102)) && out.Write("xy", 2) && out.Flush());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 'x', 'y'}));
  EXPECT_EQ(out.Written(), 4u);
}

// A stop asked for while a large block goes to a file ends the write inside the block; the
// writer has failed and counts nothing of it. Without a stop the same block goes whole.
TEST(RecordWriter, AStopEndsALargeWriteToAFileInsideIt) {
  const std::vector<uint8_t> block(1 << 20, 0x5A);
  for (const bool stop : {false, true}) {
    FilePtr f(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(f);
    CRecordWriter out(f.get());
    int asked = 0;
    out.StopWhen([&] { return stop && ++asked > 1; });
    EXPECT_EQ(out.Write(block.data(), block.size()), !stop);
    EXPECT_EQ(out.Written(), stop ? 0u : block.size());
    EXPECT_EQ(std::ftell(f.get()) < long(block.size()), stop);
  }
}

TEST(RecordWriter, WrittenCountsOnlyTheWritesThatSucceeded) {
  FilePtr full(std::fopen("/dev/full", "wb"), &std::fclose);
  ASSERT_TRUE(full);
  std::setvbuf(full.get(), nullptr, _IONBF, 0);
  CRecordWriter out(full.get());
  EXPECT_FALSE(out.Write("abc", 3));
  EXPECT_EQ(out.Written(), 0u);
}

TEST(RecordReader, ALimitedReaderStopsAtItsRecordAndRefusesOneThatPassesTheEnd) {
  FilePtr f(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(f);
  std::fputs("headrecordnext", f.get());
  std::fseek(f.get(), 4, SEEK_SET);
  CRecordReader record(f.get(), 6);
  char text[8] = {};
  ASSERT_TRUE(record.Read(text, 6));
  EXPECT_STREQ(text, "record");
  EXPECT_FALSE(record.Read(text, 1));

  std::fseek(f.get(), 10, SEEK_SET);
  CRecordReader pastEnd(f.get(), 5);  // four bytes are left
  EXPECT_TRUE(pastEnd.Failed());
  EXPECT_EQ(pastEnd.Remaining(), 0u);
}

// Parts skipped over are fetched later, from memory and from a file alike, wherever the file
// record began, and only those: the reader goes on after them as if they had been read.
TEST(RecordReader, SkippedPartsAreFetchedWithoutMovingTheReader) {
  FilePtr f(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(f);
  std::fputs("head:skipped|next", f.get());
  std::fseek(f.get(), 5, SEEK_SET);
  const char memory[] = "skipped|next";
  CRecordReader fromFile(f.get()), fromMemory(memory, std::strlen(memory));
  for (CRecordReader* in : {&fromFile, &fromMemory}) {
    ASSERT_TRUE(in->Skip(7));
    EXPECT_EQ(in->Offset(), 7u);
    EXPECT_EQ(in->Remaining(), 5u);
    char text[8] = {};
    ASSERT_TRUE(in->ReadAt(2, text, 5));
    EXPECT_STREQ(text, "ipped");
    EXPECT_FALSE(in->ReadAt(3, text, 5)) << "reaches past what was skipped";
    EXPECT_FALSE(in->ReadAt(8, text, 0));
    ASSERT_TRUE(in->Read(text, 5));
    EXPECT_STREQ(text, "|next");
    EXPECT_EQ(in->Offset(), 12u);
    EXPECT_FALSE(in->Skip(1));
    EXPECT_TRUE(in->Failed());
    EXPECT_FALSE(in->ReadAt(0, text, 1)) << "a failed reader fetches nothing";
  }
  // A file cut short after its part was skipped fails the fetch instead of making bytes up.
  std::fseek(f.get(), 5, SEEK_SET);
  CRecordReader cut(f.get());
  ASSERT_TRUE(cut.Skip(7));
  ASSERT_EQ(ftruncate(fileno(f.get()), 8), 0);
  char text[8] = {};
  EXPECT_FALSE(cut.ReadAt(0, text, 7));
}
}  // namespace
