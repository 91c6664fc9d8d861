#pragma once
// Photos for the imaging tests: the image model's fixtures, a JPEG's DCT coefficients, a file's
// tags as exiftool lists them, and a private temporary folder for the work copies.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExifWriter.h"
#include "TestPaths.h"
#include "WideString.h"

#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

namespace phototest {

using testfiles::Bytes;

inline std::string FixturePath(const std::string& name) { return SourceDir() + "/Lib/ImageCore/tests/data/" + name; }
inline Bytes Fixture(const std::string& name) { return testfiles::ReadBytes(FixturePath(name)); }
inline std::wstring Data(const std::string& name) { return Utf8ToWide(FixturePath(name)); }

// The JPEG with the EXIF segment of another file.
inline Bytes WithExifOf(const Bytes& jpeg, const Bytes& donor) {
  FILE* stream = fmemopen(const_cast<unsigned char*>(donor.data()), donor.size(), "rb");
  std::vector<unsigned char> payload;
  bool found = false;
  EXPECT_TRUE(stream && ReadExifSegment(stream, &payload, &found) && found);
  if (stream) std::fclose(stream);
  const testfiles::CTempFile file("with_exif.jpg", jpeg);
  EXPECT_TRUE(WriteExifSegment(file.Path(), payload.data(), payload.size()));
  return file.Read();
}

// Every quantised DCT coefficient of every component, in stored order; empty when the data is
// no JPEG libjpeg reads.
inline std::vector<JCOEF> DctCoefficients(const Bytes& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  // Damaged files are not among the fixtures: a libjpeg error ends the test program.
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  std::vector<JCOEF> out;
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
      for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
        JBLOCKARRAY blocks =
            info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, 1, FALSE);
        for (JDIMENSION b = 0; b < component.width_in_blocks; ++b)
          out.insert(out.end(), blocks[0][b], blocks[0][b] + DCTSIZE2);
      }
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return out;
}

// "group:tag=value" for every tag exiftool finds, file facts left out.
inline std::vector<std::string> ExifTags(const std::string& path) {
  std::vector<std::string> tags;
  for (const std::string& line :
       testfiles::OutputLines("exiftool -a -G1 -s -n -q -x System:all -x File:all -x ExifTool:all '" + path + "'"))
    tags.push_back(line);
  return tags;
}

// Work copies go to a private folder of the test's own.
class PhotoTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CACHE_HOME", m_cache.c_str(), 1); }
  void TearDown() override { std::filesystem::remove_all(m_cache); }

 private:
  const std::string m_cache = testing::TempDir() + "velmora_photo_cache_" + std::to_string(getpid());
};

}  // namespace phototest
