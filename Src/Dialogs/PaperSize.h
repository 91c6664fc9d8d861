#pragma once
// The paper-size presets of the batch print: a named print size in inches, stored byte for byte
// in the preset file "papersize_mac.set".
#include <cstddef>
#include <string>

class CEditSprite;

// One paper-size preset.
struct PAPER_SIZE {
  static constexpr size_t kNameChars = 32;
  double m_dWidth;   // inches
  double m_dHeight;
  wchar_t m_szName[kNameChars];  // zero-terminated, at most 31 characters
};
static_assert(sizeof(PAPER_SIZE) == 144, "the record of papersize_mac.set");
static_assert(offsetof(PAPER_SIZE, m_dHeight) == 8 && offsetof(PAPER_SIZE, m_szName) == 16);

// The presets' file in the preset folder.
inline constexpr const wchar_t* kPaperSizeFile = L"papersize_mac.set";

// By area, the smaller first, as for a quick sort; equal areas compare equal.
int ComparePaper(const PAPER_SIZE* a, const PAPER_SIZE* b);
// A stored size the dialog may offer: both sides finite and above 0. A damaged or foreign file
// may hold anything.
bool IsUsablePaperSize(const PAPER_SIZE& size);
// An edit of a size in inches: digits and the full stop, at most 8 characters.
void LimitToInches(CEditSprite* edit);
// A size typed in inches; 0 when the text is not a finite number.
double ParseInches(const wchar_t* text);
// A size as the edits show it ("%g").
std::wstring FormatInches(double inches);
