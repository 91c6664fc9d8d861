/*
 * Decodes and encodes JPEG through libjpeg, with CxFile behind its source and destination
 * managers. DecodeScaled and DecodeRows both run DecodeScanlines and differ in the callbacks that
 * prepare the target and name the memory for each row. Errors inside libjpeg leave their text in
 * ErrorManager and jump back to the setjmp of the running function, which then returns false.
 * Besides pictures, the code can read just the size from a header, or estimate the quality a file
 * was saved with from its quantisation tables.
 */
#include "CxImageJPG.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h first: jerror.h builds on its types.
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include "CxFile.h"
#include "EncodeProgress.h"

// libjpeg reports errors through longjmp. Every function below arms setjmp inside a lambda and
// keeps what it owns (decompressor, buffers) in an object of the enclosing function, so the
// jump skips no destructor and no state it relies on lives in the jumping frame.
namespace {
// Progressive files can carry thousands of tiny scans that take minutes to decode.
constexpr int kMaxScans = 1000;
// Shared by reading and writing; TermDestination derives the number of pending bytes from it.
constexpr size_t kBufferSize = 16384;

// pub has to stay the first member: libjpeg hands back a pointer to it, which the callbacks cast
// to the whole struct. Source and Destination depend on the same layout.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return. The text is formatted before the jump, while the
// details of the error are still in cinfo.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Entropy-coded data that ends too early means a truncated or damaged file: fail rather than
// return a picture whose lower part is gray.
void EmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings, the others trace messages. Warnings other than the one below are
  // counted and decoding goes on.
  if (level >= 0) return;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) ErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

// Replaces libjpeg's default, which prints to stderr.
void OutputMessage(j_common_ptr) {}

// libjpeg calls this repeatedly while it works, so a file with too many scans is stopped at scan
// 1001 and not after all of them have been decoded.
void ProgressMonitor(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof(err->message), "too many scans");
    longjmp(err->jump, 1);
  }
}

// jpeg_std_error fills in the whole table, so the replacements must come after it. The message
// starts empty, which later tells a libjpeg failure from one that the calling code reported
// itself.
void InstallErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.message[0] = 0;
}

struct Source {
  jpeg_source_mgr pub;
  CxFile* file;
  bool startOfFile;
  // Set once the fake end marker has been supplied; LostScans reads it after decoding.
  bool hitEnd;
  JOCTET buffer[kBufferSize];
};

// Nothing to prepare: the source starts zeroed, with no bytes in the buffer, so libjpeg's first
// read goes to FillInput.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Returns TRUE in every case, since input never has to wait: either there are bytes, or an end
// marker is made up, or an empty file ends in ErrorExit.
boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  size_t n = src->file->Read(src->buffer, 1, kBufferSize);
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Reaches EmitMessage as a warning, is counted there and returns, so the marker below gets
    // delivered.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A fake end-of-image marker lets libjpeg finish; the callers decide what that means.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
    src->hitEnd = true;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  // To skip 20000 bytes with 5000 buffered, count drops to 15000, a refill brings up to 16384, and
  // a full one leaves 1384. Past the end of the file each refill supplies two bytes, so the loop
  // still ends.
  while (size_t(count) > src->bytes_in_buffer) {
    count -= long(src->bytes_in_buffer);
    FillInput(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

// Everything one decode owns; released on every path.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Source src{};
  jpeg_progress_mgr progress{};
  // One row of CMYK samples. It is owned here because a jump out of jpeg_read_scanlines would skip
  // the destructor of a local in the lambda.
  std::unique_ptr<uint8_t[]> row;
  // Guards the destructor: jpeg_destroy_decompress runs only after the create call has returned.
  bool created = false;
  bool multiScan = false;

  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }

  // Call with the error jump armed.
  void Start(CxFile* file, uint64_t maxPixels) {
    // The error manager comes first because creating the decompressor can already fail and jump.
    InstallErrorManager(err);
    cinfo.err = &err.pub;
    jpeg_create_decompress(&cinfo);
    created = true;
    // The coefficient buffers of progressive files grow with the picture (also when it is
    // decoded at 1/8 scale): 8 bytes per pixel covers four full-resolution components.
    cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(maxPixels * 8 + (64 << 20), LONG_MAX));
    progress.progress_monitor = ProgressMonitor;
    cinfo.progress = &progress;
    src.file = file;
    src.startOfFile = true;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInput;
    src.pub.skip_input_data = SkipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    cinfo.src = &src.pub;
  }

  void ReadHeader() {
    jpeg_read_header(&cinfo, TRUE);
    multiScan = jpeg_has_multiple_scans(&cinfo);
  }

  // A multi-scan file whose data ran out lost whole scans without a decoding error.
  bool LostScans() const { return src.hitEnd && multiScan; }

  // Unit 1 is dots per inch and 2 dots per centimetre; otherwise the density is only a pixel
  // aspect ratio and gives 0. 118 dots per centimetre become (118 * 254 + 50) / 100 = 300.
  int32_t Dpi(uint16_t density) const {
    if (cinfo.density_unit == 1) return density;
    if (cinfo.density_unit == 2) return int32_t((density * 254 + 50) / 100);
    return 0;
  }
};

