#pragma once
// The printer as the Windows front end draws on it: a device context that takes a document of
// pages and stretches 32-bit bitmaps onto them, and the platform's print set-up dialog that
// hands one out. On Linux the device is CMemoryPrintDevice, which draws each page into memory
// and records every call; it reaches no real printer, as the Linux program prints through the
// toolkit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TarnholtImage.h"

namespace win {

// GetDeviceCaps indices and the raster capability the front end needs.
constexpr int kHorzSize = 4, kVertSize = 6, kRasterCaps = 38, kLogPixelsX = 88, kLogPixelsY = 90,
              kPhysicalWidth = 110, kPhysicalHeight = 111;
constexpr int kRcStretchDib = 0x2000;
constexpr unsigned kDibRgbColors = 0;
constexpr uint32_t kSrcCopy = 0x00CC0020;
// What StartDoc, StartPage, EndPage and EndDoc return on failure.
constexpr int kSpError = -1;

// The print set-up dialog's flags.
constexpr uint32_t kPdNoSelection = 0x4, kPdNoPageNums = 0x8, kPdReturnDC = 0x100, kPdUseDevModeCopies = 0x40000,
                   kPdHidePrintToFile = 0x100000;

struct DOC_INFO {
  int cbSize = 20;
  const wchar_t* lpszDocName = nullptr;
  const wchar_t* lpszOutput = nullptr;
  const wchar_t* lpszDatatype = nullptr;
  uint32_t fwType = 0;
};

// The printer's device mode as the set-up dialog returns it; paper sizes in tenths of a
// millimetre, the scale in percent.
struct DEV_MODE {
  char16_t dmDeviceName[32] = {};
  uint16_t dmSpecVersion = 0;
  uint16_t dmDriverVersion = 0;
  uint16_t dmSize = 220;
  uint16_t dmDriverExtra = 0;
  uint32_t dmFields = 0;
  int16_t dmOrientation = 1;
  int16_t dmPaperSize = 0;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmScale = 100;
  int16_t dmCopies = 1;
  int16_t dmDefaultSource = 0;
  int16_t dmPrintQuality = 0;
  int16_t dmColor = 0;
  int16_t dmDuplex = 0;
  int16_t dmYResolution = 0;
  int16_t dmTTOption = 0;
  int16_t dmCollate = 0;
  char16_t dmFormName[32] = {};
  uint16_t dmLogPixels = 0;
  uint32_t dmDisplayAndMedia[13] = {};  // display and media members, unused by printing here
};
static_assert(sizeof(DEV_MODE) == 220);
static_assert(offsetof(DEV_MODE, dmPaperLength) == 80 && offsetof(DEV_MODE, dmPaperWidth) == 82 &&
              offsetof(DEV_MODE, dmScale) == 84 && offsetof(DEV_MODE, dmPrintQuality) == 90 &&
              offsetof(DEV_MODE, dmYResolution) == 96 && offsetof(DEV_MODE, dmFormName) == 102);

class IPrintDevice {
 public:
  virtual ~IPrintDevice() = default;
  virtual int GetDeviceCaps(int index) const = 0;
  // A positive job id, or kSpError.
  virtual int StartDoc(const DOC_INFO& info) = 0;
  // Each above 0 on success, else kSpError.
  virtual int StartPage() = 0;
  virtual int EndPage() = 0;
  virtual int EndDoc() = 0;
  // Stretches the source rectangle of a bitmap (its header at info, its rows at bits) into the
  // destination rectangle of the page; the scan lines drawn, 0 on failure.
  virtual int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                            const void* bits, const void* info, unsigned usage, uint32_t rop) = 0;
};

// A printer that draws on white pages in memory. Capabilities not given are 0.
class CMemoryPrintDevice : public IPrintDevice {
 public:
  struct CAP {
    int index;
    int value;
  };
  explicit CMemoryPrintDevice(std::vector<CAP> caps);

  int GetDeviceCaps(int index) const override;
  int StartDoc(const DOC_INFO& info) override;
  int StartPage() override;
  int EndPage() override;
  int EndDoc() override;
  // 32-bit BI_RGB bitmaps with an information or version 5 header, rows bottom-up for a
  // positive height; anything else draws nothing. Only inside a page.
  int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                    const void* bits, const void* info, unsigned usage, uint32_t rop) override;

  // Every call in order, e.g. "StartDoc Velmora photos", "StartPage",
  // "StretchDIBits 10,20 300x200 <- 0,0 3x3", "EndPage", "EndDoc".
  std::vector<std::string> m_rgCalls;
  // The pages ended so far, PHYSICALWIDTH x PHYSICALHEIGHT each.
  std::vector<wxSharedPtr<CTarnholtImage8>> m_rgPages;
  // The header and row bytes of the last bitmap stretched.
  std::vector<uint8_t> m_lastHeader, m_lastBits;

 private:
  std::vector<CAP> m_rgCaps;
  wxSharedPtr<CTarnholtImage8> m_pPage;  // the page being drawn
  bool m_bInDoc = false;
};

struct PRINT_SETUP {
  std::unique_ptr<IPrintDevice> hDC;
  DEV_MODE devMode;
};
// The platform's print set-up dialog with these flags: true when the user chose OK, with the
// device context and device mode filled in. Tests put their own in its place; left empty it
// answers as a cancel, there being no such dialog on Linux.
std::function<bool(uint32_t flags, PRINT_SETUP& setup)>& PrintSetupDialog();

}  // namespace win
