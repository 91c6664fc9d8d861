#include "RAW.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include <libraw/libraw.h>
#include <wx/thread.h>

#include "TarnholtImage.h"
#include "TarnholtNew.h"
#include "WideString.h"

namespace {

// Files above this size are streamed by LibRaw instead of read into memory at once.
constexpr INT64 kBufferedReadLimit = 262144000;

// Held around every use of LibRaw: at most one RAW file is opened, unpacked or developed at a
// time in the whole program.
wxCriticalSection g_rawmutex;

const char* const kExtensions[] = {".nef", ".cr2", ".crw", ".orf", ".mrw", ".raf", ".pef", ".dcr",
                                   ".srf", ".erf", ".dng", ".raw", ".arw", ".rw2", ".srw"};

// Where LibRaw reads from: a file (path in UTF-8, below 1024 bytes, with a supported extension)
// or bytes in memory.
class CRawSource {
 public:
  explicit CRawSource(const wchar_t* path) {
    if (!path) return;
    const std::string utf8 = WideToUtf8(path);
    if (utf8.size() >= sizeof(m_szPath) || !CRAW::IsFileSupported(utf8.c_str())) return;
    // LibRaw opens the file itself and would wait on a FIFO for ever.
    struct stat st;
    if (stat(utf8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::memcpy(m_szPath, utf8.c_str(), utf8.size() + 1);
    m_bValid = true;
  }
  CRawSource(const void* data, size_t size) : m_pData(data), m_nSize(size), m_bValid(data && size) {}

  bool IsValid() const { return m_bValid; }
  int Open(LibRaw* raw) const {
    if (m_pData) return raw->open_buffer(const_cast<void*>(m_pData), m_nSize);
    return raw->open_file(m_szPath, kBufferedReadLimit);
  }

 private:
  char m_szPath[1024] = {};
  const void* m_pData = nullptr;
  size_t m_nSize = 0;
  bool m_bValid = false;
};

// One LibRaw processor for the length of a call: it holds its tables inline and is too large
// for a thread's stack. Its buffers are recycled before it goes.
struct LibRawDeleter {
  void operator()(LibRaw* raw) const {
    raw->recycle();
    delete raw;
  }
};
using LibRawPtr = std::unique_ptr<LibRaw, LibRawDeleter>;

LibRawPtr NewLibRaw() {
  LibRawPtr raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
  // A damaged file is reported by the result; LibRaw's own messages would only go to stderr.
  if (raw) raw->set_dataerror_handler(nullptr, nullptr);
  return raw;
}

bool Develop(const CRawSource& source, CTarnholtImage16* image) {
  if (!image || !source.IsValid()) return false;
  CRawLock lock;
  LibRawPtr raw = NewLibRaw();
  if (!raw) return false;
  libraw_output_params_t& params = raw->imgdata.params;
  params.highlight = 0;
  params.use_auto_wb = 0;
  params.use_camera_wb = 1;
  params.output_color = 2;  // Adobe RGB (1998)
  params.user_qual = 3;     // AHD
  if (source.Open(raw.get()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
      raw->dcraw_process() != LIBRAW_SUCCESS)
    return false;
  // The developed image is iwidth x iheight, which is smaller than the sensor frame for
  // shrunk and rotated sensors.
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  const ushort(*developed)[4] = raw->imgdata.image;
  if (!developed || !sizes.iwidth || !sizes.iheight) return false;
  if (!image->Create(sizes.iwidth, sizes.iheight)) return false;
  // The values are linear and already in the working primaries; the flip is not applied.
  CPixel16* out = image->m_pBuffer;
  const size_t count = size_t(sizes.iwidth) * sizes.iheight;
  for (size_t i = 0; i < count; ++i) out[i] = CPixel16(developed[i][0], developed[i][1], developed[i][2], 65535);
  return true;
}

void PutRational(RATIONAL* out, unsigned numerator, unsigned denominator) {
  out->numerator = int32_t(numerator);
  out->denominator = int32_t(denominator);
}

bool ReadExif(const CRawSource& source, CMetaData::EXIF_INFO* exif) {
  if (!exif || !source.IsValid()) return false;
  CRawLock lock;
  LibRawPtr raw = NewLibRaw();
  if (!raw || source.Open(raw.get()) != LIBRAW_SUCCESS) return false;
  const libraw_data_t& data = raw->imgdata;
  wchar_t text[1024];
  // LibRaw's texts are fixed arrays that need not end in a zero.
  char bounded[sizeof(data.idata.make) + 1];
  auto copyText = [&](const char* field, size_t size, VAR_STR* out) {
    const size_t n = strnlen(field, size);
    if (!n) return;
    std::memcpy(bounded, field, n);
    bounded[n] = 0;
    sASCIIcpy(text, 1024, bounded);
    *out = text;
  };
  static_assert(sizeof(data.idata.model) == sizeof(data.idata.make));
  copyText(data.idata.make, sizeof(data.idata.make), &exif->m_strMake);
  copyText(data.idata.model, sizeof(data.idata.model), &exif->m_strModel);

  // A NaN counts as a flash.
  exif->m_nFlash.value = data.color.flash_used != 0 ? 1 : 0;
  exif->m_ExposureBias.SetDouble(data.color.canon_ev);
  const float iso = data.other.iso_speed;
  // 0xFFFF means "not set", so the highest speeds stop just below it.
  if (iso > 0) exif->m_nISO.value = uint16_t(std::fmin(iso, 65534.0f));
  if (data.other.shutter > 0) exif->m_ExposureTime.SetDouble(data.other.shutter);
  if (data.other.aperture > 0) exif->m_FNumber.SetDouble(data.other.aperture);
  if (data.other.focal_len > 0) exif->m_FocalLength.SetDouble(data.other.focal_len);
  if (data.sizes.iwidth) exif->m_wWidth = data.sizes.iwidth;
  if (data.sizes.iheight) exif->m_wHeight = data.sizes.iheight;

  // LibRaw keeps the GPS directory as read: references as character codes, positions as
  // numerator/denominator pairs. Element 1 is the denominator of the latitude degrees.
  const unsigned* gps = data.other.gpsdata;
  if (gps[1]) {
    exif->m_nLatitudeRef = gps[29];
    exif->m_nLongitudeRef = gps[30];
    exif->m_nAltitudeRef = gps[31];
    for (int i = 0; i < 3; ++i) {
      PutRational(&exif->m_Latitude[i], gps[2 * i], gps[2 * i + 1]);
      PutRational(&exif->m_Longitude[i], gps[6 + 2 * i], gps[7 + 2 * i]);
    }
    PutRational(&exif->m_Altitude, gps[18], gps[19]);
  }

  // LibRaw makes its time stamp from the camera's local clock (mktime), so it is broken down
  // in local time again; a file without one has no date.
  const time_t stamp = data.other.timestamp;
  struct tm local;
  if (stamp && localtime_r(&stamp, &local)) {
    for (_SYSTEMTIME* t : {&exif->m_timeTaken, &exif->m_timeDigitized}) {
      t->wYear = uint16_t(local.tm_year + 1900);
      t->wMonth = uint16_t(local.tm_mon + 1);
      t->wDay = uint16_t(local.tm_mday);
      t->wHour = uint16_t(local.tm_hour);
      t->wMinute = uint16_t(local.tm_min);
      t->wSecond = uint16_t(local.tm_sec);
    }
  }
  return true;
}

}  // namespace

void sASCIIcpy(wchar_t* dst, int n, const char* src) {
  if (!dst || n <= 0) return;
  int i = 0;
  for (; src && i < n - 1 && src[i]; ++i) dst[i] = wchar_t(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

bool CRAW::IsFileSupported(const char* path) {
  if (!path) return false;
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(slash ? slash : path, '.');
  if (!dot) return false;
  for (const char* extension : kExtensions)
    if (strcasecmp(dot, extension) == 0) return true;
  return false;
}

void CRAW::LockDCRaw(bool lock) {
  if (lock)
    g_rawmutex.Enter();
  else
    g_rawmutex.Leave();
}

bool CRAW::DevelopRAW(const wchar_t* path, CTarnholtImage16* image) {
  try {
    return Develop(CRawSource(path), image);
  } catch (...) {
    return false;
  }
}

bool CRAW::DevelopRAW(const void* data, size_t size, CTarnholtImage16* image) {
  try {
    return Develop(CRawSource(data, size), image);
  } catch (...) {
    return false;
  }
}

unsigned char* CRAW::LoadThumbnailData(const wchar_t* path, unsigned int* length, int* kind) {
  try {
    const CRawSource source(path);
    if (!length || !kind || !source.IsValid()) return nullptr;
    CRawLock lock;
    LibRawPtr raw = NewLibRaw();
    if (!raw || source.Open(raw.get()) != LIBRAW_SUCCESS || raw->unpack_thumb() != LIBRAW_SUCCESS)
      return nullptr;
    const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
    if (!thumb.thumb || !thumb.tlength || thumb.tlength >= 0x80000000u) return nullptr;
    unsigned char* copy = TarnholtNew(thumb.tlength);
    if (!copy) return nullptr;
    std::memcpy(copy, thumb.thumb, thumb.tlength);
    *length = thumb.tlength;
    *kind = thumb.tformat == LIBRAW_THUMBNAIL_BITMAP ? 2 : thumb.tformat == LIBRAW_THUMBNAIL_JPEG ? 1 : 0;
    return copy;
  } catch (...) {
    return nullptr;
  }
}

bool CRAW::LoadExifData(const wchar_t* path, CMetaData::EXIF_INFO* exif) {
  try {
    return ReadExif(CRawSource(path), exif);
  } catch (...) {
    return false;
  }
}

bool CRAW::LoadExifData(const void* data, size_t size, CMetaData::EXIF_INFO* exif) {
  try {
    return ReadExif(CRawSource(data, size), exif);
  } catch (...) {
    return false;
  }
}