struct Destination {
  jpeg_destination_mgr pub;
  CxFile* file;
  JOCTET buffer[kBufferSize];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

// libjpeg calls this when the buffer is full and does not keep free_in_buffer up to date for it,
// so the whole buffer is written whatever that field says.
boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  if (dest->file->Write(dest->buffer, 1, kBufferSize) != kBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

// Writes what remains in the buffer. A failed flush counts as a write error too, so the encoder
// does not report success for data that did not get out.
void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  const size_t n = kBufferSize - dest->pub.free_in_buffer;
  if ((n > 0 && dest->file->Write(dest->buffer, 1, n) != n) || !dest->file->Flush())
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  Destination dest{};
  // Same role as in Decompressor.
  bool created = false;

  ~Compressor() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// Adobe's files store inverted ink values (255 = no ink); others store plain ones.
void CmykToBgr(int c, int m, int y, int k, bool inverted, uint8_t* bgr) {
  // From here on 255 means no ink, so each colour is its ink value scaled by black, and 127 rounds
  // to nearest. Plain c = 0, k = 55 become 255 and 200, giving red (255 * 200 + 127) / 255 = 200.
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  bgr[0] = uint8_t((y * k + 127) / 255);
  bgr[1] = uint8_t((m * k + 127) / 255);
  bgr[2] = uint8_t((c * k + 127) / 255);
}

// Also ties the colour space to its component count, because DecodeScanlines sizes its rows and
// picks the CMYK path from that count.
bool SupportedColorSpace(const jpeg_decompress_struct& cinfo) {
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      return cinfo.num_components == 1;
    case JCS_YCbCr:
    case JCS_RGB:
      return cinfo.num_components == 3;
    case JCS_CMYK:
    case JCS_YCCK:
      return cinfo.num_components == 4;
    default:
      return false;
  }
}
}  // namespace

bool CxImageJPG::Decode(CxFile* file) { return DecodeScaled(file, false); }

bool CxImageJPG::DecodeDCOnly(CxFile* file) { return DecodeScaled(file, true); }

// Decodes into this image, 8 bits for gray and 24 otherwise. A failure may come after some rows
// were stored, so the bitmap is dropped then.
bool CxImageJPG::DecodeScaled(CxFile* file, bool dcOnly) {
  const bool ok = DecodeScanlines(
      file, dcOnly, false, [this](uint32_t w, uint32_t h, bool gray) { return Create(w, h, gray ? 8 : 24); },
      [this](uint32_t y) { return GetBits(GetHeight() - 1 - y); });
  if (!ok) Destroy();
  return ok;
}

// Decodes into rows supplied by the caller, as BGRA also for gray files. Rows written before a
// failure are not undone, so their content counts only when the result is true.
bool CxImageJPG::DecodeRows(CxFile* file, CxPixelRows* rows) {
  return DecodeScanlines(
      file, false, true,
      [this, rows](uint32_t w, uint32_t h, bool) {
        if (rows->Begin(w, h)) return true;
        SetError("out of memory");
        return false;
      },
      [rows](uint32_t y) { return rows->Row(y); });
}

