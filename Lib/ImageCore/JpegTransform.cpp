// Copying files, saves through a work file, and turning JPEG files without decoding them.
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ExifWriter.h"
#include "Folders.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "TarnholtImage.h"
#include "WideString.h"
#include "WorkFile.h"

namespace {

// A file descriptor closed on every way out.
struct CFd {
  int fd;
  explicit CFd(int f) : fd(f) {}
  ~CFd() {
    if (fd >= 0) close(fd);
  }
};

using Bytes = std::vector<unsigned char>;

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagPixelX = 0xA002;
constexpr uint16_t kTagPixelY = 0xA003;
constexpr uint16_t kTagThumbOffset = 0x0201;
constexpr uint16_t kTagThumbLength = 0x0202;
// "Exif\0\0" before the TIFF structure in the segment.
constexpr size_t kExifHeaderSize = 6;
// Camera thumbnails are stored at about this quality.
constexpr int kThumbQuality = 90;

// The embedded thumbnail turned like the picture and encoded again; empty when it cannot be.
Bytes TurnedThumbnail(const unsigned char* data, size_t size, unsigned transform) {
  CTarnholtImage8 image, turned;
  if (!CImageCodec::DecodeJpegMem(data, unsigned(size), &image)) return {};
  for (unsigned quarter = 0; quarter < (transform == 1 ? 1u : transform == 2 ? 2u : 3u); ++quarter) {
    if (!turned.RotateCW90From(&image)) return {};
    image.Swap(turned);
  }
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  if (!CImageCodec().SaveJpegFileMem(&buffer, &length, &image, kThumbQuality)) return {};
  Bytes out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

// The thumbnail of the directory after the first, turned in the segment payload: written over
// the old one when it fits there or when the old one ends the block, else unlinked (dropped).
void TurnThumbnail(Bytes& payload, unsigned transform) {
  CTiffBlock tiff(payload.data() + kExifHeaderSize, payload.size() - kExifHeaderSize);
  const size_t link = tiff.NextLink(tiff.FirstIfd());
  const uint32_t ifd1 = link ? tiff.Get32(link) : 0;
  if (!ifd1) return;
  const size_t lengthEntry = tiff.Entry(ifd1, kTagThumbLength);
  uint32_t offset = 0, length = 0;
  Bytes turned;
  if (tiff.Number(tiff.Entry(ifd1, kTagThumbOffset), &offset) && tiff.Number(lengthEntry, &length) &&
      tiff.Get16(lengthEntry + 2) == 4 && tiff.Has(offset, length))
    turned = TurnedThumbnail(tiff.Data() + offset, length, transform);
  if (!turned.empty() && turned.size() <= length) {
    std::memcpy(tiff.Data() + offset, turned.data(), turned.size());
    std::memset(tiff.Data() + offset + turned.size(), 0, length - turned.size());
    tiff.Put32(lengthEntry + 8, uint32_t(turned.size()));
    return;
  }
  const size_t grown = kExifHeaderSize + offset + turned.size();
  if (!turned.empty() && offset + uint64_t(length) == tiff.Size() && grown <= kMaxExifSegmentPayload) {
    tiff.Put32(lengthEntry + 8, uint32_t(turned.size()));
    payload.resize(kExifHeaderSize + offset);
    payload.insert(payload.end(), turned.begin(), turned.end());
    return;
  }
  tiff.Put32(link, 0);
}

// Orientation 1, the pixel dimensions swapped by a quarter turn, the thumbnail turned. False
// for a block whose structure cannot be followed.
bool TurnExifPayload(Bytes& payload, unsigned transform) {
  if (payload.size() < kExifHeaderSize) return false;
  CTiffBlock tiff(payload.data() + kExifHeaderSize, payload.size() - kExifHeaderSize);
  if (!tiff.IsValid() || !tiff.NextLink(tiff.FirstIfd())) return false;
  const uint32_t ifd0 = tiff.FirstIfd();
  const size_t orientation = tiff.Entry(ifd0, kTagOrientation);
  if (orientation && tiff.Get16(orientation + 2) == 3) tiff.Put16(orientation + 8, 1);
  uint32_t exifIfd = 0;
  if (transform != 2 && tiff.Number(tiff.Entry(ifd0, kTagExifIfd), &exifIfd)) {
    const size_t x = tiff.Entry(exifIfd, kTagPixelX), y = tiff.Entry(exifIfd, kTagPixelY);
    // Type, count and value change places; the tags stay in their sorted order.
    if (x && y) std::swap_ranges(tiff.Data() + x + 2, tiff.Data() + x + 12, tiff.Data() + y + 2);
  }
  TurnThumbnail(payload, transform);
  return true;
}

// The payload of the JPEG's EXIF segment; hasExif false when it has none. False when the
// markers cannot be followed.
bool ReadExifPayload(const Bytes& jpeg, Bytes* payload, bool* hasExif) {
  FILE* stream = fmemopen(const_cast<unsigned char*>(jpeg.data()), jpeg.size(), "rb");
  if (!stream) return false;
  const bool ok = ReadExifSegment(stream, payload, hasExif);
  std::fclose(stream);
  return ok;
}

// The file with the stray bytes between its header segments left out: libjpeg skips them with
// a warning, which the transform takes for damage. Empty when the markers cannot be followed.
Bytes WithoutStrayBytes(const Bytes& jpeg) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  FILE* stream = fmemopen(const_cast<unsigned char*>(jpeg.data()), jpeg.size(), "rb");
  if (!stream) return {};
  Bytes clean(jpeg.begin(), jpeg.begin() + 2);
  bool ok = fseeko(stream, 2, SEEK_SET) == 0;
  for (bool scan = false; ok && !scan;) {
    off_t at;
    const int marker = NextJpegMarker(stream, &at);
    size_t end = size_t(ftello(stream));
    scan = marker == 0xDA || marker == 0xD9;
    unsigned char field[2] = {};
    if (scan) {
      end = jpeg.size();  // the scans onwards as they are
    } else if (marker < 0 || marker == 0xD8) {
      ok = false;
    } else if ((marker < 0xD0 || marker > 0xD7) && marker != 0x01) {  // these have no length
      ok = std::fread(field, 1, 2, stream) == 2;
      end += size_t(field[0]) << 8 | field[1];
      ok = ok && end <= jpeg.size() && fseeko(stream, off_t(end), SEEK_SET) == 0;
    }
    if (ok) clean.insert(clean.end(), jpeg.begin() + at, jpeg.begin() + long(end));
  }
  std::fclose(stream);
  return ok ? clean : Bytes();
}

// Removes the file when it goes out of scope.
struct CRemoveOnExit {
  std::string path;
  ~CRemoveOnExit() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

bool CImageCodec::CopyFile(const wchar_t* source, const wchar_t* destination) {
  if (!source || !destination) return false;
  CFd in(open(WideToUtf8(source).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from;
  if (in.fd < 0 || fstat(in.fd, &from) != 0) return false;
  const std::string to = WideToUtf8(destination);
  // Never onto the source itself, and only a regular file is ever replaced: the copy lands
  // beside the destination and is renamed over it whole, so a failed copy keeps the old file.
  struct stat existing;
  if (stat(to.c_str(), &existing) == 0 &&
      ((existing.st_dev == from.st_dev && existing.st_ino == from.st_ino) || !S_ISREG(existing.st_mode)))
    return false;
  CSafeFileWriter out;
  if (!out.Open(to)) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(in.fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!out.Write(buffer, size_t(got))) return false;
  }
  return out.Commit();
}

bool CWorkFile::Create(const wchar_t* target) {
  Discard();
  if (!target || !target[0]) return false;
  const wchar_t* dot = std::wcsrchr(target, L'.');
  const wchar_t* slash = std::wcsrchr(target, L'/');
  const std::string extension = dot && (!slash || dot > slash) ? WideToUtf8(dot) : std::string();
  const std::string work = CreateTempFile("bvsave", extension);
  if (work.empty()) return false;
  m_target = target;
  m_path = Utf8ToWide(work);
  return true;
}

bool CWorkFile::Replace() {
  const bool replaced = IsOpen() && CImageCodec::CopyFile(m_path.c_str(), m_target.c_str());
  Discard();
  return replaced;
}

void CWorkFile::Discard() {
  if (!m_path.empty()) std::remove(WideToUtf8(m_path).c_str());
  m_path.clear();
  m_target.clear();
}

bool WriteThroughWorkFile(const wchar_t* target, const std::function<bool(const wchar_t* work)>& steps) {
  CWorkFile work;
  return work.Create(target) && steps(work.Path()) && work.Replace();
}

bool CImageCodec::LosslessJPGTransform(const wchar_t* path, unsigned int transform) {
  if (!path || GetImageType(path) != IMAGE_TYPE_JPEG) return false;
  CMetaData meta;
  if (!meta.FromFile(path)) return false;
  if (transform < 1 || transform > 3) return true;
  // The work copy in the private folder: the original is read once and then only replaced.
  const CRemoveOnExit copy{CreateTempFile("bvtrans", ".jpg")};
  if (copy.path.empty() || !CopyFile(path, Utf8ToWide(copy.path).c_str())) return false;
  std::ifstream in(copy.path, std::ios::binary);
  const Bytes source =
      WithoutStrayBytes(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  if (source.empty()) return false;

  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitTransform(), tjDestroy);
  if (!handle) return false;
  tjtransform xform{};
  xform.op = transform == 1 ? TJXOP_ROT90 : transform == 2 ? TJXOP_ROT180 : TJXOP_ROT270;
  // Perfect or not at all: a partial block at an edge that moves would have to be trimmed. A
  // damaged file is refused too, rather than replaced by its repaired reading.
  xform.options = TJXOPT_PERFECT;
  unsigned char* turned = nullptr;
  unsigned long turnedSize = 0;
  const int result =
      tjTransform(handle.get(), source.data(), source.size(), 1, &turned, &turnedSize, &xform, TJFLAG_STOPONWARNING);
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(turned, tjFree);
  if (result != 0 || !turned || !turnedSize) return false;

  // The EXIF block is taken from the source as it was: the transform itself rewrites the pixel
  // dimensions of a block that comes first in the file.
  Bytes payload;
  bool hasExif = false;
  if (!ReadExifPayload(source, &payload, &hasExif) || (hasExif && !TurnExifPayload(payload, transform)))
    return false;
  CSafeFileWriter writer;
  if (!writer.Open(WideToUtf8(path))) return false;
  if (!hasExif) return writer.Write(turned, turnedSize) && writer.Commit();
  FILE* stream = fmemopen(turned, turnedSize, "rb");
  if (!stream) return false;
  const bool ok = SpliceExifSegment(stream, payload.data(), payload.size(), writer.Stream());
  std::fclose(stream);
  return ok && writer.Commit();
}
