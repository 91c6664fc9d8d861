/*
 * Checks an in-memory file in its two modes, one reading a borrowed block without leaving its
 * bounds and one writing into a buffer that grows and is then handed to the caller.
 */
#include "CxFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(CxMemFileTest, ReadingStaysInsideTheBlock) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  CxMemFile file(data, sizeof(data));
  uint8_t out[8] = {};
  EXPECT_EQ(file.Read(out, 2, 4), 2u);  // whole items only
  EXPECT_EQ(file.Tell(), 4);
  EXPECT_EQ(file.Remaining(), 1);
  EXPECT_FALSE(file.Seek(6, SEEK_SET));
  EXPECT_FALSE(file.Seek(-1, SEEK_SET));
  // Two bytes before the end is offset 3, so asking for 8 bytes yields just 4 and 5.
  EXPECT_TRUE(file.Seek(-2, SEEK_END));
  EXPECT_EQ(file.Read(out, 1, 8), 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Write(out, 1, 1), 0u);  // a borrowed block is never written
  EXPECT_TRUE(file.Error());
}

TEST(CxMemFileTest, WritingGrowsAndHandsOverTheBuffer) {
  CxMemFile file;
  const uint8_t data[3] = {7, 8, 9};
  EXPECT_EQ(file.Write(data, 1, 3), 3u);
  ASSERT_TRUE(file.Seek(6, SEEK_SET));  // past the end: the gap reads as zeros
  EXPECT_EQ(file.Write(data, 3, 1), 1u);
  EXPECT_EQ(file.Size(), 9);
  size_t length = 0;
  uint8_t* bytes = file.Detach(&length);
  ASSERT_EQ(length, 9u);
  const uint8_t expected[9] = {7, 8, 9, 0, 0, 0, 7, 8, 9};
  EXPECT_EQ(std::memcmp(bytes, expected, 9), 0);
  // Detach passes ownership, so the caller frees the block with std::free.
  std::free(bytes);
  EXPECT_EQ(file.Size(), 0);
}