// begin is called once, with the final size, before row is asked for the target of each line from
// the top down. With bgra a target needs 4 bytes per pixel, otherwise 1 for gray and 3 for colour.
template <class BEGIN, class ROW>
bool CxImageJPG::DecodeScanlines(CxFile* file, bool dcOnly, bool bgra, BEGIN begin, ROW row) {
  BeginDecode();
  Decompressor d;
  const bool ok = [&]() -> bool {
    // Must be armed before Start, which may already jump. A jump lands here with a nonzero value.
    if (setjmp(d.err.jump)) return false;
    d.Start(file, GetMaxPixels());
    jpeg_decompress_struct& cinfo = d.cinfo;
    d.ReadHeader();
    // Checked before jpeg_start_decompress and begin allocate anything for the picture.
    if (!CheckHeaderSize(cinfo.image_width, cinfo.image_height)) return false;
    if (!SupportedColorSpace(cinfo)) {
      SetError("unsupported JPEG colour space");
      return false;
    }
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.num_components == 4;
    // libjpeg turns YCCK into CMYK but does not go on to RGB, so four-component files take a
    // detour through d.row and CmykToBgr.
    cinfo.out_color_space = cmyk ? JCS_CMYK : bgra ? JCS_EXT_BGRA : gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    cinfo.do_block_smoothing = FALSE;
    if (dcOnly) {
      // libjpeg's 1/8 scale computes only the DC term of each luminance block; chroma stored
      // at half the resolution gets its 2 × 2 reduction, so nothing needs upsampling.
      cinfo.scale_num = 1;
      cinfo.scale_denom = 8;
      cinfo.dct_method = JDCT_IFAST;
      cinfo.do_fancy_upsampling = FALSE;
    } else {
      cinfo.dct_method = JDCT_ISLOW;
    }
    jpeg_start_decompress(&cinfo);
    // The output size is that after scaling, rounded up: 1000 × 801 at 1/8 gives 125 × 101.
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    if (!begin(w, h, gray)) return false;
    if (cmyk) {
      d.row.reset(new (std::nothrow) uint8_t[size_t(w) * 4]);
      if (!d.row) {
        SetError("out of memory");
        return false;
      }
    }
    const size_t step = bgra ? 4 : 3;
    while (cinfo.output_scanline < h) {
      // Asked for before the read, which advances output_scanline.
      uint8_t* dst = row(cinfo.output_scanline);
      JSAMPROW line = cmyk ? d.row.get() : dst;
      jpeg_read_scanlines(&cinfo, &line, 1);
      if (cmyk) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = &line[4 * x];
          CmykToBgr(p[0], p[1], p[2], p[3], cinfo.saw_Adobe_marker, dst + step * x);
          if (bgra) dst[step * x + 3] = 255;
        }
      }
    }
    // Reads on to the end marker and may run out of data only here, so LostScans is asked
    // afterwards.
    jpeg_finish_decompress(&cinfo);
    if (d.LostScans()) {
      SetError("truncated JPEG file");
      return false;
    }
    // A density of 0 means unknown and leaves the image's own value alone.
    if (const int32_t dpi = d.Dpi(cinfo.X_density)) SetXDPI(dpi);
    if (const int32_t dpi = d.Dpi(cinfo.Y_density)) SetYDPI(dpi);
    return true;
  }();
  // An empty message means that the lambda reported the error itself, and that text must not be
  // replaced.
  if (!ok && d.err.message[0]) SetError(d.err.message);
  return ok;
}

bool CxImageJPG::Encode(CxFile* file) {
  if (!IsValid()) {
    SetError("no image");
    return false;
  }
  const bool gray = GetBpp() == 8;
  // The 8-bit indices go out unchanged as gray samples, which would make nonsense of a colour
  // palette.
  if (gray && !IsGrayScale()) {
    SetError("JPEG can save only RGB or GreyScale images");
    return false;
  }
  Compressor c;
  const bool ok = [&]() -> bool {
    if (setjmp(c.err.jump)) return false;
    InstallErrorManager(c.err);
    jpeg_compress_struct& cinfo = c.cinfo;
    cinfo.err = &c.err.pub;
    jpeg_create_compress(&cinfo);
    c.created = true;
    c.dest.file = file;
    c.dest.pub.init_destination = InitDestination;
    c.dest.pub.empty_output_buffer = EmptyOutput;
    c.dest.pub.term_destination = TermDestination;
    cinfo.dest = &c.dest.pub;

    cinfo.image_width = GetWidth();
    cinfo.image_height = GetHeight();
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // Two-pass optimal Huffman tables for every picture, and the fast forward DCT.
    cinfo.optimize_coding = TRUE;
    cinfo.dct_method = JDCT_IFAST;
    if (!gray) {
      // libjpeg's JFIF YCbCr set-up samples luminance 2 × 2 against chroma (4:2:0).
      jpeg_set_colorspace(&cinfo, JCS_YCbCr);
      // Equal factors for all components keep chroma at full resolution (4:4:4); any other setting
      // leaves 4:2:0.
      if (GetJpegYUVSample() == 0) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
      }
    }
    const int quality = GetJpegQuality();
    // Fills the standard tables, so a custom luminance table has to follow it to replace slot 0.
    // That table is scaled by the same rule: quality 75 means 50 percent, so an entry of 16
    // becomes 8.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (const unsigned int* table = GetJpgAdpQTable())
      jpeg_add_quant_table(&cinfo, 0, table, jpeg_quality_scaling(quality), TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = uint16_t(GetXDPI());
    cinfo.Y_density = uint16_t(GetYDPI());

    jpeg_start_compress(&cinfo, TRUE);
    const uint32_t h = GetHeight();
    while (cinfo.next_scanline < h) {
      // Computed before the write, which advances next_scanline.
      JSAMPROW row = GetBits(h - 1 - cinfo.next_scanline);
      jpeg_write_scanlines(&cinfo, &row, 1);
      if (!CEncodeProgress::Rows(cinfo.next_scanline, h)) {
        // Aborting does not call TermDestination: bytes still in the buffer are discarded, while
        // those already written stay in the file.
        jpeg_abort_compress(&cinfo);
        SetError("writing stopped");
        return false;
      }
    }
    // With optimised Huffman tables the picture data is coded and written here, after all rows are
    // in, so write errors can surface as late as this.
    jpeg_finish_compress(&cinfo);
    return true;
  }();
  if (!ok) SetError(c.err.message[0] ? c.err.message : "JPEG encoding failed");
  return ok;
}

