/*
 * Moves pictures, text and file lists between the program and the clipboard store, converting them
 * to and from byte blocks. Blocks are read and written inside a CClipboardOpener scope, and
 * ReadData copies a block out before its scope ends, so decoding, message boxes and file
 * operations run after the clipboard is closed again. A write empties the store before it sets new
 * data. A file list travels as two formats, the names and a drop effect, and PasteFile reads both
 * to choose between moving and copying.
 */
#include "WindowsClipboard.h"

#include <cstring>

#include "Application.h"
#include "ClipboardCoders.h"
#include "ClipboardStore.h"
#include "RenderWindowHooks.h"
#include "ShellFileOperation.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace win {

namespace {

bool ReadData(unsigned format, std::vector<uint8_t>* data) {
  const CClipboardOpener open;
  // The bytes are copied while open is still in scope, since the block belongs to the store.
  // Without a block, data keeps what it held.
  const std::vector<uint8_t>* block = open ? ClipboardStore().GetData(format) : nullptr;
  if (!block) return false;
  *data = *block;
  return true;
}
}  // namespace

unsigned PreferredDropEffectFormat() { return ClipboardStore().RegisterFormat(L"Preferred DropEffect"); }

size_t CClipboard::HaveContent(ClipboardFormat format) {
  const CClipboardOpener open;
  if (!open) return 0;
  const std::vector<uint8_t>* block = nullptr;
  switch (format) {
    case ClipboardFormat::Bitmap:
      block = ClipboardStore().GetData(kCfDib);
      if (!block) block = ClipboardStore().GetData(kCfDibV5);
      break;
    case ClipboardFormat::UnicodeText: block = ClipboardStore().GetData(kCfUnicodeText); break;
    case ClipboardFormat::FileNames: block = ClipboardStore().GetData(kCfHdrop); break;
  }
  return block ? block->size() : 0;
}

bool CClipboard::SetFormatData(unsigned format, const void* data, size_t size) {
  // A null pointer is accepted with size 0 only, which stores an empty block.
  if (!data && size) return false;
  const CClipboardOpener open;
  if (!open) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return ClipboardStore().Empty() && ClipboardStore().SetData(format, std::vector<uint8_t>(bytes, bytes + size));
}

bool CClipboard::GetFormatData(unsigned format, std::vector<uint8_t>* data) { return data && ReadData(format, data); }

unsigned CClipboard::CutOrCopyFiles(const wchar_t* list, size_t length, bool copy) {
  std::vector<std::wstring> paths;
  size_t at = 0;
  // Each round takes one path up to its NUL, and an empty path ends the list. For "a", NUL, "b",
  // NUL, NUL with length 5, at goes 0, 2, 4 and the NUL at 4 ends it with two paths. With length 4
  // the closing NUL is outside the list, at reaches 4 and the call is refused.
  for (;;) {
    const wchar_t* end = list ? std::wmemchr(list + at, L'\0', length - at) : nullptr;
    if (!end) return kErrorInvalidParameter;
    const size_t stop = size_t(end - list);
    if (stop == at) break;
    paths.emplace_back(list + at, stop - at);
    at = stop + 1;
    // Keeps at below length, so the unsigned length - at above cannot wrap round and let the
    // search run past the list.
    if (at >= length) return kErrorInvalidParameter;
  }
  const uint32_t effect = copy ? kDropEffectCopy : kDropEffectMove;
  std::vector<uint8_t> effectBytes(sizeof(effect));
  std::memcpy(effectBytes.data(), &effect, sizeof(effect));
  // The list is checked and the format registered before the clipboard is opened, so a malformed
  // list leaves the present content alone.
  const unsigned effectFormat = PreferredDropEffectFormat();
  const CClipboardOpener open;
  if (!open) return kErrorAccessDenied;
  CClipboardStore& store = ClipboardStore();
  store.Empty();
  store.SetData(kCfHdrop, EncodeDropFiles(paths));
  store.SetData(effectFormat, std::move(effectBytes));
  return 0;
}

bool CClipboard::PasteFile(const wchar_t* destination) {
  std::vector<uint8_t> block;
  std::vector<std::wstring> paths;
  if (!destination || !ReadData(kCfHdrop, &block) || !DecodeDropFiles(block.data(), block.size(), &paths)) {
    return false;
  }
  std::vector<uint8_t> effect;
  // Copy is the default: a file list whose drop effect is missing or shorter than four bytes must
  // not remove the source files.
  uint32_t value = kDropEffectCopy;
  if (ReadData(PreferredDropEffectFormat(), &effect) && effect.size() >= sizeof(value)) {
    std::memcpy(&value, effect.data(), sizeof(value));
  }
  std::vector<std::string> sources;
  for (const std::wstring& path : paths) sources.push_back(WideToUtf8(path));
  const int result = ShellFileOperation(value == kDropEffectMove ? kFoMove : kFoCopy, sources, WideToUtf8(destination));
  // The names no longer say what to paste after a move, and a copy pastes once as well.
  if (const CClipboardOpener open; open) ClipboardStore().Empty();
  return result == 0;
}

bool CClipboard::CopyBitmap(const CTarnholtImage8* image) {
  if (!image || !image->m_pBuffer) return false;
  const std::vector<uint8_t> dib = EncodeDib(*image);
  return SetFormatData(kCfDib, dib.data(), dib.size());
}

bool CClipboard::PasteBitmap(CTarnholtImage8* image) {
  std::vector<uint8_t> block;
  bool v5 = false;
  // The second read happens only when there is no CF_DIB, so v5 tells DecodeDib which of the two
  // formats the block holds.
  if (!image || (!ReadData(kCfDib, &block) && !(v5 = ReadData(kCfDibV5, &block)))) return false;
  if (DecodeDib(block.data(), block.size(), v5, image) == DibPaste::Pasted) return true;
  ShowOkBox(Str(L"unsupportunPatternpaste"), MessageIcon::Error);
  return false;
}

bool CClipboard::GetText(std::wstring* text) {
  std::vector<uint8_t> block;
  if (!text || !ReadData(kCfText, &block)) return false;
  // The block need not end in a NUL, so the search for one is bounded by its size.
  const auto* chars = reinterpret_cast<const char*>(block.data());
  *text = Utf8ToWide(std::string(chars, strnlen(chars, block.size())));
  return true;
}

}  // namespace win
