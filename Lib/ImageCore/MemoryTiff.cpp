/*
 * Gives libtiff a byte vector to work on in place of a file, and moves whole files between disk
 * and such vectors. The callbacks receive the CMemoryTiff as their handle and share its data and
 * position, so the object must outlive the TIFF handle that Open returns.
 */
#include "MemoryTiff.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fstream>

#include "SafeFile.h"

namespace {
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* file = static_cast<CMemoryTiff*>(h);
  // A position at the end reads 0 bytes; one beyond the end fails.
  if (n < 0 || file->at > file->data.size()) return -1;
  const size_t count = size_t(std::min<uint64_t>(uint64_t(n), file->data.size() - file->at));
  std::memcpy(buffer, file->data.data() + file->at, count);
  file->at += count;
  return tmsize_t(count);
}
tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* file = static_cast<CMemoryTiff*>(h);
  if (n < 0 || file->at + uint64_t(n) > uint64_t(kMaxMemoryTiffBytes)) return -1;
  // Writing past the end grows the data, and the gap left by a forward seek is filled with zeros.
  if (file->at + uint64_t(n) > file->data.size()) file->data.resize(size_t(file->at + uint64_t(n)));
  std::memcpy(file->data.data() + file->at, buffer, size_t(n));
  file->at += uint64_t(n);
  return n;
}
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* file = static_cast<CMemoryTiff*>(h);
  const uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->data.size() : 0;
  file->at = base + offset;
  return toff_t(file->at);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return toff_t(static_cast<CMemoryTiff*>(h)->data.size()); }
// Returning 0 declines mapping, so libtiff goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}
// A nonzero result keeps libtiff from calling its global handlers as well.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }
}  // namespace

TIFF* CMemoryTiff::Open(const char* mode) {
  at = 0;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", mode, this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

bool ReadWhole(const std::string& utf8Path, std::vector<unsigned char>* out) {
  std::ifstream in(utf8Path, std::ios::binary | std::ios::ate);
  // The stream opens at its end, so tellg gives the size; -1 stands for a failed open.
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size <= 0 || size > kMaxMemoryTiffBytes || !in.seekg(0)) return false;
  out->resize(size_t(size));
  return bool(in.read(reinterpret_cast<char*>(out->data()), size));
}

bool WriteWhole(const std::string& utf8Path, const std::vector<unsigned char>& data) {
  CSafeFileWriter writer;
  return writer.Open(utf8Path) && writer.Write(data.data(), data.size()) && writer.Commit();
}