// Reads no further than the header. Either result pointer may be null, and neither value is
// touched on failure. JPEG stores both sides in 16 bits, so the casts lose nothing.
bool CxImageJPG::DecodeImageSize(CxFile* file, unsigned short* height, unsigned short* width) {
  if (!file) return false;
  Decompressor d;
  return [&]() -> bool {
    if (setjmp(d.err.jump)) return false;
    d.Start(file, kMaxPixels);
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.image_width == 0 || d.cinfo.image_height == 0) return false;
    if (height) *height = static_cast<unsigned short>(d.cinfo.image_height);
    if (width) *width = static_cast<unsigned short>(d.cinfo.image_width);
    return true;
  }();
}

bool CxImageJPG::DecodeImageSize(const char* utf8Path, unsigned short* height,
                                 unsigned short* width) {
  CxIOFile file;
  return file.Open(utf8Path, "rb") && DecodeImageSize(&file, height, width);
}

// Compares the file's quantisation tables with the standard ones at each quality and returns the
// closest. Tables of another origin therefore still give a number, just not an exact one.
bool CxImageJPG::DecodeQuality(const char* utf8Path, int* quality, bool* halfChroma) {
  CxIOFile file;
  if (!quality || !halfChroma || !file.Open(utf8Path, "rb")) return false;
  Decompressor d;
  Compressor c;
  return [&]() -> bool {
    if (setjmp(d.err.jump)) return false;
    d.Start(&file, kMaxPixels);
    jpeg_read_header(&d.cinfo, TRUE);
    const JQUANT_TBL* luma = d.cinfo.quant_tbl_ptrs[0];
    // Null if the file defines no second table, as is usual for gray pictures; luminance alone
    // decides then.
    const JQUANT_TBL* chroma = d.cinfo.quant_tbl_ptrs[1];
    if (!luma) return false;
    // The standard tables at every quality, as the encoder scales them.
    if (setjmp(c.err.jump)) return false;
    // The compressor is never started and serves only to generate tables. It has its own jump
    // buffer because its errors arrive through its own manager.
    InstallErrorManager(c.err);
    c.cinfo.err = &c.err.pub;
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    long best = LONG_MAX;
    for (int q = 100; q >= 1; --q) {
      jpeg_set_quality(&c.cinfo, q, TRUE);
      long distance = 0;
      for (int i = 0; i < DCTSIZE2; ++i) {
        // Sum of absolute differences over the 64 entries: 0 for identical tables, 64 if each
        // luminance entry is off by one and chroma matches.
        distance += std::labs(long(luma->quantval[i]) - long(c.cinfo.quant_tbl_ptrs[0]->quantval[i]));
        if (chroma) distance += std::labs(long(chroma->quantval[i]) - long(c.cinfo.quant_tbl_ptrs[1]->quantval[i]));
      }
      // Equal tables at neighbouring qualities: the highest of them.
      if (distance < best) {
        best = distance;
        *quality = q;
      }
    }
    // True only for 2 × 2 luminance against 1 × 1 chroma; a file halved in just one direction (2 ×
    // 1) gives false.
    const jpeg_component_info* comp = d.cinfo.comp_info;
    *halfChroma = d.cinfo.num_components == 3 && comp[0].h_samp_factor == 2 && comp[0].v_samp_factor == 2 &&
                  comp[1].h_samp_factor == 1 && comp[1].v_samp_factor == 1 && comp[2].h_samp_factor == 1 &&
                  comp[2].v_samp_factor == 1;
    return true;
  }();
}
