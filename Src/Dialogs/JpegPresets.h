#pragma once
// The JPEG preset store: named option sets of the JPEG save dialog, in one file that the save
// dialog's quick save and the batch dialog read too, and the size target and name suffixes
// that a JPEG save works out from a request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "JpegOptimize.h"
#include "Rect.h"
#include "StructFile.h"

class CMetaData;

// The ranges of a request's settings, which the dialog's controls and a stored preset keep to.
inline constexpr int kMinJpegQuality = 2, kMaxJpegQuality = 100;
inline constexpr int kMaxJpegSizeValue = 5000000, kMaxJpegSizeKB = 10000;

// One record of the JPEG preset file: a name and the request it stands for. Its layout is the
// file format: 4544 bytes, the name's 32-bit characters first.
struct JPEG_SAVE_PRESET {
  static constexpr size_t kNameChars = 32;
  // At most this many characters are typed for a name.
  static constexpr int kMaxTypedName = 30;

  JPEG_SAVE_PRESET() : m_szName{} {}

  wchar_t m_szName[kNameChars];  // zero-terminated
  JPEG_OPTIMIZE_PARAM m_param;
};
static_assert(std::is_standard_layout_v<JPEG_SAVE_PRESET> && std::is_trivially_copyable_v<JPEG_SAVE_PRESET>);
static_assert(sizeof(JPEG_SAVE_PRESET) == 4544 && offsetof(JPEG_SAVE_PRESET, m_param) == 128);

using CJpegPresets = CStructFile<JPEG_SAVE_PRESET>;

// The preset file's name in the per-user preset folder (and beside the program).
inline constexpr wchar_t kJpegPresetFile[] = L"jpgsave_mac.set";
// The menu ids 400 to 499 hold this many presets.
inline constexpr size_t kMaxJpegPresets = 100;

// A preset name into its field: cut to fit, zero-filled behind; null gives "".
void CopyPresetName(wchar_t (&to)[JPEG_SAVE_PRESET::kNameChars], const wchar_t* from);
// Case-insensitive order of the names, for CStructFile's searches.
int ComparePreset(const JPEG_SAVE_PRESET* a, const JPEG_SAVE_PRESET* b);
// The record stored for a request: the settings of the dialog and the head kept, the name
// given (cut to fit), everything else (path, flags, table choice, blur, image references,
// padding) zero.
JPEG_SAVE_PRESET MakeJpegPreset(const JPEG_OPTIMIZE_PARAM& request, const wchar_t* name);
// A record as read from a file made safe to use: what a stored record never holds is zeroed,
// the name is terminated and every setting is held to the dialog's ranges.
void SanitizeJpegPreset(JPEG_SAVE_PRESET* preset);
// Reads the preset file into the list, every record sanitised. A file the store refuses
// leaves the list empty and returns false.
bool LoadJpegPresets(CJpegPresets* presets);
// Rewrites the preset file whole; false, the old file kept, when that fails.
bool SaveJpegPresets(CJpegPresets* presets);

// The size target of a request in KB. Without metadata nSizeKB itself; with it, nSizeKB less
// what the metadata of mode nExifMode will add to the file, at least 1 KB, rounded to the
// nearest KB.
int32_t JpegTargetKB(uint32_t nSizeKB, const CMetaData* pMeta, int nExifMode);
// What a saved file's name gets after its stem: "-WxH" when the result was resized, then
// "-NK" with the predicted file size (plus the metadata estimate, or 512 bytes without
// metadata) when a size policy is in force.
std::wstring JpegNameSuffixes(Size source, Size result, int nSizePolicy, uint32_t nFileSize, const CMetaData* pMeta,
                              int nExifMode);
