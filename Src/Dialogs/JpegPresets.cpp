/*
 * Builds, checks and stores the named JPEG option records, and works out the size target and file
 * name tail of a save. A record is built on zeroed bytes by MakeJpegPreset, and loading passes
 * each one through SanitizeJpegPreset, which ends in the same builder, so equal settings give
 * equal bytes. The size target subtracts the metadata estimate and the name tail adds it back.
 */
#include "JpegPresets.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <wx/string.h>

#include "MetaData.h"
#include "SaveLocation.h"

namespace {
// The metadata a name's size figure counts when the photo has none to estimate.
constexpr uint32_t kNoMetaAllowance = 512;
}  // namespace

// ---- Presets

void CopyPresetName(wchar_t (&to)[JPEG_SAVE_PRESET::kNameChars], const wchar_t* from) {
  std::memset(to, 0, sizeof to);
  if (from) std::wcsncpy(to, from, JPEG_SAVE_PRESET::kNameChars - 1);
}

int ComparePreset(const JPEG_SAVE_PRESET* a, const JPEG_SAVE_PRESET* b) { return wcscasecmp(a->m_szName, b->m_szName); }

JPEG_SAVE_PRESET MakeJpegPreset(const JPEG_OPTIMIZE_PARAM& request, const wchar_t* name) {
  JPEG_SAVE_PRESET preset;
  CopyPresetName(preset.m_szName, name);
  // Field by field onto a zeroed record, so padding and everything a preset never holds stay 0.
  JPEG_OPTIMIZE_PARAM& p = preset.m_param;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  // The head comes from a default request, not from the caller's, so one read from a file is
  // replaced.
  p.m_nHead = JPEG_OPTIMIZE_PARAM().m_nHead;
  p.m_nQuality = request.m_nQuality;
  p.m_nHighColor = request.m_nHighColor;
  p.m_nExif = request.m_nExif;
  p.m_bOptMore = request.m_bOptMore;
  p.m_nResizeType = request.m_nResizeType;
  p.m_nResizeValue = request.m_nResizeValue;
  p.m_nSizePolicy = request.m_nSizePolicy;
  p.m_nTargetKB = request.m_nTargetKB;
  return preset;
}

void SanitizeJpegPreset(JPEG_SAVE_PRESET* preset) {
  wchar_t name[JPEG_SAVE_PRESET::kNameChars];
  // The whole field is copied, not a string, because a name from a file may lack its terminating
  // zero.
  std::wmemcpy(name, preset->m_szName, JPEG_SAVE_PRESET::kNameChars);
  name[JPEG_SAVE_PRESET::kNameChars - 1] = 0;
  JPEG_OPTIMIZE_PARAM p = preset->m_param;
  p.m_nQuality = std::clamp(p.m_nQuality, kMinJpegQuality, kMaxJpegQuality);
  p.m_nHighColor = std::min<uint8_t>(p.m_nHighColor, 1);
  p.m_nExif = std::min<uint8_t>(p.m_nExif, 2);
  p.m_bOptMore = p.m_bOptMore ? 1 : 0;
  // An unknown type falls back to none, not to the nearest valid one.
  if (p.m_nResizeType > CJpegOptimize::RESIZE_PIXELS) p.m_nResizeType = CJpegOptimize::RESIZE_NONE;
  p.m_nResizeValue = std::clamp<uint32_t>(p.m_nResizeValue, 1, kMaxJpegSizeValue);
  if (p.m_nSizePolicy > CJpegOptimize::POLICY_QUALITY) p.m_nSizePolicy = CJpegOptimize::POLICY_NONE;
  p.m_nTargetKB = std::clamp(p.m_nTargetKB, 1, kMaxJpegSizeKB);
  *preset = MakeJpegPreset(p, name);
}

bool LoadJpegPresets(CJpegPresets* presets) {
  if (!presets->Load(kJpegPresetFile)) {
    presets->m_rgItems.clear();
    return false;
  }
  for (JPEG_SAVE_PRESET& preset : presets->m_rgItems) SanitizeJpegPreset(&preset);
  return true;
}

bool SaveJpegPresets(CJpegPresets* presets) { return presets->Save(kJpegPresetFile); }

// ---- Size target and names

int32_t JpegTargetKB(uint32_t nSizeKB, const CMetaData* pMeta, int nExifMode) {
  if (!pMeta) return int32_t(std::min<uint32_t>(nSizeKB, INT32_MAX));
  const uint64_t bytes = uint64_t(nSizeKB) * 1024;
  const uint64_t meta = pMeta->GetEstimateMetaSizeInFile(nExifMode);
  // Compared before subtracting, as the unsigned difference would wrap. 200 KB with 10000 bytes of
  // metadata leaves 194800 bytes, which gives 190.
  const uint64_t t = bytes >= meta + 1024 ? bytes - meta : 1024;
  return int32_t(std::min<uint64_t>((t + 512) / 1024, INT32_MAX));
}

std::wstring JpegNameSuffixes(Size source, Size result, int nSizePolicy, uint32_t nFileSize, const CMetaData* pMeta,
                              int nExifMode) {
  std::wstring out;
  // Pixel counts are compared, not sides: 400x300 turned into 300x400 gets no suffix.
  if (int64_t(source.width) * source.height != int64_t(result.width) * result.height)
    out += SizeSuffix(result);
  if (nSizePolicy != 0) {
    const uint64_t extra = pMeta ? pMeta->GetEstimateMetaSizeInFile(nExifMode) : kNoMetaAllowance;
    // Cut, not rounded: 150000 bytes without metadata give 150512 / 1024, so "-146K".
    out += wxString::Format(L"-%dK", int((nFileSize + extra) / 1024)).ToStdWstring();
  }
  return out;
}
