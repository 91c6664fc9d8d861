#include <gtest/gtest.h>

#include <unistd.h>

#include "ImageCodec.h"
#include "support/TestFiles.h"

using testfiles::Bytes;
using testfiles::CTempFile;

TEST(CopyFile, CopiesEveryByteAndRefusesToCopyAFileOntoItself) {
  Bytes content(10000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + 7);
  CTempFile source("copy_src.bin", content);
  CTempFile destination("copy_dst.bin", {'o', 'l', 'd', ' ', 'l', 'o', 'n', 'g', 'e', 'r'});
  ASSERT_TRUE(CImageCodec::CopyFile(source.Wide().c_str(), destination.Wide().c_str()));
  EXPECT_EQ(destination.Read(), content);

  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), source.Wide().c_str()));
  const std::string link = source.Path() + ".link";
  ASSERT_EQ(0, ::link(source.Path().c_str(), link.c_str()));
  EXPECT_FALSE(CImageCodec::CopyFile(Utf8ToWide(link).c_str(), source.Wide().c_str()));
  ::unlink(link.c_str());
  EXPECT_EQ(source.Read(), content);

  EXPECT_FALSE(CImageCodec::CopyFile(L"/nonexistent/file", destination.Wide().c_str()));
  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), L"/nonexistent/folder/file"));
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), L"/dev/full"));
  }
}
